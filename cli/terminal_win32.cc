// The terminal on Windows: the console, read and written as UTF-16 so that any key and name
// work whatever the console's code page; keys are read with echo turned off.
#include "platform/win32_windows.h"

#include <iostream>

#include "cli/line_input.h"
#include "cli/terminal.h"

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

// One line typed at the console, without its line end.
bool ReadConsoleLine(HANDLE input, std::wstring& line) {
  line.clear();
  wchar_t buffer[256];
  for (;;) {
    DWORD got = 0;
    if (!ReadConsoleW(input, buffer, 256, &got, nullptr) || got == 0) return !line.empty();
    line.append(buffer, got);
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
    if (!read) line.clear();
    return read;
  }
  SetConsoleMode(input, (saved | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::wstring wide;
  const bool read = ReadConsoleLine(input, wide);
  SetConsoleMode(input, saved);
  std::cerr << "\n";
  line = ToUtf8(wide);
  std::fill(wide.begin(), wide.end(), L'\0');
  return read;
}

}  // namespace kovessa::cli
