// One instance per target directory: while an instance's rename list may lie in a directory
// (from the extraction until its clean-up at exit), another instance refuses that directory,
// so that neither replaces, renames from or removes the other's list.
#pragma once

#include "platform/win32_windows.h"

namespace kovessa {

// Holds `directory` (an absolute UTF-16 path) for this instance, giving up the one held
// before. Returns 1, or 0 when another running instance holds it; the one held before is then
// kept. The directory is known by its identity on its volume, so another spelling of it (case,
// short names, a link) is the same directory.
int HoldTargetDirectory(const wchar_t* directory);

// Gives up the directory held, if any.
void ReleaseTargetDirectory();

}  // namespace kovessa
