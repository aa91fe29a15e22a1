// The end of the window's work: closing (also while an extraction runs), the delete question
// and the clean-up, and the end of the session.
#pragma once

#include "platform/win32_windows.h"

namespace kovessa {

// Every way of closing the window (close box, Alt+F4, WM_CLOSE, the exit command): while an
// extraction runs, it is stopped and the exit command follows once it has ended; otherwise the
// exit command is posted. Nothing once the exit command ran.
void RequestClose(HWND window);

// The exit command: the exit road, then the window is destroyed.
void ExitCommand(HWND window);

// Runs once, while the window is still shown: every command greyed, the delete question when
// an extraction took place, on Yes the wipe (waited for to its end, its progress in the
// caption), then the rename list and the rename program of this run removed and the target
// directory given up. The exit command runs it; the window's destruction runs it when the
// window was destroyed otherwise.
void RunExitRoad(HWND window);

// WM_QUERYENDSESSION: while files are on disk (or being written) the session may not end yet:
// the window refuses, gives the delete question as its reason, stops an extraction and asks
// the question. Returns the message's result.
LRESULT OnQueryEndSession(HWND window);

// WM_ENDSESSION: when the session ends (`ending`), the extraction is stopped (the file being
// written removed), the wipe is finished only when the user answered Yes, the rename list and
// program of this run are removed, and the process ends.
void OnEndSession(HWND window, bool ending);

}  // namespace kovessa
