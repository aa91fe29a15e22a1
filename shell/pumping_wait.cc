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
    if (now > deadline) {
      return;
    }
    // Sleep until the next message or the deadline instead of spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, deadline - now + 1, QS_ALLINPUT);
  }
}

int PumpUntilProcessEnds(HANDLE process, DWORD limitMilliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
      return 1;
    }
    if (!DispatchWaiting()) {
      return 0;
    }
    const DWORD passed = GetTickCount() - start;
    if (passed >= limitMilliseconds) {
      return WaitForSingleObject(process, 0) == WAIT_OBJECT_0 ? 1 : 0;
    }
    MsgWaitForMultipleObjects(1, &process, FALSE, limitMilliseconds - passed, QS_ALLINPUT);
  }
}

}  // namespace kovessa
