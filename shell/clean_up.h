// The host test, the rename program's installation, and the clean-up when the window closes.
#pragma once

#include "platform/win32_windows.h"

namespace kovessa {

// How long the window, at its end, waits for the rename program in delete mode to finish
// after the fixed wait of 2000 ms.
constexpr DWORD DELETE_MODE_WAIT_LIMIT = 30000;

// 1 on a 32-bit host: GetVersion's low word 0x5F03, or a "system32" directory under the Windows
// directory that can be made current (the current directory is restored), or a file
// "winhlp32" in the Windows directory. Test builds (KOVESSA_TEST_HOOKS) answer 0 when the
// environment variable KOVESSA_TEST_HOST is "16".
int IsWin32Host();

// Writes the resource "EXEFILE"/"RENAME" as "stolname.exe" into `directory` (never over a file
// of the user's: an existing file of that name must hold exactly this program) and starts it there
// with the directory as its command line; the window then waits for its report
// (renamePending). Ends silently when the resource is missing, the file cannot be written or
// the start fails.
void InstallRenameProgram(HWND window, HINSTANCE instance, const char* directory);

// Deletes what this run wrote. On a 32-bit host: starts the rename program in delete mode,
// waits 2000 ms dispatching messages, then goes on dispatching until that process has ended
// (at most DELETE_MODE_WAIT_LIMIT). On a 16-bit host: wipes every file of the file list.
void DeleteWrittenFiles(HWND window);

// Gives up the handle of the rename program's rename mode, after waiting (dispatching
// messages, at most DELETE_MODE_WAIT_LIMIT) for its end when `wait` is set.
void EndRenameProcess(bool wait);

// Wipes every file whose full path the file list holds (the files written, before a rename
// program renamed them).
void WipeListEntries();

// Removes the rename list and the rename program from the target directory, each only when
// this run wrote it there: files of those names that the user kept stay.
void RemoveOwnRenameFiles();

}  // namespace kovessa
