// Progress by block, as both front ends show it: the whole is the stream the header declares,
// and each block opened moves it to that block's start.
#include <gtest/gtest.h>

#include <vector>

#include "container/session.h"
#include "container/stream_progress.h"
#include "creator/container_writer.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"

namespace kovessa {
namespace {

ContainerRecipe ThreeBlockRecipe() {
  ContainerRecipe recipe;
  recipe.key = "progress";
  // 150003 bytes of data, deciphered in whole blocks of 8: 150008 stream bytes of data behind the
  // header, so the stream spans three blocks.
  recipe.files = {{"a.bin", std::vector<std::uint8_t>(100000, 1)}, {"b.bin", std::vector<std::uint8_t>(50003, 2)}};
  return recipe;
}

TEST(StreamProgressTest, TotalIsTheWholeStream) {
  const ContainerRecipe recipe = ThreeBlockRecipe();
  const std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  MemoryBlockSource blocks = MakeContainerBlocks(recipe);
  ContainerSession session;
  ASSERT_EQ(OpenSession(session, blocks), 1);
  EXPECT_EQ(StreamLength(session.context), stream.size());
  // The header is what comes before the data.
  EXPECT_GT(stream.size(), 150008u);
  EXPECT_LT(stream.size() - 150008u, 1000u);
  EndSession(session);
  EXPECT_EQ(StreamLength(session.context), 0u);  // no block open: unknown
}

TEST(StreamProgressTest, BlocksMoveItOnlyForward) {
  StreamProgress progress;
  progress.total = 2 * BLOCK_SPAN + 100;
  const struct {
    const char* name;
    bool moves;
    std::uint64_t done;
    unsigned percent;
  } steps[] = {
      {"BLOCK0", false, 0, 0},
      {"BLOCK1", true, BLOCK_SPAN, 49},
      {"INTEGRITY", false, BLOCK_SPAN, 49},
      {"BLOCK01", false, BLOCK_SPAN, 49},  // no block name
      {"BLOCK2", true, 2 * BLOCK_SPAN, 99},
      {"BLOCK1", false, 2 * BLOCK_SPAN, 99},  // another reader behind
      {"BLOCK7", true, 2 * BLOCK_SPAN + 100, 100},  // beyond the declared stream: the whole
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(NoteBlockOpened(progress, step.name), step.moves);
    EXPECT_EQ(progress.done, step.done);
    EXPECT_EQ(ProgressPercent(progress), step.percent);
  }
  EXPECT_EQ(ProgressPercent(StreamProgress{}), 0u);
}

// An extraction read through the counting source reports every block of the stream against
// the same total.
TEST(StreamProgressTest, ExtractionReportsEachBlock) {
  const ContainerRecipe recipe = ThreeBlockRecipe();
  const std::uint64_t streamLength = WriteContainerStream(recipe).size();
  MemoryBlockSource blocks = MakeContainerBlocks(recipe);
  std::vector<StreamProgress> reports;
  ProgressBlockSource counted(blocks, streamLength, [&reports](const StreamProgress& p) { reports.push_back(p); });
  ContainerSession session;
  ASSERT_EQ(OpenSession(session, counted), 1);
  ASSERT_EQ(UnlockSession(session, "progress"), KeyVerdict::Accepted);
  TestFileSystem files;
  files.AddDirectory("O:\\out");
  RecordingExtractionUser user;
  ASSERT_EQ(ExtractSession(session, counted, files, user, "O:\\out"), 1);
  ASSERT_FALSE(reports.empty());
  std::uint64_t furthest = 0;
  for (const StreamProgress& report : reports) {
    EXPECT_EQ(report.total, streamLength);
    EXPECT_GE(report.done, furthest);
    furthest = report.done;
  }
  EXPECT_EQ(furthest, 2 * BLOCK_SPAN);
}

}  // namespace
}  // namespace kovessa
