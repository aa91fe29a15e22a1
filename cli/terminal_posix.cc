// The terminal on POSIX: terminal tests and reading without echo through termios.
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "cli/line_input.h"
#include "cli/terminal.h"

namespace kovessa::cli {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool ReadSecretLine(const std::string& prompt, std::string& line) {
  std::cerr << prompt << std::flush;
  termios saved{};
  const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool read = ReadStandardInputLine(line) == LineStatus::Line;
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  }
  if (!read) line.clear();
  return read;
}

}  // namespace kovessa::cli
