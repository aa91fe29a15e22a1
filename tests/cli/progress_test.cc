// The progress line: sizes in binary units, the rate and the time left from the elapsed time.
#include <gtest/gtest.h>

#include "cli/progress.h"

namespace kovessa::cli {
namespace {

TEST(Progress, Line) {
  constexpr std::uint64_t MiB = 1024 * 1024;
  const struct {
    std::uint64_t done, total;
    std::int64_t elapsed;
    const char* line;
  } cases[] = {
      {0, 40 * MiB, 0, "0 B of 40.0 MiB  0%"},
      {10 * MiB, 40 * MiB, 2000, "10.0 MiB of 40.0 MiB  25%  5.0 MiB/s  0:06 left"},
      {40 * MiB, 40 * MiB, 4000, "40.0 MiB of 40.0 MiB  100%  10.0 MiB/s  0:00 left"},
      {1536, 1024 * MiB * 3, 1000, "1.5 KiB of 3.0 GiB  0%  1.5 KiB/s  582:32:31 left"},
      {512, 1000, 1000, "512 B of 1000 B  51%  512 B/s  0:01 left"},
      {90 * MiB, 100 * MiB, 90000, "90.0 MiB of 100.0 MiB  90%  1.0 MiB/s  0:10 left"},
      {5, 3, 1000, "3 B of 3 B  100%  3 B/s  0:00 left"},  // more done than announced
      {0, 0, 1000, "0 B of 0 B  100%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatProgress(c.done, c.total, c.elapsed), c.line);
  }
}

TEST(Progress, FitsTheWidthItIsGiven) {
  constexpr std::uint64_t MiB = 1024 * 1024;
  const struct {
    std::size_t columns;
    const char* line;
  } cases[] = {
      {0, "10.0 MiB of 40.0 MiB  25%  5.0 MiB/s  0:06 left"},
      {47, "10.0 MiB of 40.0 MiB  25%  5.0 MiB/s  0:06 left"},
      {46, "10.0 MiB of 40.0 MiB  25%  5.0 MiB/s"},  // the time left goes first
      {36, "10.0 MiB of 40.0 MiB  25%  5.0 MiB/s"},
      {35, "10.0 MiB of 40.0 MiB  25%"},  // then the rate
      {25, "10.0 MiB of 40.0 MiB  25%"},
      {10, "10.0 MiB o"},  // and only then the line itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitProgress(10 * MiB, 40 * MiB, 2000, c.columns), c.line) << c.columns;
  }
}

}  // namespace
}  // namespace kovessa::cli
