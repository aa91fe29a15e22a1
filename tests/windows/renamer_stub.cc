// A stand-in for the rename program, carried by a test variant of Kovessa.exe. Rename mode does
// nothing. Delete mode (command line ending in "-d") waits three seconds, so that it is still
// running when the window's fixed wait is over, and then writes "delete-mode.done" into the
// directory, which tells the test that the window waited for it.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::wstring line = GetCommandLineW();
  // Skip the program name (quoted or not) and the blanks after it.
  std::size_t start = 0;
  if (!line.empty() && line[0] == L'"') {
    start = line.find(L'"', 1);
    start = start == std::wstring::npos ? line.size() : start + 1;
  } else {
    start = line.find(L' ');
    start = start == std::wstring::npos ? line.size() : start;
  }
  while (start < line.size() && line[start] == L' ') {
    ++start;
  }
  std::wstring arguments = line.substr(start);
  if (arguments.size() < 3 || arguments.compare(arguments.size() - 2, 2, L"-d") != 0) {
    return 0;
  }
  std::wstring directory = arguments.substr(0, arguments.size() - 3);
  Sleep(3000);
  if (!directory.empty() && directory.back() != L'\\') {
    directory.push_back(L'\\');
  }
  HANDLE file = CreateFileW((directory + L"delete-mode.done").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
  return 0;
}
