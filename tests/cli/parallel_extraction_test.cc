// The parallel road of extraction against the plain one on the same containers: for every
// thread count the same files with the same bytes, the same reports, and the same failure at
// the same place when the stream breaks off (a block missing, a block cut short) in the middle
// of a file, at a ring buffer's edge and far behind the first pieces read ahead.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cli/background_output_writer.h"
#include "cli/parallel_data_source.h"
#include "container/extract_all.h"
#include "container/key_check.h"
#include "creator/container_writer.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"

namespace kovessa {
namespace {

std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<std::uint8_t> Text(std::size_t size, unsigned seed) {
  static const char* words[] = {"vault ", "door ", "key ", "file\r\n", "the ", "open ", "steel ", "dial, "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += words[random() % 8];
  text.resize(size);
  return {text.begin(), text.end()};
}

struct Outcome {
  int result = -1;
  ExtractionSummary summary;
  std::vector<std::string> files;
  std::vector<std::string> contents;
  std::vector<std::string> reports;
};

Outcome Extract(const ContainerRecipe& recipe, const std::vector<std::vector<std::uint8_t>>& blocks, int threads,
                std::size_t fileSizeLimit = 0) {
  MemoryBlockSource source;
  source.SetBlocks(blocks);
  ContainerContext context;
  TestFileSystem files;
  RecordingExtractionUser user;
  files.AddDirectory("O:\\out");
  files.AddDirectory("O:\\work");
  if (fileSizeLimit != 0) files.LimitFileSize(fileSizeLimit);
  EXPECT_EQ(files.SetCurrentDirectory("O:\\work"), 1);
  EXPECT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  char padded[KEY_BUFFER_SIZE] = {};
  std::strcpy(padded, recipe.key.c_str());
  PadKey(padded);
  EXPECT_EQ(CheckKey(reinterpret_cast<std::uint8_t*>(padded), context), KeyVerdict::Accepted);
  const std::unique_ptr<DataSourceMaker> maker = cli::MakeParallelDataSourceMaker(threads);
  EXPECT_EQ(maker == nullptr, threads == 1);
  Outcome outcome;
  ExtractionOptions how;
  how.dataSourceMaker = maker.get();
  how.decodeFromStream = maker != nullptr;
  const std::unique_ptr<OutputWriterMaker> writers = cli::MakeBackgroundOutputWriterMaker(files, threads);
  how.outputWriterMaker = writers.get();
  outcome.result = ExtractAll(context, source, files, user, "O:\\out", &outcome.summary, how);
  CloseBlock(context);
  EXPECT_EQ(files.OpenFileCount(), 0);
  EXPECT_EQ(source.acquireCount, source.releaseCount);
  outcome.files = files.Files();
  for (const std::string& path : outcome.files) outcome.contents.push_back(files.Contents(path.c_str()));
  outcome.reports = user.writtenFiles;
  return outcome;
}

void ExpectSame(const Outcome& plain, const Outcome& parallel, const std::string& what) {
  EXPECT_EQ(parallel.result, plain.result) << what;
  EXPECT_EQ(parallel.summary.failure, plain.summary.failure) << what;
  EXPECT_EQ(parallel.summary.failedName, plain.summary.failedName) << what;
  EXPECT_EQ(parallel.summary.written, plain.summary.written) << what;
  EXPECT_EQ(parallel.files, plain.files) << what;
  EXPECT_TRUE(parallel.contents == plain.contents) << what;
  EXPECT_EQ(parallel.reports, plain.reports) << what;
  ASSERT_EQ(parallel.summary.files.size(), plain.summary.files.size()) << what;
  for (std::size_t i = 0; i < plain.summary.files.size(); ++i) {
    EXPECT_EQ(parallel.summary.files[i].status, plain.summary.files[i].status) << what << ", file " << i;
    EXPECT_EQ(parallel.summary.files[i].reason, plain.summary.files[i].reason) << what << ", file " << i;
  }
}

TEST(ParallelExtractionTest, SameFilesAndFailuresForEveryThreadCount) {
  // Sizes that are not multiples of 8 or of the ring's pieces, an empty file, several files in
  // one piece, and files many pieces long.
  ContainerRecipe recipe;
  recipe.key = "Key";
  recipe.files = {
      {"small.txt", Text(1000, 1)},  {"empty.txt", {}},
      {"odd.bin", Noise(4093, 2)},   {"large.bin", Noise(3 * 1024 * 1024 + 5, 3)},
      {"text.txt", Text(900000, 4)}, {"tail.bin", Noise(77, 5)},
  };
  for (std::uint16_t flags : {std::uint16_t{0}, COMPRESSED_FLAG}) {
    recipe.flags = flags;
    const auto intact = CutIntoBlocks(WriteContainerStream(recipe));
    ASSERT_GT(intact.size(), 20u);
    struct Damage {
      const char* what;
      std::size_t block;  // the block to drop (and everything after it) or to cut short
      bool cut;
    };
    const Damage damages[] = {
        {"intact", intact.size(), false},
        {"block 1 missing", 1, false},
        {"block 5 cut short", 5, true},
        {"a late block missing", intact.size() - 3, false},
        {"the last block cut short", intact.size() - 1, true},
    };
    for (const Damage& damage : damages) {
      auto blocks = intact;
      if (damage.block < blocks.size()) {
        if (damage.cut) {
          blocks[damage.block].resize(333);
        } else {
          blocks.resize(damage.block);
        }
      }
      const std::string what = std::string(damage.what) + (flags != 0 ? ", compressed" : "");
      const Outcome plain = Extract(recipe, blocks, 1);
      EXPECT_EQ(plain.result, damage.block == intact.size() ? 1 : 0) << what;
      for (int threads : {2, 7}) ExpectSame(plain, Extract(recipe, blocks, threads), what + ", -j " + std::to_string(threads));
    }
  }
}

TEST(ParallelExtractionTest, ManyCompressedFilesDecodeAlikeAndFailAlike) {
  // Many files decoded straight from the stream and written on another thread: several within
  // one ring piece, some larger than the writer's runs; among them a stream with no end item, a
  // stream whose end item comes before its stored bytes end, and an empty stored stream.
  ContainerRecipe recipe;
  recipe.key = "Key";
  recipe.flags = COMPRESSED_FLAG;
  for (int i = 0; i < 40; ++i) {
    const std::size_t size = i % 5 == 0 ? 700000 + static_cast<std::size_t>(i) * 13 : 3000 + static_cast<std::size_t>(i) * 101;
    recipe.files.push_back({"text" + std::to_string(i) + ".txt", Text(size, 100 + static_cast<unsigned>(i))});
  }
  // A literal 'A' and nothing more; a literal, the end item, then bytes nobody reads; nothing.
  recipe.files[7] = {"no-end.txt", {0xA0, 0x80}, true};
  recipe.files[12] = {"early-end.txt", {0xA0, 0x80, 0x00, 0x00, 0x55, 0x55, 0x55}, true};
  recipe.files[21] = {"empty.txt", {}, true};
  const auto intact = CutIntoBlocks(WriteContainerStream(recipe));
  struct Case {
    const char* what;
    std::size_t cutAt;  // blocks kept (all when past the end)
    std::size_t fileSizeLimit;
  };
  const Case cases[] = {
      {"intact", intact.size(), 0},
      {"cut in the middle", intact.size() / 2, 0},
      {"files over a size limit", intact.size(), 600000},
  };
  for (const Case& c : cases) {
    auto blocks = intact;
    if (c.cutAt < blocks.size()) blocks.resize(c.cutAt);
    const Outcome plain = Extract(recipe, blocks, 1, c.fileSizeLimit);
    EXPECT_EQ(plain.result, 0) << c.what;  // the damaged files fail on every road
    EXPECT_EQ(plain.summary.files[7].reason, FileReason::DamagedData) << c.what;
    EXPECT_EQ(plain.summary.files[12].status, FileStatus::Written) << c.what;
    if (c.fileSizeLimit != 0) EXPECT_EQ(plain.summary.files[0].reason, FileReason::SizeLimit) << c.what;
    for (int threads : {2, 7}) {
      ExpectSame(plain, Extract(recipe, blocks, threads, c.fileSizeLimit), std::string(c.what) + ", -j " + std::to_string(threads));
    }
  }
}

}  // namespace
}  // namespace kovessa
