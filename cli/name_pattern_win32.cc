#include "platform/win32_windows.h"

#include <shlwapi.h>

#include <string>

#include "cli/name_pattern.h"

namespace kovessa::cli {

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return L"";
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

}  // namespace

bool MatchesNamePattern(const std::string& name, const std::string& pattern) {
  // One pattern as it stands: ";" is no separator of several.
  return PathMatchSpecExW(Wide(name).c_str(), Wide(pattern).c_str(), PMSF_NORMAL) == S_OK;
}

}  // namespace kovessa::cli
