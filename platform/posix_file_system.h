// The file seam on POSIX hosts. Code page 932 paths are mapped to host paths much as Wine maps
// drive letters: each drive letter stands for a host directory ("O:\name" is <dir>/name), and
// every name is converted to UTF-8. A name that has no UTF-8 form (an invalid two-byte
// character) fails the operation. Paths without a drive, while the current directory has none
// either, are host paths relative to the process's working directory.
//
// The current directory belongs to this object (the process's own is never changed), so the
// core's relative paths land in whatever directory it set.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "text/cp932_path.h"
#include "seams/file_system.h"

namespace kovessa {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem() = default;

  // Lets drive `letter` (either case) stand for `nativeDirectory`, an existing host directory.
  // Returns 1, or 0 for a letter outside A..Z.
  int MapDrive(char letter, const std::string& nativeDirectory);

  // The host path (UTF-8) of a code page 932 path. Returns 1, or 0 when a name cannot be
  // converted or the path's drive is not mapped.
  int ToNativePath(const char* path, std::string& nativePath) const;

  std::unique_ptr<File> Open(const char* path, FileMode mode) override;
  int Remove(const char* path) override;
  int Exists(const char* path) override;
  int DirectoryExists(const char* path) override;
  int CopyNoReplace(const char* from, const char* to) override;
  int MoveNoReplace(const char* from, const char* to) override;
  int GetCurrentDirectory(char* buffer, std::size_t size) override;
  int SetCurrentDirectory(const char* path) override;

 private:
  std::map<char, std::string> drives_;
  Cp932Path current_;
};

}  // namespace kovessa
