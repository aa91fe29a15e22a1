// The file seam on Windows: code page 932 paths converted to UTF-16 for the "W" calls, so names
// come out right whatever the system's ANSI code page. Paths go to Windows as they are ("\"
// joined, relative ones against the process's current directory). A path that is not valid
// code page 932 fails the operation.
#pragma once

#include "seams/file_system.h"

namespace kovessa {

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(const char* path, FileMode mode) override;
  int Remove(const char* path) override;
  int Exists(const char* path) override;
  int DirectoryExists(const char* path) override;
  // CopyFileW refusing an existing target.
  int CopyNoReplace(const char* from, const char* to) override;
  // MoveFileExW without MOVEFILE_REPLACE_EXISTING (copying across volumes).
  int MoveNoReplace(const char* from, const char* to) override;
  int GetCurrentDirectory(char* buffer, std::size_t size) override;
  int SetCurrentDirectory(const char* path) override;
  // Reparse points (links, junctions) count as Other.
  EntryKind Inspect(const char* path) override;
  int Reserve(const char* path) override;
  std::unique_ptr<File> CreateTemporary(const char* directory, char* path, std::size_t pathSize) override;
  // MoveFileExW replacing the target.
  int Commit(const char* temporary, const char* target) override;
  int Discard(const char* path) override;
  // A new file opened with FILE_FLAG_DELETE_ON_CLOSE.
  std::unique_ptr<File> CreateScratch(const char* directory) override;
  FileError LastError() override;
};

}  // namespace kovessa
