// A container session: it opens, unlocks, extracts and tests, and on every road out it leaves
// no byte of the key behind: not the padded key, the deciphered check block, the packed
// cipher key, nor the cipher's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "cipher/blowfish.h"
#include "cipher/blowfish_wide.h"
#include "container/session.h"
#include "creator/container_writer.h"
#include "platform/recording_user.h"
#include "platform/test_file_system.h"

namespace kovessa {
namespace {

template <typename T>
bool AllZero(const T* values, std::size_t count) {
  return std::all_of(values, values + count, [](T value) { return value == 0; });
}

// Every place the key or something made from it can lie in a session.
void ExpectNoKeyBytes(const ContainerSession& session) {
  const ContainerContext& context = session.context;
  EXPECT_TRUE(AllZero(session.paddedKey, sizeof session.paddedKey));
  EXPECT_TRUE(AllZero(context.checkBlock, sizeof context.checkBlock));
  EXPECT_TRUE(AllZero(context.cipherKey, sizeof context.cipherKey));
  EXPECT_TRUE(AllZero(context.cipher.pArray.get(), BLOWFISH_P_WORDS));
  EXPECT_TRUE(AllZero(context.cipher.sBoxes.get(), BLOWFISH_S_WORDS));
  if (context.cipher.wideBoxes != nullptr) {
    EXPECT_TRUE(AllZero(context.cipher.wideBoxes.get(), BLOWFISH_BYTE_PLANE_BYTES));
  }
}

// No key left, and the block given back: the session has ended.
void ExpectNoKeyLeft(const ContainerSession& session) {
  ExpectNoKeyBytes(session);
  EXPECT_EQ(session.context.blockHandle, 0u);
}

class ThrowingUser : public ExtractionUser {
 public:
  int ConfirmOverwrite(const char*) override { return 1; }
  void ReportWrittenFile(const char*) override { throw std::runtime_error("the front end gave up"); }
};

struct SessionFixture : ::testing::Test {
  ContainerRecipe recipe;
  MemoryBlockSource blocks;
  TestFileSystem files;
  ContainerSession session;

  SessionFixture() {
    recipe.key = "Open Sesame";
    // 7 bytes: the packed key differs from the padded key, so both are looked for.
    recipe.keyLength = 7;
    recipe.files = {{"a.txt", std::vector<std::uint8_t>(3000, 'a')}, {"b.bin", std::vector<std::uint8_t>(700, 7)}};
    blocks = MakeContainerBlocks(recipe);
    files.AddDirectory("O:\\out");
    EXPECT_EQ(OpenSession(session, blocks), 1);
  }
};

TEST_F(SessionFixture, ExtractionLeavesNoKey) {
  ASSERT_EQ(UnlockSession(session, "Open Sesame"), KeyVerdict::Accepted);
  // The padded and the packed key were only there to key the cipher.
  EXPECT_TRUE(AllZero(session.paddedKey, sizeof session.paddedKey));
  EXPECT_TRUE(AllZero(session.context.cipherKey, sizeof session.context.cipherKey));
  // Keyed: the check block holds the padded key and the tables the schedule, until the end.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(session.context.checkBlock)), "Open Sesame     ");
  EXPECT_FALSE(AllZero(session.context.cipher.sBoxes.get(), BLOWFISH_S_WORDS));
  RecordingExtractionUser user;
  ExtractionSummary summary;
  EXPECT_EQ(ExtractSession(session, blocks, files, user, "O:\\out", &summary), 1);
  EXPECT_EQ(summary.written, 2);
  ExpectNoKeyLeft(session);
  EXPECT_EQ(blocks.acquireCount, blocks.releaseCount);
}

TEST_F(SessionFixture, TestLeavesNoKey) {
  ASSERT_EQ(UnlockSession(session, "Open Sesame"), KeyVerdict::Accepted);
  std::vector<CheckedFile> checked;
  EXPECT_EQ(TestSession(session, blocks, checked), VerifyStatus::Ok);
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_TRUE(checked[0].Good() && checked[1].Good());
  ExpectNoKeyLeft(session);
}

// A wrong key leaves nothing of itself, and the block stays open for the next try.
TEST_F(SessionFixture, RefusedKeyLeavesNoKey) {
  EXPECT_EQ(UnlockSession(session, "open sesame"), KeyVerdict::Rejected);
  ExpectNoKeyBytes(session);
  EXPECT_NE(session.context.blockHandle, 0u);
  EXPECT_EQ(UnlockSession(session, "Open Sesame"), KeyVerdict::Accepted);
}

TEST_F(SessionFixture, ExceptionLeavesNoKey) {
  ASSERT_EQ(UnlockSession(session, "Open Sesame"), KeyVerdict::Accepted);
  ThrowingUser user;
  EXPECT_THROW(ExtractSession(session, blocks, files, user, "O:\\out"), std::runtime_error);
  ExpectNoKeyLeft(session);
  EXPECT_EQ(blocks.acquireCount, blocks.releaseCount);
}

TEST_F(SessionFixture, EndWithoutExtractionLeavesNoKey) {
  ASSERT_EQ(UnlockSession(session, "Open Sesame"), KeyVerdict::Accepted);
  EndSession(session);
  ExpectNoKeyLeft(session);
  // Ending twice does nothing more; the session opens again afresh.
  EndSession(session);
  EXPECT_EQ(OpenSession(session, blocks), 1);
  EXPECT_EQ(UnlockSession(session, "Open Sesame"), KeyVerdict::Accepted);
}

}  // namespace
}  // namespace kovessa
