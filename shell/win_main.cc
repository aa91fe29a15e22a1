// The program entry: the window class, the main window and the message loop.
#include "platform/win32_windows.h"

#include "shell/main_window.h"
#include "shell/shell_state.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int showCommand) {
  using namespace kovessa;
  if (previousInstance == nullptr && RegisterMainWindowClass(instance) == 0) {
    return 0;
  }
  HWND window = CreateMainWindow(instance);
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  WipeContainerKey(container);
  return static_cast<int>(message.wParam);
}
