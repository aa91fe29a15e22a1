// The entry of the rename program "stolname.exe": no window, no message loop, no C runtime.
// The command line is the target directory, or the target directory followed by " -d" for
// delete mode; the work itself is the portable rename logic over the Win32 file seam.
#include "platform/win32_file_system.h"
#include "platform/win32_windows.h"
#include "renamer/broadcast_reports.h"
#include "renamer/rename_program.h"

namespace {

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

}  // namespace

extern "C" void __stdcall StolnameEntry() {
  // A directory of up to 259 bytes and " -d": the portable logic refuses what does not fit.
  char commandLine[kovessa::PATH_BUFFER_SIZE + 8];
  const wchar_t* arguments = SkipProgramName(GetCommandLineW());
  if (WideCharToMultiByte(932, 0, arguments, -1, commandLine, sizeof commandLine, nullptr, nullptr) > 0) {
    kovessa::Win32FileSystem files;
    kovessa::BroadcastReports reports;
    kovessa::RunRenameProgram(files, reports, commandLine);
  }
  ExitProcess(0);
}
