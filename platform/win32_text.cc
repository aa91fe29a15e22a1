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

// Converts `wide` (zero-terminated) into `out` of `size` bytes. Returns the bytes written with
// the terminating zero, 0 when a character has no exact form in code page 932 or it does not
// fit. Best-fit mapping is off and the default character counts as a failure; the result is
// also converted back and compared, so no look-alike passes whatever the system's tables do.
int ExactToCp932(const wchar_t* wide, char* out, int size) {
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP932, WC_NO_BEST_FIT_CHARS, wide, -1, out, size, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) {
    return 0;
  }
  wchar_t back[64];
  const int wideLength = lstrlenW(wide) + 1;
  std::vector<wchar_t> heap;
  wchar_t* check = back;
  if (wideLength > static_cast<int>(sizeof back / sizeof back[0])) {
    heap.resize(static_cast<std::size_t>(wideLength));
    check = heap.data();
  }
  const int backLength = MultiByteToWideChar(CP932, MB_ERR_INVALID_CHARS, out, length, check, wideLength);
  bool same = backLength == wideLength;
  for (int i = 0; same && i < wideLength; ++i) {
    same = check[i] == wide[i];
  }
  SecureZeroMemory(check, static_cast<std::size_t>(wideLength) * sizeof(wchar_t));
  return same ? length : 0;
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
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP932, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) {
    return 0;
  }
  std::vector<char> converted(static_cast<std::size_t>(length));
  if (ExactToCp932(wide, converted.data(), length) != length) {
    return 0;
  }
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

int SecretWideToCp932(const wchar_t* wide, char* buffer, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  buffer[0] = '\0';
  if (wide == nullptr || wide[0] == L'\0') {
    return 1;
  }
  if (ExactToCp932(wide, buffer, static_cast<int>(size)) <= 0) {
    SecureZeroMemory(buffer, size);
    return 0;
  }
  return 1;
}

}  // namespace kovessa
