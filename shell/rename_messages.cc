// The rename program's reports, as the main window receives them. Each report names a file by
// a global atom, which the receiver reads and deletes. The reports are broadcast, so a window
// that is not waiting for its own rename program leaves them, and their atoms, alone: they
// belong to another instance. A report is this window's when its tag (wParam) is that of the
// directory given to the rename program this window started.
#include <string>

#include "resources/resource_ids.h"
#include "shell/file_list.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/string_message_box.h"

namespace kovessa {

namespace {

// Adds the atom's name to the file list and deletes the atom; an unreadable atom adds nothing.
void AddAtomName(LPARAM lParam) {
  const ATOM atom = LOWORD(lParam);
  wchar_t name[TARGET_DIRECTORY_SIZE];
  if (GlobalGetAtomNameW(atom, name, TARGET_DIRECTORY_SIZE) == 0) {
    return;
  }
  AddFileListEntry(name);
  GlobalDeleteAtom(atom);
}

bool OwnReport(WPARAM wParam) {
  return AwaitsRenameReports(mainWindow.lifecycle) && wParam == mainWindow.renameTag;
}

// A report of this window's own rename program that comes while the window is exiting is not
// acted on, but its atom is this window's to delete.
void DropLateReport(WPARAM wParam, LPARAM lParam) {
  if (IsExiting(mainWindow.lifecycle) && mainWindow.renameProgramStarted && wParam == mainWindow.renameTag && lParam != 0) {
    GlobalDeleteAtom(LOWORD(lParam));
  }
}

}  // namespace

LRESULT OnRenameReset(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (OwnReport(wParam)) {
    ResetFileList();
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT OnRenameAddFile(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (OwnReport(wParam)) {
    AddAtomName(lParam);
  } else {
    DropLateReport(wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT OnRenameConflict(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!OwnReport(wParam)) {
    DropLateReport(wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  AddAtomName(lParam);
  if (!mainWindow.conflictNoticeShown) {
    mainWindow.conflictNoticeShown = 1;
    DrawFileList();
    StringMessageBox(window, IDS_SHORT_NAME, IDS_WARNING_TITLE, MB_ICONINFORMATION);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT OnRenameDone(HWND window, WPARAM wParam) {
  if (!OwnReport(wParam)) {
    return 0;
  }
  // Left before the box: its message loop may meet further reports, which are no longer
  // this window's.
  ApplyShellEvent(mainWindow.lifecycle, ShellEvent::RenameEnds);
  DrawFileList();
  if (!mainWindow.extractionComplete) {
    // The files of a partial extraction have their names; the unlock command stays available.
    EndSession(containerSession);
    return 0;
  }
  StringMessageBox(window, IDS_DONE, IDS_DONE_TITLE, MB_ICONINFORMATION);
  EnableMenuItem(GetMenu(window), IDM_UNLOCK, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
  DrawMenuBar(window);
  EndSession(containerSession);
  return 0;
}

}  // namespace kovessa
