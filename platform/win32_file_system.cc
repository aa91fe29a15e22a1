#include "platform/win32_file_system.h"

#include "platform/win32_windows.h"

#include <cstring>
#include <string>

#include "longnames/path_join.h"
#include "platform/win32_last_error.h"
#include "platform/win32_text.h"

namespace kovessa {

namespace {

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
      Win32LastError() = FileError::NotFound;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      Win32LastError() = FileError::Exists;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      Win32LastError() = FileError::NameTooLong;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      Win32LastError() = FileError::BadName;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      Win32LastError() = FileError::NoSpace;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      Win32LastError() = FileError::TooManyOpen;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
      Win32LastError() = FileError::Denied;
      break;
    default:
      Win32LastError() = FileError::Other;
      break;
  }
  return 0;
}

// Whether `converted`, the result of ToWidePath, gave a path Windows can take; when not, the
// error names the path, so that no caller reads the error of an earlier call.
bool Usable(int converted, const std::wstring& wide) {
  if (converted && !wide.empty()) return true;
  Win32LastError() = FileError::BadName;
  return false;
}

// Marks the open file `handle` for deletion once its last handle is closed (or takes the mark
// back). Returns whether the file system did it.
bool MarkForDeletion(HANDLE handle, bool deletion) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = deletion ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
  }
};

// What the open `handle` is: its identity, and whether it is a plain file (no directory, no
// reparse point).
bool Describe(HANDLE handle, FileIdentity& identity, bool& plain) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.indexHigh = information.nFileIndexHigh;
  identity.indexLow = information.nFileIndexLow;
  plain = (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  return true;
}

// Opens what lies at `wide` itself (a reparse point is not followed) for deletion.
HANDLE OpenForDeletion(const std::wstring& wide) {
  return CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Removes the plain file at `wide`, checked by handle: never a directory or reparse point, and
// only `expected` when given. By the handle's deletion mark where the file system has it.
bool RemoveChecked(const std::wstring& wide, const FileIdentity* expected) {
  HANDLE handle = OpenForDeletion(wide);
  if (handle == INVALID_HANDLE_VALUE) return Failed() != 0;
  FileIdentity identity;
  bool plain = false;
  const bool ours = Describe(handle, identity, plain) && plain && (expected == nullptr || identity == *expected);
  const bool marked = ours && MarkForDeletion(handle, true);
  CloseHandle(handle);
  if (!ours) {
    Win32LastError() = plain ? FileError::Other : FileError::NotRegular;
    return false;
  }
  return marked || DeleteFileW(wide.c_str()) || Failed() != 0;
}

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  // A temporary made at `path`: marked for deletion while `deletionMarked`, so that it goes when
  // its handle is closed, however the process ends, unless it is committed first.
  Win32File(HANDLE handle, std::wstring path, bool deletionMarked, const FileIdentity& identity)
      : handle_(handle), temporary_(true), deletionMarked_(deletionMarked), path_(std::move(path)),
        identity_(identity) {}
  ~Win32File() override {
    if (temporary_ && !committed_) {
      if (handle_ != INVALID_HANDLE_VALUE && !deletionMarked_) deletionMarked_ = MarkForDeletion(handle_, true);
      HANDLE handle = handle_;
      handle_ = INVALID_HANDLE_VALUE;
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
      if (!deletionMarked_) RemoveChecked(path_, &identity_);
    }
    Close();
  }

  bool Committable() const { return temporary_ && !committed_ && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Handle() const { return handle_; }
  const std::wstring& Path() const { return path_; }
  bool DeletionMarked() const { return deletionMarked_; }
  void SetDeletionMarked(bool marked) { deletionMarked_ = marked; }
  void SetCommitted() { committed_ = true; }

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
    if (handle_ == INVALID_HANDLE_VALUE || (temporary_ && !committed_)) {
      return 1;  // a temporary stays open for its commit, which works by handle
    }
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? 1 : 0;
  }

 private:
  HANDLE handle_;
  bool temporary_ = false;
  bool committed_ = false;
  bool deletionMarked_ = false;
  std::wstring path_;
  FileIdentity identity_;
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

// A reserved device name ("NUL", "CON", "com1.txt" in any folder) has the attributes of a file
// (`attributes`, as GetFileAttributesW gave them for `path`), but a path to it reaches the
// device: no file of the user's lies there, and none can be made under that name. The system
// turns such a path into one of the device namespace; where it does not (a later system), an
// open handle tells a device from a file on disk. Nothing is asked where nothing lies.
bool NamesADevice(const std::wstring& path, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  wchar_t full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH + 1, full, nullptr);
  if (length > 4 && length <= MAX_PATH && full[0] == L'\\' && full[1] == L'\\' && full[2] == L'.' && full[3] == L'\\') {
    return true;
  }
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type != FILE_TYPE_DISK;
}

// Fails with BadName when `path` names a device (see NamesADevice), which no file can be made at.
bool RefuseDeviceName(const std::wstring& path, DWORD attributes) {
  if (!NamesADevice(path, attributes)) return false;
  Win32LastError() = FileError::BadName;
  return true;
}

// As Usable, for a path that is to name a file.
bool UsableFileName(int converted, const std::wstring& wide) {
  return Usable(converted, wide) && !RefuseDeviceName(wide, GetFileAttributesW(wide.c_str()));
}

}  // namespace

std::unique_ptr<File> Win32FileSystem::Open(const char* path, FileMode mode) {
  std::wstring wide;
  if (!Usable(ToWidePath(path, wide), wide)) {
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
  // A reparse point (a link, a junction) at the name is never followed nor created over.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    Win32LastError() = FileError::NotRegular;
    return nullptr;
  }
  if (RefuseDeviceName(wide, attributes)) {
    return nullptr;
  }
  HANDLE handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failed();
    return nullptr;
  }
  FileIdentity identity;
  bool plain = true;
  if (Describe(handle, identity, plain) && !plain) {
    CloseHandle(handle);
    Win32LastError() = FileError::NotRegular;
    return nullptr;
  }
  return std::make_unique<Win32File>(handle);
}

int Win32FileSystem::Remove(const char* path) {
  std::wstring wide;
  return Usable(ToWidePath(path, wide), wide) && RemoveChecked(wide, nullptr) ? 1 : 0;
}

int Win32FileSystem::Exists(const char* path) {
  std::wstring wide;
  if (!Usable(ToWidePath(path, wide), wide)) {
    return 0;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return Failed();
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !NamesADevice(wide, attributes) ? 1 : 0;
}

int Win32FileSystem::DirectoryExists(const char* path) {
  std::wstring wide;
  if (!Usable(ToWidePath(path, wide), wide)) {
    return 0;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return Failed();
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

int Win32FileSystem::CopyNoReplace(const char* from, const char* to) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!Usable(ToWidePath(from, wideFrom), wideFrom) || !UsableFileName(ToWidePath(to, wideTo), wideTo)) {
    return 0;
  }
  return CopyFileW(wideFrom.c_str(), wideTo.c_str(), TRUE) ? 1 : Failed();
}

int Win32FileSystem::MoveNoReplace(const char* from, const char* to) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!Usable(ToWidePath(from, wideFrom), wideFrom) || !UsableFileName(ToWidePath(to, wideTo), wideTo)) {
    return 0;
  }
  return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_COPY_ALLOWED) ? 1 : Failed();
}

int Win32FileSystem::GetCurrentDirectory(char* buffer, std::size_t size) {
  wchar_t wide[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, wide);
  if (length == 0 || length > MAX_PATH) {
    if (size > 0) {
      buffer[0] = '\0';
    }
    if (length == 0) {
      return Failed();
    }
    Win32LastError() = FileError::NameTooLong;
    return 0;
  }
  if (!FromWidePath(wide, buffer, size, true)) {
    Win32LastError() = FileError::NameTooLong;  // no form of it fits, not even an alias
    return 0;
  }
  return 1;
}

int Win32FileSystem::SetCurrentDirectory(const char* path) {
  std::wstring wide;
  if (!Usable(ToWidePath(path, wide), wide)) {
    return 0;
  }
  return SetCurrentDirectoryW(wide.c_str()) ? 1 : Failed();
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
  if (!Usable(ToWidePath(path, wide), wide)) {
    return EntryKind::None;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    Failed();
    return EntryKind::None;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return EntryKind::Other;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EntryKind::Directory;
  }
  return NamesADevice(wide, attributes) ? EntryKind::None : EntryKind::File;
}

std::unique_ptr<File> Win32FileSystem::CreateTemporary(const char* directory) {
  // The directory checked by itself: joined to a name, a cut two-byte character at its end would
  // take the separator for its second byte.
  std::wstring wideDirectory;
  if (!Usable(ToWidePath(directory, wideDirectory), wideDirectory)) {
    return nullptr;
  }
  static DWORD counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16];
    TemporaryName((GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() << 16) ^ ++counter, name);
    char joined[PATH_BUFFER_SIZE];
    std::wstring wide;
    if (!JoinPath(joined, directory, name)) {
      Win32LastError() = FileError::NameTooLong;
      return nullptr;
    }
    if (!Usable(ToWidePath(joined, wide), wide)) {
      return nullptr;
    }
    // Shared with nobody but a rename; marked for deletion at once, so that nothing of it stays
    // however the process ends, and no one else can open it meanwhile.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      FileIdentity identity;
      bool plain = true;
      Describe(handle, identity, plain);
      const bool marked = MarkForDeletion(handle, true);
      return std::make_unique<Win32File>(handle, wide, marked, identity);
    }
    Failed();
    if (Win32LastError() != FileError::Exists) {
      return nullptr;
    }
  }
  return nullptr;
}

int Win32FileSystem::Commit(File& file, const char* target, Replace replace) {
  // Only this seam's temporaries come here (the rename program is built without type
  // information, so the type is not checked).
  Win32File& temporary = static_cast<Win32File&>(file);
  std::wstring wideTo;
  if (!temporary.Committable()) {
    Win32LastError() = FileError::Other;
    return 0;
  }
  if (!Usable(ToWidePath(target, wideTo), wideTo)) {
    return 0;
  }
  const DWORD attributes = GetFileAttributesW(wideTo.c_str());
  if (RefuseDeviceName(wideTo, attributes)) {
    return 0;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    Win32LastError() = replace == Replace::Yes ? FileError::NotRegular : FileError::Exists;
    return 0;
  }
  if (temporary.DeletionMarked()) {
    if (!MarkForDeletion(temporary.Handle(), false)) return Failed();
    temporary.SetDeletionMarked(false);
  }
  // Renamed by handle: this run's file, whatever now lies at its temporary name. A name of
  // up to 32767 characters, as the file system takes.
  const std::size_t nameBytes = wideTo.size() * sizeof(wchar_t);
  std::string buffer(sizeof(FILE_RENAME_INFO) + nameBytes, '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(&buffer[0]);
  rename->ReplaceIfExists = replace == Replace::Yes ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, wideTo.c_str(), nameBytes);
  BOOL renamed = SetFileInformationByHandle(temporary.Handle(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
  if (!renamed) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED) {
      // Where the file system cannot rename by handle: by name, with the handle still open
      // (it shares deletion for this alone, so no one else can have opened the file).
      renamed = MoveFileExW(temporary.Path().c_str(), wideTo.c_str(), replace == Replace::Yes ? MOVEFILE_REPLACE_EXISTING : 0);
    } else {
      SetLastError(error);
    }
  }
  if (!renamed) {
    Failed();
    if (Win32LastError() == FileError::Denied && replace == Replace::No && GetFileAttributesW(wideTo.c_str()) != INVALID_FILE_ATTRIBUTES) {
      Win32LastError() = FileError::Exists;
    }
    temporary.SetDeletionMarked(MarkForDeletion(temporary.Handle(), true));
    return 0;
  }
  temporary.SetCommitted();
  FILE_BASIC_INFO basic;
  std::memset(&basic, 0, sizeof basic);
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(temporary.Handle(), FileBasicInfo, &basic, sizeof basic)) {
    SetFileAttributesW(wideTo.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  return 1;
}

std::unique_ptr<File> Win32FileSystem::CreateScratch(const char* directory) {
  // The directory checked by itself: joined to a name, a cut two-byte character at its end would
  // take the separator for its second byte.
  std::wstring wideDirectory;
  if (!Usable(ToWidePath(directory, wideDirectory), wideDirectory)) {
    return nullptr;
  }
  static DWORD counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16];
    TemporaryName((GetTickCount() * 2246822519u) ^ (GetCurrentProcessId() << 12) ^ ++counter, name);
    char joined[PATH_BUFFER_SIZE];
    std::wstring wide;
    if (!JoinPath(joined, directory, name)) {
      Win32LastError() = FileError::NameTooLong;
      return nullptr;
    }
    if (!Usable(ToWidePath(joined, wide), wide)) {
      return nullptr;
    }
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return std::make_unique<Win32File>(handle);
    }
    Failed();
    if (Win32LastError() != FileError::Exists) {
      return nullptr;
    }
  }
  return nullptr;
}

FileError Win32FileSystem::LastError() { return Win32LastError(); }

}  // namespace kovessa
