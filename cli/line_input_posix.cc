// Line input on POSIX: read(2) a byte at a time, poll(2) for the bounded wait on a FIFO, and
// EchoOff to read a key from a terminal without echo.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>

#include "cli/echo_off_posix.h"
#include "cli/line_input.h"
#include "cli/printable_text.h"
#include "cli/terminal.h"

namespace kovessa::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` has a byte (or its end) to read; false when `deadline` passes first.
bool WaitReadable(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd one{fd, POLLIN, 0};
    const int ready = ::poll(&one, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // let the read report the error
  }
}

// One line from `fd`; with `deadline`, every byte must come before it.
LineStatus ReadLineFrom(int fd, std::string& line, const Clock::time_point* deadline) {
  // Room for the longest line up front: growing the buffer would leave a copy of what was read
  // (a key) in memory given back unwiped.
  line.clear();
  line.reserve(MAX_INPUT_LINE + 2);
  bool any = false;
  for (;;) {
    if (deadline != nullptr && !WaitReadable(fd, *deadline)) return LineStatus::TimedOut;
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor opened without blocking and nothing written yet: wait as for a FIFO.
      if (deadline == nullptr) {
        pollfd one{fd, POLLIN, 0};
        ::poll(&one, 1, -1);
      }
      continue;
    }
    if (got < 0) return LineStatus::Failed;
    if (got == 0) break;
    any = true;
    if (byte == '\n') break;
    if (line.size() == MAX_INPUT_LINE + 1) return LineStatus::TooLong;  // room for a "\r"
    line.push_back(byte);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > MAX_INPUT_LINE) return LineStatus::TooLong;
  return any ? LineStatus::Line : LineStatus::End;
}

}  // namespace

LineStatus ReadStandardInputLine(std::string& line) { return ReadLineFrom(STDIN_FILENO, line, nullptr); }

bool ReadKeyFile(const std::string& path, std::string& key) {
  key.clear();
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    ComplainAboutKeyFile(path, errno == ENOENT ? "no such file" : "cannot be read");
    return false;
  }
  if (S_ISDIR(named.st_mode)) {
    ComplainAboutKeyFile(path, "a folder, not a key file");
    return false;
  }
  // Without O_NONBLOCK the open of a FIFO would wait, unbounded, for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    ComplainAboutKeyFile(path, "cannot be read");
    return false;
  }
  struct stat opened {};
  struct stat input {};
  if (::fstat(fd, &opened) != 0) {
    ::close(fd);
    ComplainAboutKeyFile(path, "cannot be read");
    return false;
  }
  // Standard input itself (/dev/stdin, /proc/self/fd/0): read it through its own descriptor, so
  // that a file given as standard input is read from where it stands, and what follows the key
  // is left for the questions.
  const bool isInput =
      ::fstat(STDIN_FILENO, &input) == 0 && input.st_dev == opened.st_dev && input.st_ino == opened.st_ino;
  const int from = isInput ? STDIN_FILENO : fd;
  // Reads block from here on; a FIFO that nobody has opened for writing is waited on with
  // poll(2) instead, for a bounded time.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const bool namedFifo = S_ISFIFO(opened.st_mode) && from == fd;
  LineStatus status;
  {
    EchoOff quiet(from);
    if (::isatty(from) == 1) ShowPrompt("Key (from " + PrintableHost(path) + "): ");
    if (namedFifo) {
      // Say what the tool waits for when nothing is there yet, so that a silent wait is not
      // taken for a hang.
      const Clock::time_point deadline = Clock::now() + std::chrono::seconds(KEY_FIFO_WAIT_SECONDS);
      if (!WaitReadable(fd, Clock::now() + std::chrono::seconds(1))) {
        std::cerr << "kovessa: " << PrintableHost(path) << ": waiting up to " << KEY_FIFO_WAIT_SECONDS
                  << " seconds for the key to be written into this FIFO\n";
      }
      status = ReadLineFrom(fd, key, &deadline);
    } else {
      status = ReadLineFrom(from, key, nullptr);
    }
  }
  ::close(fd);
  return FinishKeyFileRead(path, status, key);
}

}  // namespace kovessa::cli
