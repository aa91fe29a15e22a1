// Property: the data stream read from any place in it gives the same bytes and fails at the
// same place, the same way, as the stream read from its start up to there and on; it never
// leaves a block's bytes and gives back every block it takes.
//
// Input: byte 0 = number of blocks (1..8); byte 1 = which blocks after the first are left out;
// then per block one size byte (sizes near the span and small ones); then a 16-bit start of
// the data in the first block and a 16-bit number of 8-byte units to start reading at; the rest
// chooses run sizes (whole cipher blocks).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "container/header_cursor.h"
#include "container/stream_range.h"
#include "fuzz/fuzz_block_size.h"
#include "platform/memory_block_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  using fuzzing::BlockSize;
  if (size < 2) return 0;
  std::size_t at = 0;
  const std::size_t blockCount = 1 + data[at++] % 8;
  const std::uint8_t leftOut = data[at++];
  if (size < at + blockCount + 4) return 0;
  MemoryBlockSource fromStart;
  MemoryBlockSource fromPlace;
  for (std::size_t i = 0; i < blockCount; ++i) {
    std::vector<std::uint8_t> block(BlockSize(data[at++]));
    for (std::size_t j = 0; j < block.size(); ++j) block[j] = static_cast<std::uint8_t>(i * 41 + j * 7);
    if (i > 0 && (leftOut >> (i - 1) & 1)) continue;
    fromStart.SetBlock("BLOCK" + std::to_string(i), block);
    fromPlace.SetBlock("BLOCK" + std::to_string(i), block);
  }
  const std::size_t start = data[at] | (data[at + 1] << 8);
  const std::uint64_t offset = std::uint64_t{static_cast<std::uint32_t>(data[at + 2] | (data[at + 3] << 8))} * 8;
  at += 4;

  ContainerContext a;
  ContainerContext b;
  if (!OpenBlock(a, fromStart, "BLOCK0", BLOCK_TYPE) || !OpenBlock(b, fromPlace, "BLOCK0", BLOCK_TYPE)) std::abort();
  HeaderCursor cursor = StartHeaderCursor(a);
  SkipBytes(cursor, start);
  HeaderCursor dataStart = StartHeaderCursor(b);
  SkipBytes(dataStart, start);
  if (cursor.overrun) {
    CloseBlock(a);
    CloseBlock(b);
    return 0;  // no header ends beyond its block
  }
  std::uint32_t blockNumber = 0;
  // The reference: the stream from its start, up to the place.
  std::vector<std::uint8_t> skipped(static_cast<std::size_t>(offset));
  const bool reached = ReadStreamBytes(a, fromStart, cursor, blockNumber, skipped.data(), skipped.size()) == StreamStatus::Ok;
  {
    const std::unique_ptr<DataSource> range =
        MakeStreamRangeSource(b.cipher, fromPlace, LayoutOfStream(b, dataStart), offset, false);
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> got;
    while (reached && at < size) {
      const std::size_t length = 8 * (1 + data[at++] * 97u);
      expected.assign(length, 0);
      got.assign(length, 0);
      const StreamStatus want = ReadStreamBytes(a, fromStart, cursor, blockNumber, expected.data(), length);
      const StreamStatus have = range->Read(got.data(), length);
      if (have != want) std::abort();
      if (want != StreamStatus::Ok) {
        // Once failed, every later read fails the same way.
        if (range->Read(got.data(), 8) != want) std::abort();
        break;
      }
      if (got != expected) std::abort();
    }
  }
  CloseBlock(a);
  CloseBlock(b);
  if (fromPlace.acquireCount != fromPlace.releaseCount) std::abort();
  return 0;
}
