// The key dialog, the directory dialog, the about box and the start of the external directory
// selector. All dialogs are modal and owned by the main window.
#pragma once

#include "platform/win32_windows.h"

namespace kovessa {

constexpr int UNLOCK_ACCEPTED = 1;
constexpr int UNLOCK_CANCELLED = 2;

// Asks for the key; `title` is shown in the caption. Returns 1 when the key was accepted (it is
// in keyBuffer and the cipher is keyed), 2 when cancelled, -1 when the dialog failed.
INT_PTR UnlockDialog(HWND owner, const char* title);

// Asks for the target directory. Returns 1 with the path in targetDirectory, 0 when cancelled.
INT_PTR DirectoryDialog(HWND owner);

void AboutDialog(HWND owner);

// Starts the selector named by the default value of HKEY_CLASSES_ROOT\Orvane\DirSel. Returns 1
// when it was started; its answer arrives later as "DirSelMessage".
int LaunchDirectorySelector(HWND window);

}  // namespace kovessa
