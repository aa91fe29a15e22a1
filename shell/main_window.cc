// Map: window class and window - creation and destruction - painting and input - the unlock
// command and RunExtraction - the selector's answer - opening a listed file - the procedure.
#include "shell/main_window.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "container/extract_all.h"
#include "container/title.h"
#include "longnames/path_join.h"
#include "longnames/wipe.h"
#include "platform/win32_text.h"
#include "resources/resource_ids.h"
#include "shell/background_extraction.h"
#include "shell/clean_up.h"
#include "shell/dialogs.h"
#include "shell/directory_lock.h"
#include "shell/exit_road.h"
#include "shell/file_list.h"
#include "shell/pictures.h"
#include "shell/pumping_wait.h"
#include "shell/shell_state.h"
#include "shell/string_message_box.h"
#include "shell/window_user.h"

namespace kovessa {

namespace {

constexpr wchar_t CLASS_NAME[] = L"Kovessa";
constexpr int TITLE_READS = 10;
constexpr short TITLE_RETRY_WAIT = 500;
constexpr int FILE_LIST_X = 45;
constexpr int FILE_LIST_Y = 40;
constexpr int FILE_LIST_WIDTH = 166;
constexpr int FILE_LIST_HEIGHT = 150;
// The file list's font: that of the dialogs, "ＭＳ Ｐゴシック" at 10 points.
constexpr wchar_t LIST_FONT_FACE[] = L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
constexpr int LIST_FONT_POINTS = 10;
constexpr char LONGEST_NAME_IN_DIRECTORY[] = "XXXXXXXX.XXX";

HFONT listFont = nullptr;

HFONT CreateListFont(HWND window) {
  HDC device = GetDC(window);
  const int height = -MulDiv(LIST_FONT_POINTS, GetDeviceCaps(device, LOGPIXELSY), 72);
  ReleaseDC(window, device);
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, LIST_FONT_FACE);
}

// --- creation and destruction

void OnCreate(HWND window) {
  MainWindowState& state = mainWindow;
  state.window = window;
  state.win32Host = IsWin32Host();
  state.dirSelMessage = RegisterWindowMessageW(L"DirSelMessage");
  state.resetMessage = RegisterWindowMessageW(L"RESET_MESSAGE");
  state.addFileMessage = RegisterWindowMessageW(L"ADDFILE_MESSAGE");
  state.doneMessage = RegisterWindowMessageW(L"DONE_MESSAGE");
  state.fileNameConflictMessage = RegisterWindowMessageW(L"FILE_NAME_CONFLICT");
  state.conflictNoticeShown = 0;
  state.appInstance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  state.targetDirectory = new char[TARGET_DIRECTORY_SIZE]();
  state.keyBuffer = new char[KEY_BUFFER_BYTES]();
  state.filesExtracted = 0;
  state.selectorPending = 0;
  state.blocks = new Win32BlockSource(state.appInstance);
  state.picturePalette = BuildPicturePalette(state.appInstance);
  listFont = CreateListFont(window);
}

void OnDestroy(HWND window) {
  MainWindowState& state = mainWindow;
  // Ran already when the exit command destroyed the window.
  RunExitRoad(window);
  EndSession(containerSession);
  ForgetFileList();
  if (listFont != nullptr) {
    DeleteObject(listFont);
    listFont = nullptr;
  }
  if (state.picturePalette != nullptr) {
    DeleteObject(state.picturePalette);
    state.picturePalette = nullptr;
  }
  SecureZeroMemory(state.keyBuffer, KEY_BUFFER_BYTES);
  delete[] state.targetDirectory;
  delete[] state.keyBuffer;
  state.targetDirectory = nullptr;
  state.keyBuffer = nullptr;
  delete state.blocks;
  state.blocks = nullptr;
  PostQuitMessage(0);
}

// --- the unlock command and the extraction

void UnlockCommand(HWND window) {
  MainWindowState& state = mainWindow;
  state.selectorPending = 0;
  if (!OpenSession(containerSession, *state.blocks)) {
    StringMessageBox(window, IDS_DAMAGED, IDS_ERROR_TITLE, MB_ICONHAND);
    return;
  }
  for (int read = 1; !ReadTitle(container) && read < TITLE_READS; ++read) {
    PumpingWait(TITLE_RETRY_WAIT);
  }
  if (UnlockDialog(window, container.title) != UNLOCK_ACCEPTED) {
    EndSession(containerSession);
    return;
  }
  // Set before the start: the answer may come while the selector is being started.
  state.selectorPending = 1;
  if (LaunchDirectorySelector(window)) {
    return;
  }
  state.selectorPending = 0;
  if (DirectoryDialog(window) == 1) {
    RunExtraction(window);
  } else {
    EndSession(containerSession);
  }
}

// The selector's answer: lParam's low word is a global atom naming the directory. An answer
// that nobody waits for (none asked, or the window is exiting) is left alone, its atom too: it
// may be meant for another instance.
void OnDirSelMessage(HWND window, LPARAM lParam) {
  MainWindowState& state = mainWindow;
  if (IsExiting(state.lifecycle) || !state.selectorPending || container.blockHandle == 0) {
    return;
  }
  const ATOM atom = LOWORD(lParam);
  wchar_t name[TARGET_DIRECTORY_SIZE];
  const UINT read = GlobalGetAtomNameW(atom, name, TARGET_DIRECTORY_SIZE);
  state.selectorPending = 0;
  if (read != 0) {
    GlobalDeleteAtom(atom);
    if (StoreTargetDirectory(name)) {
      RunExtraction(window);
      return;
    }
  }
  if (DirectoryDialog(window) == 1) {
    RunExtraction(window);
  } else {
    EndSession(containerSession);
  }
}

// --- painting and input

void OnPaint(HWND window) {
  PaintPicture(window, mainWindow.appInstance, mainWindow.filesExtracted ? L"OPEN" : L"LOCKED",
               mainWindow.picturePalette);
}

void OpenListedFile(HWND window) {
  HWND list = mainWindow.fileList;
  if (list == nullptr) {
    return;
  }
  const LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) {
    return;
  }
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0 || length >= TARGET_DIRECTORY_SIZE) {
    return;
  }
  // The entry is shown as it lies on disk (a full path, or a bare name in the target directory).
  wchar_t path[TARGET_DIRECTORY_SIZE];
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(path));
  std::wstring directory;
  fileSystem.ToWidePath(mainWindow.targetDirectory, directory);
  ShellExecuteW(window, L"open", path, nullptr, directory.empty() ? nullptr : directory.c_str(), SW_SHOWNORMAL);
}

void OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // While an extraction runs only closing is taken: it stops the extraction first. Once the
  // exit command ran, the window only waits for its end (messages are still dispatched while
  // the files are wiped): no command may start anything new.
  if (!TakesCommands(mainWindow.lifecycle)) {
    if (id == IDM_EXIT) {
      RequestClose(window);
    }
    return;
  }
  switch (id) {
    case IDM_UNLOCK:
      UnlockCommand(window);
      break;
    case IDM_EXIT:
      ExitCommand(window);
      break;
    case IDM_ABOUT:
      AboutDialog(window);
      break;
    case IDC_FILELIST:
      if (code == LBN_DBLCLK && reinterpret_cast<HWND>(lParam) == mainWindow.fileList) {
        OpenListedFile(window);
      }
      break;
    default:
      break;
  }
}

// Whether a stored file, or the rename list, is not on disk after the extraction. A file
// written under a made-up or a short name is on disk and listed under that name: no failure.
bool SomethingNotWritten(const ExtractionSummary& summary) {
  if (summary.passedOver > 0 || (!summary.listWritten && !summary.listDeclined)) {
    return true;
  }
  return summary.failure != ExtractFailure::None && summary.failure != ExtractFailure::NameChanged;
}

}  // namespace

ATOM RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSW windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProcedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_KOVESSA));
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszMenuName = MAKEINTRESOURCEW(IDM_MAIN);
  windowClass.lpszClassName = CLASS_NAME;
  return RegisterClassW(&windowClass);
}

HWND CreateMainWindow(HINSTANCE instance) {
  return CreateWindowW(CLASS_NAME, CLASS_NAME, WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                       CW_USEDEFAULT, CW_USEDEFAULT, MAIN_WINDOW_SIZE, MAIN_WINDOW_SIZE, nullptr, nullptr,
                       instance, nullptr);
}

void RunExtraction(HWND window) {
  MainWindowState& state = mainWindow;
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  state.filesExtracted = 1;
  // Reports of an earlier run's rename program no longer belong to the list made now, and what
  // that run wrote of the rename files lies in its own directory.
  ApplyShellEvent(state.lifecycle, ShellEvent::ExtractionBegins);
  state.renameProgramStarted = 0;
  state.renameProgramWritten = 0;
  state.renameListWritten = 0;
  if (state.fileList != nullptr) {
    ForgetFileList();
    DestroyWindow(state.fileList);
  }
  state.fileList = CreateWindowW(L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_HASSTRINGS,
                                 FILE_LIST_X, FILE_LIST_Y, FILE_LIST_WIDTH, FILE_LIST_HEIGHT, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILELIST)), state.appInstance,
                                 nullptr);
  if (listFont != nullptr) {
    SendMessageW(state.fileList, WM_SETFONT, reinterpret_cast<WPARAM>(listFont), FALSE);
  }
  ResetFileList();
  InvalidateRect(window, nullptr, FALSE);

  ExtractionSummary summary;
  EnableCommands(window, false, false);
  const int extracted = ExtractInBackground(window, state.targetDirectory, summary) || !SomethingNotWritten(summary);
  DrawFileList();
  const bool closeAsked = ApplyShellEvent(state.lifecycle, ShellEvent::ExtractionEnds) == ShellAction::Exit;
  EnableCommands(window, true, true);
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  state.extractionComplete = extracted;
  state.renameListWritten = summary.listWritten ? 1 : 0;
  // The rename program works from the rename list: without one of this run's own (the user
  // kept an older "InFile.dat") it is not started, and the files keep their short names.
  const bool rename = state.win32Host && state.renameListWritten;
  if (closeAsked) {
    // Stopped by closing: no failure is shown; the files written so far get their long names
    // (kept on No), and the exit road asks the delete question about them.
    if (summary.written > 0 && rename) {
      InstallRenameProgram(state.appInstance, state.targetDirectory);
    }
    PostMessageW(window, WM_COMMAND, IDM_EXIT, 0);
  } else if (!extracted) {
    StringMessageBox(window, IDS_WRITE_FAILED, IDS_WARNING_TITLE, MB_ICONEXCLAMATION);
    if (summary.written == 0) {
      ForgetFileList();
      DestroyWindow(state.fileList);
      state.fileList = nullptr;
      InvalidateRect(window, nullptr, FALSE);
    } else if (rename) {
      // The files written before the failure stay listed, get their long names and are covered
      // by the delete question at exit like those of a whole extraction.
      InstallRenameProgram(state.appInstance, state.targetDirectory);
    }
  } else if (rename) {
    InstallRenameProgram(state.appInstance, state.targetDirectory);
  } else if (!state.win32Host) {
    StringMessageBox(window, IDS_DONE, IDS_DONE_TITLE, MB_ICONINFORMATION);
    EnableMenuItem(GetMenu(window), IDM_UNLOCK, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    DrawMenuBar(window);
  }
  // Ended already by the extraction; the next unlock opens and keys afresh.
  EndSession(containerSession);
}

void EnableCommands(HWND window, bool unlock, bool about) {
  HMENU menu = GetMenu(window);
  EnableMenuItem(menu, IDM_UNLOCK, MF_BYCOMMAND | (unlock ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
  EnableMenuItem(menu, IDM_ABOUT, MF_BYCOMMAND | (about ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
  EnableMenuItem(menu, IDM_EXIT, MF_BYCOMMAND | (IsExiting(mainWindow.lifecycle) ? MF_DISABLED | MF_GRAYED : MF_ENABLED));
  DrawMenuBar(window);
}

int StoreTargetDirectory(const wchar_t* directory) {
  // Absolute, so that the rename program, the wipe and the clean-up all act on the directory
  // chosen, whatever the current directory is later.
  wchar_t full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameW(directory, MAX_PATH + 1, full, nullptr);
  if (length == 0 || length > MAX_PATH) {
    return 0;
  }
  char stored[TARGET_DIRECTORY_SIZE];
  if (!fileSystem.FromWidePath(full, stored, sizeof stored, true)) {
    return 0;
  }
  // Every path the run makes there must fit its buffers: the longest short name and the rename
  // program's name (12 bytes each) behind a separator, and the delete mode's " -d".
  char longest[PATH_BUFFER_SIZE];
  if (!JoinPath(longest, stored, LONGEST_NAME_IN_DIRECTORY)) {
    return 0;
  }
  // Another instance's rename list may lie there.
  if (!HoldTargetDirectory(full)) {
    return 0;
  }
  std::memcpy(mainWindow.targetDirectory, stored, sizeof stored);
  return 1;
}

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const MainWindowState& state = mainWindow;
  // Registered numbers first (they never equal a fixed one); before WM_CREATE they are 0.
  if (state.dirSelMessage != 0) {
    if (message == state.dirSelMessage) {
      OnDirSelMessage(window, lParam);
      return 0;
    }
    if (message == state.resetMessage) {
      return OnRenameReset(window, message, wParam, lParam);
    }
    if (message == state.addFileMessage) {
      return OnRenameAddFile(window, message, wParam, lParam);
    }
    if (message == state.fileNameConflictMessage) {
      return OnRenameConflict(window, message, wParam, lParam);
    }
    if (message == state.doneMessage) {
      return OnRenameDone(window, wParam);
    }
  }
#ifdef KOVESSA_TEST_HOOKS
  // Test builds tell the end-to-end driver the state of the unlock command, since another
  // process cannot read this window's menu.
  static const UINT unlockStateQuery = RegisterWindowMessageW(L"KovessaTestUnlockState");
  if (message == unlockStateQuery) {
    return static_cast<LRESULT>(GetMenuState(GetMenu(window), IDM_UNLOCK, MF_BYCOMMAND));
  }
  // The driver posts this behind other messages and waits until its atom is gone: then the
  // window has handled everything posted before it.
  static const UINT syncMessage = RegisterWindowMessageW(L"KovessaTestSync");
  if (message == syncMessage) {
    GlobalDeleteAtom(LOWORD(lParam));
    return 0;
  }
#endif
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return 0;
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_CLOSE:
      RequestClose(window);
      return 0;
    case WM_QUERYENDSESSION:
      return OnQueryEndSession(window);
    case WM_ENDSESSION:
      OnEndSession(window, wParam != FALSE);
      return 0;
    case WM_COMMAND:
      OnCommand(window, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      if (!TakesCommands(mainWindow.lifecycle)) {
        return 0;
      }
      PostMessageW(window, WM_COMMAND, mainWindow.filesExtracted ? IDM_ABOUT : IDM_UNLOCK, 0);
      return 0;
    case WM_ADDPATH: {
      ++mainWindow.filesWritten;
      std::wstring path;
      if (fileSystem.ToWidePath(reinterpret_cast<const char*>(lParam), path)) {
        AddFileListEntry(path.c_str());
      }
      return 0;
    }
    case WM_CONFIRM_OVERWRITE: {
      // Asked no more once a stop was asked for: the file is kept.
      if (ExtractionStopRequested()) {
        return 0;
      }
      MainWindowUser user(window);
      mainWindow.askingOverwrite = 1;
      const int answer = user.ConfirmOverwrite(reinterpret_cast<const char*>(lParam));
      mainWindow.askingOverwrite = 0;
      return answer;
    }
    case WM_TIMER:
      if (wParam == FILE_LIST_DRAW_TIMER) {
        DrawFileList();
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_EXTRACTION_PROGRESS:
      if (IsExtracting(mainWindow.lifecycle)) {
        ShowExtractionProgress(window, wParam);
      }
      return 0;
    case WM_SETCURSOR:
      if (IsExtracting(mainWindow.lifecycle) && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
        return TRUE;
      }
      // The rename program works: the window answers, but its list is not final yet.
      if (AwaitsRenameReports(mainWindow.lifecycle) && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_APPSTARTING)));
        return TRUE;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace kovessa
