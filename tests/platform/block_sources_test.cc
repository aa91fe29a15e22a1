// Block sources over files: a folder of block files and one raw stream cut at the span.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "container/container_context.h"
#include "platform/folder_block_source.h"
#include "platform/stream_block_source.h"
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

// Owns one directory for the length of a test and deletes it with everything inside. Each test
// declares it first, so it is destroyed last, after the sources that read from it.
class TempFolder {
 public:
  TempFolder() {
    path_ = kovessa::testing::MakeUniqueTempFolder("kovessa-blocks");
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

  // The stream is closed when this returns, so a source opened next sees the whole file. Binary
  // mode keeps a 0x0A byte from being translated.
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

// Byte i is seed + 31 * i modulo 256: seed 1 gives 1, 32, 63, and index 9 wraps from 280 to 24.
// Different seeds differ at every index.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
  return bytes;
}

// Copies the bytes out, so call it while the view is still held.
std::vector<std::uint8_t> Held(const BlockView& view) {
  return std::vector<std::uint8_t>(view.data, view.data + view.size);
}

TEST(FolderBlockSourceTest, HandsOutBlockFilesByNameOnly) {
  TempFolder folder;
  folder.Write("BLOCK0", Bytes(300, 1));
  folder.Write("BLOCK1", Bytes(BLOCK_SPAN + 10, 2));
  folder.Write("notes", Bytes(5, 3));
  // A directory with a proper block name: the name alone must not be enough.
  std::filesystem::create_directory(folder.path() / "BLOCK2");
  FolderBlockSource source(folder.path().string());

  BlockView block0 = source.Acquire("BLOCK0", BLOCK_TYPE);
  BlockView block1 = source.Acquire("BLOCK1", BLOCK_TYPE);
  ASSERT_NE(block0.handle, 0u);
  ASSERT_NE(block1.handle, 0u);
  // Both views are held at once, so each needs its own handle to be released separately.
  EXPECT_NE(block0.handle, block1.handle);
  EXPECT_EQ(Held(block0), Bytes(300, 1));
  // A longer block file gives its first BLOCK_SPAN bytes: no reader looks further.
  std::vector<std::uint8_t> span = Bytes(BLOCK_SPAN + 10, 2);
  span.resize(BLOCK_SPAN);
  EXPECT_EQ(Held(block1), span);
  source.Release(block0);
  EXPECT_EQ(Held(block1), span);  // still valid until its own release
  source.Release(block1);

  // In turn: a directory, a missing file, an existing file that is no block, a path leaving the
  // folder, and a second spelling of block 0. Handle 0 means refused, and nothing is released.
  for (const char* name : {"BLOCK2", "BLOCK3", "notes", "../BLOCK0", "BLOCK00"}) {
    EXPECT_EQ(source.Acquire(name, BLOCK_TYPE).handle, 0u) << name;
  }
  EXPECT_EQ(source.Acquire("BLOCK0", "OTHER").handle, 0u);
}

TEST(StreamBlockSourceTest, CutsTheStreamAtTheSpan) {
  TempFolder folder;
  std::vector<std::uint8_t> stream = Bytes(2 * BLOCK_SPAN + 5, 9);
  folder.Write("stream.bin", stream);
  StreamBlockSource source((folder.path() / "stream.bin").string());

  struct Case {
    const char* name;
    std::size_t start;
    std::size_t size;
  };
  // Block n starts at n * BLOCK_SPAN and takes a full span or what is left, so the last one holds
  // just the 5 odd bytes.
  const Case cases[] = {{"BLOCK0", 0, BLOCK_SPAN}, {"BLOCK1", BLOCK_SPAN, BLOCK_SPAN}, {"BLOCK2", 2 * BLOCK_SPAN, 5}};
  for (const Case& c : cases) {
    BlockView view = source.Acquire(c.name, BLOCK_TYPE);
    ASSERT_NE(view.handle, 0u) << c.name;
    EXPECT_EQ(Held(view), std::vector<std::uint8_t>(stream.begin() + c.start, stream.begin() + c.start + c.size))
        << c.name;
    source.Release(view);
  }
  // Block 3 would start beyond the end of the stream; the next name carries no number at all.
  EXPECT_EQ(source.Acquire("BLOCK3", BLOCK_TYPE).handle, 0u);
  EXPECT_EQ(source.Acquire("BLOCK", BLOCK_TYPE).handle, 0u);
}

TEST(StreamBlockSourceTest, EmptyOrMissingFiles) {
  TempFolder folder;
  folder.Write("empty.bin", {});
  StreamBlockSource empty((folder.path() / "empty.bin").string());
  BlockView view = empty.Acquire("BLOCK0", BLOCK_TYPE);
  // An empty stream still has a block 0, with a real handle to release and no bytes. Success is
  // read from the handle, not from the size.
  EXPECT_NE(view.handle, 0u);
  EXPECT_EQ(view.size, 0u);
  empty.Release(view);
  EXPECT_EQ(empty.Acquire("BLOCK1", BLOCK_TYPE).handle, 0u);

  // Constructing over a missing file is allowed; the failure shows at Acquire.
  StreamBlockSource missing((folder.path() / "missing.bin").string());
  EXPECT_EQ(missing.Acquire("BLOCK0", BLOCK_TYPE).handle, 0u);

  // A stream exactly one span long has no second block.
  folder.Write("one.bin", Bytes(BLOCK_SPAN, 4));
  StreamBlockSource one((folder.path() / "one.bin").string());
  EXPECT_EQ(one.Acquire("BLOCK1", BLOCK_TYPE).handle, 0u);
}

}  // namespace
}  // namespace kovessa
