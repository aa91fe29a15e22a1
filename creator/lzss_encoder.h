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
//
// One input can also be encoded as pieces, each on a thread of its own: copies name absolute
// window positions, which follow from a byte's place in the input alone, and reach at most 4096
// bytes back, so a piece needs only its place and the bytes just before it. Each piece's items
// end where the piece ends; LzssPieceJoiner puts the pieces' bits one after the other and ends
// the stream.
class LzssEncoder {
 public:
  explicit LzssEncoder(ByteSink& output);
  // A piece starting `offset` bytes into the input; `history` holds the `historySize` bytes just
  // before it (all of them from the input's start, or at least the last 4096; only those are
  // used). Finish it with FinishPiece.
  LzssEncoder(ByteSink& output, std::uint64_t offset, const std::uint8_t* history, std::size_t historySize);
  ~LzssEncoder();
  LzssEncoder(const LzssEncoder&) = delete;
  LzssEncoder& operator=(const LzssEncoder&) = delete;

  int Add(const std::uint8_t* data, std::size_t size);
  int Finish();
  // Ends a piece: its items without the end item, the last byte filled with zero bits; `bits`
  // is the number of bits that count.
  int FinishPiece(std::uint64_t& bits);

 private:
  struct State;
  State* state_;
};

// Joins pieces into one stream: each piece's bits right after the last one's, then the end item
// and the zero bits to a whole byte. Returns 0 when the output refuses a write.
class LzssPieceJoiner {
 public:
  explicit LzssPieceJoiner(ByteSink& output);
  // The next `bits` bits of a piece, from the first (bits + 7) / 8 bytes at `data`, most
  // significant bit first. A piece may come in several parts, all but the last of whole bytes.
  int Add(const std::uint8_t* data, std::uint64_t bits);
  int Finish();

 private:
  int Put(std::uint32_t value, int count);
  int Flush();

  ByteSink& output_;
  std::uint32_t pending_ = 0;  // the `pendingCount_` bits not yet making a whole byte
  int pendingCount_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::size_t byteCount_ = 0;
  bool failed_ = false;
};

}  // namespace kovessa
