// The packer's files on Windows, through the "W" calls: inputs opened once without following
// a reparse point and read by offset; scratch files that the system deletes when their handle
// closes, however the process ends.
#include "platform/win32_windows.h"

#include <string>

#include "platform/pack_files.h"
#include "text/host_path.h"

namespace kovessa {

namespace {

std::string WindowsReason(DWORD error) { return "Windows error " + std::to_string(error); }

// Splits the offset into the two 32-bit halves that Windows takes: 5 GiB, 0x140000000, gives
// Offset 0x40000000 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// A read at an offset of its own: handles opened without FILE_FLAG_OVERLAPPED take the offset
// from the OVERLAPPED, so several threads read one handle at once.
bool ReadHandleAt(HANDLE handle, std::uint64_t offset, std::uint8_t* out, std::size_t count, std::size_t& got) {
  OVERLAPPED at = At(offset);
  DWORD read = 0;
  // ReadFile counts in 32 bits, so one call asks for 1 GiB at most. A larger request comes back
  // short, and ReadFullyAt carries on from there: 3 GiB takes at least three rounds.
  const DWORD wanted = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
  if (!ReadFile(handle, out, wanted, &read, &at)) {
    // With an OVERLAPPED, a read that starts at or past the end fails with this error instead of
    // succeeding with 0 bytes. It is turned into got = 0, which callers take as the end of the
    // file.
    if (GetLastError() != ERROR_HANDLE_EOF) return false;
    read = 0;
  }
  got = read;
  return true;
}

class HandleInput : public HostPackInput {
 public:
  HandleInput(HANDLE handle, FileIdentity identity) : handle_(handle), identity_(identity) {}
  ~HandleInput() override { CloseHandle(handle_); }
  HandleInput(const HandleInput&) = delete;
  HandleInput& operator=(const HandleInput&) = delete;

  bool Size(std::uint64_t& size) override {
    LARGE_INTEGER now{};
    if (!GetFileSizeEx(handle_, &now) || now.QuadPart < 0) return false;
    size = static_cast<std::uint64_t>(now.QuadPart);
    return true;
  }
  bool ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count, std::size_t& got) override {
    return ReadHandleAt(handle_, offset, out, count, got);
  }
  FileIdentity Identity() const override { return identity_; }

 private:
  HANDLE handle_;
  FileIdentity identity_;
};

// Owns the only handle to the file, so destroying this object is also what deletes it:
// CreatePackScratch opens it with FILE_FLAG_DELETE_ON_CLOSE.
class HandleScratch : public PackScratch {
 public:
  explicit HandleScratch(HANDLE handle) : handle_(handle) {}
  ~HandleScratch() override { CloseHandle(handle_); }
  HandleScratch(const HandleScratch&) = delete;
  HandleScratch& operator=(const HandleScratch&) = delete;

  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t count) override {
    // A short write is continued, not reported, and the OVERLAPPED is rebuilt each round because
    // the offset moves. 2.5 GiB goes out as 1, 1 and 0.5 GiB when each call writes all it was
    // asked to. A count of 0 succeeds without a call.
    while (count > 0) {
      OVERLAPPED at = At(offset);
      DWORD written = 0;
      const DWORD wanted = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
      // Success with 0 bytes written counts as failure, or the loop might never end.
      if (!WriteFile(handle_, data, wanted, &written, &at) || written == 0) return false;
      data += written;
      count -= written;
      offset += written;
    }
    return true;
  }
  bool ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count, std::size_t& got) override {
    return ReadHandleAt(handle_, offset, out, count, got);
  }

 private:
  HANDLE handle_;
};

// The reparse bit is tested first because a junction or a link to a folder carries both bits and
// must be judged a Link. NotRegular never comes from here; OpenPackInput finds that by the
// handle's type.
InputProblem ProblemOfAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return InputProblem::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return InputProblem::Folder;
  return InputProblem::None;
}

}  // namespace

std::shared_ptr<HostPackInput> OpenPackInput(const std::string& path, InputProblem& problem, std::string& reason) {
  // Judge the name first, so that no device is opened at all; then judge what was opened, as
  // the name may have changed in between.
  const std::wstring native = Utf8Path(path).wstring();
  const DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // The second error means that a folder on the way is missing, which is Missing to the caller
    // just the same.
    problem = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? InputProblem::Missing
                                                                                : InputProblem::Failed;
    reason = WindowsReason(error);
    return nullptr;
  }
  problem = ProblemOfAttributes(attributes);
  if (problem != InputProblem::None) return nullptr;
  // Sharing all three kinds of access lets other programs write, rename or delete the file while
  // it is held open. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target, so the
  // attribute check below can still see and refuse it.
  const HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    problem = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? InputProblem::Missing
                                                                                : InputProblem::Failed;
    reason = WindowsReason(error);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  // The type is asked before the file information, so that a console or pipe is reported as
  // NotRegular and not as a failed query.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    problem = InputProblem::NotRegular;
  } else if (!GetFileInformationByHandle(handle, &information)) {
    problem = InputProblem::Failed;
    reason = WindowsReason(GetLastError());
  } else {
    problem = ProblemOfAttributes(information.dwFileAttributes);
  }
  if (problem != InputProblem::None) {
    CloseHandle(handle);
    return nullptr;
  }
  // The file index comes in two halves: high 1 and low 2 make 0x100000002. The high half is
  // widened before the shift, as shifting a 32-bit value by 32 is undefined.
  const FileIdentity identity{information.dwVolumeSerialNumber,
                              (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
  return std::make_shared<HandleInput>(handle, identity);
}

std::unique_ptr<PackScratch> CreatePackScratch(const std::string& folder, std::string& reason) {
  const std::wstring base = folder.empty() ? std::wstring(L".") : Utf8Path(folder).wstring();
  // CREATE_NEW refuses every existing name, so try a few endings.
  const unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
  // Shared by all threads of the process and raised atomically, so two threads that start with the
  // same seed still draw different numbers.
  static LONG counter = 0;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // Each draw moves the ending on by 7919: seed 1000 with counter values 1 and 2 gives 8919 and
    // 16838. The remainder below keeps it to eight digits.
    const unsigned long long ending = seed + 7919ull * static_cast<unsigned long long>(InterlockedIncrement(&counter));
    const std::wstring name = base + L"\\~kvs" + std::to_wstring(ending % 100000000) + L".tmp";
    // The share mode 0 keeps others from opening the file while it is in use, and
    // FILE_ATTRIBUTE_TEMPORARY asks the system to hold the data in its cache where it can.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return std::make_unique<HandleScratch>(handle);
    // Only a taken name is worth another ending; a missing or refused folder would fail the same
    // way again.
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  reason = WindowsReason(GetLastError());
  return nullptr;
}

}  // namespace kovessa
