// LZSS encoding into exactly the format LzssDecode reads: literals, copies of 2 to 17 bytes from
// absolute window positions 1..4095 (never position 0, which reads as the end item), and the end
// item, padded with zero bits to a whole byte.
//
// The parse is optimal for the matches found: with a literal costing 9 bits and a copy of any
// length 17, the items chosen are a shortest path over the input positions (within blocks of
// 64 KiB). The match finder keeps the last window's positions in binary search trees and finds
// the longest match at every position, looking at no more than `searchDepth` nodes a position.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/byte_stream.h"

namespace kovessa {

constexpr int LZSS_DEFAULT_SEARCH_DEPTH = 48;
constexpr int LZSS_UNLIMITED_SEARCH = INT_MAX;

// Encodes `size` bytes at `data` into a complete stream (end item included).
std::vector<std::uint8_t> LzssEncode(const std::uint8_t* data, std::size_t size,
                                     int searchDepth = LZSS_DEFAULT_SEARCH_DEPTH);

// Streaming form: feeds the input in pieces, writes the stream to `output` as it goes, and
// finishes with the end item. Returns 0 when the output refuses a write.
class LzssEncoder {
 public:
  explicit LzssEncoder(ByteSink& output, int searchDepth = LZSS_DEFAULT_SEARCH_DEPTH);
  ~LzssEncoder();
  LzssEncoder(const LzssEncoder&) = delete;
  LzssEncoder& operator=(const LzssEncoder&) = delete;

  int Add(const std::uint8_t* data, std::size_t size);
  int Finish();

 private:
  struct State;
  State* state_;
};

}  // namespace kovessa
