// Code page 932 and UTF-8 on Windows, through UTF-16 with the system's own converters (the
// same mapping as iconv's CP932): invalid or unmappable text fails, never a lossy guess.
#include "text/code_page.h"

#include "platform/win32_windows.h"

namespace kovessa {

namespace {

int ToWide(unsigned codePage, const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return 1;
  const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  if (length <= 0) return 0;
  wide.resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                             length) == length;
}

int FromWide(unsigned codePage, const std::wstring& wide, std::string& text) {
  text.clear();
  if (wide.empty()) return 1;
  // Code page 932 reports characters it lacks; UTF-8 takes every valid character, and refuses
  // an unpaired surrogate with WC_ERR_INVALID_CHARS.
  const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL defaultUsed = FALSE;
  BOOL* usedDefault = codePage == CP_UTF8 ? nullptr : &defaultUsed;
  const int length = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, usedDefault);
  if (length <= 0 || defaultUsed) return 0;
  text.resize(static_cast<std::size_t>(length));
  if (WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                          usedDefault) != length ||
      defaultUsed) {
    text.clear();
    return 0;
  }
  return 1;
}

int Convert(unsigned from, unsigned to, const std::string& input, std::string& output) {
  // The text may be a key: the one copy in UTF-16 is wiped before it is freed.
  std::wstring wide;
  const bool converted = ToWide(from, input, wide) && FromWide(to, wide, output);
  SecureZeroMemory(wide.data(), wide.capacity() * sizeof(wchar_t));
  if (!converted) {
    SecureZeroMemory(output.data(), output.capacity());
    output.clear();
    return 0;
  }
  return 1;
}

}  // namespace

int Cp932ToUtf8(const std::string& cp932, std::string& utf8) { return Convert(932, CP_UTF8, cp932, utf8); }

int Utf8ToCp932(const std::string& utf8, std::string& cp932) { return Convert(CP_UTF8, 932, utf8, cp932); }

}  // namespace kovessa
