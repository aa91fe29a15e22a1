// The temporary files and reservations of this process, kept in a fixed table so that a signal
// handler can remove them: it may neither allocate nor take a lock. Registration and removal
// from the table take a lock; the handler only reads.
#pragma once

#include <termios.h>

namespace kovessa {

// Notes `nativePath` for removal when the process is ended. Returns 1, or 0 when the table is
// full or the path longer than it holds (the caller then makes no such file).
int RegisterTemporaryPath(const char* nativePath);

// Forgets `nativePath` (committed or removed by its owner).
void ForgetTemporaryPath(const char* nativePath);

// Removes every noted file. Async-signal-safe: for the handlers of fatal signals.
void RemoveRegisteredTemporaries();

// While one of these lives, the signals that end the process with a clean-up wait, so that a
// rename and the forgetting of its names happen as one step.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  unsigned char saved_[128];  // the previous signal mask (a sigset_t)
};

// Notes the settings to put back on the terminal `fd` when a signal ends the process (a prompt
// has turned echo off); ForgetTerminalSettings once the prompt has put them back itself.
void NoteTerminalSettings(int fd, const termios& settings);
void ForgetTerminalSettings();

// Notes whether a progress line stands on standard error, for the handlers to clear it.
void NoteProgressLine(bool shown);

// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every noted file and end the process with status
// 128 + the signal number, with the noted terminal settings put back; SIGXFSZ is ignored, so that passing a size limit is an ordinary write
// failure.
void InstallCleanupOnSignals();

}  // namespace kovessa
