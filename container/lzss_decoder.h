// LZSS decoding.
//
// The stream is a series of items, bits packed most significant first:
//   literal: 1, then the byte (8 bits)
//   copy:    0, then a window position 1..4095 (12 bits), then length - 2 (4 bits): 2..17 bytes
//   end:     0, then 12 zero bits
// Window positions are absolute: output byte k (from 0) lands at position (1 + k) mod 4096.
// A copy takes its bytes one at a time, so a copy may repeat bytes it has just written; a
// position not yet written by this decode reads as zero.
//
// Contract: never reads past the input's end nor writes outside the window; the output gets
// exactly the decoded bytes, in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/byte_stream.h"
#include "container/wipe_bytes.h"

namespace kovessa {

constexpr std::size_t LZSS_WINDOW_SIZE = 4096;

// A decode's window, wiped when it goes: it holds the last decoded bytes.
using LzssWindow = WipedBuffer<LZSS_WINDOW_SIZE>;

// The bit reader of the decoder: the input, the current byte and the mask of the next bit.
// ReadBit and ReadBits fetch one input byte per 8 bits, as the stream is laid out; LzssDecode
// uses its own block-wise reader with the same results.
struct BitReader {
  ByteSource* input = nullptr;
  std::uint8_t currentByte = 0;
  std::uint8_t mask = 0x80;  // 0x80: the next bit needs a new input byte
  bool exhausted = false;    // the input ended while a bit was needed; such bits read as 0
};

BitReader MakeBitReader(ByteSource& input);
int ReadBit(BitReader& reader);
std::uint32_t ReadBits(BitReader& reader, int count);  // 1..32 bits, most significant first

// Decodes from `input` to `output` until the end item. The window is cleared to zero first and
// holds the decode's final window afterwards (each position's last byte).
// Returns 1 at the end item; 0 when the input ends before it (every item read whole has been
// written) or the output refuses a write.
int LzssDecode(ByteSource& input, ByteSink& output, std::uint8_t* window);

}  // namespace kovessa
