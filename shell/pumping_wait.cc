/*
 * Keeps windows answering while their thread waits, either for a stretch of time or for a kernel
 * object. Both waits drain the message queue, then sleep in MsgWaitForMultipleObjects until input,
 * the time limit or the object wakes them. WM_QUIT makes PumpingWait return, while
 * PumpUntilSignalled only notes it and goes on.
 */
#include "shell/pumping_wait.h"

namespace kovessa {

namespace {

// Dispatches every message waiting. Returns 0 when WM_QUIT was taken (it is posted again).
int DispatchWaiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return 0;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 1;
}

}  // namespace

void PumpingWait(short milliseconds) {
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(static_cast<LONG>(milliseconds));
  for (;;) {
    if (!DispatchWaiting()) {
      return;
    }
    const DWORD now = GetTickCount();
    // Past this test deadline - now is not negative, so the sleep below lasts at least 1 ms.
    if (now > deadline) {
      return;
    }
    // Sleep until the next message or the deadline instead of spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, deadline - now + 1, QS_ALLINPUT);
  }
}

void PumpUntilSignalled(HANDLE object, DWORD tickMilliseconds, const std::function<void()>& tick) {
  bool quit = false;
  WPARAM quitCode = 0;
  for (;;) {
    tick();
    if (MsgWaitForMultipleObjects(1, &object, FALSE, tickMilliseconds, QS_ALLINPUT) == WAIT_OBJECT_0) {
      break;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // Posting it again here would make this inner loop take the same WM_QUIT for ever.
        quit = true;
        quitCode = message.wParam;
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  tick();
  if (quit) {
    PostQuitMessage(static_cast<int>(quitCode));
  }
}

}  // namespace kovessa
