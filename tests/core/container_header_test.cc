// Reading the whole header into tables, and reducing stored names to plain file names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "container/container_header.h"
#include "container/name_key.h"
#include "container/plain_file_name.h"
#include "creator/container_writer.h"

namespace kovessa {
namespace {

struct Opened {
  MemoryBlockSource source;
  ContainerContext context;
  std::unique_ptr<ContainerHeader> header = std::make_unique<ContainerHeader>();

  explicit Opened(std::vector<std::uint8_t> block0) {
    source.SetBlock("BLOCK0", std::move(block0));
    EXPECT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  }
  HeaderStatus Read() { return ReadContainerHeader(context, BuildNameKey(), *header); }
};

TEST(ContainerHeaderTest, ReadsNamesSizesAndFills) {
  ContainerRecipe recipe;
  recipe.title = std::string(40, 't');
  recipe.key = "k";
  recipe.keyLength = 7;
  recipe.files = {{"a.txt", std::vector<std::uint8_t>(8)}, {"sub\\b.txt", {}}, {std::string(255, 'n'), {1}}};
  recipe.flags = 0x07D0;  // not compressed: stored sizes are the file sizes
  std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  Opened opened(stream);
  ASSERT_EQ(opened.Read(), HeaderStatus::Ok);
  const ContainerHeader& h = *opened.header;
  EXPECT_EQ(h.flags, 0x07D0);
  EXPECT_FALSE(h.compressed);
  EXPECT_EQ(std::string(h.title), std::string(40, 't'));
  EXPECT_EQ(h.keyLength, 7);
  ASSERT_EQ(h.fileCount, 3);
  EXPECT_STREQ(h.files[0].name, "a.txt");
  EXPECT_STREQ(h.files[1].name, "sub\\b.txt");
  EXPECT_EQ(std::string(h.files[2].name), std::string(255, 'n'));
  EXPECT_EQ(h.files[0].size, 8u);
  EXPECT_EQ(h.files[0].fill, 0u);
  EXPECT_EQ(h.files[1].fill, 0u);
  EXPECT_EQ(h.files[2].fill, 7u);
  EXPECT_EQ(static_cast<std::size_t>(h.data.position - opened.context.blockData), stream.size() - 16);
}

TEST(ContainerHeaderTest, RefusesDamagedHeaders) {
  ContainerRecipe recipe;
  recipe.banner = recipe.description = recipe.title = "";
  recipe.key = "k";
  recipe.files = {{"abc", {1, 2}}};
  const std::vector<std::uint8_t> good = WriteContainerStream(recipe);
  // Offsets: banner 0, flags 1, description 3, title 4, keyLength 5, fileCount 7, name length 9.
  auto with = [&](std::size_t offset, std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> damaged = good;
    std::copy(bytes.begin(), bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(offset));
    return damaged;
  };
  std::vector<std::uint8_t> cutHeader(good.begin(), good.begin() + 20);
  // More files than the format allows is a fault of its own, told apart from other damage.
  EXPECT_EQ(Opened(with(7, {253, 0})).Read(), HeaderStatus::TooManyFiles);
  const std::vector<std::uint8_t> cases[] = {
      with(7, {0x00, 0x80}), // a negative count
      with(9, {0x00, 0x01}), // a name of 256 bytes
      with(9, {0xFF, 0x00}), // a name that runs past the block
      cutHeader,
      {},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Opened opened(cases[i]);
    EXPECT_EQ(opened.Read(), HeaderStatus::Damaged) << "case " << i;
  }
  ContainerContext closed;
  auto header = std::make_unique<ContainerHeader>();
  EXPECT_EQ(ReadContainerHeader(closed, BuildNameKey(), *header), HeaderStatus::NoBlock);
}

TEST(ContainerHeaderTest, TheMostFilesAllowedFit) {
  ContainerRecipe recipe;
  recipe.key = "k";
  for (int i = 0; i < MAX_FILE_COUNT; ++i) recipe.files.push_back({std::string(200, static_cast<char>('a' + i % 26)), {}});
  Opened opened(WriteContainerStream(recipe));
  ASSERT_EQ(opened.Read(), HeaderStatus::Ok);
  EXPECT_EQ(opened.header->fileCount, MAX_FILE_COUNT);
  EXPECT_EQ(std::string(opened.header->files[251].name), std::string(200, static_cast<char>('a' + 251 % 26)));
}

TEST(PlainFileNameTest, DropsDirectoriesAndDrivesButKeepsTwoByteCharacters) {
  struct Case {
    std::string stored;
    std::string plain;
  };
  const Case cases[] = {
      {"x.txt", "x.txt"},
      {"..\\..\\x.txt", "x.txt"},
      {"C:x.txt", "x.txt"},
      {"C:\\Windows\\x.txt", "x.txt"},
      {"a/b/c.txt", "c.txt"},
      {"/etc/passwd", "passwd"},
      {"dir\\", ""},
      {"..", ".."},
      // 0x95 0x5C is one character (a trail byte of 0x5C is not a separator)...
      {"\x95\x5C.txt", "\x95\x5C.txt"},
      {"\x83\x5C\x83\x74\x83\x67.doc", "\x83\x5C\x83\x74\x83\x67.doc"},
      // ...but a 0x5C after a completed character is.
      {"\x95\x5C\\y.txt", "y.txt"},
      // A half-width katakana (0xA1-0xDF) is one byte: the 0x5C after it separates.
      {"\xB1\\z.txt", "z.txt"},
      // A lead byte at the very end has no second byte.
      {"dir\\\x95", "\x95"},
  };
  for (const Case& c : cases) {
    std::vector<char> name(c.stored.begin(), c.stored.end());
    name.push_back('\0');
    ReduceToPlainFileName(name.data());
    EXPECT_EQ(std::string(name.data()), c.plain) << c.stored;
  }
}

TEST(PlainFileNameTest, WritableNames) {
  EXPECT_EQ(IsWritableFileName("a"), 1);
  EXPECT_EQ(IsWritableFileName(".profile"), 1);
  EXPECT_EQ(IsWritableFileName("..."), 1);
  EXPECT_EQ(IsWritableFileName(""), 0);
  EXPECT_EQ(IsWritableFileName("."), 0);
  EXPECT_EQ(IsWritableFileName(".."), 0);
  EXPECT_EQ(IsWritableFileName("\x95\x5C.txt"), 1);
  // A lead byte before a blank or at the end breaks the text: dropping the blank for the short
  // name would pair 0xE5 with 0xEC and leave the "/" standing alone.
  EXPECT_EQ(IsWritableFileName("\xE5 \xEC/"), 0);
  EXPECT_EQ(IsWritableFileName("x\x81"), 0);
}

}  // namespace
}  // namespace kovessa
