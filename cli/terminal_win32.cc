// The terminal on Windows: the console, read and written as UTF-16 so that any key and name
// work whatever the console's code page; keys are read with echo turned off.
#include "platform/win32_windows.h"

#include <iostream>

#include "cli/line_input.h"
#include "cli/terminal.h"
#include "container/wipe_bytes.h"

namespace kovessa::cli {

namespace {

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

std::string ToUtf8(const std::wstring& wide) {
  if (wide.empty()) return "";
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
  }
  return text;
}

// One line typed at the console, without its line end; false for none, or for one longer than
// any input the tool takes. The line may be a key: its room is reserved up front, so that
// growing leaves no copy behind, and the read buffer is wiped.
bool ReadConsoleLine(HANDLE input, std::wstring& line) {
  line.clear();
  line.reserve(MAX_INPUT_LINE + 256);
  wchar_t buffer[256];
  for (;;) {
    DWORD got = 0;
    const bool read = ReadConsoleW(input, buffer, 256, &got, nullptr) && got != 0;
    const bool fits = read && line.size() + got <= line.capacity();
    if (fits) line.append(buffer, got);
    WipeBytes(buffer, sizeof buffer);
    if (!read) return !line.empty();
    if (!fits) return false;
    const std::size_t end = line.find(L'\n');
    if (end != std::wstring::npos) {
      line.resize(end);
      if (!line.empty() && line.back() == L'\r') line.pop_back();
      return true;
    }
  }
}

}  // namespace

bool StandardInputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool StandardErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

void ShowPrompt(const std::string& text) { std::cerr << text << std::flush; }

std::size_t TerminalColumns(bool standardError) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(standardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// No handler of the tool runs at Ctrl+C on the console: there is nobody to tell.
void NoteProgressLineShown(bool) {}

bool ReadSecretLine(const std::string& prompt, std::string& line) {
  ShowPrompt(prompt);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (!GetConsoleMode(input, &saved)) {
    // Not a console: a line of standard input, as on POSIX.
    const bool read = ReadStandardInputLine(line) == LineStatus::Line;
    if (!read) WipeText(line);
    return read;
  }
  SetConsoleMode(input, (saved | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::wstring wide;
  const bool read = ReadConsoleLine(input, wide);
  SetConsoleMode(input, saved);
  std::cerr << "\n";
  std::string converted = ToUtf8(wide);
  line.reserve(converted.size() + 1);
  line.assign(converted);
  WipeText(converted);
  WipeBytes(wide.data(), wide.capacity() * sizeof(wchar_t));
  if (!read) WipeText(line);
  return read;
}

}  // namespace kovessa::cli
