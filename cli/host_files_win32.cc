// The tool's own file operations on Windows, through the "W" calls.
#include "platform/win32_windows.h"

#include <string>

#include "cli/host_files.h"
#include "text/host_path.h"

namespace kovessa::cli {

bool CreateUniqueFile(const std::string& prefix, std::string& path) {
  const std::wstring base = Utf8Path(prefix).wstring();
  // A name nobody holds: CREATE_NEW refuses every existing one, so try a few endings.
  const unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = base + L"." + std::to_wstring((seed + attempt * 7919) % 1000000);
    HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      path = PathUtf8(std::filesystem::path(candidate));
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool RemoveHostFile(const std::string& path) { return DeleteFileW(Utf8Path(path).c_str()) != 0; }

void MakeExecutable(const std::string&) {}

bool ReplaceHostFile(const std::string& from, const std::string& to, std::string& reason) {
  if (MoveFileExW(Utf8Path(from).c_str(), Utf8Path(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  reason = "Windows error " + std::to_string(GetLastError());
  return false;
}

}  // namespace kovessa::cli
