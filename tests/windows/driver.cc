// The end-to-end test driver: a console program, run under the same Wine as Kovessa.exe, that
// works the program as a user would and checks what it shows. The steps come from the command
// line, one word and its arguments after another:
//
//   env NAME VALUE            set an environment variable that the program will inherit
//   selector PATH | selector-clear
//                             the external directory selector in HKCR\Orvane\DirSel
//   start EXE WORKDIR         start the program in WORKDIR and wait for its main window
//   instance N                work with instance N (1 to 4; 1 at the start) of the program:
//                             each has its own process, main window and dialog
//   command unlock|about|exit post the menu command to the main window
//   click | close             a click on the picture / WM_CLOSE to the main window
//   alt-f4                    the key Alt+F4 pressed on the main window
//   query-end-session RESULT  send WM_QUERYENDSESSION to the main window, expect RESULT (0 or 1)
//   end-session ENDING        send WM_ENDSESSION with wParam ENDING (0 or 1)
//   window-gone               wait until the main window no longer exists
//   empty DIRECTORY           expect DIRECTORY to hold no file or directory
//   dialog CAPTION            wait for a dialog of the program with this caption
//   set ID TEXT | text ID TEXT
//                             set / expect the text of a control of that dialog
//   press ID                  press the button ID of that dialog
//   box CAPTION TEXT ANSWER   wait for a message box, check its caption and text, answer it
//                             with ok, yes or no
//   gone                      wait until that dialog has closed
//   list ITEM ... .           expect exactly these entries in the file list (waits for them)
//   list-none                 expect no file list
//   dblclick INDEX            double-click entry INDEX of the file list
//   appears CLASS             wait for a window of CLASS (any program) and close it
//   menu-unlock enabled|grayed  the state of the unlock command (test builds of the program)
//   post-dirsel TEXT          post "DirSelMessage" with an atom of TEXT to the main window
//   post-rename KIND [TEXT]   post a report of the rename program: reset, addfile TEXT,
//                             conflict TEXT or done (with an atom of TEXT), tagged as set
//   rename-tag DIRECTORY      tag the reports posted from now on as those of a rename program
//                             started for DIRECTORY ("-" for no tag)
//   sync                      wait until the main window has handled what was posted before
//                             (test builds of the program)
//   pick ID TEXT              select the entry TEXT of list box ID of the dialog, as a click
//   has ID TEXT               expect list box ID of the dialog to hold the entry TEXT
//   atom-gone TEXT            wait until no atom TEXT exists
//   atom-present TEXT         expect an atom TEXT to exist (and take one reference away)
//   copy FROM TO              copy a file (to look at it after the program removed it)
//   quiet MS                  for MS milliseconds no dialog of the program may appear
//   caption-while TEXT        wait until the main window's caption begins with TEXT
//   caption TEXT              expect the main window's caption to be TEXT
//   clock LABEL               print "clock LABEL" and the milliseconds since the driver started
//   poll MS                   from now on every wait looks every MS milliseconds (default 50)
//   responsive                the main window answers a message within 500 ms
//   signal FILE               create FILE and wait until someone removes it (screenshots)
//   exit                      wait for the program to end with exit code 0
//   codepage N                expect the system's ANSI code page to be N
//
// A text "@NAME" stands for the program's string NAME (IDS_...), "@NAME+more" for it followed
// by "more". Every wait polls with a generous time limit. On a failure the driver prints what
// it sees, ends the program and exits with 1.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "renamer/report_tag.h"

namespace {

constexpr DWORD WAIT_LIMIT = 60000;
// How long a wait sleeps between two looks; the step "poll" changes it (a benchmark looks more
// often, so that its clock stops close to what it waits for).
DWORD poll = 50;

const std::map<std::wstring, std::wstring> STRINGS = {
    {L"IDS_BAD_KEY", L"不正な暗号鍵です"},
    {L"IDS_CONFIRM_DELETE", L"復号化したﾌｧｲﾙをﾃﾞｨｽｸから削除しますか?(これらはKovessaの中には残ります｡)"},
    {L"IDS_WRONG_KEY",
     L"これはこのﾌｧｲﾙを暗号化するときに使用された暗号鍵ではありません｡(大文字､小文字は異なる文字として扱われます｡)"},
    {L"IDS_DELETE_TITLE", L"削除の確認"},
    {L"IDS_ERROR_TITLE", L"ｴﾗｰの通知"},
    {L"IDS_DAMAGED", L"選択されたﾃﾞｰﾀが読み込めません｡  このﾌｧｲﾙは破壊されていて､修復不版す｡"},
    {L"IDS_BAD_DIRECTORY", L"このﾃﾞｨﾚｸﾄﾘは正しく表示されていません｡ｷｰﾎﾞｰﾄﾞを使わずに､一覧から選択してください｡"},
    {L"IDS_WARNING_TITLE", L"警告ﾒｯｾｰｼﾞ"},
    {L"IDS_OVERWRITE", L"同一名のﾌｧｲﾙが書き込みﾃﾞｨﾚｸﾄﾘに存在します｡上書きしますか?  "},
    {L"IDS_OVERWRITE_TITLE", L"上書きしますか?"},
    {L"IDS_DONE", L"Kovessa内のﾌｧｲﾙは復号化されました｡全ﾌｧｲﾙ名が､開いたKovessaｳｨﾝﾄﾞｳ内に表示されています｡"},
    {L"IDS_DONE_TITLE", L"自己復号化完了"},
    {L"IDS_WRITE_FAILED",
     L"指定のﾃﾞｨﾚｸﾄﾘへ書き込めません｡書き込み先のﾄﾞﾗｲﾌﾞがﾘｰﾄﾞｵﾝﾘｰになっているか､ﾃﾞｨｽｸが一杯です｡"},
    {L"IDS_SHORT_NAME", L"Kovessa内のﾌｧｲﾙと同一名のﾌｧｲﾙが書き込みﾃﾞｨﾚｸﾄﾘに存在します｡\nｼｮｰﾄﾌｧｲﾙ名を作成しました｡"},
    {L"UNLOCK_CAPTION", L"ﾛｯｸ解除"},
    {L"DIRECTORY_CAPTION", L"復号化したﾌｧｲﾙの保存ﾃﾞｨﾚｸﾄﾘ選択"},
    {L"ABOUT_CAPTION", L"Kovessaについて"},
};

PROCESS_INFORMATION program = {};
HWND mainWindow = nullptr;
HWND dialog = nullptr;
UINT dirSelMessage = 0;
WPARAM renameTag = 0;

// The instances not worked with at the moment; the current one lives in the three above.
constexpr int INSTANCES = 4;
struct Instance {
  PROCESS_INFORMATION program = {};
  HWND mainWindow = nullptr;
  HWND dialog = nullptr;
};
Instance instances[INSTANCES];
int current = 0;

void SwitchInstance(int next) {
  instances[current] = {program, mainWindow, dialog};
  current = next;
  program = instances[current].program;
  mainWindow = instances[current].mainWindow;
  dialog = instances[current].dialog;
}

void Print(const std::wstring& text) {
  const std::wstring line = text + L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::wstring WindowText(HWND window) {
  wchar_t buffer[1024] = L"";
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 10000, &result);
  return buffer;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return name;
}

struct Found {
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM parameter) {
  reinterpret_cast<Found*>(parameter)->windows.push_back(window);
  return TRUE;
}

std::vector<HWND> TopLevelWindows() {
  Found found;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

bool OfProgram(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process == program.dwProcessId;
}

std::vector<HWND> ProgramDialogs() {
  std::vector<HWND> dialogs;
  for (HWND window : TopLevelWindows()) {
    if (OfProgram(window) && IsWindowVisible(window) && ClassOf(window) == L"#32770") {
      dialogs.push_back(window);
    }
  }
  return dialogs;
}

BOOL CALLBACK DumpChild(HWND child, LPARAM) {
  Print(L"    child id " + std::to_wstring(GetDlgCtrlID(child)) + L" class " + ClassOf(child) + L" text [" +
        WindowText(child) + L"]");
  return TRUE;
}

void DumpWindows() {
  for (HWND window : TopLevelWindows()) {
    if (OfProgram(window) && IsWindowVisible(window)) {
      Print(L"  window class " + ClassOf(window) + L" caption [" + WindowText(window) + L"]");
      EnumChildWindows(window, DumpChild, 0);
    }
  }
}

[[noreturn]] void Fail(const std::wstring& why) {
  Print(L"FAIL: " + why);
  DumpWindows();
  instances[current] = {program, mainWindow, dialog};
  for (const Instance& instance : instances) {
    if (instance.program.hProcess != nullptr) {
      TerminateProcess(instance.program.hProcess, 99);
    }
  }
  ExitProcess(1);
}

std::wstring Resolve(const std::wstring& text) {
  if (text.empty() || text[0] != L'@') {
    return text;
  }
  const std::size_t plus = text.find(L'+');
  const std::wstring name = text.substr(1, plus == std::wstring::npos ? std::wstring::npos : plus - 1);
  auto found = STRINGS.find(name);
  if (found == STRINGS.end()) {
    Fail(L"no string named " + name);
  }
  return found->second + (plus == std::wstring::npos ? L"" : text.substr(plus + 1));
}

template <typename Test>
bool WaitFor(Test test, DWORD limit = WAIT_LIMIT) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (test()) {
      return true;
    }
    if (GetTickCount() - start > limit) {
      return false;
    }
    if (program.hProcess != nullptr && WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0 &&
        mainWindow != nullptr && !IsWindow(mainWindow)) {
      // The program ended; only a test that is already true could still pass.
      return test();
    }
    Sleep(poll);
  }
}

// A message box is told by its text, a static control of id 0xFFFF.
HWND FindDialog(const std::wstring& caption, bool messageBox) {
  for (HWND window : ProgramDialogs()) {
    if (messageBox && GetDlgItem(window, 0xFFFF) == nullptr) {
      continue;
    }
    if (WindowText(window) == caption) {
      return window;
    }
  }
  return nullptr;
}

HWND FileList() { return mainWindow != nullptr ? GetDlgItem(mainWindow, 1000) : nullptr; }

std::wstring ListEntry(HWND list, int index) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0 || length > 1000) {
    return L"<bad entry>";
  }
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!PostMessageW(window, message, wParam, lParam)) {
    Fail(L"cannot post a message");
  }
}

void Start(const std::wstring& exe, const std::wstring& directory) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  std::wstring line = L"\"" + exe + L"\"";
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                      &program)) {
    Fail(L"cannot start " + exe + L" (error " + std::to_wstring(GetLastError()) + L")");
  }
  WaitForInputIdle(program.hProcess, WAIT_LIMIT);
  const bool found = WaitFor([] {
    for (HWND window : TopLevelWindows()) {
      if (OfProgram(window) && ClassOf(window) == L"Kovessa" && IsWindowVisible(window)) {
        mainWindow = window;
        return true;
      }
    }
    return false;
  });
  if (!found) {
    Fail(L"the main window did not appear");
  }
  if (WindowText(mainWindow) != L"Kovessa") {
    Fail(L"main window caption [" + WindowText(mainWindow) + L"]");
  }
}

WPARAM CommandId(const std::wstring& name) {
  if (name == L"unlock") return 40001;
  if (name == L"exit") return 40002;
  if (name == L"about") return 40003;
  Fail(L"unknown command " + name);
}

int Answer(const std::wstring& name) {
  if (name == L"ok") return IDOK;
  if (name == L"yes") return IDYES;
  if (name == L"no") return IDNO;
  if (name == L"cancel") return IDCANCEL;
  Fail(L"unknown answer " + name);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  dirSelMessage = RegisterWindowMessageW(L"DirSelMessage");
  // Every run starts without a selector; the step "selector" names one.
  RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Orvane\\DirSel");
  int i = 1;
  auto next = [&]() -> std::wstring {
    if (i >= count) {
      Fail(L"missing argument");
    }
    return words[i++];
  };
  while (i < count) {
    const std::wstring step = next();
    if (step == L"env") {
      const std::wstring name = next();
      const std::wstring value = next();
      SetEnvironmentVariableW(name.c_str(), value.c_str());
    } else if (step == L"selector") {
      const std::wstring path = next();
      if (RegSetValueW(HKEY_CLASSES_ROOT, L"Orvane\\DirSel", REG_SZ, path.c_str(),
                       static_cast<DWORD>(path.size() * sizeof(wchar_t))) != ERROR_SUCCESS) {
        Fail(L"cannot register the selector");
      }
    } else if (step == L"selector-clear") {
      RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Orvane\\DirSel");
      RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Orvane");
    } else if (step == L"start") {
      const std::wstring exe = next();
      const std::wstring directory = next();
      Start(exe, directory);
    } else if (step == L"command") {
      Post(mainWindow, WM_COMMAND, CommandId(next()), 0);
    } else if (step == L"click") {
      Post(mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    } else if (step == L"close") {
      Post(mainWindow, WM_CLOSE, 0, 0);
    } else if (step == L"alt-f4") {
      // As the keyboard gives it: a system key with the Alt key down (context bit 29).
      Post(mainWindow, WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(0x20000001 | (MapVirtualKeyW(VK_F4, 0) << 16)));
      Post(mainWindow, WM_SYSKEYUP, VK_F4, static_cast<LPARAM>(0xE0000001 | (MapVirtualKeyW(VK_F4, 0) << 16)));
    } else if (step == L"query-end-session") {
      const LRESULT expected = std::stoi(next());
      DWORD_PTR result = 2;
      if (!SendMessageTimeoutW(mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                               &result)) {
        Fail(L"no answer to WM_QUERYENDSESSION");
      }
      if (static_cast<LRESULT>(result) != expected) {
        Fail(L"WM_QUERYENDSESSION gave " + std::to_wstring(result));
      }
    } else if (step == L"end-session") {
      const WPARAM ending = static_cast<WPARAM>(std::stoi(next()));
      // The program may end inside the call: its result is not looked at.
      DWORD_PTR result = 0;
      SendMessageTimeoutW(mainWindow, WM_ENDSESSION, ending, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, WAIT_LIMIT, &result);
    } else if (step == L"window-gone") {
      HWND window = mainWindow;
      if (!WaitFor([&] { return !IsWindow(window); }, 10 * WAIT_LIMIT)) {
        Fail(L"the main window is still there");
      }
    } else if (step == L"empty") {
      const std::wstring directory = next();
      WIN32_FIND_DATAW found;
      HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        std::wstring names;
        do {
          if (lstrcmpW(found.cFileName, L".") != 0 && lstrcmpW(found.cFileName, L"..") != 0) {
            names += L" [" + std::wstring(found.cFileName) + L"]";
          }
        } while (FindNextFileW(search, &found));
        FindClose(search);
        if (!names.empty()) {
          Fail(directory + L" holds" + names);
        }
      }
    } else if (step == L"dialog") {
      const std::wstring caption = Resolve(next());
      if (!WaitFor([&] { return (dialog = FindDialog(caption, false)) != nullptr; })) {
        Fail(L"no dialog [" + caption + L"]");
      }
    } else if (step == L"set") {
      const int id = std::stoi(next());
      const std::wstring text = Resolve(next());
      HWND control = GetDlgItem(dialog, id);
      if (control == nullptr) {
        Fail(L"no control " + std::to_wstring(id));
      }
      SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    } else if (step == L"text") {
      const int id = std::stoi(next());
      const std::wstring text = Resolve(next());
      // A selection posted just before may still be on its way: wait for the text a while.
      std::wstring shown;
      WaitFor([&] { return (shown = WindowText(GetDlgItem(dialog, id))) == text; }, 10000);
      if (shown != text) {
        Fail(L"control " + std::to_wstring(id) + L" shows [" + shown + L"], expected [" + text + L"]");
      }
    } else if (step == L"press") {
      const int id = std::stoi(next());
      Post(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    } else if (step == L"box") {
      const std::wstring caption = Resolve(next());
      const std::wstring text = Resolve(next());
      const int answer = Answer(next());
      HWND box = nullptr;
      if (!WaitFor([&] { return (box = FindDialog(caption, true)) != nullptr; })) {
        Fail(L"no message box [" + caption + L"]");
      }
      const std::wstring shown = WindowText(GetDlgItem(box, 0xFFFF));
      if (shown != text) {
        Fail(L"message box shows [" + shown + L"], expected [" + text + L"]");
      }
      Post(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
      if (!WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); })) {
        Fail(L"the message box did not close");
      }
    } else if (step == L"gone") {
      HWND closing = dialog;
      if (!WaitFor([&] { return !IsWindow(closing) || !IsWindowVisible(closing); })) {
        Fail(L"the dialog did not close");
      }
    } else if (step == L"list") {
      std::vector<std::wstring> expected;
      for (std::wstring item = Resolve(next()); item != L"."; item = Resolve(next())) {
        expected.push_back(item);
      }
      // The list fills, and may be rebuilt from the rename program's reports, while the
      // program works: wait until it holds exactly these entries.
      HWND list = nullptr;
      WaitFor([&] {
        list = FileList();
        if (list == nullptr || SendMessageW(list, LB_GETCOUNT, 0, 0) != static_cast<LRESULT>(expected.size())) {
          return false;
        }
        for (std::size_t k = 0; k < expected.size(); ++k) {
          if (ListEntry(list, static_cast<int>(k)) != expected[k]) {
            return false;
          }
        }
        return true;
      });
      if (list == nullptr) {
        Fail(L"no file list");
      }
      const LRESULT entries = SendMessageW(list, LB_GETCOUNT, 0, 0);
      if (entries != static_cast<LRESULT>(expected.size())) {
        for (int k = 0; k < entries; ++k) {
          Print(L"  entry [" + ListEntry(list, k) + L"]");
        }
        Fail(L"the list has " + std::to_wstring(entries) + L" entries, expected " + std::to_wstring(expected.size()));
      }
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::wstring entry = ListEntry(list, static_cast<int>(k));
        if (entry != expected[k]) {
          Fail(L"entry " + std::to_wstring(k) + L" is [" + entry + L"], expected [" + expected[k] + L"]");
        }
      }
    } else if (step == L"list-none") {
      if (FileList() != nullptr) {
        Fail(L"the file list is still there");
      }
    } else if (step == L"dblclick") {
      const int index = std::stoi(next());
      HWND list = FileList();
      if (list == nullptr) {
        Fail(L"no file list");
      }
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
      Post(mainWindow, WM_COMMAND, MAKEWPARAM(1000, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    } else if (step == L"appears") {
      const std::wstring className = next();
      HWND found = nullptr;
      if (!WaitFor([&] { return (found = FindWindowW(className.c_str(), nullptr)) != nullptr; })) {
        Fail(L"no window of class " + className);
      }
      PostMessageW(found, WM_CLOSE, 0, 0);
    } else if (step == L"menu-unlock") {
      // Another process cannot read the window's menu; test builds of the program answer
      // this registered message with the state of the unlock command.
      // The answer may come from inside a message box's loop, just before the command is
      // grayed: ask until it matches, for a while.
      const std::wstring state = next();
      const UINT query = RegisterWindowMessageW(L"KovessaTestUnlockState");
      const bool matches = WaitFor(
          [&] {
            DWORD_PTR flags = static_cast<DWORD_PTR>(-1);
            SendMessageTimeoutW(mainWindow, query, 0, 0, SMTO_ABORTIFHUNG, 10000, &flags);
            const bool grayed = (flags & MF_GRAYED) != 0;
            return static_cast<UINT>(flags) != static_cast<UINT>(-1) && grayed == (state == L"grayed");
          },
          10000);
      if (!matches) {
        Fail(L"the unlock command is not " + state);
      }
    } else if (step == L"post-dirsel") {
      const std::wstring text = next();
      const ATOM atom = GlobalAddAtomW(text.c_str());
      Post(mainWindow, dirSelMessage, 0, atom);
    } else if (step == L"post-rename") {
      const std::wstring kind = next();
      const wchar_t* names[] = {L"reset", L"RESET_MESSAGE", L"addfile", L"ADDFILE_MESSAGE",
                                L"conflict", L"FILE_NAME_CONFLICT", L"done", L"DONE_MESSAGE"};
      const wchar_t* registered = nullptr;
      for (int k = 0; k < 8; k += 2) {
        if (kind == names[k]) {
          registered = names[k + 1];
        }
      }
      if (registered == nullptr) {
        Fail(L"unknown report " + kind);
      }
      LPARAM atom = 0;
      if (kind == L"addfile" || kind == L"conflict") {
        atom = GlobalAddAtomW(next().c_str());
      }
      Post(mainWindow, RegisterWindowMessageW(registered), renameTag, atom);
    } else if (step == L"caption-while") {
      const std::wstring text = next();
      std::wstring caption;
      if (!WaitFor([&] { return (caption = WindowText(mainWindow)).compare(0, text.size(), text) == 0; })) {
        Fail(L"the caption is [" + caption + L"]");
      }
    } else if (step == L"poll") {
      poll = static_cast<DWORD>(std::stoul(next()));
    } else if (step == L"clock") {
      static const DWORD started = GetTickCount();
      const std::wstring label = next();
      Print(L"clock " + label + L" " + std::to_wstring(GetTickCount() - started));
    } else if (step == L"caption") {
      const std::wstring text = next();
      if (WindowText(mainWindow) != text) {
        Fail(L"the caption is [" + WindowText(mainWindow) + L"]");
      }
    } else if (step == L"responsive") {
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(mainWindow, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &result) == 0) {
        Fail(L"the main window does not answer");
      }
    } else if (step == L"rename-tag") {
      const std::wstring directory = next();
      renameTag = directory == L"-" ? 0
                                    : kovessa::RenameReportTag(reinterpret_cast<const std::uint16_t*>(directory.c_str()),
                                                               directory.size());
    } else if (step == L"sync") {
      // (Registered message names live in the same atom table: the atom's name differs.)
      const ATOM atom = GlobalAddAtomW(L"Kovessa test sync");
      Post(mainWindow, RegisterWindowMessageW(L"KovessaTestSync"), 0, atom);
      if (!WaitFor([&] { return GlobalFindAtomW(L"Kovessa test sync") == 0; })) {
        Fail(L"the main window did not handle the sync message");
      }
    } else if (step == L"pick" || step == L"has") {
      const int id = std::stoi(next());
      const std::wstring text = Resolve(next());
      HWND list = GetDlgItem(dialog, id);
      const LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(text.c_str()));
      if (index == LB_ERR) {
        const LRESULT entries = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (int k = 0; k < entries; ++k) {
          Print(L"  entry [" + ListEntry(list, k) + L"]");
        }
        Fail(L"list " + std::to_wstring(id) + L" holds no entry [" + text + L"]");
      }
      if (step == L"pick") {
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Post(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
      }
    } else if (step == L"atom-gone") {
      const std::wstring text = next();
      if (!WaitFor([&] { return GlobalFindAtomW(text.c_str()) == 0; })) {
        Fail(L"the atom [" + text + L"] is still there");
      }
    } else if (step == L"atom-present") {
      const std::wstring text = next();
      const ATOM atom = GlobalFindAtomW(text.c_str());
      if (atom == 0) {
        Fail(L"no atom [" + text + L"]");
      }
      GlobalDeleteAtom(atom);
    } else if (step == L"copy") {
      const std::wstring from = next();
      const std::wstring to = next();
      if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        Fail(L"cannot copy " + from + L" (error " + std::to_wstring(GetLastError()) + L")");
      }
    } else if (step == L"instance") {
      const int number = std::stoi(next());
      if (number < 1 || number > INSTANCES) {
        Fail(L"no instance " + std::to_wstring(number));
      }
      SwitchInstance(number - 1);
    } else if (step == L"quiet") {
      const DWORD limit = static_cast<DWORD>(std::stoul(next()));
      if (WaitFor([] { return !ProgramDialogs().empty(); }, limit)) {
        Fail(L"a dialog appeared");
      }
    } else if (step == L"signal") {
      const std::wstring file = next();
      HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        Fail(L"cannot create " + file);
      }
      CloseHandle(handle);
      if (!WaitFor([&] { return GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES; })) {
        Fail(L"nobody took the signal " + file);
      }
    } else if (step == L"codepage") {
      const UINT expected = static_cast<UINT>(std::stoul(next()));
      if (GetACP() != expected) {
        Fail(L"the ANSI code page is " + std::to_wstring(GetACP()) + L", expected " + std::to_wstring(expected));
      }
    } else if (step == L"exit") {
      if (WaitForSingleObject(program.hProcess, WAIT_LIMIT) != WAIT_OBJECT_0) {
        Fail(L"the program did not end");
      }
      DWORD code = 1;
      GetExitCodeProcess(program.hProcess, &code);
      if (code != 0) {
        Fail(L"exit code " + std::to_wstring(code));
      }
      CloseHandle(program.hProcess);
      CloseHandle(program.hThread);
      program = {};
      mainWindow = nullptr;
    } else {
      Fail(L"unknown step " + step);
    }
    Print(L"ok: " + step);
  }
  Print(L"PASS");
  return 0;
}
