// The data stream across blocks: the switch at the span, never opening a block too early, and
// the bound of a block's real size.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "container/block_stream.h"
#include "container/container_context.h"
#include "container/header_cursor.h"
#include "platform/memory_block_source.h"

namespace kovessa {
namespace {

// Block i holds bytes whose value is i * 7 + offset, so every byte tells where it came from.
std::vector<std::uint8_t> NumberedBlock(std::size_t blockNumber, std::size_t size) {
  // Offsets at or past the span are filled by the same rule, so a test can give a block extra
  // bytes and still tell them from the start of the next block.
  std::vector<std::uint8_t> block(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The cast keeps the low eight bits, so values repeat every 256 offsets. Offset 0 of block 1
    // gives 7 and offset 0 of block 10 gives 70.
    block[i] = static_cast<std::uint8_t>(blockNumber * 7 + i);
  }
  return block;
}

// The state that one reader carries between calls. The read functions advance the cursor and block
// number in place, so a test must keep using the same Stream to continue where it stopped.
struct Stream {
  MemoryBlockSource source;
  ContainerContext context;
  HeaderCursor cursor;
  // Must agree with the block that Start opens, because the name of the next block follows from
  // this number.
  std::uint32_t blockNumber = 0;

  // Opens "BLOCK0" and puts the cursor at `start` within it.
  void Start(std::size_t start) {
    ASSERT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
    cursor = StartHeaderCursor(context);
    // `start` may equal the span itself; the first read then has to switch blocks before it yields
    // a byte.
    SkipBytes(cursor, start);
  }

  StreamStatus Byte(std::uint8_t& byte) {
    return ReadStreamByte(context, source, cursor, blockNumber, byte);
  }
};

TEST(BlockStreamTest, DataEndingExactlyAtTheSpanNeverOpensTheNextBlock) {
  Stream s;
  s.source.SetBlock("BLOCK0", NumberedBlock(0, BLOCK_SPAN));
  s.source.SetBlock("BLOCK1", NumberedBlock(1, 10));
  // Eight bytes before the span, so the read below takes offsets 65272 to 65279 and leaves the
  // cursor exactly on the boundary.
  s.Start(BLOCK_SPAN - 8);
  std::uint8_t chunk[8];
  ASSERT_EQ(ReadStreamBytes(s.context, s.source, s.cursor, s.blockNumber, chunk, 8), StreamStatus::Ok);
  EXPECT_EQ(chunk[7], static_cast<std::uint8_t>(BLOCK_SPAN - 1));
  // "BLOCK1" exists, so an early switch would succeed unnoticed if the acquired names were not
  // compared.
  EXPECT_EQ(s.source.acquiredNames, std::vector<std::string>{"BLOCK0"});
  EXPECT_EQ(s.blockNumber, 0u);
}

TEST(BlockStreamTest, ByteAfterTheSpanComesFromTheNextBlockNotFromTheFill) {
  Stream s;
  // "BLOCK0" is longer than the span (resource fill): its bytes from the span on are never read.
  s.source.SetBlock("BLOCK0", NumberedBlock(0, BLOCK_SPAN + 64));
  s.source.SetBlock("BLOCK1", NumberedBlock(1, 10));
  s.Start(BLOCK_SPAN - 1);
  std::uint8_t byte = 0;
  ASSERT_EQ(s.Byte(byte), StreamStatus::Ok);
  EXPECT_EQ(byte, static_cast<std::uint8_t>(BLOCK_SPAN - 1));
  ASSERT_EQ(s.Byte(byte), StreamStatus::Ok);  // the 65281st stream byte
  // Offset 0 of block 1 gives 1 * 7 + 0 = 7. The fill byte at offset 65280 of "BLOCK0" would give
  // 0, since 65280 is a multiple of 256.
  EXPECT_EQ(byte, 7);
  EXPECT_EQ(s.blockNumber, 1u);
  EXPECT_EQ(s.source.releaseCount, 1);  // "BLOCK0" was given back before "BLOCK1" opened
}

TEST(BlockStreamTest, TenSwitchesOpenBlockTen) {
  Stream s;
  for (std::size_t i = 0; i <= 10; ++i) {
    s.source.SetBlock("BLOCK" + std::to_string(i), NumberedBlock(i, BLOCK_SPAN));
  }
  s.Start(BLOCK_SPAN);  // data begins exactly at the span: its first byte is in "BLOCK1"
  // Nine whole spans use up blocks 1 to 9, and the one extra byte forces the tenth switch.
  // Two-digit numbers in block names are reached this way.
  std::vector<std::uint8_t> data(9 * BLOCK_SPAN + 1);
  ASSERT_EQ(ReadStreamBytes(s.context, s.source, s.cursor, s.blockNumber, data.data(), data.size()),
            StreamStatus::Ok);
  EXPECT_EQ(data[0], 7);
  EXPECT_EQ(data.back(), static_cast<std::uint8_t>(10 * 7));
  EXPECT_EQ(s.blockNumber, 10u);
  EXPECT_EQ(s.source.acquiredNames.back(), "BLOCK10");
  // However many switches were made, just the current block remains acquired.
  EXPECT_EQ(s.source.acquireCount - s.source.releaseCount, 1);
}

TEST(BlockStreamTest, MissingNextBlockFailsWithNoBlockOpen) {
  Stream s;
  s.source.SetBlock("BLOCK0", NumberedBlock(0, BLOCK_SPAN));
  s.Start(BLOCK_SPAN - 1);
  std::uint8_t byte = 0;
  ASSERT_EQ(s.Byte(byte), StreamStatus::Ok);
  // The switch happens on this read, not on the one before, which still found its byte at the last
  // offset of the span.
  EXPECT_EQ(s.Byte(byte), StreamStatus::MissingBlock);
  EXPECT_EQ(s.context.blockHandle, 0u);
  // Asking again after the failure must report the same status and not read through the block
  // already given back.
  EXPECT_EQ(s.Byte(byte), StreamStatus::MissingBlock);
}

TEST(BlockStreamTest, StreamPastTheRealEndOfTheLastBlockIsDamaged) {
  Stream s;
  s.source.SetBlock("BLOCK0", NumberedBlock(0, 100));
  // Offsets 98 and 99 are all that remain, so a read of four bytes gets two and then fails.
  s.Start(98);
  std::uint8_t chunk[4] = {};
  EXPECT_EQ(ReadStreamBytes(s.context, s.source, s.cursor, s.blockNumber, chunk, 4), StreamStatus::Damaged);
  EXPECT_EQ(chunk[1], 99);  // the bytes before the end were read
  EXPECT_EQ(s.source.acquiredNames.size(), 1u);  // a short block never switches
}

TEST(BlockStreamTest, ChunkedReadsMatchByteReads) {
  std::mt19937 random(20261222);
  // The third block has 13 bytes beyond the span, which both readers must skip. The last is
  // shorter than the span and so ends the stream.
  const std::size_t sizes[] = {BLOCK_SPAN, BLOCK_SPAN, BLOCK_SPAN + 13, 5000};
  std::vector<std::uint8_t> expected;
  Stream bytes;
  Stream chunks;
  for (std::size_t i = 0; i < 4; ++i) {
    std::vector<std::uint8_t> block(sizes[i]);
    for (auto& b : block) b = static_cast<std::uint8_t>(random());
    bytes.source.SetBlock("BLOCK" + std::to_string(i), block);
    chunks.source.SetBlock("BLOCK" + std::to_string(i), block);
  }
  const std::size_t start = 321;
  // Three spans and the 5000 bytes of the last block, less the skipped start: 200519 bytes. The 13
  // fill bytes are not counted.
  const std::size_t total = 3 * BLOCK_SPAN + 5000 - start;
  bytes.Start(start);
  chunks.Start(start);
  std::vector<std::uint8_t> byByte(total);
  for (auto& b : byByte) ASSERT_EQ(bytes.Byte(b), StreamStatus::Ok);
  std::vector<std::uint8_t> byChunk(total);
  for (std::size_t done = 0; done < total;) {
    // Between 1 and 700 bytes, cut to what remains, so that chunks meet the block boundaries at
    // varying places.
    const std::size_t n = std::min<std::size_t>(total - done, 1 + random() % 700);
    ASSERT_EQ(ReadStreamBytes(chunks.context, chunks.source, chunks.cursor, chunks.blockNumber,
                              byChunk.data() + done, n),
              StreamStatus::Ok);
    done += n;
  }
  EXPECT_EQ(byByte, byChunk);
  std::uint8_t byte;
  EXPECT_EQ(bytes.Byte(byte), StreamStatus::Damaged);
}

TEST(BlockNameTest, FormatsAndParsesDecimalNumbers) {
  // Exactly enough for the longest name: five letters, ten digits and the terminating zero.
  char name[16];
  FormatBlockName(0, name);
  EXPECT_STREQ(name, "BLOCK0");
  FormatBlockName(4294967295u, name);
  EXPECT_STREQ(name, "BLOCK4294967295");

  struct Case {
    const char* name;
    int valid;
    std::uint32_t number;
  };
  // Each number has one accepted spelling: no leading zero, sign, lower case or trailing
  // characters. 4294967296 is one more than 32 bits can hold and must be refused, not wrapped to
  // 0.
  const Case cases[] = {
      {"BLOCK0", 1, 0},           {"BLOCK10", 1, 10},  {"BLOCK4294967295", 1, 4294967295u},
      {"BLOCK", 0, 0},            {"BLOCK01", 0, 0},   {"BLOCK4294967296", 0, 0},
      {"BLOCK-1", 0, 0},          {"block1", 0, 0},    {"BLOCK1/../x", 0, 0},
      {"BLOCK1 ", 0, 0},
  };
  for (const Case& c : cases) {
    // A start value that no valid case expects, so a parse that reports success without storing a
    // number is noticed.
    std::uint32_t number = 77;
    EXPECT_EQ(ParseBlockName(c.name, number), c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
}

}  // namespace
}  // namespace kovessa
