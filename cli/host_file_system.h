// The file seam the tool extracts through on this host: code page 932 paths on a drive letter
// that stands for the target directory. The letter is the tool's own: it never reaches the user,
// whose messages name host paths.
#pragma once

#ifdef _WIN32
#include "platform/mapped_win32_file_system.h"
#else
#include "platform/posix_file_system.h"
#endif

#include <string>

namespace kovessa::cli {

#ifdef _WIN32
using HostFileSystem = MappedWin32FileSystem;
#else
using HostFileSystem = PosixFileSystem;
#endif

// The drive that stands for the target directory, and its root as the core is given it.
constexpr char TARGET_DRIVE = 'O';
constexpr char TARGET_ROOT[] = {TARGET_DRIVE, ':', '\\', '\0'};

// Lets the target drive stand for `nativeDirectory` (UTF-8, an existing directory) and makes its
// root the current directory of `files`. Returns false when the directory cannot be opened.
inline bool MapTargetDirectory(HostFileSystem& files, const std::string& nativeDirectory) {
  return files.MapDrive(TARGET_DRIVE, nativeDirectory) && files.SetCurrentDirectory(TARGET_ROOT);
}

}  // namespace kovessa::cli
