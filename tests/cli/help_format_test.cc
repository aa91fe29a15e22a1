// The help text wrapped at word boundaries.
#include <gtest/gtest.h>

#include "cli/help_format.h"

namespace kovessa::cli {
namespace {

// Compares the whole result of WrapWords for each row. The indent goes on every line but the
// first, whether the width or the text itself ends the line: "a b c d" at width 5 and indent 2
// puts "d" behind two blanks.
TEST(HelpFormat, WrapsAtBlanksAndKeepsLineEnds) {
  const struct {
    const char* text;
    std::size_t width;
    std::size_t indent;
    const char* wrapped;
  } cases[] = {
      {"one two three", 80, 0, "one two three"},
      {"one two three", 7, 0, "one two\nthree"},
      {"one two three", 3, 0, "one\ntwo\nthree"},
      {"a b c d", 5, 2, "a b c\n  d"},
      {"unbreakable-word tail", 5, 0, "unbreakable-word\ntail"},  // never cut inside a word
      {"first line\nsecond", 80, 1, "first line\n second"},
      {"spaced   out", 80, 0, "spaced out"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapWords(c.text, c.width, c.indent), c.wrapped) << c.text << " / " << c.width;
  }
}

}  // namespace
}  // namespace kovessa::cli
