// The host test, the rename program's installation, and the clean-up when the window closes.
#pragma once

#include "platform/win32_windows.h"

#include <string>
#include <vector>

namespace kovessa {

// 1 on a 32-bit host: GetVersion's low word 0x5F03, or a "system32" directory under the Windows
// directory that can be made current (the current directory is restored), or a file
// "winhlp32" in the Windows directory. Test builds (KOVESSA_TEST_HOOKS) answer 0 when the
// environment variable KOVESSA_TEST_HOST is "16".
int IsWin32Host();

// Writes the resource "EXEFILE"/"RENAME" as "stolname.exe" into `directory` (never over a file
// of the user's: an existing file of that name must hold exactly this program) and starts it there
// with the directory as its command line; the window then waits for its report
// (Renaming). Ends silently when the resource is missing, the file cannot be written or
// the start fails.
void InstallRenameProgram(HINSTANCE instance, const char* directory);

// Deletes what this run wrote, showing in the caption which file of how many is wiped: on a
// 32-bit host, once the rename mode has ended, the rename program in delete mode, waited for to
// its end; whatever it leaves (it could not be started, or it stopped early), and everything on
// a 16-bit host, the window wipes itself. Returns when every file is wiped or cannot be.
void DeleteWrittenFiles(HWND window);

// The same at the end of the session, without showing anything: waits for a wipe under way and
// wipes what is left.
void FinishWipeNow();

// Gives up the handle of the rename program's rename mode, after waiting (dispatching
// messages) for its end when `wait` is set.
void EndRenameProcess(bool wait);

// The files a wipe of this run covers: those of its own rename list under their present names
// (32-bit host), else the full paths of the file list.
std::vector<std::string> FilesToWipe();

// Removes the rename list and the rename program from the target directory, each only when
// this run wrote it there: files of those names that the user kept stay.
void RemoveOwnRenameFiles();

}  // namespace kovessa
