// The extraction on a worker thread, so that the window repaints and answers while a large
// container is written: the window's thread goes on dispatching messages, shows the progress in
// the caption, and carries out what the extraction asks of the user (the overwrite question,
// the report of each written file) when the worker sends it.
#pragma once

#include "platform/win32_windows.h"

#include "container/extract_all.h"

namespace kovessa {

// Sent by the worker to the main window: lParam is the code page 932 path of a file that
// exists; the result is 1 to overwrite it, 0 to keep it.
constexpr UINT WM_CONFIRM_OVERWRITE = WM_USER + 2;
// Posted by the worker to the main window: wParam is the share of the stream read, 0 to 100.
constexpr UINT WM_EXTRACTION_PROGRESS = WM_USER + 3;

// Runs ExtractAll over the module's blocks into `directory` on a worker thread and dispatches
// the messages of this thread until it ends; returns ExtractAll's result. A WM_QUIT taken
// meanwhile is posted again afterwards. The container block is closed before it returns.
int ExtractInBackground(HWND window, const char* directory, ExtractionSummary& summary);

// The caption while an extraction runs: "Kovessa" and the share done.
void ShowExtractionProgress(HWND window, WPARAM percent);

// Asks the running extraction to stop (any thread): the stream ends at the next block, the file
// being written fails and is removed, no further question is asked; the files written before
// stay and are listed as usual. Nothing when no extraction runs.
void RequestExtractionStop();
bool ExtractionStopRequested();

// Waits, without dispatching posted messages, until the worker of a running extraction has
// ended; the messages it sends meanwhile are handled. For the end of the session, when the
// window's own loop is not to run again. Returns the extraction's summary, or null when none
// runs.
const ExtractionSummary* WaitForExtractionEnd();

}  // namespace kovessa
