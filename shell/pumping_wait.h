#pragma once

#include "platform/win32_windows.h"

#include <functional>

namespace kovessa {

// Dispatches messages for `milliseconds` (a signed 16-bit count, sign-extended, with a 32-bit
// unsigned deadline that may wrap and then ends the wait at once). A WM_QUIT taken from the
// queue ends the wait and is posted again, so the program's own loop still ends.
void PumpingWait(short milliseconds);

// Dispatches messages until `object` (a process or thread) is signalled, calling `tick` at the
// start and then at least every `tickMilliseconds`. A WM_QUIT taken does not end the wait (what
// is waited for must not be cut off); it is posted again afterwards.
void PumpUntilSignalled(HANDLE object, DWORD tickMilliseconds, const std::function<void()>& tick);

}  // namespace kovessa
