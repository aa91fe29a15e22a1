#pragma once

#include <string>

namespace kovessa {

// The stored (scrambled) form of a plain name of at most 255 bytes.
std::string ScrambleName(const std::string& plainName, const char* nameKey);

}  // namespace kovessa
