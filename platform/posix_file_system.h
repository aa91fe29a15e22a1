// The file seam on POSIX hosts. Code page 932 paths are mapped to host paths much as Wine maps
// drive letters: each drive letter stands for a host directory ("O:\name" is <dir>/name), and
// every name is converted to UTF-8. A name that has no UTF-8 form (an invalid two-byte
// character) fails the operation. Paths without a drive, while the current directory has none
// either, are host paths relative to the process's working directory.
//
// A mapped directory is opened once, when it is mapped, and every operation on the drive works
// relative to that open directory: moving the directory, or putting a link in its place, while
// files are made changes nothing of where they go. Outputs are nameless files (O_TMPFILE) linked
// in by descriptor once complete; where the file system has no nameless files they lie under a
// unique temporary name, removed on every road and by the signal handlers.
//
// The current directory belongs to this object (the process's own is never changed), so the
// core's relative paths land in whatever directory it set.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/cp932_path.h"
#include "seams/file_system.h"

namespace kovessa {

class PosixFileSystem : public FileSystem {
 public:
  // `namelessOutputs` false makes every output a named temporary, as on a file system without
  // O_TMPFILE (for tests of that road).
  explicit PosixFileSystem(bool namelessOutputs = true);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  // Lets drive `letter` (either case) stand for `nativeDirectory`, an existing host directory
  // whose last name is no link (resolve the user's path first); the directory is opened now.
  // Returns 1, or 0 for a letter outside A..Z or a directory that cannot be opened.
  int MapDrive(char letter, const std::string& nativeDirectory);

  // The host path (UTF-8) of a code page 932 path, for messages. Returns 1, or 0 when a name
  // cannot be converted or the path's drive is not mapped.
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
  std::unique_ptr<File> CreateTemporary(const char* directory) override;
  int Commit(File& file, const char* target, Replace replace) override;
  // O_TMPFILE where the file system has it; else a unique name removed right after creation.
  std::unique_ptr<File> CreateScratch(const char* directory) override;
  FileError LastError() override;

  // The host file at `nativePath` (followed to what it names) is never replaced: Inspect calls
  // it Protected and Commit refuses it. For the input being read. Returns 1, or 0 when there is
  // no such file.
  int Protect(const std::string& nativePath);

  // Where a path lies: an entry `name` (a relative host path) of the open directory
  // `directory`, or of the working directory (AT_FDCWD).
  struct Location {
    int directory;
    std::string name;
  };

 private:
  struct Drive {
    std::string path;
    int descriptor = -1;
  };

  int Locate(const char* path, Location& location) const;
  bool IsProtected(dev_t device, ino_t inode) const;

  bool namelessOutputs_;
  std::map<char, Drive> drives_;
  std::vector<std::pair<dev_t, ino_t>> protected_;
  Cp932Path current_;
};

}  // namespace kovessa
