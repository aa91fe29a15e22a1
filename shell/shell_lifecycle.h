// The lifecycle of the main window as one state, and every change of it in one place.
//
//   Locked      from creation until the first extraction begins
//   Extracting  the extraction runs on its worker; only closing is taken, and it stops the
//               extraction first (the exit follows once the extraction has ended)
//   Renaming    the rename program this window started works; its reports are this window's
//   Open        an extraction has ended (whole or not) and nothing more runs for it
//   Exiting     the exit road has begun: nothing new starts, and it is never left
//
// Portable: no Windows types, so the native tests build it.
#pragma once

namespace kovessa {

enum class ShellPhase { Locked, Extracting, Renaming, Open, Exiting };

enum class ShellEvent {
  ExtractionBegins,  // RunExtraction starts the worker
  ExtractionEnds,    // the worker has ended
  RenameBegins,      // the rename program is about to start (its reports may come at once)
  RenameEnds,        // its completion arrived, or it could not be started
  CloseAsked,        // the close box, Alt+F4, WM_CLOSE, the exit command while extracting
  ExitBegins,        // the exit road starts
};

// What the window must do for an event beyond the change of phase.
enum class ShellAction {
  None,
  StopExtraction,  // ask the running extraction to stop
  Exit,            // post the exit command
};

struct ShellLifecycle {
  ShellPhase phase = ShellPhase::Locked;
  // While Extracting: closing was asked for, so the exit follows the extraction's end.
  bool closeAsked = false;
};

// Applies `event` to `lifecycle` and returns what the window must do. An event that means
// nothing in the present phase changes nothing and asks for nothing.
ShellAction ApplyShellEvent(ShellLifecycle& lifecycle, ShellEvent event);

// Whether menu commands and clicks on the picture are taken (not while extracting or exiting).
bool TakesCommands(const ShellLifecycle& lifecycle);

// Whether the rename program's reports can be this window's.
inline bool AwaitsRenameReports(const ShellLifecycle& lifecycle) { return lifecycle.phase == ShellPhase::Renaming; }

inline bool IsExtracting(const ShellLifecycle& lifecycle) { return lifecycle.phase == ShellPhase::Extracting; }
inline bool IsExiting(const ShellLifecycle& lifecycle) { return lifecycle.phase == ShellPhase::Exiting; }

}  // namespace kovessa
