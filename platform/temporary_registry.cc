#include "platform/temporary_registry.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace kovessa {

namespace {

constexpr int SLOT_COUNT = 64;
constexpr std::size_t SLOT_PATH_SIZE = 4096;

struct Slot {
  volatile sig_atomic_t used = 0;
  char path[SLOT_PATH_SIZE] = {};
};

Slot slots[SLOT_COUNT];
std::mutex slotsLock;

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void FillCleanupSet(sigset_t& set) {
  sigemptyset(&set);
  for (int signal : CLEANUP_SIGNALS) sigaddset(&set, signal);
}

// The terminal settings a prompt changed, while it waits for the user.
volatile sig_atomic_t terminalNoted = 0;
int terminalFd = -1;
termios terminalSettings;

// A progress line that the shell's prompt would otherwise be written over.
volatile sig_atomic_t progressLineShown = 0;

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

}  // namespace

int RegisterTemporaryPath(const char* nativePath) {
  const std::size_t length = std::strlen(nativePath);
  if (length >= SLOT_PATH_SIZE) return 0;
  std::lock_guard<std::mutex> hold(slotsLock);
  for (Slot& slot : slots) {
    if (!slot.used) {
      std::memcpy(slot.path, nativePath, length + 1);
      slot.used = 1;  // only now may the handler look at the path
      return 1;
    }
  }
  return 0;
}

void ForgetTemporaryPath(const char* nativePath) {
  std::lock_guard<std::mutex> hold(slotsLock);
  for (Slot& slot : slots) {
    if (slot.used && std::strcmp(slot.path, nativePath) == 0) {
      slot.used = 0;
      return;
    }
  }
}

void RemoveRegisteredTemporaries() {
  for (Slot& slot : slots) {
    if (slot.used) unlink(slot.path);
  }
}

void NoteTerminalSettings(int fd, const termios& settings) {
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
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

void InstallCleanupOnSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = CleanUpAndExit;
  FillCleanupSet(action.sa_mask);  // one clean-up at a time
  for (int signal : CLEANUP_SIGNALS) sigaction(signal, &action, nullptr);
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace kovessa
