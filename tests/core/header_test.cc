// Header readers and the title: little-endian fields, text skipping, and the bound of the
// open block that no reader may pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "container/header_cursor.h"
#include "container/title.h"
#include "creator/container_writer.h"
#include "platform/memory_block_source.h"

namespace kovessa {
namespace {

// Builds a whole stream through the writer. The fixed banner and description lengths put the
// title's length byte at offset 146, which lets a test cut the header inside the title.
std::vector<std::uint8_t> HeaderWithTitle(const std::string& title) {
  ContainerRecipe recipe;
  recipe.banner = std::string(50, 'b');
  recipe.flags = 0x87D0;
  recipe.description = std::string(92, 'd');
  recipe.title = title;
  recipe.key = "secret";
  return WriteContainerStream(recipe);
}

// Keeps a source and a context with BLOCK0 open. Members are destroyed in reverse order, so the
// context goes before the source that its block came from.
struct OpenContainer {
  MemoryBlockSource source;
  ContainerContext context;

  explicit OpenContainer(std::vector<std::uint8_t> block0) {
    source.SetBlock("BLOCK0", std::move(block0));
    // ASSERT macros return from the function and cannot be used in a constructor, hence EXPECT.
    EXPECT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  }
};

TEST(HeaderCursorTest, ReadsLittleEndianFieldsAndStopsAtTheEnd) {
  // Laid out as a two-byte field, a four-byte field, a text with length byte 3, and one last byte.
  // 34 12 reads as 0x1234.
  OpenContainer open({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x03, 'a', 'b', 'c', 0xEE});
  HeaderCursor cursor = StartHeaderCursor(open.context);
  EXPECT_EQ(ReadU16(cursor), 0x1234);
  EXPECT_EQ(ReadU32(cursor), 0x12345678u);
  SkipText(cursor);
  EXPECT_FALSE(cursor.overrun);
  EXPECT_EQ(ReadU8(cursor), 0xEE);
  // Past the end: nothing is read, 0 comes back, and the cursor stays marked.
  EXPECT_EQ(ReadU16(cursor), 0);
  EXPECT_TRUE(cursor.overrun);
  // The position is kept to show that a read after the overrun does not move the cursor.
  const std::uint8_t* stopped = cursor.position;
  EXPECT_EQ(ReadU8(cursor), 0);
  EXPECT_EQ(cursor.position, stopped);
}

TEST(HeaderCursorTest, PartialFieldAtTheEndIsAnOverrun) {
  OpenContainer open({0x01, 0x02, 0x03});
  HeaderCursor cursor = StartHeaderCursor(open.context);
  ReadU8(cursor);
  // Two bytes are left where four are needed. The result is 0, not a value pieced together from 02
  // and 03.
  EXPECT_EQ(ReadU32(cursor), 0u);
  EXPECT_TRUE(cursor.overrun);
}

TEST(HeaderCursorTest, TextLongerThanTheBlockIsAnOverrun) {
  // The length byte promises 255 bytes and two follow.
  OpenContainer open({0xFF, 'x', 'y'});
  HeaderCursor cursor = StartHeaderCursor(open.context);
  SkipText(cursor);
  EXPECT_TRUE(cursor.overrun);
}

TEST(HeaderCursorTest, NeverReadsAtOrBeyondTheSpanOfALongerBlock) {
  // A block resource may carry fill beyond the span; the header must end within the span.
  std::vector<std::uint8_t> block(BLOCK_SPAN + 100, 0);
  OpenContainer open(block);
  HeaderCursor cursor = StartHeaderCursor(open.context);
  // Stops one byte before the span's end: the next read is the last allowed, and the one after it
  // must overrun although the vector holds 100 more bytes.
  SkipBytes(cursor, BLOCK_SPAN - 1);
  ReadU8(cursor);
  EXPECT_FALSE(cursor.overrun);
  ReadU8(cursor);
  EXPECT_TRUE(cursor.overrun);
}

TEST(HeaderCursorTest, NoBlockOpenGivesAnOverrunCursor) {
  ContainerContext context;
  HeaderCursor cursor = StartHeaderCursor(context);
  // The cursor is marked from the start, so readers can be called without first asking whether a
  // block is open.
  EXPECT_TRUE(cursor.overrun);
  EXPECT_EQ(ReadU8(cursor), 0);
}

TEST(ReadTitleTest, KeepsAtMostThirtyOneBytes) {
  struct Case {
    std::string stored;
    std::string expected;
  };
  // Lengths above, at and below the limit, then empty and short titles. At 31 bytes nothing may be
  // cut.
  const Case cases[] = {
      {std::string(40, 'T'), std::string(31, 'T')},
      {std::string(31, 'U'), std::string(31, 'U')},
      {std::string(30, 'V'), std::string(30, 'V')},
      {"", ""},
      {"Kovessa", "Kovessa"},
      // The cut is by bytes and may split a two-byte character: 30 'a', then 0x93 0xFA.
      {std::string(30, 'a') + "\x93\xFA", std::string(30, 'a') + "\x93"},
  };
  for (const Case& c : cases) {
    OpenContainer open(HeaderWithTitle(c.stored));
    ASSERT_EQ(ReadTitle(open.context), 1);
    // Building a string from the field reads up to the zero byte, so this also shows that a title
    // cut to 31 bytes is terminated.
    EXPECT_EQ(std::string(open.context.title), c.expected) << "stored length " << c.stored.size();
  }
}

TEST(ReadTitleTest, FailsWithoutABlockOrOnADamagedHeader) {
  ContainerContext closed;
  EXPECT_EQ(ReadTitle(closed), 0);

  std::vector<std::uint8_t> header = HeaderWithTitle("A title of some length");
  // Cut the block inside the title: 1 + 50 + 2 + 1 + 92 + 1 title length byte + 5 bytes.
  header.resize(1 + 50 + 2 + 1 + 92 + 1 + 5);
  OpenContainer open(header);
  // A marker for the old title: ReadTitle has to find the overrun before it touches the field, or
  // a damaged header would leave half a title behind.
  std::strcpy(open.context.title, "before");
  EXPECT_EQ(ReadTitle(open.context), 0);
  EXPECT_STREQ(open.context.title, "before");
}

TEST(OpenBlockTest, CloseTwiceGivesTheBlockBackOnce) {
  MemoryBlockSource source;
  source.SetBlock("BLOCK0", {1, 2, 3});
  ContainerContext context;
  ASSERT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  EXPECT_NE(context.blockHandle, 0u);
  EXPECT_EQ(context.blockData[2], 3);
  CloseBlock(context);
  // The first close clears the handle and the data pointer, so the second finds nothing to give
  // back and the release count stays at 1.
  CloseBlock(context);
  EXPECT_EQ(source.acquireCount, 1);
  EXPECT_EQ(source.releaseCount, 1);
  EXPECT_EQ(context.blockHandle, 0u);
  EXPECT_EQ(context.blockData, nullptr);
}

TEST(OpenBlockTest, MissingBlockOrWrongTypeLeavesNoBlockOpen) {
  MemoryBlockSource source;
  source.SetBlock("BLOCK0", {1, 2, 3}, "OTHER");
  ContainerContext context;
  // The name exists under another type here; in the next call the type is right and the name is
  // not. Both have to match.
  EXPECT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 0);
  EXPECT_EQ(OpenBlock(context, source, "BLOCK1", "OTHER"), 0);
  EXPECT_EQ(context.blockHandle, 0u);
  EXPECT_EQ(context.blockData, nullptr);
  // The lookup fails before anything is acquired, so no release is owed.
  EXPECT_EQ(source.acquireCount, 0);
}

}  // namespace
}  // namespace kovessa
