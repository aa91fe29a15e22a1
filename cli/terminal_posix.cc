// The terminal on POSIX: terminal tests and reading without echo (EchoOff).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "cli/echo_off_posix.h"
#include "cli/line_input.h"
#include "cli/terminal.h"
#include "container/wipe_bytes.h"
#include "platform/temporary_registry.h"

namespace kovessa::cli {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void ShowPrompt(const std::string& text) {
  std::cerr << std::flush;
  const int terminal = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  const int to = terminal >= 0 ? terminal : STDERR_FILENO;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(to, text.data() + done, text.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  if (terminal >= 0) ::close(terminal);
}

std::size_t TerminalColumns(bool standardError) {
  winsize size{};
  const int fd = standardError ? STDERR_FILENO : STDOUT_FILENO;
  if (::isatty(fd) != 1 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void NoteProgressLineShown(bool shown) { NoteProgressLine(shown); }

bool ReadSecretLine(const std::string& prompt, std::string& line) {
  bool read = false;
  {
    // Echo goes off before the prompt shows: turning it off drops what was typed so far, which
    // must not include a key typed as soon as the prompt appeared.
    EchoOff quiet(STDIN_FILENO);
    ShowPrompt(prompt);
    read = ReadStandardInputLine(line) == LineStatus::Line;
  }
  if (!read) WipeText(line);
  return read;
}

}  // namespace kovessa::cli
