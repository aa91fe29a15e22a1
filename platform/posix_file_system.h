// The file seam on POSIX hosts. Code page 932 paths are mapped to host paths much as Wine maps
// drive letters: each drive letter stands for a host directory ("O:\name" is <dir>/name), and
// every name is converted to UTF-8. A name that has no UTF-8 form (an invalid two-byte
// character) fails the operation. Paths without a drive, while the current directory has none
// either, are host paths relative to the process's working directory.
//
// The current directory belongs to this object (the process's own is never changed), so the
// core's relative paths land in whatever directory it set.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "text/cp932_path.h"
#include "seams/file_system.h"

namespace kovessa {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();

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
  EntryKind Inspect(const char* path) override;
  int Reserve(const char* path) override;
  std::unique_ptr<File> CreateTemporary(const char* directory, char* path, std::size_t pathSize) override;
  int Commit(const char* temporary, const char* target) override;
  int Discard(const char* path) override;
  // O_TMPFILE where the file system has it; else a unique name removed right after creation.
  std::unique_ptr<File> CreateScratch(const char* directory) override;
  FileError LastError() override;

  // The host file at `nativePath` (followed to what it names) is never replaced: Inspect calls
  // it Protected and Commit refuses it. For the input being read. Returns 1, or 0 when there is
  // no such file.
  int Protect(const std::string& nativePath);

 private:
  bool IsProtected(dev_t device, ino_t inode) const;
  // Whether `nativePath` is still the empty file a Reserve of this object made; forgets it.
  bool TakeReservation(const std::string& nativePath);
  int NewTemporaryName(const char* directory, char* path, std::size_t pathSize, std::string& native);

  std::map<char, std::string> drives_;
  std::vector<std::pair<dev_t, ino_t>> protected_;
  Cp932Path current_;
  std::mutex reservationsLock_;
  std::map<std::string, std::pair<dev_t, ino_t>> reservations_;  // by host path
};

}  // namespace kovessa
