#include "cli/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace kovessa::cli {

namespace {

std::int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StripLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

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
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  }
  StripLineEnd(line);
  return read;
}

bool ReadAnswerLine(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  StripLineEnd(line);
  return true;
}

bool ReadFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::getline(in, line);
  if (in.bad()) return false;
  StripLineEnd(line);
  return true;
}

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled), startMilliseconds_(NowMilliseconds()) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Update(std::uint64_t done, std::uint64_t total) {
  if (!enabled_ || total == 0) return;
  if (!shown_ && NowMilliseconds() - startMilliseconds_ < 1000) return;
  const int percent = static_cast<int>(done * 100 / total);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  shown_ = true;
  const int width = 40;
  const int filled = percent * width / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '.');
  std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
  std::fflush(stderr);
}

void ProgressBar::Clear() {
  if (shown_) {
    std::fprintf(stderr, "\r%*s\r", 48, "");
    std::fflush(stderr);
    shown_ = false;
    lastPercent_ = -1;
  }
}

}  // namespace kovessa::cli
