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

// The closing step of the unlock command: "BLOCK0" is open and targetDirectory is set.
void RunExtraction(HWND window);

// The messages of the rename program, as the main window receives them (rename_messages.cc).
// Each returns the result of the window procedure for that message.
LRESULT OnRenameReset(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnRenameAddFile(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnRenameConflict(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnRenameDone(HWND window);

}  // namespace kovessa
