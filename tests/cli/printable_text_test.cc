/*
 * Pins down how raw bytes become text that is fit to print, for container text in CP932 and for
 * host text in UTF-8. Two tables give exact outputs for chosen inputs. ReadBack undoes the
 * escapes, which lets the third test show that different inputs never look alike over a large
 * generated set, and the last test scans the printed bytes themselves for controls. The tests
 * share no state and can run in any order.
 */
#include "cli/printable_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace kovessa::cli {
namespace {

struct Case {
  const char* what;
  // A std::string and not a char pointer, so that a case can hold a zero byte: std::string("a\0b",
  // 3) keeps all three bytes.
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
      {"container separator shown plainly", "dir\\sub\\a.txt", "dir\\sub\\a.txt"},
      {"backslash before text that looks like an escape", "a\\x1b", "a\\\\x1b"},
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
      {"Windows path keeps its separators", "Z:\\tmp\\out\\file.txt", "Z:\\tmp\\out\\file.txt"},
      {"folder named like a word starting with u or x", "C:\\users\\xmas", "C:\\users\\xmas"},
      {"folder named like an escape", "C:\\x1b\\u009bz", "C:\\\\x1b\\\\u009bz"},
      {"backslash before an escaped character", "a\\\x1b", "a\\\\\\x1b"},
      {"two backslashes", "a\\\\b", "a\\\\\\b"},
      {"backslash at the end", "dir\\", "dir\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableHost(c.input), c.shown) << c.what;
}

// Reads shown text back: \\ is a backslash, \xNN a byte, \uNNNN a character, and a backslash
// before anything else stands for itself.
std::string ReadBack(const std::string& shown) {
  const auto isHex = [&](std::size_t from, std::size_t count) {
    // An escape cut off by the end of the text is no escape; its backslash then stands for itself.
    if (from + count > shown.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(shown[i]))) return false;
    return true;
  };
  std::string text;
  // The loop header does not advance i: each branch moves it past exactly what it consumed, 1, 2,
  // 4 or 6 characters.
  for (std::size_t i = 0; i < shown.size();) {
    if (shown[i] != '\\') {
      text += shown[i++];
    } else if (i + 1 < shown.size() && shown[i + 1] == '\\') {
      text += '\\', i += 2;
    } else if (i + 1 < shown.size() && shown[i + 1] == 'x' && isHex(i + 2, 2)) {
      text += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16)), i += 4;
    } else if (i + 1 < shown.size() && shown[i + 1] == 'u' && isHex(i + 2, 4)) {
      const int code = std::stoi(shown.substr(i + 2, 4), nullptr, 16);  // C1 only: two UTF-8 bytes
      text += static_cast<char>(0xC0 | (code >> 6)), text += static_cast<char>(0x80 | (code & 0x3F)), i += 6;
    } else {
      text += shown[i++];
    }
  }
  return text;
}

TEST(PrintableText, ShownTextReadsBackAsTheOneInput) {
  // Every string of up to five pieces from backslashes, escape look-alikes and controls.
  const std::string pieces[] = {"\\", "x", "u", "1", "b", "0", "9", "\x1b", "\xc2\x9b", "/"};
  std::vector<std::string> inputs{""};
  std::vector<std::string> level{""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& shorter : level)
      for (const std::string& piece : pieces) longer.push_back(shorter + piece);
    inputs.insert(inputs.end(), longer.begin(), longer.end());
    // Must follow the insert above, since the move gives up the strings of longer. Each round
    // extends only the previous length, tenfold, up to 100000 strings of five pieces.
    level = std::move(longer);
  }
  for (const std::string& input : inputs) {
    ASSERT_EQ(ReadBack(PrintableHost(input)), input) << PrintableHost(input);
    // Container text that is ASCII but for a byte with no character reads back the same too.
    if (input.find('\xc2') != std::string::npos) continue;
    // Inputs with 0xC2 are skipped because CP932 reads that byte as a half-width katakana, printed
    // as UTF-8 that ReadBack does not convert back.
    ASSERT_EQ(ReadBack(PrintableCp932(input + "\xa0")), input + "\xa0") << PrintableCp932(input + "\xa0");
  }
}

TEST(PrintableText, NothingPrintedHoldsAControlByteOrALineBreak) {
  // Every single byte and every pair of bytes, as container text and as host text.
  for (int a = 0; a < 256; ++a) {
    // The counters are int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
      const std::string input{static_cast<char>(a), static_cast<char>(b)};
      for (const std::string& shown : {PrintableCp932(input), PrintableHost(input)}) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
          // Where plain char is signed, bytes from 0x80 up would be negative and fail the
          // comparison with 0x20.
          const unsigned char c = static_cast<unsigned char>(shown[i]);
          ASSERT_TRUE(c >= 0x20 && c != 0x7F) << a << " " << b;
          // The controls U+0080 to U+009F are encoded as 0xC2 and a byte from 0x80 to 0x9F. That
          // second byte alone proves nothing, as it also occurs inside ordinary characters such as
          // e6 97 a5.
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
