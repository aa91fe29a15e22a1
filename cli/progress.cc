/*
 * Turns byte counts and elapsed time into one status line and keeps it redrawn in place on
 * standard error. The text functions hold no state; the bar keeps the stage's start, the last draw
 * and the shown width under one mutex. Update decides whether a draw is due, has the text built
 * for the current terminal width and marks a line as standing; Clear erases it, as does
 * destruction.
 */
#include "cli/progress.h"

#include <chrono>
#include <cstdio>

#include "cli/terminal.h"

namespace kovessa::cli {

namespace {

constexpr std::int64_t SHOW_AFTER_MILLISECONDS = 1000;
constexpr std::int64_t REDRAW_MILLISECONDS = 200;

// A steady clock, so that a change of the system time cannot skew the rate or stall redraws.
std::int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// 3725 seconds give 1:02:05 and 65 give 1:05; hours appear only from 3600 on.
std::string FormatDuration(std::uint64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

}  // namespace

std::string FormatBytes(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // Stops at TiB, the last unit, so larger amounts just show a bigger number.
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string FormatProgress(std::uint64_t done, std::uint64_t total, std::int64_t elapsedMilliseconds) {
  return FitProgress(done, total, elapsedMilliseconds, 0);
}

std::string FitProgress(std::uint64_t done, std::uint64_t total, std::int64_t elapsedMilliseconds,
                        std::size_t columns) {
  if (done > total) done = total;
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  std::string line = FormatBytes(done) + " of " + FormatBytes(total) + "  " + std::to_string(percent) + "%";
  std::string rate;
  std::string left;
  // Both values end up in divisors; when either is 0, rate and time left stay empty. For 10 of 40
  // MiB after 2000 ms the rate is 5.0 MiB/s, and the remaining 30 MiB give 0:06.
  if (elapsedMilliseconds > 0 && done > 0) {
    const double perSecond = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMilliseconds);
    rate = "  " + FormatBytes(static_cast<std::uint64_t>(perSecond)) + "/s";
    const double seconds = static_cast<double>(total - done) / perSecond;
    left = "  " + FormatDuration(static_cast<std::uint64_t>(seconds + 0.5)) + " left";
  }
  const auto fits = [columns](const std::string& text) { return columns == 0 || text.size() <= columns; };
  if (fits(line + rate + left)) return line + rate + left;
  if (fits(line + rate)) return line + rate;
  if (!fits(line)) line.resize(columns);
  return line;
}

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled), startMilliseconds_(NowMilliseconds()) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Update(std::uint64_t done, std::uint64_t total) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t now = NowMilliseconds();
  // shownWidth_ is left as it is, so a line already on screen moves on to the new stage without
  // waiting out the first second again.
  if (total != total_) {
    total_ = total;
    startMilliseconds_ = now;
    lastDrawMilliseconds_ = 0;
  }
  if (shownWidth_ == 0 && now - startMilliseconds_ < SHOW_AFTER_MILLISECONDS) return;
  // The finished state is drawn even inside the interval, so the line does not stop short of 100%.
  if (now - lastDrawMilliseconds_ < REDRAW_MILLISECONDS && done < total) return;
  lastDrawMilliseconds_ = now;
  // One column is left free: a line that fills the last column wraps on some terminals.
  const std::size_t columns = TerminalColumns(true);
  const std::string line = FitProgress(done, total, now - startMilliseconds_, columns > 1 ? columns - 1 : columns);
  // The rest of the screen line is erased: what a longer line drawn before left, even when the
  // terminal has been narrowed since.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  shownWidth_ = line.size() > 0 ? line.size() : 1;
  NoteProgressLineShown(true);
}

void ProgressBar::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shownWidth_ == 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shownWidth_ = 0;
  NoteProgressLineShown(false);
}

}  // namespace kovessa::cli
