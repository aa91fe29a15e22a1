// Echo turned off on a terminal while a key is typed, and on again however the prompt ends:
// when it returns, and when a signal ends the tool meanwhile.
#pragma once

#include <termios.h>

#include "platform/temporary_registry.h"

namespace kovessa::cli {

class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd), terminal_(::tcgetattr(fd, &saved_) == 0) {
    if (!terminal_) return;
    NoteTerminalSettings(fd_, saved_);
    termios quiet = saved_;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (!terminal_) return;
    ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    ForgetTerminalSettings();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool terminal_;
};

}  // namespace kovessa::cli
