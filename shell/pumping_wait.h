#pragma once

#include "platform/win32_windows.h"

namespace kovessa {

// Dispatches messages for `milliseconds` (a signed 16-bit count, sign-extended, with a 32-bit
// unsigned deadline that may wrap and then ends the wait at once). A WM_QUIT taken from the
// queue ends the wait and is posted again, so the program's own loop still ends.
void PumpingWait(short milliseconds);

// Dispatches messages until `process` has ended or `limitMilliseconds` have passed. Returns 1
// when the process ended. A WM_QUIT taken is posted again and ends the wait.
int PumpUntilProcessEnds(HANDLE process, DWORD limitMilliseconds);

}  // namespace kovessa
