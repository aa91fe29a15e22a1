// The container writer against the readers: header layout, and every file back out through
// the key check, the block stream, the cipher and (when compressed) the decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cipher/blowfish.h"
#include "container/key_check.h"
#include "container/block_stream.h"
#include "container/container_context.h"
#include "container/header_cursor.h"
#include "container/lzss_decoder.h"
#include "container/name_key.h"
#include "container/name_unscramble.h"
#include "container/title.h"
#include "creator/container_writer.h"
#include "tests/core/memory_streams.h"

namespace kovessa {
namespace {

using test_io::MemorySink;
using test_io::MemorySource;

// Follows one header field by field and pins its offsets. After the title come two bytes each for
// key length, file count and name length, then 11 name bytes, a 4-byte stored size and a 2-byte
// zero: 23 bytes that end at 177, so the title must end at 154.
TEST(ContainerWriterTest, SampleShapedHeaderIs193Bytes) {
  ContainerRecipe recipe;
  recipe.banner = std::string(50, 'B');
  recipe.flags = 0x87D0;
  recipe.description = std::string(92, 'D');
  recipe.title = "Kovessa";
  recipe.key = "guest";
  recipe.keyLength = 5;
  recipe.files = {{"Welcome.txt", std::vector<std::uint8_t>(700, 'w')}};
  std::vector<std::uint8_t> stream = WriteContainerStream(recipe);

  MemoryBlockSource source;
  source.SetBlocks(CutIntoBlocks(stream));
  ContainerContext context;
  ASSERT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  HeaderCursor cursor = StartHeaderCursor(context);
  EXPECT_EQ(SkipToTitle(cursor), 0x87D0);
  SkipText(cursor);
  EXPECT_EQ(ReadU16(cursor), 5);
  EXPECT_EQ(ReadU16(cursor), 1);
  EXPECT_EQ(ReadU16(cursor), 11);
  SkipBytes(cursor, 11);
  const std::uint32_t storedSize = ReadU32(cursor);
  EXPECT_EQ(ReadU16(cursor), 0);
  EXPECT_EQ(cursor.position - context.blockData, 177);  // the check block
  SkipBytes(cursor, 16);
  EXPECT_EQ(cursor.position - context.blockData, 193);  // the first data byte
  // The stored size is taken from the header instead of being assumed as 700, so the check also
  // holds when the flags make the writer compress. The data is filled up to whole cipher blocks,
  // and nothing follows it.
  EXPECT_EQ(stream.size(), 193 + RoundUpToBlock(storedSize));
  ASSERT_EQ(ReadTitle(context), 1);
  EXPECT_STREQ(context.title, "Kovessa");
}

// Covers the edges of the cut: an empty stream still gives one block, and a stream of exactly one
// or three spans gets no empty block at its end. One byte over a span opens a second block.
TEST(ContainerWriterTest, CutsIntoSpans) {
  const std::size_t sizes[] = {0, 1, BLOCK_SPAN, BLOCK_SPAN + 1, 3 * BLOCK_SPAN};
  const std::size_t counts[] = {1, 1, 1, 2, 3};
  for (int i = 0; i < 5; ++i) {
    std::vector<std::uint8_t> stream(sizes[i], 7);
    auto blocks = CutIntoBlocks(stream);
    EXPECT_EQ(blocks.size(), counts[i]) << sizes[i];
    std::size_t total = 0;
    for (const auto& block : blocks) {
      EXPECT_LE(block.size(), BLOCK_SPAN);
      total += block.size();
    }
    EXPECT_EQ(total, sizes[i]);
  }
}

// Reads every file back the way extraction does: names unscrambled, data deciphered in chunks
// of 256 from the block stream, fill dropped, and decoded when compressed.
std::vector<ContainerFile> ReadBack(MemoryBlockSource& source, const std::string& key) {
  ContainerContext context;
  EXPECT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  // The buffer starts as zeros, so the copied key is followed by a terminator before PadKey works
  // on it. The copy has no bounds check, so a key passed here must be shorter than
  // KEY_BUFFER_SIZE.
  char padded[KEY_BUFFER_SIZE] = {};
  std::memcpy(padded, key.data(), key.size());
  PadKey(padded);
  // This must come before the data is read: the key goes nowhere else in this function, and the
  // deciphering below relies on context.cipher.
  EXPECT_EQ(CheckKey(reinterpret_cast<std::uint8_t*>(padded), context), KeyVerdict::Accepted);

  HeaderCursor cursor = StartHeaderCursor(context);
  const bool compressed = (SkipToTitle(cursor) & COMPRESSED_FLAG) != 0;
  SkipText(cursor);
  ReadU16(cursor);
  const int count = ReadU16(cursor);
  // The header keeps its per-file values in separate runs: first all name lengths, then all names,
  // then all stored sizes. Reading one file's fields together would lose the position as soon as
  // there are two files.
  std::vector<std::uint16_t> lengths(count);
  for (auto& length : lengths) length = ReadU16(cursor);
  std::vector<ContainerFile> files(count);
  for (int i = 0; i < count; ++i) {
    char scrambled[256];
    char plain[256];
    CopyBytes(cursor, scrambled, lengths[i]);
    UnscrambleName(plain, scrambled, context.nameKey, static_cast<std::int16_t>(lengths[i]), lengths[i]);
    files[i].name.assign(plain, lengths[i]);
  }
  std::vector<std::uint32_t> sizes(count);
  for (auto& size : sizes) size = ReadU32(cursor);
  // Passes the zero word and the 16-byte check block, which leaves the cursor on the first data
  // byte, where the stream reads below begin.
  SkipBytes(cursor, 2 + 16);
  EXPECT_FALSE(cursor.overrun);

  // Block number and cursor carry over from file to file, because the data of all files is one
  // continuous stream and a file may begin in the middle of a block. The window is not cleared
  // between files either, so the decoder must not depend on what it held before.
  std::uint32_t blockNumber = 0;
  std::uint8_t window[LZSS_WINDOW_SIZE];
  for (int i = 0; i < count; ++i) {
    std::vector<std::uint8_t> stored;
    const std::uint32_t fill = RoundUpToBlock(sizes[i]) - sizes[i];
    // The count is signed so that it can drop below zero after the last chunk. With 8-byte cipher
    // blocks, 257 stored bytes have a fill of 7, so the loop runs with 264 and 8 left and ends at
    // -248.
    for (std::int32_t left = static_cast<std::int32_t>(sizes[i] + fill); left > 0; left -= 256) {
      std::uint8_t chunk[256];
      const std::size_t length = left < 256 ? static_cast<std::size_t>(left) : 256;
      EXPECT_EQ(ReadStreamBytes(context, source, cursor, blockNumber, chunk, length), StreamStatus::Ok);
      DecryptBuffer(context.cipher, chunk, chunk, static_cast<std::uint32_t>(length));
      // Fill lies at the end of the last chunk, the one reached with at most 256 bytes left. For
      // 257 stored bytes that chunk has 8 bytes, of which 1 is kept.
      stored.insert(stored.end(), chunk, chunk + (left <= 256 ? length - fill : length));
    }
    if (compressed) {
      MemorySource in(stored);
      MemorySink out;
      EXPECT_EQ(LzssDecode(in, out, window), 1);
      files[i].data = out.bytes;
    } else {
      files[i].data = stored;
    }
  }
  CloseBlock(context);
  return files;
}

TEST(ContainerWriterTest, RoundTripsFileSetsThroughTheReaders) {
  // The fixed seed gives the same file contents on each run, so a failure can be repeated.
  std::mt19937 random(7);
  auto randomBytes = [&](std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  };
  // Repeats a few words so that the encoder finds matches to copy, which random bytes hardly
  // offer.
  auto textBytes = [&](std::size_t size) {
    static const char* words[] = {"vault ", "door ", "key ", "file\n", "the ", "open ", "closed, "};
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < size) {
      const char* word = words[random() % 7];
      bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    bytes.resize(size);
    return bytes;
  };
  // The sizes sit around the limits of the format: nothing at all, a single byte, one whole cipher
  // block, one byte more than a 256-byte chunk, and more than two block spans.
  const std::vector<ContainerFile> files = {
      {"empty.txt", {}},
      {"eight.bin", randomBytes(8)},
      {"\x93\xFA\x96\x7B\x8C\xEA.txt", textBytes(257)},
      {"spans blocks.dat", randomBytes(2 * BLOCK_SPAN + 77)},
      {"text.txt", textBytes(150000)},
      {"one", randomBytes(1)},
  };
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x8000}, std::uint16_t{0x87D0}, std::uint16_t{0x07D0}}) {
    // The key has 15 characters, which none of these lengths equals. ReadBack passes over the
    // stored length, so the files must come back whatever the header says there.
    for (int keyLength : {4, 5, 7, 16}) {
      ContainerRecipe recipe;
      recipe.flags = flags;
      recipe.key = "K3y w1th blanks";
      recipe.keyLength = static_cast<std::uint16_t>(keyLength);
      recipe.files = files;
      MemoryBlockSource source = MakeContainerBlocks(recipe);
      std::vector<ContainerFile> back = ReadBack(source, recipe.key);
      ASSERT_EQ(back.size(), files.size());
      for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(back[i].name, files[i].name);
        EXPECT_EQ(back[i].data, files[i].data) << files[i].name << " flags " << flags << " length " << keyLength;
      }
    }
  }
}

TEST(ContainerWriterTest, AnotherNameKeyScramblesNamesDifferently) {
  ContainerRecipe recipe;
  recipe.key = "k";
  recipe.nameKey = "0123456789ABCDEF";
  recipe.files = {{"report.doc", {1}}};
  MemoryBlockSource source = MakeContainerBlocks(recipe);
  ContainerContext context;
  ASSERT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  HeaderCursor cursor = StartHeaderCursor(context);
  SkipToTitle(cursor);
  SkipText(cursor);
  // Three 2-byte fields lie between the title and the first name: key length, file count and the
  // length of the one name.
  SkipBytes(cursor, 6);
  char scrambled[10];
  CopyBytes(cursor, scrambled, 10);
  // One byte longer than the name, since EXPECT_STREQ needs the terminator that UnscrambleName
  // puts after the 10 characters.
  char plain[11];
  UnscrambleName(plain, scrambled, "0123456789ABCDEF", 10, 10);
  EXPECT_STREQ(plain, "report.doc");
  UnscrambleName(plain, scrambled, BuildNameKey(), 10, 10);
  EXPECT_STRNE(plain, "report.doc");
}

}  // namespace
}  // namespace kovessa
