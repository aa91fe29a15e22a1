// The file seam of the command-line tool on Windows: the Win32 seam, with one drive letter
// standing for a host directory whose name may hold any character (not only those of code page
// 932), and a current directory of its own, as the tool's POSIX seam keeps them. Paths on the
// mapped drive reach the Win32 seam under the directory's code page 932 form, or under the alias
// the Win32 seam gives a directory that code page 932 cannot name; the process's current
// directory is never changed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32_file_system.h"
#include "text/cp932_path.h"

namespace kovessa {

class MappedWin32FileSystem : public FileSystem {
 public:
  // Lets drive `letter` (either case) stand for `nativeDirectory` (UTF-8), an existing
  // directory. Returns 1, or 0 for a letter outside A..Z or a directory that cannot be entered.
  int MapDrive(char letter, const std::string& nativeDirectory);

  // The host path (UTF-8) of a code page 932 path. Returns 1, or 0 when a name cannot be
  // converted or the path's drive is not the mapped one.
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
  std::unique_ptr<File> CreateScratch(const char* directory) override;
  FileError LastError() override { return win32_.LastError(); }

  // The host file at `nativePath` (UTF-8) is never replaced: Inspect calls it Protected and
  // Commit refuses it. For the input being read. Returns 1, or 0 when it cannot be opened.
  int Protect(const std::string& nativePath);

 private:
  // The volume and file index of what lies at a Win32 path; false when nothing can be opened.
  static bool Identity(const std::wstring& path, std::pair<unsigned long, unsigned long long>& identity);
  bool IsProtected(const char* path) const;

  // The path as the Win32 seam takes it: on the mapped drive, under the directory's form for
  // the Win32 seam; any other path as it was resolved.
  std::string ForWin32(const char* path) const;

  Win32FileSystem win32_;
  char drive_ = 0;
  std::string directory_;  // UTF-8, for messages
  std::string base_;       // the directory as the Win32 seam takes it (code page 932, maybe an alias)
  Cp932Path current_;
  std::vector<std::pair<unsigned long, unsigned long long>> protected_;
};

}  // namespace kovessa
