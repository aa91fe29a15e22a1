// A stand-in for the rename program, carried by a test variant of Kovessa.exe. Rename mode holds
// the rename list open (as the real one does while it copies) for three seconds and reports
// nothing. Delete mode (command line ending in "-d") opens the list as the real one does, waits
// three seconds, so that it is still running when the window's fixed wait is over, and then
// writes "delete-mode.done" into the directory, which tells the test that the window waited for
// it; when it cannot open the list it writes "delete-mode.no-list" instead.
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
  const bool deleteMode = arguments.size() >= 3 && arguments.compare(arguments.size() - 2, 2, L"-d") == 0;
  std::wstring directory = deleteMode ? arguments.substr(0, arguments.size() - 3) : arguments;
  if (!directory.empty() && directory.back() != L'\\') {
    directory.push_back(L'\\');
  }
  HANDLE list = CreateFileW((directory + L"InFile.dat").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Sleep(3000);
  if (list != INVALID_HANDLE_VALUE) {
    CloseHandle(list);
  }
  if (!deleteMode) {
    return 0;
  }
  const wchar_t* mark = list != INVALID_HANDLE_VALUE ? L"delete-mode.done" : L"delete-mode.no-list";
  HANDLE file = CreateFileW((directory + mark).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
  return 0;
}
