// A stand-in for the external directory selector: answers the running Kovessa window with
// "DirSelMessage" at once, without a window of its own. What it answers comes from the
// environment it inherits:
//   KOVESSA_SELECTOR_ANSWER  the directory, sent as a global atom;
//   KOVESSA_SELECTOR_MODE    "unreadable": sends an atom that no longer exists instead;
//                            "silent": never answers.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const UINT message = RegisterWindowMessageW(L"DirSelMessage");
  HWND window = nullptr;
  for (int i = 0; i < 200 && window == nullptr; ++i) {
    window = FindWindowW(L"Kovessa", L"Kovessa");
    if (window == nullptr) {
      Sleep(50);
    }
  }
  if (window == nullptr) {
    return 1;
  }
  wchar_t mode[32] = L"";
  GetEnvironmentVariableW(L"KOVESSA_SELECTOR_MODE", mode, 32);
  if (lstrcmpW(mode, L"silent") == 0) {
    return 0;
  }
  wchar_t answer[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"KOVESSA_SELECTOR_ANSWER", answer, MAX_PATH);
  ATOM atom = GlobalAddAtomW(answer[0] != L'\0' ? answer : L"C:\\");
  if (lstrcmpW(mode, L"unreadable") == 0) {
    GlobalDeleteAtom(atom);  // the number now names nothing
  }
  PostMessageW(window, message, 0, atom);
  return 0;
}
