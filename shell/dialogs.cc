#include "shell/dialogs.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "container/key_check.h"
#include "longnames/path_join.h"
#include "platform/win32_text.h"
#include "resources/resource_ids.h"
#include "shell/main_window.h"
#include "shell/pictures.h"
#include "shell/shell_state.h"
#include "shell/string_message_box.h"

namespace kovessa {

namespace {

constexpr std::size_t CAPTION_BUFFER_SIZE = 128;
constexpr int TEMPLATE_CAPTION_LIMIT = 64;
constexpr std::size_t PATH_SIZE = 260;
// Room around the caption's text beyond the frame and the close button.
constexpr int CAPTION_TEXT_MARGIN = 16;

// Kept from one use of the directory dialog to the next. The dialog works in UTF-16 throughout,
// so it lists and navigates directories whose names code page 932 cannot hold.
wchar_t pathBuffer[PATH_SIZE];
wchar_t savedDirectory[PATH_SIZE];

void AppendText(char* buffer, std::size_t size, const char* text) {
  std::size_t end = std::strlen(buffer);
  for (const char* p = text; *p != '\0' && end + 1 < size; ++p) {
    buffer[end++] = *p;
  }
  buffer[end] = '\0';
}

void CurrentDirectory(wchar_t* buffer) {
  const DWORD length = GetCurrentDirectoryW(PATH_SIZE, buffer);
  if (length == 0 || length >= PATH_SIZE) {
    buffer[0] = L'\0';
  }
}

// Reads the key field into the key buffer: the first 16 bytes of its code page 932 form, cut
// between characters, and a zero. A character among them that code page 932 cannot hold makes
// a key of no container: the result is then 0. Every copy of the typed text is cleared.
int ReadKey(HWND dialog, char* key) {
  wchar_t typed[MAX_KEY_LENGTH * 2 + 2];
  GetDlgItemTextW(dialog, IDC_KEY, typed, static_cast<int>(sizeof typed / sizeof typed[0]));
  std::size_t length = 0;
  int holdable = 1;
  for (std::size_t i = 0; typed[i] != L'\0';) {
    wchar_t character[3] = {typed[i], L'\0', L'\0'};
    const bool pair = typed[i] >= 0xD800 && typed[i] <= 0xDBFF && typed[i + 1] != L'\0';
    if (pair) {
      character[1] = typed[i + 1];
    }
    i += pair ? 2 : 1;
    char bytes[8];
    const int converted = SecretWideToCp932(character, bytes, sizeof bytes);
    SecureZeroMemory(character, sizeof character);
    if (!converted) {
      length = 0;
      holdable = 0;
      break;
    }
    const std::size_t size = std::strlen(bytes);
    if (length + size > MAX_KEY_LENGTH) {
      SecureZeroMemory(bytes, sizeof bytes);
      break;
    }
    std::memcpy(key + length, bytes, size);
    length += size;
    SecureZeroMemory(bytes, sizeof bytes);
  }
  key[length] = '\0';
  SecureZeroMemory(typed, sizeof typed);
  return holdable;
}

// Overwrites the key field's own text in place before the control frees it with the dialog.
void OverwriteKeyField(HWND dialog) {
  const int typed = GetWindowTextLengthW(GetDlgItem(dialog, IDC_KEY));
  if (typed > 0) {
    SetDlgItemTextW(dialog, IDC_KEY, std::wstring(static_cast<std::size_t>(typed), L' ').c_str());
  }
}

// Widens the dialog, about its middle, until its caption shows whole, and moves its controls
// along so that they stay over the middle of the picture (which fills the client area).
void FitCaption(HWND dialog) {
  wchar_t caption[CAPTION_BUFFER_SIZE];
  const int length = GetWindowTextW(dialog, caption, CAPTION_BUFFER_SIZE);
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (length <= 0 || !SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return;
  }
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  HDC device = GetDC(dialog);
  HGDIOBJ previous = SelectObject(device, font);
  SIZE text = {};
  GetTextExtentPoint32W(device, caption, length, &text);
  SelectObject(device, previous);
  ReleaseDC(dialog, device);
  DeleteObject(font);
  // The caption holds the text, the close button and the frame on either side.
  const int needed = text.cx + metrics.iCaptionWidth + 4 * GetSystemMetrics(SM_CXFIXEDFRAME) +
                     2 * GetSystemMetrics(SM_CXEDGE) + CAPTION_TEXT_MARGIN;
  RECT frame;
  GetWindowRect(dialog, &frame);
  const int width = frame.right - frame.left;
  const int maximum = GetSystemMetrics(SM_CXSCREEN);
  const int wanted = needed < maximum ? needed : maximum;
  if (wanted <= width) {
    return;
  }
  const int shift = (wanted - width) / 2;
  SetWindowPos(dialog, nullptr, frame.left - shift < 0 ? 0 : frame.left - shift, frame.top, wanted,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT place;
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    SetWindowPos(child, nullptr, place.left + shift, place.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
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
      FitCaption(dialog);
      return TRUE;
    }
    case WM_PAINT:
      PaintPicture(dialog, mainWindow.appInstance, L"COMBO", mainWindow.picturePalette);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char* key = mainWindow.keyBuffer;
        KeyVerdict verdict = KeyVerdict::Rejected;
        if (ReadKey(dialog, key)) {
          verdict = UnlockSession(containerSession, key);
        }
        // The cipher is keyed now; the typed key and the deciphered check block (the key
        // itself when it was right: the program checks no integrity record) are needed no
        // longer.
        SecureZeroMemory(key, KEY_BUFFER_BYTES);
        SecureZeroMemory(container.checkBlock, sizeof container.checkBlock);
        if (verdict == KeyVerdict::Accepted) {
          OverwriteKeyField(dialog);
          EndDialog(dialog, UNLOCK_ACCEPTED);
        } else {
          StringMessageBox(dialog, IDS_WRONG_KEY, IDS_BAD_KEY, MB_ICONHAND);
        }
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        OverwriteKeyField(dialog);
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
      DlgDirListW(dialog, pathBuffer, IDC_DIRLIST, IDC_PATH, DDL_EXCLUSIVE | DDL_DIRECTORY);
      DlgDirListW(dialog, pathBuffer, IDC_DRIVELIST, IDC_PATH, DDL_EXCLUSIVE | DDL_DRIVES);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if ((id == IDC_DIRLIST || id == IDC_DRIVELIST) && code == LBN_SELCHANGE) {
        DlgDirSelectExW(dialog, pathBuffer, static_cast<int>(PATH_SIZE), id);
        SetDlgItemTextW(dialog, IDC_PATH, pathBuffer);
        DlgDirListW(dialog, pathBuffer, IDC_DIRLIST, IDC_PATH, DDL_EXCLUSIVE | DDL_DIRECTORY);
      } else if (id == IDOK) {
        CurrentDirectory(savedDirectory);
        GetDlgItemTextW(dialog, IDC_PATH, pathBuffer, static_cast<int>(PATH_SIZE));
        const BOOL changed = pathBuffer[0] != L'\0' && SetCurrentDirectoryW(pathBuffer);
        if (savedDirectory[0] != L'\0') {
          SetCurrentDirectoryW(savedDirectory);
        }
        // Stored absolute; where it cannot be stored at all, it is refused like a directory
        // that does not exist, never replaced by another.
        if (changed && StoreTargetDirectory(pathBuffer)) {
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
  std::wstring path(wide, static_cast<std::size_t>(size > 0 ? size / sizeof(wchar_t) : 0));
  path.resize(lstrlenW(path.c_str()));
  if (path.empty()) {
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
