#include "shell/exit_road.h"

#include "resources/resource_ids.h"
#include "platform/win32_text.h"
#include "shell/background_extraction.h"
#include "shell/clean_up.h"
#include "shell/directory_lock.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/string_message_box.h"

namespace kovessa {

namespace {

// How long the end of the session waits for a rename mode still at work to let go of its list.
constexpr DWORD RENAME_MODE_END_LIMIT = 10000;

bool FilesOnDisk() { return IsExtracting(mainWindow.lifecycle) || mainWindow.filesWritten > 0; }

}  // namespace

void RequestClose(HWND window) {
  switch (ApplyShellEvent(mainWindow.lifecycle, ShellEvent::CloseAsked)) {
    case ShellAction::StopExtraction:
      RequestExtractionStop();
      break;
    case ShellAction::Exit:
      PostMessageW(window, WM_COMMAND, IDM_EXIT, 0);
      break;
    case ShellAction::None:
      break;
  }
}

void ExitCommand(HWND window) {
  RunExitRoad(window);
  DestroyWindow(window);
}

void RunExitRoad(HWND window) {
  MainWindowState& state = mainWindow;
  if (IsExiting(state.lifecycle)) {
    return;
  }
  // From now on a report or a selector's answer has no window left to complete.
  ApplyShellEvent(state.lifecycle, ShellEvent::ExitBegins);
  state.selectorPending = 0;
  EnableCommands(window, false, false);
  if (state.filesExtracted) {
    state.deleteAnswer =
        StringMessageBox(window, IDS_CONFIRM_DELETE, IDS_DELETE_TITLE, MB_ICONQUESTION | MB_YESNO) == IDYES ? IDYES
                                                                                                            : IDNO;
    if (state.deleteAnswer == IDYES) {
      DeleteWrittenFiles(window);
    }
  }
  // The rename mode holds the list while it works: the clean-up waits for its end.
  EndRenameProcess(true);
  RemoveOwnRenameFiles();
  ReleaseTargetDirectory();
  ShutdownBlockReasonDestroy(window);
}

LRESULT OnQueryEndSession(HWND window) {
  // Once the user has said No the files are theirs to keep, and the window is on its way out.
  if (!FilesOnDisk() || mainWindow.deleteAnswer == IDNO) {
    return TRUE;
  }
  char text[STRING_BUFFER_SIZE];
  LoadCp932String(mainWindow.appInstance, IDS_CONFIRM_DELETE, text, sizeof text);
  ShutdownBlockReasonCreate(window, Cp932ToWideLenient(text).c_str());
  RequestClose(window);
  return FALSE;
}

void OnEndSession(HWND window, bool ending) {
  if (!ending) {
    return;  // the session goes on; the delete question was posted
  }
  MainWindowState& state = mainWindow;
  RequestExtractionStop();
  // While the overwrite question is open the worker waits for its answer and holds no
  // unfinished file.
  if (!state.askingOverwrite) {
    if (const ExtractionSummary* summary = WaitForExtractionEnd()) {
      state.renameListWritten = summary->listWritten ? 1 : 0;
    }
  }
  if (state.deleteAnswer == IDYES) {
    FinishWipeNow();
  } else if (state.renameProcess != nullptr) {
    WaitForSingleObject(state.renameProcess, RENAME_MODE_END_LIMIT);
  }
  RemoveOwnRenameFiles();
  ReleaseTargetDirectory();
  ShutdownBlockReasonDestroy(window);
  SecureZeroMemory(state.keyBuffer, KEY_BUFFER_BYTES);
  EndSession(containerSession);
  ExitProcess(0);
}

}  // namespace kovessa
