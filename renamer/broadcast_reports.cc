/*
 * Posts rename reports without waiting for a window to handle them. Reset and Done leave lParam
 * zero, while the two name reports share PostName, which drops a name it cannot convert or store.
 */
#include "renamer/broadcast_reports.h"

#include "platform/win32_windows.h"

namespace kovessa {

BroadcastReports::BroadcastReports(unsigned tag)
    : tag_(tag),
      resetMessage_(RegisterWindowMessageW(L"RESET_MESSAGE")),
      addFileMessage_(RegisterWindowMessageW(L"ADDFILE_MESSAGE")),
      doneMessage_(RegisterWindowMessageW(L"DONE_MESSAGE")),
      conflictMessage_(RegisterWindowMessageW(L"FILE_NAME_CONFLICT")) {}

void BroadcastReports::Reset() { PostMessageW(HWND_BROADCAST, resetMessage_, tag_, 0); }

void BroadcastReports::AddFile(const char* name) { PostName(addFileMessage_, name); }

void BroadcastReports::FileNameConflict(const char* name) { PostName(conflictMessage_, name); }

void BroadcastReports::Done() { PostMessageW(HWND_BROADCAST, doneMessage_, tag_, 0); }

void BroadcastReports::PostName(unsigned message, const char* name) {
  // A name is at most 255 bytes, so at most 255 UTF-16 units.
  wchar_t wide[256];
  // Length -1 converts the terminator too, so 255 units exactly fill the buffer; an invalid byte
  // or a longer name gives 0.
  const int length = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name, -1, wide, 256);
  if (length <= 0) {
    return;
  }
  // Adding an equal name again only raises the atom's count, so each report needs its own delete.
  const ATOM atom = GlobalAddAtomW(wide);
  if (atom != 0) {
    PostMessageW(HWND_BROADCAST, message, tag_, static_cast<LPARAM>(atom));
  }
}

}  // namespace kovessa
