#include "tests/creator/optimal_lzss_size.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace kovessa {

namespace {

constexpr std::size_t WINDOW = 4096;
constexpr std::uint32_t MAX_COPY = 17;
constexpr std::uint64_t NONE = std::numeric_limits<std::uint64_t>::max();

// Window position of the byte at input position `at` (output byte k lands at (1 + k) mod 4096).
bool Nameable(std::size_t at) { return ((at + 1) & (WINDOW - 1)) != 0; }

}  // namespace

std::uint64_t OptimalLzssSize(const std::uint8_t* data, std::size_t size) {
  // Every earlier position with the same first three bytes (by a hash), newest first: a table
  // of the last position per hash and each position's predecessor; the same for two bytes.
  // Walking a chain to a window back and comparing finds the longest match exactly.
  constexpr std::size_t END = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> last3(1 << 16, END), previous3(size, END);
  std::vector<std::size_t> last2(1 << 16, END), previous2(size, END);
  auto hash3 = [&](std::size_t i) {
    const std::uint32_t v = data[i] | (std::uint32_t{data[i + 1]} << 8) | (std::uint32_t{data[i + 2]} << 16);
    return (v * 2654435761u) >> 16;
  };
  // cost[i % 18]: the cheapest bits to encode the first i bytes, for i up to 17 ahead.
  std::array<std::uint64_t, MAX_COPY + 1> cost;
  cost.fill(NONE);
  cost[0] = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t here = cost[i % cost.size()];
    cost[i % cost.size()] = NONE;
    auto relax = [&](std::size_t to, std::uint64_t bits) {
      std::uint64_t& slot = cost[to % cost.size()];
      slot = std::min(slot, here + bits);
    };
    relax(i + 1, 9);
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::size_t>(MAX_COPY, size - i));
    std::uint32_t longest = 0;
    if (limit >= 3) {
      const std::uint32_t h = hash3(i);
      for (std::size_t c = last3[h]; c != END && i - c <= WINDOW && longest < limit; c = previous3[c]) {
        if (!Nameable(c)) continue;
        std::uint32_t n = 0;
        while (n < limit && data[c + n] == data[i + n]) ++n;
        longest = std::max(longest, n);
      }
      previous3[i] = last3[h];
      last3[h] = i;
    }
    if (limit >= 2) {
      const std::uint32_t pair = data[i] | (std::uint32_t{data[i + 1]} << 8);
      for (std::size_t c = last2[pair]; longest < 2 && c != END && i - c <= WINDOW; c = previous2[c]) {
        if (Nameable(c)) longest = 2;
      }
      previous2[i] = last2[pair];
      last2[pair] = i;
    }
    for (std::uint32_t length = 2; length <= longest; ++length) relax(i + length, 17);
    if (i + 1 == size) return (cost[size % cost.size()] + 13 + 7) / 8;
  }
  return (13 + 7) / 8;  // empty input: the end item alone
}

}  // namespace kovessa
