#include "platform/mapped_win32_file_system.h"

#include "platform/win32_windows.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/win32_last_error.h"
#include "platform/win32_text.h"
#include "text/code_page.h"
#include "text/host_path.h"

namespace kovessa {

int MappedWin32FileSystem::MapDrive(char letter, const std::string& nativeDirectory) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return 0;
  std::error_code error;
  const std::wstring wide = std::filesystem::absolute(Utf8Path(nativeDirectory), error).wstring();
  char base[260];  // a code page 932 path of at most 259 bytes
  if (error || !win32_.FromWidePath(wide.c_str(), base, sizeof base, true)) return 0;
  drive_ = letter;
  directory_ = nativeDirectory;
  while (directory_.size() > 3 && (directory_.back() == '\\' || directory_.back() == '/')) directory_.pop_back();
  base_ = base;
  return 1;
}

std::string MappedWin32FileSystem::ForWin32(const char* path) const {
  const Cp932Path resolved = ResolveCp932Path(current_, SplitCp932Path(path));
  if (resolved.drive == 0 || resolved.drive != drive_) return FormatCp932Path(resolved);
  // Split and joined again, so that a 0x5C second byte at the end of the base is no separator.
  Cp932Path joined = SplitCp932Path(base_.c_str());
  joined.names.insert(joined.names.end(), resolved.names.begin(), resolved.names.end());
  return FormatCp932Path(joined);
}

int MappedWin32FileSystem::ToNativePath(const char* path, std::string& nativePath) const {
  nativePath.clear();
  const Cp932Path resolved = ResolveCp932Path(current_, SplitCp932Path(path));
  if (resolved.drive != drive_ || drive_ == 0) return 0;
  std::string native = directory_;
  for (const std::string& name : resolved.names) {
    std::string converted;
    if (!Cp932ToUtf8(name, converted)) return 0;
    if (native.empty() || native.back() != '\\') native += '\\';
    native += converted;
  }
  nativePath = std::move(native);
  return 1;
}

std::unique_ptr<File> MappedWin32FileSystem::Open(const char* path, FileMode mode) {
  return win32_.Open(ForWin32(path).c_str(), mode);
}

int MappedWin32FileSystem::Remove(const char* path) { return win32_.Remove(ForWin32(path).c_str()); }

int MappedWin32FileSystem::Exists(const char* path) { return win32_.Exists(ForWin32(path).c_str()); }

int MappedWin32FileSystem::DirectoryExists(const char* path) {
  return win32_.DirectoryExists(ForWin32(path).c_str());
}

int MappedWin32FileSystem::CopyNoReplace(const char* from, const char* to) {
  return win32_.CopyNoReplace(ForWin32(from).c_str(), ForWin32(to).c_str());
}

int MappedWin32FileSystem::MoveNoReplace(const char* from, const char* to) {
  return win32_.MoveNoReplace(ForWin32(from).c_str(), ForWin32(to).c_str());
}

int MappedWin32FileSystem::GetCurrentDirectory(char* buffer, std::size_t size) {
  const std::string text = FormatCp932Path(current_);
  if (size == 0 || text.size() >= size) {
    Win32LastError() = FileError::NameTooLong;  // this thread's error, as the Win32 seam keeps it
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}

int MappedWin32FileSystem::SetCurrentDirectory(const char* path) {
  if (!DirectoryExists(path)) return 0;
  current_ = ResolveCp932Path(current_, SplitCp932Path(path));
  return 1;
}

bool MappedWin32FileSystem::Identity(const std::wstring& path,
                                     std::pair<unsigned long, unsigned long long>& identity) {
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const BOOL known = GetFileInformationByHandle(handle, &information);
  CloseHandle(handle);
  if (!known) return false;
  identity = {information.dwVolumeSerialNumber,
              (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
  return true;
}

int MappedWin32FileSystem::Protect(const std::string& nativePath) {
  std::pair<unsigned long, unsigned long long> identity;
  if (!Identity(Utf8Path(nativePath).wstring(), identity)) return 0;
  protected_.push_back(identity);
  return 1;
}

bool MappedWin32FileSystem::IsProtected(const char* path) const {
  std::wstring wide;
  std::pair<unsigned long, unsigned long long> identity;
  if (protected_.empty() || !win32_.ToWidePath(ForWin32(path).c_str(), wide) || !Identity(wide, identity)) return false;
  for (const auto& known : protected_) {
    if (known == identity) return true;
  }
  return false;
}

EntryKind MappedWin32FileSystem::Inspect(const char* path) {
  const EntryKind kind = win32_.Inspect(ForWin32(path).c_str());
  return kind == EntryKind::File && IsProtected(path) ? EntryKind::Protected : kind;
}

std::unique_ptr<File> MappedWin32FileSystem::CreateTemporary(const char* directory) {
  return win32_.CreateTemporary(ForWin32(directory).c_str());
}

int MappedWin32FileSystem::Commit(File& file, const char* target, Replace replace) {
  if (IsProtected(target)) {
    Win32LastError() = FileError::Protected;  // this thread's error, as the Win32 seam keeps it
    return 0;
  }
  return win32_.Commit(file, ForWin32(target).c_str(), replace);
}

std::unique_ptr<File> MappedWin32FileSystem::CreateScratch(const char* directory) {
  return win32_.CreateScratch(ForWin32(directory).c_str());
}

}  // namespace kovessa
