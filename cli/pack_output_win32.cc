// The output of `pack` on Windows: a file of a unique temporary name in the output's folder,
// marked for deletion from the moment it is made (so the system removes it when its handle
// closes, however the process ends), unmarked and renamed onto the output's name by its handle
// only once it is whole.
#include "platform/win32_windows.h"

#include <filesystem>
#include <string>
#include <vector>

#include "cli/pack_output.h"
#include "text/host_path.h"

namespace kovessa::cli {

namespace {

std::string WindowsReason(DWORD error) { return "Windows error " + std::to_string(error); }

bool MarkForDeletion(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

OutputKind LookAtOutput(const std::string& path, FileIdentity& identity, std::string& reason) {
  const std::wstring native = Utf8Path(path).wstring();
  const DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return OutputKind::Absent;
    reason = WindowsReason(error);
    return OutputKind::Failed;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return OutputKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OutputKind::Folder;
  // Opened for no access at all, only to tell a device from a file and to learn its identity.
  const HANDLE handle =
      CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = WindowsReason(GetLastError());
    return OutputKind::Failed;
  }
  OutputKind kind = OutputKind::RegularFile;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    kind = OutputKind::Other;
  } else if (!GetFileInformationByHandle(handle, &information)) {
    reason = WindowsReason(GetLastError());
    kind = OutputKind::Failed;
  } else {
    identity = {information.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
  }
  CloseHandle(handle);
  return kind;
}

struct PackOutput::Host {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool marked = false;  // marked for deletion when the handle closes
  bool placed = false;
  std::wstring target;  // the output's full path
};

PackOutput::PackOutput() : host_(std::make_unique<Host>()) {}

PackOutput::~PackOutput() {
  if (host_->file == INVALID_HANDLE_VALUE) return;
  // Removed by its handle: only this run's own file can go.
  if (!host_->placed && !host_->marked) MarkForDeletion(host_->file, true);
  CloseHandle(host_->file);
}

bool PackOutput::Create(const std::string& path, std::string& reason) {
  path_ = path;
  const std::filesystem::path whole = Utf8Path(path);
  folder_ = PathUtf8(whole.parent_path());
  std::error_code error;
  host_->target = std::filesystem::absolute(whole, error).wstring();
  if (error) {
    reason = error.message();
    return false;
  }
  const unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = host_->target + L".part." + std::to_wstring((seed + attempt * 7919ull) % 100000000);
    const HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      reason = WindowsReason(GetLastError());
      return false;
    }
    host_->file = handle;
    host_->marked = MarkForDeletion(handle, true);
    return true;
  }
  reason = "no unique temporary name was free";
  return false;
}

bool PackOutput::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    const DWORD wanted = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    if (!WriteFile(host_->file, data, wanted, &written, &at) || written == 0) return false;
    data += written;
    count -= written;
    offset += written;
  }
  return true;
}

PlaceOutcome PackOutput::Place(bool replace, std::string& reason) {
  Host& host = *host_;
  const auto lookNow = [&]() {
    FileIdentity ignored;
    return LookAtOutput(path_, ignored, reason);
  };
  OutputKind there = lookNow();
  if (there == OutputKind::Failed) return PlaceOutcome::Failed;
  if (there != OutputKind::Absent && there != OutputKind::RegularFile) return PlaceOutcome::NotRegular;
  if (there == OutputKind::RegularFile && !replace) return PlaceOutcome::Exists;

  if (host.marked && !MarkForDeletion(host.file, false)) {
    reason = WindowsReason(GetLastError());
    return PlaceOutcome::Failed;
  }
  host.marked = false;
  const std::size_t nameBytes = host.target.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // Nothing that appeared at the name since it was looked at is replaced unless allowed.
  rename->ReplaceIfExists = replace && there == OutputKind::RegularFile ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(host.target.begin(), host.target.end(), rename->FileName);
  if (SetFileInformationByHandle(host.file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    host.placed = true;
    return PlaceOutcome::Placed;
  }
  const DWORD error = GetLastError();
  host.marked = MarkForDeletion(host.file, true);
  there = lookNow();
  if (there == OutputKind::RegularFile) return PlaceOutcome::Exists;
  if (there == OutputKind::Link || there == OutputKind::Folder || there == OutputKind::Other) {
    return PlaceOutcome::NotRegular;
  }
  reason = WindowsReason(error);
  return PlaceOutcome::Failed;
}

}  // namespace kovessa::cli
