#include "platform/mapped_win32_file_system.h"

#include "platform/win32_windows.h"

#include <cstring>

#include "text/code_page.h"
#include "text/host_path.h"

namespace kovessa {

int MappedWin32FileSystem::MapDrive(char letter, const std::string& nativeDirectory) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return 0;
  if (!SetCurrentDirectoryW(Utf8Path(nativeDirectory).c_str())) return 0;
  drive_ = letter;
  directory_ = nativeDirectory;
  while (directory_.size() > 3 && (directory_.back() == '\\' || directory_.back() == '/')) directory_.pop_back();
  return 1;
}

std::string MappedWin32FileSystem::ForWin32(const char* path) const {
  const Cp932Path resolved = ResolveCp932Path(current_, SplitCp932Path(path));
  if (resolved.drive == 0 || resolved.drive != drive_) return FormatCp932Path(resolved);
  std::string relative = ".";
  for (const std::string& name : resolved.names) relative += "\\" + name;
  return relative;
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
  if (size == 0 || text.size() >= size) return 0;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}

int MappedWin32FileSystem::SetCurrentDirectory(const char* path) {
  if (!DirectoryExists(path)) return 0;
  current_ = ResolveCp932Path(current_, SplitCp932Path(path));
  return 1;
}

}  // namespace kovessa
