#include "platform/win32_file_system.h"

#include "platform/win32_windows.h"

#include <cstring>
#include <string>

#include "longnames/path_join.h"
#include "platform/win32_text.h"

namespace kovessa {

namespace {

FileError lastError = FileError::None;

// "~kvXXXXXXXX.tmp" for a 32-bit value, without the C runtime (the rename program has none).
void TemporaryName(DWORD unique, char (&name)[16]) {
  static const char digits[] = "0123456789abcdef";
  const char* pattern = "~kv00000000.tmp";
  for (int i = 0; i < 16; ++i) name[i] = pattern[i];
  for (int i = 0; i < 8; ++i) name[3 + i] = digits[(unique >> (28 - 4 * i)) & 0xF];
}

int Failed() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      lastError = FileError::NotFound;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      lastError = FileError::Exists;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      lastError = FileError::NameTooLong;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      lastError = FileError::BadName;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      lastError = FileError::NoSpace;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
      lastError = FileError::Denied;
      break;
    default:
      lastError = FileError::Other;
      break;
  }
  return 0;
}

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { Close(); }

  std::size_t Read(std::uint8_t* destination, std::size_t count) override {
    std::size_t total = 0;
    while (handle_ != INVALID_HANDLE_VALUE && total < count) {
      const DWORD ask = static_cast<DWORD>(count - total > 0x100000 ? 0x100000 : count - total);
      DWORD got = 0;
      if (!ReadFile(handle_, destination + total, ask, &got, nullptr) || got == 0) {
        break;
      }
      total += got;
    }
    return total;
  }

  std::size_t Write(const std::uint8_t* source, std::size_t count) override {
    std::size_t total = 0;
    while (handle_ != INVALID_HANDLE_VALUE && total < count) {
      const DWORD ask = static_cast<DWORD>(count - total > 0x100000 ? 0x100000 : count - total);
      DWORD put = 0;
      if (!WriteFile(handle_, source + total, ask, &put, nullptr) || put == 0) {
        Failed();
        break;
      }
      total += put;
    }
    return total;
  }

  int Seek(std::uint64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return handle_ != INVALID_HANDLE_VALUE && SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN) ? 1 : 0;
  }

  std::uint64_t Position() override {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    if (handle_ == INVALID_HANDLE_VALUE || !SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) {
      return 0;
    }
    return static_cast<std::uint64_t>(position.QuadPart);
  }

  std::uint64_t Size() override {
    LARGE_INTEGER size;
    if (handle_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle_, &size)) {
      return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  int Flush() override { return handle_ != INVALID_HANDLE_VALUE && FlushFileBuffers(handle_) ? 1 : 0; }

  int Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return 1;
    }
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? 1 : 0;
  }

 private:
  HANDLE handle_;
};

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

int LetterIndex(wchar_t c) { return (c >= L'a' ? c - L'a' : c - L'A'); }

wchar_t FoldCase(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The length of `directory` when `path` lies in it (or is it), else 0: the same text up to the directory's end, in any
// letter case of ASCII letters, followed by a separator or the end.
std::size_t InsideDirectory(const std::wstring& directory, const wchar_t* path) {
  const std::size_t length = directory.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (path[i] == L'\0' || FoldCase(path[i]) != FoldCase(directory[i])) {
      return 0;
    }
  }
  if (directory.back() == L'\\') {
    return length;
  }
  return path[length] == L'\0' || path[length] == L'\\' ? length : 0;
}

}  // namespace

std::unique_ptr<File> Win32FileSystem::Open(const char* path, FileMode mode) {
  std::wstring wide;
  if (!ToWidePath(path, wide) || wide.empty()) {
    return nullptr;
  }
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case FileMode::Read:
      break;
    case FileMode::CreateWrite:
      access = GENERIC_WRITE;
      share = FILE_SHARE_READ;
      disposition = CREATE_ALWAYS;
      break;
    case FileMode::CreateReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      share = FILE_SHARE_READ;
      disposition = CREATE_ALWAYS;
      break;
    case FileMode::ReadWriteExisting:
      access = GENERIC_READ | GENERIC_WRITE;
      share = FILE_SHARE_READ;
      break;
    case FileMode::WriteExisting:
      access = GENERIC_WRITE;
      share = FILE_SHARE_WRITE;
      break;
    case FileMode::CreateNew:
      access = GENERIC_WRITE;
      share = FILE_SHARE_READ;
      disposition = CREATE_NEW;
      break;
  }
  HANDLE handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  return std::make_unique<Win32File>(handle);
}

int Win32FileSystem::Remove(const char* path) {
  std::wstring wide;
  return ToWidePath(path, wide) && !wide.empty() && DeleteFileW(wide.c_str()) ? 1 : 0;
}

int Win32FileSystem::Exists(const char* path) {
  std::wstring wide;
  if (!ToWidePath(path, wide) || wide.empty()) {
    return 0;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
}

int Win32FileSystem::DirectoryExists(const char* path) {
  std::wstring wide;
  if (!ToWidePath(path, wide) || wide.empty()) {
    return 0;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

int Win32FileSystem::CopyNoReplace(const char* from, const char* to) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!ToWidePath(from, wideFrom) || !ToWidePath(to, wideTo) || wideFrom.empty() || wideTo.empty()) {
    return 0;
  }
  return CopyFileW(wideFrom.c_str(), wideTo.c_str(), TRUE) ? 1 : 0;
}

int Win32FileSystem::MoveNoReplace(const char* from, const char* to) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!ToWidePath(from, wideFrom) || !ToWidePath(to, wideTo) || wideFrom.empty() || wideTo.empty()) {
    return 0;
  }
  return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_COPY_ALLOWED) ? 1 : 0;
}

int Win32FileSystem::GetCurrentDirectory(char* buffer, std::size_t size) {
  wchar_t wide[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, wide);
  if (length == 0 || length > MAX_PATH) {
    if (size > 0) {
      buffer[0] = '\0';
    }
    return 0;
  }
  return FromWidePath(wide, buffer, size, true);
}

int Win32FileSystem::SetCurrentDirectory(const char* path) {
  std::wstring wide;
  return ToWidePath(path, wide) && !wide.empty() && SetCurrentDirectoryW(wide.c_str()) ? 1 : 0;
}

int Win32FileSystem::FromWidePath(const wchar_t* wide, char* buffer, std::size_t size, bool mayAlias) {
  if (size == 0) {
    return 0;
  }
  buffer[0] = '\0';
  if (wide == nullptr || wide[0] == L'\0') {
    return 1;
  }
  // Inside an aliased directory: the alias and the rest.
  for (int i = 0; i < LETTERS; ++i) {
    const std::wstring& directory = aliases_[i];
    if (directory.empty()) {
      continue;
    }
    const std::size_t inside = InsideDirectory(directory, wide);
    if (inside == 0) {
      continue;
    }
    const wchar_t* rest = wide + inside;
    while (*rest == L'\\') {
      ++rest;
    }
    if (size < 4) {
      return 0;
    }
    buffer[0] = static_cast<char>('A' + i);
    buffer[1] = ':';
    buffer[2] = '\\';
    if (WideToCp932(rest, buffer + 3, size - 3)) {
      return 1;
    }
    buffer[0] = '\0';
  }
  // The path as it is, unless its drive letter is taken by an alias.
  const bool aliasLetter = IsLetter(wide[0]) && wide[1] == L':' && !aliases_[LetterIndex(wide[0])].empty();
  if (!aliasLetter && WideToCp932(wide, buffer, size)) {
    return 1;
  }
  buffer[0] = '\0';
  if (!mayAlias || size < 4) {
    return 0;
  }
  // A new alias: the last letter that names no drive and no alias.
  const DWORD drives = GetLogicalDrives();
  for (int i = LETTERS - 1; i >= 0; --i) {
    if ((drives & (1u << i)) != 0 || !aliases_[i].empty()) {
      continue;
    }
    std::wstring directory = wide;
    while (directory.size() > 3 && directory.back() == L'\\') {
      directory.pop_back();
    }
    aliases_[i] = directory;
    buffer[0] = static_cast<char>('A' + i);
    buffer[1] = ':';
    buffer[2] = '\\';
    buffer[3] = '\0';
    return 1;
  }
  return 0;
}

int Win32FileSystem::ToWidePath(const char* path, std::wstring& wide) const {
  wide.clear();
  if (path == nullptr) {
    return 0;
  }
  const unsigned char first = static_cast<unsigned char>(path[0]);
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (letter && path[1] == ':') {
    const std::wstring& directory = aliases_[LetterIndex(static_cast<wchar_t>(first))];
    if (!directory.empty()) {
      const char* rest = path + 2;
      while (*rest == '\\' || *rest == '/') {
        ++rest;
      }
      std::wstring wideRest;
      if (!Cp932ToWide(rest, wideRest)) {
        return 0;
      }
      wide = directory;
      if (!wideRest.empty()) {
        if (wide.back() != L'\\') {
          wide.push_back(L'\\');
        }
        wide += wideRest;
      }
      return 1;
    }
  }
  return Cp932ToWide(path, wide);
}

EntryKind Win32FileSystem::Inspect(const char* path) {
  std::wstring wide;
  if (!ToWidePath(path, wide) || wide.empty()) {
    return EntryKind::None;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return EntryKind::None;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return EntryKind::Other;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory : EntryKind::File;
}

int Win32FileSystem::Reserve(const char* path) {
  std::wstring wide;
  if (!ToWidePath(path, wide) || wide.empty()) {
    lastError = FileError::BadName;
    return 0;
  }
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return Failed();
  }
  CloseHandle(handle);
  return 1;
}

std::unique_ptr<File> Win32FileSystem::CreateTemporary(const char* directory, char* path, std::size_t pathSize) {
  static DWORD counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16];
    TemporaryName((GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() << 16) ^ ++counter, name);
    char joined[PATH_BUFFER_SIZE];
    std::wstring wide;
    if (!JoinPath(joined, directory, name) || std::strlen(joined) >= pathSize || !ToWidePath(joined, wide)) {
      lastError = FileError::NameTooLong;
      return nullptr;
    }
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      std::memcpy(path, joined, std::strlen(joined) + 1);
      return std::make_unique<Win32File>(handle);
    }
    Failed();
    if (lastError != FileError::Exists) {
      return nullptr;
    }
  }
  return nullptr;
}

int Win32FileSystem::Commit(const char* temporary, const char* target) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!ToWidePath(temporary, wideFrom) || !ToWidePath(target, wideTo) || wideFrom.empty() || wideTo.empty()) {
    lastError = FileError::BadName;
    return 0;
  }
  if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Failed();
  }
  SetFileAttributesW(wideTo.c_str(), FILE_ATTRIBUTE_NORMAL);
  return 1;
}

int Win32FileSystem::Discard(const char* path) { return Remove(path) ? 1 : Failed(); }

std::unique_ptr<File> Win32FileSystem::CreateScratch(const char* directory) {
  static DWORD counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16];
    TemporaryName((GetTickCount() * 2246822519u) ^ (GetCurrentProcessId() << 12) ^ ++counter, name);
    char joined[PATH_BUFFER_SIZE];
    std::wstring wide;
    if (!JoinPath(joined, directory, name) || !ToWidePath(joined, wide)) {
      lastError = FileError::NameTooLong;
      return nullptr;
    }
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return std::make_unique<Win32File>(handle);
    }
    Failed();
    if (lastError != FileError::Exists) {
      return nullptr;
    }
  }
  return nullptr;
}

FileError Win32FileSystem::LastError() { return lastError; }

}  // namespace kovessa
