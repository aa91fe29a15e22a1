// The main window: its class, its message handling, and the unlock road through the dialogs to
// the extraction.
#pragma once

#include "platform/win32_windows.h"

namespace kovessa {

constexpr int MAIN_WINDOW_SIZE = 250;

// Registers the window class "Kovessa". Returns 0 on failure.
ATOM RegisterMainWindowClass(HINSTANCE instance);

HWND CreateMainWindow(HINSTANCE instance);

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Stores `directory` (UTF-16, absolute or relative to the current directory) as targetDirectory:
// made absolute, in the code page 932 form the file seam gives for it (an alias where code page
// 932 cannot hold it). Returns 1, or 0 when it cannot be stored; targetDirectory is then
// unchanged.
int StoreTargetDirectory(const wchar_t* directory);

// Enables or greys the unlock and about commands; the exit command is greyed once the window
// is exiting.
void EnableCommands(HWND window, bool unlock, bool about);

// The closing step of the unlock command: "BLOCK0" is open and targetDirectory is set.
void RunExtraction(HWND window);

// The messages of the rename program, as the main window receives them (rename_messages.cc).
// Each returns the result of the window procedure for that message.
LRESULT OnRenameReset(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnRenameAddFile(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnRenameConflict(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnRenameDone(HWND window, WPARAM wParam);

}  // namespace kovessa
