// The entry of the rename program "stolname.exe": no window, no message loop, no C runtime.
// The command line is the target directory, or the target directory followed by " -d" for
// delete mode; the work itself is the portable rename logic over the Win32 file seam.
#include "platform/win32_file_system.h"
#include "platform/win32_windows.h"
#include "renamer/broadcast_reports.h"
#include "renamer/rename_program.h"
#include "renamer/report_tag.h"

namespace {

// A directory of up to 259 bytes and " -d": the portable logic refuses what does not fit.
constexpr int COMMAND_LINE_SIZE = kovessa::PATH_BUFFER_SIZE + 8;

// The text after the program's name and the blanks that follow it.
const wchar_t* SkipProgramName(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

bool HoldsRenameList(const wchar_t* directory) {
  wchar_t path[MAX_PATH + 16];
  const int length = lstrlenW(directory);
  if (length <= 0 || length > MAX_PATH) {
    return false;
  }
  lstrcpyW(path, directory);
  if (path[length - 1] != L'\\') {
    lstrcatW(path, L"\\");
  }
  lstrcatW(path, L"InFile.dat");
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The command line for the portable logic. Code page 932 may not hold the directory (or not
// in 259 bytes): the file seam then gives it an alias, and " -d" is told apart here as the
// portable logic tells it: delete mode only when the text before " -d" holds the rename list
// and the whole text does not.
bool CoreCommandLine(kovessa::Win32FileSystem& files, const wchar_t* arguments, char* commandLine) {
  if (files.FromWidePath(arguments, commandLine, COMMAND_LINE_SIZE, false)) {
    return true;
  }
  static wchar_t directory[COMMAND_LINE_SIZE * 2];
  const int length = lstrlenW(arguments);
  if (length >= static_cast<int>(sizeof directory / sizeof directory[0])) {
    return false;
  }
  lstrcpyW(directory, arguments);
  bool deleteMode = false;
  if (length >= 3 && lstrcmpW(directory + length - 3, L" -d") == 0) {
    directory[length - 3] = L'\0';
    deleteMode = HoldsRenameList(directory) && !HoldsRenameList(arguments);
    if (!deleteMode) {
      directory[length - 3] = L' ';
    }
  }
  if (!files.FromWidePath(directory, commandLine, COMMAND_LINE_SIZE - 4, true)) {
    return false;
  }
  if (deleteMode) {
    lstrcatA(commandLine, " -d");
  }
  return true;
}

}  // namespace

extern "C" void __stdcall StolnameEntry() {
  char commandLine[COMMAND_LINE_SIZE];
  const wchar_t* arguments = SkipProgramName(GetCommandLineW());
  kovessa::Win32FileSystem files;
  if (CoreCommandLine(files, arguments, commandLine)) {
    const auto* units = reinterpret_cast<const std::uint16_t*>(arguments);
    kovessa::BroadcastReports reports(kovessa::RenameReportTag(units, static_cast<std::size_t>(lstrlenW(arguments))));
    kovessa::RunRenameProgram(files, reports, commandLine);
  }
  ExitProcess(0);
}
