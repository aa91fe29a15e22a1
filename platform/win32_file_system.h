// The file seam on Windows: code page 932 paths converted to UTF-16 for the "W" calls, so names
// come out right whatever the system's ANSI code page. Paths go to Windows as they are ("\"
// joined, relative ones against the process's current directory). A path that is not valid
// code page 932 fails the operation.
//
// Directories whose UTF-16 path code page 932 cannot hold exactly (a "ü" or "¥" in a Western
// user's folder), or whose code page 932 form would pass the core's 259 bytes, are handed to
// the core under a drive-style alias: a letter that names no drive of the system stands for
// the directory, so "Q:\name" is <directory>\name. Every operation expands the alias, and the
// front end turns the core's paths back into UTF-16 (ToWidePath) before it shows them.
#pragma once

#include <string>

#include "seams/file_system.h"

namespace kovessa {

class Win32FileSystem : public FileSystem {
 public:
  // The code page 932 path under which the core reaches the absolute UTF-16 path `wide`, into
  // `buffer` of `size` bytes: the path itself when code page 932 holds it exactly, it fits and
  // it does not begin with a letter that is an alias; the alias form when it lies in an aliased
  // directory; otherwise, when `mayAlias` is set, a new alias for it ("Q:\"). Returns 1, or 0
  // (the buffer then empty) when none of these works: no free letter is left.
  int FromWidePath(const wchar_t* wide, char* buffer, std::size_t size, bool mayAlias);
  // The UTF-16 path of the core's path `path`, its alias expanded. Returns 1, or 0 when the
  // text is not valid code page 932.
  int ToWidePath(const char* path, std::wstring& wide) const;

  std::unique_ptr<File> Open(const char* path, FileMode mode) override;
  // Checked by handle to be a plain file (no directory, no reparse point) before it goes.
  int Remove(const char* path) override;
  int Exists(const char* path) override;
  int DirectoryExists(const char* path) override;
  // CopyFileW refusing an existing target.
  int CopyNoReplace(const char* from, const char* to) override;
  // MoveFileExW without MOVEFILE_REPLACE_EXISTING (copying across volumes).
  int MoveNoReplace(const char* from, const char* to) override;
  // The process's current directory, in the form FromWidePath gives (an alias if need be).
  int GetCurrentDirectory(char* buffer, std::size_t size) override;
  int SetCurrentDirectory(const char* path) override;
  // Reparse points (links, junctions) count as Other.
  EntryKind Inspect(const char* path) override;
  // A new file marked for deletion on its handle's close (FileDispositionInfo) until it is
  // committed, so that nothing of it stays however the process ends.
  std::unique_ptr<File> CreateTemporary(const char* directory) override;
  // Renamed by handle (FileRenameInfo), so that it is this file that takes the name; by name
  // (MoveFileExW) where the file system cannot.
  int Commit(File& file, const char* target, Replace replace) override;
  // A new file opened with FILE_FLAG_DELETE_ON_CLOSE.
  std::unique_ptr<File> CreateScratch(const char* directory) override;
  FileError LastError() override;

 private:
  static constexpr int LETTERS = 26;
  // The directory that drive letter 'A' + i stands for, without a trailing "\" (but "X:\" for
  // a root); empty when the letter is no alias.
  std::wstring aliases_[LETTERS];
};

}  // namespace kovessa
