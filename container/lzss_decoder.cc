#include "container/lzss_decoder.h"

#include <cstring>

namespace kovessa {

BitReader MakeBitReader(ByteSource& input) {
  BitReader reader;
  reader.input = &input;
  return reader;
}

static bool TakeBit(BitReader& reader) {
  if (reader.mask == 0x80) {
    std::uint8_t byte = 0;
    if (reader.input->Read(&byte, 1) != 1) {
      reader.exhausted = true;
      byte = 0;
    }
    reader.currentByte = byte;
  }
  const bool bit = (reader.currentByte & reader.mask) != 0;
  reader.mask = static_cast<std::uint8_t>(reader.mask >> 1);
  if (reader.mask == 0) reader.mask = 0x80;
  return bit;
}

int ReadBit(BitReader& reader) { return TakeBit(reader) ? 1 : 0; }

std::uint32_t ReadBits(BitReader& reader, int count) {
  std::uint32_t value = 0;
  for (std::uint32_t valueMask = std::uint32_t{1} << (count - 1); valueMask != 0; valueMask >>= 1) {
    if (TakeBit(reader)) value |= valueMask;
  }
  return value;
}

// The decoder proper works on blocks: input is read into a block and taken 64 bits at a time;
// output is produced into a linear buffer that starts with the last 4096 bytes (the history a
// copy can reach) and is flushed in runs. An absolute window position becomes a distance back
// from the write point, 1..4096, so copies are plain memory moves.
namespace {

constexpr std::size_t HISTORY = LZSS_WINDOW_SIZE;
constexpr std::uint32_t POSITION_MASK = LZSS_WINDOW_SIZE - 1;
constexpr std::size_t OUTPUT_RUN = 32768;
constexpr std::size_t OUTPUT_SLACK = 128;  // items write scratch up to 17 bytes past their start
constexpr std::size_t INPUT_BLOCK = 8192;
constexpr int LITERAL_BITS = 9;
constexpr int COPY_BITS = 17;
constexpr int END_BITS = 13;
constexpr int ITEMS_PER_REFILL = 3;  // a refill leaves at least 56 bits, enough for 3 copies

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  return (std::uint64_t{p[0]} << 56) | (std::uint64_t{p[1]} << 48) | (std::uint64_t{p[2]} << 40) |
         (std::uint64_t{p[3]} << 32) | (std::uint64_t{p[4]} << 24) | (std::uint64_t{p[5]} << 16) |
         (std::uint64_t{p[6]} << 8) | std::uint64_t{p[7]};
}

// Carries out one whole item (never the end item) at the top of `bits`: writes it at `out`,
// whose window position is `writePosition` mod 4096 (both advance), and returns the number of
// bits it used. Writes its bytes and scratch up to 17 bytes from `out`; nothing reads
// scratch before a later item has written it properly.
inline int ExecuteItem(std::uint64_t bits, std::uint8_t*& out, std::uint32_t& writePosition) {
  const std::uint32_t top = static_cast<std::uint32_t>(bits >> 47);
  // A branch on the kind of item (the top bit): most items are copies, so it is mostly
  // predicted right.
  if (static_cast<std::int64_t>(bits) < 0) {
    *out++ = static_cast<std::uint8_t>(top >> 8);
    ++writePosition;
    return LITERAL_BITS;
  }
  const std::uint32_t position = (top >> 4) & POSITION_MASK;
  // The write position itself (the oldest byte) is 4096 back; the one before it is 1 back.
  const std::size_t distance = ((writePosition - 1 - position) & POSITION_MASK) + 1;
  const std::size_t length = (top & 15) + 2;
  const std::uint8_t* source = out - distance;
  if (distance >= 16) [[likely]] {
    // The 16 bytes are read after the previous item has written, which is what byte-wise
    // copying sees; bytes past the copy are scratch that later items overwrite.
    std::memcpy(out, source, 16);
    out[16] = source[16];
  } else {
    for (std::size_t j = 0; j < length; ++j) out[j] = source[j];
  }
  out += length;
  writePosition += static_cast<std::uint32_t>(length);
  return COPY_BITS;
}

}  // namespace

int LzssDecode(ByteSource& input, ByteSink& output, std::uint8_t* window) {
  std::memset(window, 0, LZSS_WINDOW_SIZE);
  // Both hold the file's data, compressed and decoded: wiped on every road out.
  WipedBuffer<INPUT_BLOCK> inputBlock;
  std::uint8_t* const block = inputBlock.bytes;
  std::size_t blockLength = 0;
  std::size_t next = 0;
  bool inputEnded = false;

  // Bits are kept at the top of `bits`; `count` of them are valid. Invariant: the byte
  // block[next] belongs `count` bits below the top (the fast refill may already have placed
  // some of its leading bits there; placing them again changes nothing).
  std::uint64_t bits = 0;
  int count = 0;

  WipedBuffer<HISTORY + OUTPUT_RUN + OUTPUT_SLACK> outputBuffer;
  std::uint8_t* const buffer = outputBuffer.bytes;
  std::memset(buffer, 0, HISTORY);  // the cleared window, as history before the first byte
  std::uint8_t* const start = buffer + HISTORY;
  std::uint8_t* const flushPoint = start + OUTPUT_RUN;
  std::uint8_t* out = start;
  std::uint32_t writePosition = 1;  // of `out`, taken mod 4096

  int result = 0;
  for (;;) {
    if (out >= flushPoint) {
      const std::size_t produced = static_cast<std::size_t>(out - start);
      if (!output.Write(start, produced)) return 0;
      std::memmove(buffer, out - HISTORY, HISTORY);
      out = start;
    }
    if (blockLength - next < 8) {
      if (!inputEnded) {
        const std::size_t kept = blockLength - next;
        std::memmove(block, block + next, kept);
        const std::size_t wanted = INPUT_BLOCK - kept;
        const std::size_t got = input.Read(block + kept, wanted);
        if (got < wanted) inputEnded = true;
        blockLength = kept + got;
        next = 0;
        continue;
      }
      // The last few input bytes: one item at a time, checking that it is whole.
      while (count <= 56 && next < blockLength) {
        bits |= std::uint64_t{block[next++]} << (56 - count);
        count += 8;
      }
      const std::uint32_t top = static_cast<std::uint32_t>(bits >> 47);
      const bool isLiteral = count >= 1 && (top >> 16) != 0;
      if (isLiteral ? count < LITERAL_BITS : count < END_BITS) break;
      if (!isLiteral) {
        if ((top >> 4) == 0) {
          result = 1;
          break;
        }
        if (count < COPY_BITS) break;
      }
      const int used = ExecuteItem(bits, out, writePosition);
      bits <<= used;
      count -= used;
      continue;
    }
    bits |= LoadBigEndian64(block + next) >> count;
    next += static_cast<std::size_t>((63 - count) >> 3);
    count |= 56;
    bool ended = false;
#pragma GCC unroll 4
    for (int item = 0; item < ITEMS_PER_REFILL; ++item) {
      const std::uint32_t top = static_cast<std::uint32_t>(bits >> 47);
      if ((top >> 4) == 0) {
        ended = true;
        break;
      }
      const int used = ExecuteItem(bits, out, writePosition);
      bits <<= used;
      count -= used;
    }
    if (ended) {
      result = 1;
      break;
    }
  }

  const std::size_t produced = static_cast<std::size_t>(out - start);
  if (produced != 0 && !output.Write(start, produced)) return 0;
  // Leave the window as the byte-wise decode would: the last 4096 bytes at their positions.
  const std::uint8_t* oldest = out - HISTORY;
  const std::size_t p = writePosition & POSITION_MASK;
  std::memcpy(window + p, oldest, HISTORY - p);
  std::memcpy(window, oldest + (HISTORY - p), p);
  return result;
}

}  // namespace kovessa
