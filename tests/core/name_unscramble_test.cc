/*
 * Checks the pseudo-random draws behind name scrambling, then the transform itself, then the rule
 * for valid keys. A name byte is XORed with a key byte and the low byte of a draw, so one routine
 * both scrambles and restores. The generator must be seeded before drawing, and the round trips
 * here pass the name's length as the seed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/name_key.h"
#include "container/name_unscramble.h"
#include "creator/name_scramble.h"

namespace kovessa {
namespace {

TEST(NameRandomTest, KnownSequences) {
  struct Case {
    std::uint16_t seed;
    std::vector<std::uint16_t> draws;
  };
  const Case cases[] = {
      {1, {41, 18467, 6334, 26500, 19169}},
      {0, {38, 7719, 21238}},
  };
  for (const Case& c : cases) {
    NameRandom random;
    SeedNameRandom(random, c.seed);
    for (std::uint16_t expected : c.draws) {
      EXPECT_EQ(DrawNameRandom(random), expected) << "seed " << c.seed;
    }
  }
}

TEST(NameRandomTest, SeedingDropsTheUpperHalfOfTheState) {
  NameRandom random;
  random.state = 0xDEAD0000u;
  SeedNameRandom(random, 1);
  EXPECT_EQ(DrawNameRandom(random), 41);
}

// Draw 18467 is 72 * 256 + 35, so it mixes in 35. The first stored byte comes out as 'h' ^ 'A' ^
// 41 = 0, which is why the length is passed as a count.
TEST(UnscrambleNameTest, MixesKeyAndDrawsByteForByte) {
  // Seed 1 mixes in 41, 35, 190, 132, 225 (the low bytes of the draws).
  const char key[] = "ABCDEFGHIJKLMNOP";
  const std::uint8_t mixed[] = {41, 35, 190, 132, 225};
  const std::string plain = "hello";
  std::string stored(5, '\0');
  for (int i = 0; i < 5; ++i) {
    stored[i] = static_cast<char>(plain[i] ^ key[i] ^ mixed[i]);
  }
  // The filler makes the string comparison depend on a terminator being written at out[5].
  char out[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  UnscrambleName(out, stored.data(), key, 5, 1);
  EXPECT_STREQ(out, "hello");
}

TEST(UnscrambleNameTest, IsItsOwnInverseAndRepeatsTheKey) {
  const char key[] = "0123456789abcdef";
  std::string plain;
  // 255 bytes run through the 16-byte key 15 times and then use 15 bytes more; the values 32 to
  // 231 include no zero.
  for (int i = 0; i < 255; ++i) plain.push_back(static_cast<char>(0x20 + i % 200));
  std::string stored = ScrambleName(plain, key);
  ASSERT_EQ(stored.size(), plain.size());
  std::vector<char> back(plain.size() + 1);
  UnscrambleName(back.data(), stored.data(), key, static_cast<std::int16_t>(stored.size()),
                 static_cast<std::uint16_t>(stored.size()));
  EXPECT_EQ(std::string(back.data(), plain.size()), plain);
}

TEST(UnscrambleNameTest, EmptyAndNegativeCountsGiveAnEmptyName) {
  char out[2] = {'x', 'x'};
  UnscrambleName(out, "", BuildNameKey(), 0, 0);
  EXPECT_EQ(out[0], '\0');
  out[0] = 'x';
  UnscrambleName(out, "abc", BuildNameKey(), -3, 3);
  EXPECT_EQ(out[0], '\0');
}

TEST(UnscrambleNameTest, NamesOfTheSameLengthShareTheirMixedBytes) {
  const char* key = BuildNameKey();
  std::string a = ScrambleName("abcdef", key);
  std::string b = ScrambleName("uvwxyz", key);
  for (int i = 0; i < 6; ++i) {
    // Equal length means equal seed, so key and draw cancel out: 'a' ^ 'u' is 0x14 in both forms.
    EXPECT_EQ(a[i] ^ b[i], "abcdef"[i] ^ "uvwxyz"[i]);
  }
}

TEST(UnscrambleNameTest, AZeroByteEndsTheNameAsText) {
  const char* key = BuildNameKey();
  // The explicit length keeps the bytes after the embedded zero.
  std::string plain("ab\0cd", 5);
  std::string stored = ScrambleName(plain, key);
  char out[6];
  UnscrambleName(out, stored.data(), key, 5, 5);
  EXPECT_STREQ(out, "ab");
}

TEST(NameKeyTest, BuildKeyIsValidAndValidationIsStrict) {
  EXPECT_EQ(IsValidNameKey(BuildNameKey()), 1);
  EXPECT_EQ(IsValidNameKey("0123456789abcdef"), 1);
  EXPECT_EQ(IsValidNameKey("0123456789abcde"), 0);
  EXPECT_EQ(IsValidNameKey("0123456789abcdefg"), 0);
  // This key and the next have 16 characters, so only the last character can fail them.
  EXPECT_EQ(IsValidNameKey("0123456789abcde\x7F"), 0);
  EXPECT_EQ(IsValidNameKey("0123456789abcde\t"), 0);
  EXPECT_EQ(IsValidNameKey(nullptr), 0);
}

}  // namespace
}  // namespace kovessa
