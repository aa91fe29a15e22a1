// Where an installed tool keeps the Windows program that `kovessa pack` copies: beside the
// installed tool, as PREFIX/share/kovessa/Kovessa.exe for PREFIX/bin/kovessa.
#pragma once

#include <string>

namespace kovessa::cli {

// The installed Kovessa.exe that belongs to the running tool, or an empty string when there is
// none (the tool runs from its build folder, or was copied on its own).
std::string InstalledStubPath();

}  // namespace kovessa::cli
