#include "platform/win32_text.h"

#include "platform/win32_windows.h"

#include <vector>

namespace kovessa {

namespace {

int Convert(const char* text, std::wstring& wide, DWORD flags) {
  wide.clear();
  if (text == nullptr || text[0] == '\0') {
    return 1;
  }
  int length = MultiByteToWideChar(CP932, flags, text, -1, nullptr, 0);
  if (length <= 0) {
    return 0;
  }
  wide.resize(static_cast<std::size_t>(length));
  if (MultiByteToWideChar(CP932, flags, text, -1, wide.data(), length) != length) {
    wide.clear();
    return 0;
  }
  wide.resize(static_cast<std::size_t>(length - 1));  // drop the terminating zero
  return 1;
}

}  // namespace

int Cp932ToWide(const char* text, std::wstring& wide) { return Convert(text, wide, MB_ERR_INVALID_CHARS); }

std::wstring Cp932ToWideLenient(const char* text) {
  std::wstring wide;
  Convert(text, wide, 0);
  return wide;
}

int WideToCp932(const wchar_t* wide, char* buffer, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  buffer[0] = '\0';
  if (wide == nullptr || wide[0] == L'\0') {
    return 1;
  }
  int length = WideCharToMultiByte(CP932, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return 0;
  }
  std::vector<char> converted(static_cast<std::size_t>(length));
  WideCharToMultiByte(CP932, 0, wide, -1, converted.data(), length, nullptr, nullptr);
  const std::size_t needed = static_cast<std::size_t>(length);  // with the terminating zero
  if (needed <= size) {
    CopyMemory(buffer, converted.data(), needed);
    return 1;
  }
  // Keep whole characters only.
  std::size_t kept = 0;
  while (kept < needed - 1) {
    const unsigned char byte = static_cast<unsigned char>(converted[kept]);
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    const std::size_t step = lead ? 2 : 1;
    if (kept + step > size - 1) {
      break;
    }
    kept += step;
  }
  CopyMemory(buffer, converted.data(), kept);
  buffer[kept] = '\0';
  return 0;
}

}  // namespace kovessa
