// The tool's side of the key: what it was given or read is wiped once the container is
// unlocked, on the right key as on a wrong one, and the session keeps only what extraction needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli/container_key.h"
#include "cli/exit_status.h"
#include "container/wipe_bytes.h"
#include "creator/container_writer.h"

namespace kovessa::cli {
namespace {

bool BufferIsZero(const std::string& text) {
  return std::all_of(text.data(), text.data() + text.capacity(), [](char c) { return c == '\0'; });
}

TEST(ContainerKeyTest, WipeTextClearsTheWholeBuffer) {
  // Longer than the room inside the string object, then cut: the bytes past the end stay in the
  // buffer unless the whole capacity is wiped.
  std::string text = "a key of some thirty-odd bytes, typed";
  text.resize(4);
  WipeText(text);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(BufferIsZero(text));
  std::string shortText = "short";
  WipeText(shortText);
  EXPECT_TRUE(BufferIsZero(shortText));
}

TEST(ContainerKeyTest, GivenKeyIsWipedAfterUnlock) {
  ContainerRecipe recipe;
  recipe.key = "Open Sesame";
  recipe.files = {{"a.txt", std::vector<std::uint8_t>(10, 'a')}};
  MemoryBlockSource blocks = MakeContainerBlocks(recipe);
  const struct {
    const char* key;
    int status;
  } cases[] = {{"Open Sesame", 0}, {"open sesame", EXIT_WRONG_KEY}, {"a key longer than sixteen bytes", EXIT_WRONG_KEY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ContainerSession session;
    ASSERT_EQ(OpenSession(session, blocks), 1);
    KeySource source{true, c.key, "", true};
    EXPECT_EQ(UnlockContainer(source, "container", session), c.status);
    EXPECT_TRUE(source.key.empty());
    EXPECT_TRUE(BufferIsZero(source.key));
    EXPECT_TRUE(std::all_of(std::begin(session.paddedKey), std::end(session.paddedKey), [](char b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(std::begin(session.context.cipherKey), std::end(session.context.cipherKey),
                            [](std::uint8_t b) { return b == 0; }));
  }
}

}  // namespace
}  // namespace kovessa::cli
