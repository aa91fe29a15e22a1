// Progress of a long command on standard error, as a line that is redrawn in place:
//
//   12.3 MiB of 40.0 MiB  31%  8.2 MiB/s  0:03 left
//
// Drawn only when it was enabled (standard error is a terminal, no -q) and only once the work
// has taken more than a second; at most a few times a second. It fits the terminal's width
// as it is at each redraw and never wraps. Safe to call from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace kovessa::cli {

// The line for `done` of `total` bytes after `elapsedMilliseconds` of work on them.
std::string FormatProgress(std::uint64_t done, std::uint64_t total, std::int64_t elapsedMilliseconds);

// The line cut to fit in `columns` (0: no limit) without wrapping: the time left, then the
// rate are dropped first, and only then is the line itself cut.
std::string FitProgress(std::uint64_t done, std::uint64_t total, std::int64_t elapsedMilliseconds,
                        std::size_t columns);

// "512 B", "1.5 KiB", "12.3 MiB", "2.0 GiB".
std::string FormatBytes(std::uint64_t bytes);

class ProgressBar {
 public:
  explicit ProgressBar(bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` of `total` bytes. A new total starts a new stage: its rate and time left are
  // measured from then on.
  void Update(std::uint64_t done, std::uint64_t total);
  // Removes the line from the screen (before other output goes to standard error).
  void Clear();

 private:
  std::mutex mutex_;
  bool enabled_;
  std::uint64_t total_ = 0;
  std::int64_t startMilliseconds_;
  std::int64_t lastDrawMilliseconds_ = 0;
  std::size_t shownWidth_ = 0;  // columns of the line on screen, 0 when none is shown
};

}  // namespace kovessa::cli
