/*
 * Keeps a fixed table of temporary files that normal code fills and empties under a lock, and that
 * a signal handler walks without one before it ends the process. A slot's used flag decides
 * whether its other fields count, so it is set last and cleared alone. CleanupSignals is the one
 * list behind both the installed handlers and the mask that CleanupSignalsHeld blocks, so the two
 * cannot differ.
 */
#include "platform/temporary_registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace kovessa {

namespace {

constexpr int SLOT_COUNT = 128;
constexpr std::size_t SLOT_PATH_SIZE = 4096;

// A path (directory AT_FDCWD, no identity), or an entry of an open directory with the identity
// of the file it must still hold.
struct Slot {
  volatile sig_atomic_t used = 0;
  int directory = AT_FDCWD;
  bool checked = false;
  dev_t device = 0;
  ino_t inode = 0;
  char path[SLOT_PATH_SIZE] = {};
};

Slot slots[SLOT_COUNT];
std::mutex slotsLock;

constexpr int FIXED_CLEANUP_SIGNALS[] = {
    SIGINT,  SIGTERM, SIGHUP,  SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

void FillCleanupSet(sigset_t& set) {
  sigemptyset(&set);
  int signals[128];
  const int count = CleanupSignals(signals, 128);
  for (int i = 0; i < count; ++i) sigaddset(&set, signals[i]);
}

// The terminal settings a prompt changed, while it waits for the user.
volatile sig_atomic_t terminalNoted = 0;
int terminalFd = -1;
termios terminalSettings;

// A progress line that the shell's prompt would otherwise be written over.
volatile sig_atomic_t progressLineShown = 0;

// Ends with _exit, as exit would run destructors and atexit functions that may not run in a
// handler. SIGINT, number 2, gives status 130.
extern "C" void CleanUpAndExit(int signal) {
  RemoveRegisteredTemporaries();
  if (progressLineShown) {
    const ssize_t written = write(STDERR_FILENO, "\r\033[K", 4);
    (void)written;
  }
  if (terminalNoted) {
    tcsetattr(terminalFd, TCSANOW, &terminalSettings);
    // The prompt's line was not ended by the user: end it, so that the shell's prompt starts
    // on a line of its own.
    const ssize_t written = write(STDERR_FILENO, "\n", 1);
    (void)written;
  }
  _exit(128 + signal);
}

// Takes the first free slot and returns its index plus one, which leaves 0 for failure: slot 0
// gives ticket 1. A path may have at most 4095 bytes, as the terminator is stored too.
int Register(int directory, const char* path, bool checked, dev_t device, ino_t inode) {
  const std::size_t length = std::strlen(path);
  if (length >= SLOT_PATH_SIZE) return 0;
  std::lock_guard<std::mutex> hold(slotsLock);
  for (int i = 0; i < SLOT_COUNT; ++i) {
    Slot& slot = slots[i];
    if (!slot.used) {
      std::memcpy(slot.path, path, length + 1);
      slot.directory = directory;
      slot.checked = checked;
      slot.device = device;
      slot.inode = inode;
      slot.used = 1;  // only now may the handler look at the slot
      return i + 1;
    }
  }
  return 0;
}

}  // namespace

int CleanupSignals(int* signals, int size) {
  int count = 0;
  for (int signal : FIXED_CLEANUP_SIGNALS) {
    if (count < size) signals[count++] = signal;
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && count < size; ++signal) signals[count++] = signal;
#endif
  return count;
}

int RegisterTemporaryPath(const char* nativePath) { return Register(AT_FDCWD, nativePath, false, 0, 0) != 0; }

void ForgetTemporaryPath(const char* nativePath) {
  std::lock_guard<std::mutex> hold(slotsLock);
  for (Slot& slot : slots) {
    // Checked entries are skipped, as their names are relative to a directory and could equal a
    // path by chance. One match is freed per call, so a path noted twice must be forgotten twice.
    if (slot.used && !slot.checked && std::strcmp(slot.path, nativePath) == 0) {
      slot.used = 0;
      return;
    }
  }
}

int RegisterTemporaryEntry(int directory, const char* name, dev_t device, ino_t inode) {
  return Register(directory, name, true, device, inode);
}

void ForgetTemporaryEntry(int ticket) {
  if (ticket <= 0 || ticket > SLOT_COUNT) return;
  std::lock_guard<std::mutex> hold(slotsLock);
  // The slot can be taken again at once, so a ticket must be forgotten only once: a second call
  // could free another file's slot.
  slots[ticket - 1].used = 0;
}

// Takes no lock: the signal may have interrupted the very thread that holds slotsLock, and the
// wait would never end.
void RemoveRegisteredTemporaries() {
  for (Slot& slot : slots) {
    if (!slot.used) continue;
    if (!slot.checked) {
      unlink(slot.path);
      continue;
    }
    struct stat status;
    // For a link now standing at the name, its own identity is compared, not its target's.
    if (fstatat(slot.directory, slot.path, &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == slot.device &&
        status.st_ino == slot.inode) {
      unlinkat(slot.directory, slot.path, 0);
    }
  }
}

void NoteTerminalSettings(int fd, const termios& settings) {
  // If settings are already noted, a handler running on this thread midway through the copy would
  // put back a half-written state.
  CleanupSignalsHeld held;
  terminalFd = fd;
  terminalSettings = settings;
  terminalNoted = 1;
}

void ForgetTerminalSettings() { terminalNoted = 0; }

void NoteProgressLine(bool shown) { progressLineShown = shown ? 1 : 0; }

CleanupSignalsHeld::CleanupSignalsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof saved_);
  sigset_t set;
  FillCleanupSet(set);
  pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  // Puts the earlier mask back rather than unblocking, so the end of an inner holder leaves the
  // signals blocked for the outer one.
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

void InstallCleanupOnSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = CleanUpAndExit;
  FillCleanupSet(action.sa_mask);  // one clean-up at a time
  int signals[128];
  const int count = CleanupSignals(signals, 128);
  for (int i = 0; i < count; ++i) sigaction(signals[i], &action, nullptr);
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace kovessa
