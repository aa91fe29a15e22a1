#include "cli/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kovessa::cli {
namespace {

struct Case {
  const char* what;
  std::string input;
  std::string shown;
};

TEST(PrintableText, ContainerTextIsConvertedAndControlsAreVisible) {
  const Case cases[] = {
      {"plain ASCII", "report.txt", "report.txt"},
      {"two-byte text", "\x93\xfa\x96\x7b.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt"},
      {"trail byte 0x5C stays inside its character", "\x95\x5c.txt", "\xe8\xa1\xa8.txt"},
      {"escape sequence", "\x1b[2Jx", "\\x1b[2Jx"},
      {"newline and carriage return", "a\nb\rc", "a\\x0ab\\x0dc"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"backslash is doubled", "a\\x1b", "a\\\\x1b"},
      {"cut two-byte character at the end", "ab\x93", "ab\\x93"},
      {"invalid trail byte keeps the next character", "\x81\x0a", "\\x81\\x0a"},
      {"half-width katakana", "\xb1", "\xef\xbd\xb1"},
      {"byte with no character", "a\xa0z", "a\\xa0z"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableCp932(c.input), c.shown) << c.what;
}

TEST(PrintableText, HostTextKeepsValidUtf8AndEscapesTheRest) {
  const Case cases[] = {
      {"plain path", "/tmp/out/a.txt", "/tmp/out/a.txt"},
      {"UTF-8 kept", "/tmp/\xe6\x97\xa5.txt", "/tmp/\xe6\x97\xa5.txt"},
      {"C1 control after decoding (CSI)", "a\xc2\x9b" "2Jb", "a\\u009b2Jb"},
      {"tab and bell", "a\tb\a", "a\\x09b\\x07"},
      {"invalid UTF-8 byte", "a\xffz", "a\\xffz"},
      {"overlong encoding of ESC", "\xc0\x9b", "\\xc0\\x9b"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"cut sequence at the end", "a\xe6\x97", "a\\xe6\\x97"},
      {"zero byte", std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableHost(c.input), c.shown) << c.what;
}

TEST(PrintableText, NothingPrintedHoldsAControlByteOrALineBreak) {
  // Every single byte and every pair of bytes, as container text and as host text.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string input{static_cast<char>(a), static_cast<char>(b)};
      for (const std::string& shown : {PrintableCp932(input), PrintableHost(input)}) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
          const unsigned char c = static_cast<unsigned char>(shown[i]);
          ASSERT_TRUE(c >= 0x20 && c != 0x7F) << a << " " << b;
          if (c == 0xC2 && i + 1 < shown.size()) {
            const unsigned char next = static_cast<unsigned char>(shown[i + 1]);
            ASSERT_FALSE(next >= 0x80 && next <= 0x9F) << a << " " << b;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kovessa::cli
