// The state of the running program: the one container context, the file seam, and the state of
// the main window. One set per running instance.
#pragma once

#include "platform/win32_windows.h"

#include "container/session.h"
#include "platform/win32_block_source.h"
#include "platform/win32_file_system.h"
#include "shell/shell_lifecycle.h"

namespace kovessa {

// WM_ADDPATH: lParam points to the zero-terminated code page 932 path of a file just written.
// Sent (never posted) by the extraction, so the text is valid only during the call.
constexpr UINT WM_ADDPATH = WM_USER + 1;

constexpr int TARGET_DIRECTORY_SIZE = 260;
constexpr int KEY_BUFFER_BYTES = 32;

struct MainWindowState {
  // Locked, Extracting, Renaming, Open or Exiting (shell/shell_lifecycle.h). While Extracting the
  // window repaints and answers but takes no command, and nothing touches the container
  // context; while Renaming the rename program's reports (which go to every top-level window)
  // are this window's own; Exiting (the exit command ran) is never left.
  ShellLifecycle lifecycle;
  HWND window = nullptr;
  HINSTANCE appInstance = nullptr;
  HPALETTE picturePalette = nullptr;
  HWND fileList = nullptr;           // null before the first extraction and after a failed one
  char* targetDirectory = nullptr;   // TARGET_DIRECTORY_SIZE bytes, "" until a directory is chosen
  char* keyBuffer = nullptr;         // KEY_BUFFER_BYTES bytes
  int filesExtracted = 0;
  int win32Host = 0;
  int conflictNoticeShown = 0;
  // Set while the unlock command waits for the external selector's answer; "DirSelMessage" is
  // acted on only then.
  int selectorPending = 0;
  // The tag the rename program started by this window puts into its reports (wParam): they go
  // to every top-level window, and a window acts only on those of its own program.
  WPARAM renameTag = 0;
  // Set once this run's rename program was written and started: at exit its delete mode wipes
  // the files. Without it the window wipes the files of the rename list itself.
  int renameProgramStarted = 0;
  // The process of the rename program in rename mode, until the window's end: the delete mode
  // starts only once it has ended (it holds the rename list open meanwhile).
  HANDLE renameProcess = nullptr;
  // What of the rename list and the rename program in the target directory this run wrote
  // (or found to be its own): only those are removed at exit.
  int renameListWritten = 0;
  int renameProgramWritten = 0;
  // 1 when the last extraction handled every file; a rename program's completion after a
  // partial extraction neither says that all files were deciphered nor ends the unlock.
  int extractionComplete = 0;
  Win32BlockSource* blocks = nullptr;  // the module's own "ZEFAFILE" resources

  // Set while the overwrite question is open (the worker waits for its answer).
  int askingOverwrite = 0;
  // Files reported written in this run (WM_ADDPATH): while there are any, or an extraction
  // runs, the end of the session waits for the delete question.
  int filesWritten = 0;
  // The answer to the delete question: 0 until it is given, then IDYES or IDNO.
  int deleteAnswer = 0;
  // What wipes the files while the window waits: the rename program in delete mode, or the
  // window's own wipe on a thread; null otherwise.
  HANDLE wipeWorker = nullptr;
  // Keeps a second instance out of the target directory while this one's rename list may lie
  // there (a named mutex for the directory's identity); null when no directory is held.
  HANDLE directoryLock = nullptr;

  // Registered message numbers, in the order they are registered.
  UINT dirSelMessage = 0;
  UINT resetMessage = 0;
  UINT addFileMessage = 0;
  UINT doneMessage = 0;
  UINT fileNameConflictMessage = 0;
};

// The one container session of the run, and its context.
extern ContainerSession containerSession;
extern ContainerContext& container;
extern Win32FileSystem fileSystem;
extern MainWindowState mainWindow;

}  // namespace kovessa
