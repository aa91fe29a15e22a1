// The program entry: the window class, the main window and the message loop.
#include "platform/win32_windows.h"

#include <objbase.h>

#include "shell/main_window.h"
#include "shell/shell_state.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int showCommand) {
  using namespace kovessa;
  // ShellExecute may hand its work to shell extensions that are COM objects: COM is set up,
  // apartment-threaded, before the first call and released at the end.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (previousInstance == nullptr && RegisterMainWindowClass(instance) == 0) {
    if (SUCCEEDED(com)) {
      CoUninitialize();
    }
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
  EndSession(containerSession);
  if (SUCCEEDED(com)) {
    CoUninitialize();
  }
  return static_cast<int>(message.wParam);
}
