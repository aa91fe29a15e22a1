// LZSS encoding into exactly the format LzssDecode reads: literals, copies of 2 to 17 bytes from
// absolute window positions 1..4095 (never position 0, which reads as the end item), and the end
// item, padded with zero bits to a whole byte.
//
// The parse is optimal for the matches found: with a literal costing 9 bits and a copy of any
// length 17, the items chosen are a shortest path over the input positions (within blocks of
// 64 KiB). The match finder finds the longest match at every position: it keeps the last
// window's positions on hash chains, one set per copy length, and asks for a copy one byte
// longer than the best found so far until there is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/byte_stream.h"

namespace kovessa {

// Encodes `size` bytes at `data` into a complete stream (end item included).
std::vector<std::uint8_t> LzssEncode(const std::uint8_t* data, std::size_t size);

// Streaming form: feeds the input in pieces, writes the stream to `output` as it goes, and
// finishes with the end item. Returns 0 when the output refuses a write.
class LzssEncoder {
 public:
  explicit LzssEncoder(ByteSink& output);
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
