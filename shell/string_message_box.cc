/*
 * Fetches string-table texts as code page 932 bytes and shows them in Unicode message boxes.
 * StringMessageBox loads text and caption into buffers on its stack, and Cp932MessageBox widens
 * both again for MessageBoxW.
 */
#include "shell/string_message_box.h"

#include <string>

#include "platform/win32_text.h"

namespace kovessa {

int LoadCp932String(HINSTANCE instance, UINT id, char* buffer, std::size_t size) {
  // Makes the early return below leave "", so `size` must be at least 1.
  buffer[0] = '\0';
  const wchar_t* text = nullptr;
  // With a length of 0, LoadStringW hands out a pointer to the text inside the resource.
  const int length = LoadStringW(instance, id, reinterpret_cast<wchar_t*>(&text), 0);
  if (length <= 0 || text == nullptr) {
    return 0;
  }
  // Text inside the resource is counted, not zero-terminated; the copy supplies the terminator
  // that c_str() needs.
  const std::wstring wide(text, static_cast<std::size_t>(length));
  WideToCp932(wide.c_str(), buffer, size);
  return lstrlenA(buffer);
}

int Cp932MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  const std::wstring wideText = Cp932ToWideLenient(text);
  const std::wstring wideCaption = Cp932ToWideLenient(caption);
  return MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), style);
}

int StringMessageBox(HWND window, UINT textId, UINT captionId, UINT style) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  char text[STRING_BUFFER_SIZE];
  char caption[STRING_BUFFER_SIZE];
  LoadCp932String(instance, textId, text, sizeof text);
  LoadCp932String(instance, captionId, caption, sizeof caption);
  return Cp932MessageBox(window, text, caption, style);
}

}  // namespace kovessa
