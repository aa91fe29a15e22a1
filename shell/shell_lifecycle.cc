/*
 * Turns each event into a change of phase and tells the caller what to do, without touching a
 * window or a process itself. closeAsked carries a close request across a running extraction:
 * CloseAsked sets it and returns StopExtraction, and the next ExtractionEnds clears it and returns
 * Exit.
 */
#include "shell/shell_lifecycle.h"

namespace kovessa {

ShellAction ApplyShellEvent(ShellLifecycle& lifecycle, ShellEvent event) {
  ShellPhase& phase = lifecycle.phase;
  // Tested before the switch, so a worker that ends late cannot bring an exiting window back to
  // Open.
  if (phase == ShellPhase::Exiting) {
    return ShellAction::None;
  }
  switch (event) {
    case ShellEvent::ExtractionBegins:
      // From Locked, Open or Renaming: a rename program still at work for an earlier run no
      // longer reports to the new list.
      if (phase != ShellPhase::Extracting) {
        phase = ShellPhase::Extracting;
        lifecycle.closeAsked = false;
      }
      return ShellAction::None;
    case ShellEvent::ExtractionEnds:
      if (phase != ShellPhase::Extracting) {
        return ShellAction::None;
      }
      phase = ShellPhase::Open;
      if (lifecycle.closeAsked) {
        lifecycle.closeAsked = false;
        return ShellAction::Exit;
      }
      return ShellAction::None;
    case ShellEvent::RenameBegins:
      if (phase == ShellPhase::Open) {
        phase = ShellPhase::Renaming;
      }
      return ShellAction::None;
    case ShellEvent::RenameEnds:
      if (phase == ShellPhase::Renaming) {
        phase = ShellPhase::Open;
      }
      return ShellAction::None;
    case ShellEvent::CloseAsked:
      if (phase == ShellPhase::Extracting) {
        lifecycle.closeAsked = true;
        return ShellAction::StopExtraction;
      }
      // The phase stays as it is: only ExitBegins enters Exiting, so asking again before that
      // returns Exit again.
      return ShellAction::Exit;
    case ShellEvent::ExitBegins:
      phase = ShellPhase::Exiting;
      lifecycle.closeAsked = false;
      return ShellAction::None;
  }
  return ShellAction::None;
}

bool TakesCommands(const ShellLifecycle& lifecycle) {
  return lifecycle.phase != ShellPhase::Extracting && lifecycle.phase != ShellPhase::Exiting;
}

}  // namespace kovessa
