// The temporary files of this process, kept in a fixed table so that a signal handler can
// remove them: it may neither allocate nor take a lock. Registration and removal from the table
// take a lock; the handler only reads.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace kovessa {

// Notes `nativePath` for removal when the process is ended. Returns 1, or 0 when the table is
// full or the path longer than it holds (the caller then makes no such file).
int RegisterTemporaryPath(const char* nativePath);

// Forgets `nativePath` (committed or removed by its owner).
void ForgetTemporaryPath(const char* nativePath);

// Notes the entry `name` of the open directory `directory` (which stays open while noted), for
// removal when the process is ended, but only while that name still holds the file of
// `device` and `inode`: what another process put there meanwhile is left alone. Returns a
// ticket above 0, or 0 when the table is full or the name longer than it holds.
int RegisterTemporaryEntry(int directory, const char* name, dev_t device, ino_t inode);

// Forgets the entry of `ticket` (committed or removed by its owner); 0 is no entry.
void ForgetTemporaryEntry(int ticket);

// Removes every noted file. Async-signal-safe: for the handlers of fatal signals.
void RemoveRegisteredTemporaries();

// While one of these lives, the signals that end the process with a clean-up wait on this
// thread, so that a file made and its noting, or a commit and its forgetting, happen as one step.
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

// Every signal that would end the process without a core dump (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, the real-time
// signals, ...) removes every noted file and ends the process with status 128 + the signal
// number, with the noted terminal settings put back. SIGXFSZ is ignored, so that passing a size
// limit is an ordinary write failure. Faults (SIGSEGV, SIGBUS, SIGABRT, ...) keep their default,
// and SIGKILL cannot be caught: there only nameless files leave nothing behind.
void InstallCleanupOnSignals();

// The signals InstallCleanupOnSignals handles, into `signals` (room for `size`); returns how many.
int CleanupSignals(int* signals, int size);

}  // namespace kovessa
