#include "shell/dialogs.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "container/key_check.h"
#include "longnames/path_join.h"
#include "platform/win32_text.h"
#include "resources/resource_ids.h"
#include "shell/pictures.h"
#include "shell/shell_state.h"
#include "shell/string_message_box.h"

namespace kovessa {

namespace {

constexpr std::size_t CAPTION_BUFFER_SIZE = 128;
constexpr int TEMPLATE_CAPTION_LIMIT = 64;
constexpr std::size_t PATH_SIZE = 260;

// Kept from one use of the directory dialog to the next.
char pathBuffer[PATH_SIZE];
char savedDirectory[PATH_SIZE];

void AppendText(char* buffer, std::size_t size, const char* text) {
  std::size_t end = std::strlen(buffer);
  for (const char* p = text; *p != '\0' && end + 1 < size; ++p) {
    buffer[end++] = *p;
  }
  buffer[end] = '\0';
}

void GetItemCp932(HWND dialog, int id, char* buffer, std::size_t size) {
  wchar_t wide[PATH_SIZE * 2];
  GetDlgItemTextW(dialog, id, wide, static_cast<int>(sizeof wide / sizeof wide[0]));
  WideToCp932(wide, buffer, size);
}

void SetItemCp932(HWND dialog, int id, const char* text) {
  SetDlgItemTextW(dialog, id, Cp932ToWideLenient(text).c_str());
}

// DlgDirListW over a code page 932 path pattern, which it changes as the W call does.
int DirectoryList(HWND dialog, char* pattern, int listId, int pathId, UINT kinds) {
  wchar_t wide[PATH_SIZE];
  const std::wstring converted = Cp932ToWideLenient(pattern);
  lstrcpynW(wide, converted.c_str(), static_cast<int>(PATH_SIZE));
  const int listed = DlgDirListW(dialog, wide, listId, pathId, kinds);
  WideToCp932(wide, pattern, PATH_SIZE);
  return listed;
}

void CurrentDirectory(char* buffer) {
  if (!fileSystem.GetCurrentDirectory(buffer, PATH_SIZE)) {
    buffer[0] = '\0';
  }
}

INT_PTR CALLBACK UnlockProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      char caption[CAPTION_BUFFER_SIZE];
      wchar_t wide[TEMPLATE_CAPTION_LIMIT];
      GetWindowTextW(dialog, wide, TEMPLATE_CAPTION_LIMIT);
      WideToCp932(wide, caption, TEMPLATE_CAPTION_LIMIT);
      AppendText(caption, sizeof caption, " (");
      AppendText(caption, sizeof caption, reinterpret_cast<const char*>(lParam));
      AppendText(caption, sizeof caption, ")");
      SetWindowTextW(dialog, Cp932ToWideLenient(caption).c_str());
      return TRUE;
    }
    case WM_PAINT:
      PaintPicture(dialog, mainWindow.appInstance, L"COMBO", mainWindow.picturePalette);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char typed[PATH_SIZE];
        GetItemCp932(dialog, IDC_KEY, typed, sizeof typed);
        char* key = mainWindow.keyBuffer;
        std::size_t length = 0;
        while (length < MAX_KEY_LENGTH && typed[length] != '\0') {
          key[length] = typed[length];
          ++length;
        }
        key[length] = '\0';
        SecureZeroMemory(typed, sizeof typed);
        PadKey(key);
        if (CheckKey(reinterpret_cast<const std::uint8_t*>(key), container) == KeyVerdict::Accepted) {
          EndDialog(dialog, UNLOCK_ACCEPTED);
        } else {
          StringMessageBox(dialog, IDS_WRONG_KEY, IDS_BAD_KEY, MB_ICONHAND);
        }
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, UNLOCK_CANCELLED);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK DirectoryProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CurrentDirectory(pathBuffer);
      DirectoryList(dialog, pathBuffer, IDC_DIRLIST, IDC_PATH, DDL_EXCLUSIVE | DDL_DIRECTORY);
      DirectoryList(dialog, pathBuffer, IDC_DRIVELIST, IDC_PATH, DDL_EXCLUSIVE | DDL_DRIVES);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if ((id == IDC_DIRLIST || id == IDC_DRIVELIST) && code == LBN_SELCHANGE) {
        wchar_t selected[PATH_SIZE];
        DlgDirSelectExW(dialog, selected, static_cast<int>(PATH_SIZE), id);
        WideToCp932(selected, pathBuffer, sizeof pathBuffer);
        SetItemCp932(dialog, IDC_PATH, pathBuffer);
        DirectoryList(dialog, pathBuffer, IDC_DIRLIST, IDC_PATH, DDL_EXCLUSIVE | DDL_DIRECTORY);
      } else if (id == IDOK) {
        CurrentDirectory(savedDirectory);
        GetItemCp932(dialog, IDC_PATH, pathBuffer, sizeof pathBuffer);
        const int changed = fileSystem.SetCurrentDirectory(pathBuffer);
        fileSystem.SetCurrentDirectory(savedDirectory);
        if (changed) {
          std::memcpy(mainWindow.targetDirectory, pathBuffer, PATH_SIZE);
          EndDialog(dialog, 1);
        } else {
          StringMessageBox(dialog, IDS_BAD_DIRECTORY, IDS_WARNING_TITLE, MB_ICONHAND);
          SetFocus(GetDlgItem(dialog, IDC_PATH));
        }
      } else if (id == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK AboutProcedure(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR UnlockDialog(HWND owner, const char* title) {
  return DialogBoxParamW(mainWindow.appInstance, MAKEINTRESOURCEW(IDD_UNLOCK), owner, UnlockProcedure,
                         reinterpret_cast<LPARAM>(title));
}

INT_PTR DirectoryDialog(HWND owner) {
  return DialogBoxParamW(mainWindow.appInstance, MAKEINTRESOURCEW(IDD_DIRECTORY), owner, DirectoryProcedure, 0);
}

void AboutDialog(HWND owner) {
  DialogBoxParamW(mainWindow.appInstance, MAKEINTRESOURCEW(IDD_ABOUT), owner, AboutProcedure, 0);
}

int LaunchDirectorySelector(HWND window) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Orvane\\DirSel", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return 0;
  }
  wchar_t wide[PATH_SIZE];
  LONG size = static_cast<LONG>(sizeof wide);
  const LONG queried = RegQueryValueW(key, nullptr, wide, &size);
  RegCloseKey(key);
  if (queried != ERROR_SUCCESS) {
    return 0;
  }
  char program[PATH_SIZE];
  WideToCp932(wide, program, sizeof program);
  std::wstring path;
  if (!Cp932ToWide(program, path) || path.empty()) {
    return 0;
  }
  // The selector starts in the directory that holds it (a program file is no working
  // directory to a Win32 CreateProcess).
  std::wstring directory = path;
  const std::size_t separator = directory.find_last_of(L"\\/:");
  directory.resize(separator == std::wstring::npos ? 0 : separator + 1);
  const HINSTANCE started = ShellExecuteW(window, L"open", path.c_str(), nullptr,
                                          directory.empty() ? nullptr : directory.c_str(), SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(started) >= 32 ? 1 : 0;
}

}  // namespace kovessa
