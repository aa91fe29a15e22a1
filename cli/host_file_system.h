// The file seam the tool extracts through on this host: code page 932 paths on a drive letter
// that stands for the target directory.
#pragma once

#ifdef _WIN32
#include "platform/mapped_win32_file_system.h"
#else
#include "platform/posix_file_system.h"
#endif

namespace kovessa::cli {

#ifdef _WIN32
using HostFileSystem = MappedWin32FileSystem;
#else
using HostFileSystem = PosixFileSystem;
#endif

}  // namespace kovessa::cli
