// Property: reading the data stream across any set of blocks never leaves a block's bytes, and
// reading in runs gives the same bytes and the same end as reading byte by byte.
//
// Input: byte 0 = number of blocks (1..8); then per block one size byte (sizes near the span
// and small ones); then a 16-bit start offset; the rest fills the blocks and chooses run sizes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "container/header_cursor.h"
#include "fuzz/fuzz_block_size.h"
#include "platform/memory_block_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovessa;
  using fuzzing::BlockSize;
  if (size < 4) return 0;
  std::size_t at = 0;
  const std::size_t blockCount = 1 + data[at++] % 8;
  if (size < at + blockCount + 2) return 0;
  MemoryBlockSource byBytes;
  MemoryBlockSource byRuns;
  for (std::size_t i = 0; i < blockCount; ++i) {
    std::vector<std::uint8_t> block(BlockSize(data[at++]));
    for (std::size_t j = 0; j < block.size(); ++j) block[j] = static_cast<std::uint8_t>(i * 41 + j);
    byBytes.SetBlock("BLOCK" + std::to_string(i), block);
    byRuns.SetBlock("BLOCK" + std::to_string(i), block);
  }
  const std::size_t start = data[at] | (data[at + 1] << 8);
  at += 2;

  ContainerContext a;
  ContainerContext b;
  if (!OpenBlock(a, byBytes, "BLOCK0", BLOCK_TYPE) || !OpenBlock(b, byRuns, "BLOCK0", BLOCK_TYPE)) std::abort();
  HeaderCursor ca = StartHeaderCursor(a);
  HeaderCursor cb = StartHeaderCursor(b);
  SkipBytes(ca, start);
  SkipBytes(cb, start);
  std::uint32_t na = 0;
  std::uint32_t nb = 0;

  std::vector<std::uint8_t> run;
  while (at < size) {
    const std::size_t length = 1 + data[at++] * 97u;
    run.assign(length, 0);
    StreamStatus runStatus = ReadStreamBytes(b, byRuns, cb, nb, run.data(), length);
    StreamStatus byteStatus = StreamStatus::Ok;
    for (std::size_t i = 0; i < length; ++i) {
      std::uint8_t byte = 0;
      byteStatus = ReadStreamByte(a, byBytes, ca, na, byte);
      if (byteStatus != StreamStatus::Ok) break;
      if (byte != run[i]) std::abort();
    }
    if (runStatus != byteStatus || na != nb) std::abort();
    if (runStatus != StreamStatus::Ok) break;
  }
  CloseBlock(a);
  CloseBlock(b);
  if (byBytes.acquireCount != byBytes.releaseCount || byRuns.acquireCount != byRuns.releaseCount) std::abort();
  return 0;
}
