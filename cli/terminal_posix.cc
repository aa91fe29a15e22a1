// The terminal on POSIX: terminal tests and reading without echo (EchoOff).
#include <unistd.h>

#include <iostream>

#include "cli/echo_off_posix.h"
#include "cli/line_input.h"
#include "cli/terminal.h"

namespace kovessa::cli {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool ReadSecretLine(const std::string& prompt, std::string& line) {
  std::cerr << prompt << std::flush;
  bool read = false;
  {
    EchoOff quiet(STDIN_FILENO);
    read = ReadStandardInputLine(line) == LineStatus::Line;
  }
  if (!read) line.clear();
  return read;
}

}  // namespace kovessa::cli
