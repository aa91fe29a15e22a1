// Padding, packing and checking the key against the container's check block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/blowfish.h"
#include "container/key_check.h"
#include "container/container_context.h"
#include "creator/container_writer.h"
#include "platform/memory_block_source.h"

namespace kovessa {
namespace {

// Pads a key as typed and returns the whole buffer by value, terminator included. Input beyond 16
// bytes is cut before PadKey sees it, and the zeroed buffer ends a shorter key.
std::array<std::uint8_t, KEY_BUFFER_SIZE> Padded(const std::string& typed) {
  char buffer[KEY_BUFFER_SIZE] = {};
  std::memcpy(buffer, typed.data(), std::min<std::size_t>(typed.size(), PADDED_KEY_LENGTH));
  PadKey(buffer);
  std::array<std::uint8_t, KEY_BUFFER_SIZE> padded;
  std::memcpy(padded.data(), buffer, KEY_BUFFER_SIZE);
  return padded;
}

TEST(PadKeyTest, FillsWithBlanksToSixteenBytes) {
  struct Case {
    std::string typed;
    std::string padded;
  };
  // "abc" and "abc   " pad to the same key, so blanks typed at the end make no difference. Bytes
  // above 0x7F pass through unchanged.
  const Case cases[] = {
      {"", std::string(16, ' ')},
      {"abc", "abc" + std::string(13, ' ')},
      {"abc   ", "abc" + std::string(13, ' ')},
      {"0123456789abcdef", "0123456789abcdef"},
      {"\x93\xFA\x96\x7B", "\x93\xFA\x96\x7B" + std::string(12, ' ')},
  };
  for (const Case& c : cases) {
    auto padded = Padded(c.typed);
    // The string is read up to the first zero, so a missing terminator after the 16 bytes would
    // show as well.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(padded.data())), c.padded) << c.typed;
  }
}

TEST(PadKeyTest, OnlyTheFirstSixteenBytesCount) {
  char buffer[KEY_BUFFER_SIZE];
  std::memset(buffer, 'k', sizeof buffer);  // no terminator among the 17 bytes
  PadKey(buffer);
  // PadKey must itself set the zero at index 16, overwriting the 17th 'k'.
  EXPECT_EQ(std::string(buffer), std::string(16, 'k'));
}

// The bit tables of the packed lengths, written out field by field.
std::vector<std::uint8_t> PackByTable(const std::uint8_t* b, int n) {
  // Takes bits `high` down to `low` of byte i, moved to the bottom. For 0x6D, bits 4 to 2 are
  // (0x6D >> 2) & 7 = 3.
  auto bits = [&](int i, int high, int low) { return (b[i] >> low) & ((1 << (high - low + 1)) - 1); };
  // Packing takes the low n bits of each of the first eight key bytes, and 8 * n bits make exactly
  // n bytes. The tables are spelled out so that they do not share a loop mistake with PackKey.
  switch (n) {
    case 4:
      return {std::uint8_t(bits(0, 3, 0) << 4 | bits(1, 3, 0)), std::uint8_t(bits(2, 3, 0) << 4 | bits(3, 3, 0)),
              std::uint8_t(bits(4, 3, 0) << 4 | bits(5, 3, 0)), std::uint8_t(bits(6, 3, 0) << 4 | bits(7, 3, 0))};
    case 5:
      // Fields straddle the byte borders: the first byte holds 5 bits of key byte 0 and the top 3
      // of key byte 1, and the second holds 2 + 5 + 1 bits from three key bytes.
      return {std::uint8_t(bits(0, 4, 0) << 3 | bits(1, 4, 2)),
              std::uint8_t(bits(1, 1, 0) << 6 | bits(2, 4, 0) << 1 | bits(3, 4, 4)),
              std::uint8_t(bits(3, 3, 0) << 4 | bits(4, 4, 1)),
              std::uint8_t(bits(4, 0, 0) << 7 | bits(5, 4, 0) << 2 | bits(6, 4, 3)),
              std::uint8_t(bits(6, 2, 0) << 5 | bits(7, 4, 0))};
    case 7:
      return {std::uint8_t(bits(0, 6, 0) << 1 | bits(1, 6, 6)), std::uint8_t(bits(1, 5, 0) << 2 | bits(2, 6, 5)),
              std::uint8_t(bits(2, 4, 0) << 3 | bits(3, 6, 4)), std::uint8_t(bits(3, 3, 0) << 4 | bits(4, 6, 3)),
              std::uint8_t(bits(4, 2, 0) << 5 | bits(5, 6, 2)), std::uint8_t(bits(5, 1, 0) << 6 | bits(6, 6, 1)),
              std::uint8_t(bits(6, 0, 0) << 7 | bits(7, 6, 0))};
  }
  // Another length gives an empty result, which cannot equal n packed bytes, so a length added to
  // the test without a table fails.
  return {};
}

TEST(PackKeyTest, PackedLengthsFollowTheBitTables) {
  // The 0xFF key shows a field that is masked too narrowly, the mixed bytes show misplaced bits,
  // and the 16-byte key shows that bytes after the eighth do not count.
  const std::string keys[] = {"12345678", "abcdefghijklmnop", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
                              "\x80\x01\x7F\xAA\x55\xC3\x3C\x99", "        "};
  for (int n : {4, 5, 7}) {
    for (const std::string& key : keys) {
      auto padded = Padded(key);
      std::uint8_t packed[KEY_BUFFER_SIZE];
      // The fill makes stray writes visible: after the n packed bytes PackKey writes one zero, and
      // the byte behind it must still be 0xEE.
      std::memset(packed, 0xEE, sizeof packed);
      PackKey(packed, padded.data(), static_cast<std::uint16_t>(n));
      EXPECT_EQ(std::vector<std::uint8_t>(packed, packed + n), PackByTable(padded.data(), n)) << "n=" << n;
      EXPECT_EQ(packed[n], 0);
      EXPECT_EQ(packed[n + 1], 0xEE);
    }
  }
  // A readable case: the low nibbles of "12345678" are 1 to 8.
  std::uint8_t packed[KEY_BUFFER_SIZE];
  // The characters are 0x31 to 0x38, so joining their low nibbles gives 12 34 56 78. The temporary
  // array lives until the call is over, which keeps its pointer valid.
  PackKey(packed, Padded("12345678").data(), 4);
  EXPECT_EQ(std::vector<std::uint8_t>(packed, packed + 4), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
}

TEST(PackKeyTest, OtherLengthsCopyThePaddedKey) {
  auto padded = Padded("0123456789");
  // Lengths other than 4, 5 and 7 are copied unpacked. At 16 the closing zero lands on index 16,
  // the last byte of the buffer, so there is no byte behind it to check.
  for (int n : {1, 2, 3, 6, 8, 9, 15, 16}) {
    std::uint8_t out[KEY_BUFFER_SIZE];
    std::memset(out, 0xEE, sizeof out);
    PackKey(out, padded.data(), static_cast<std::uint16_t>(n));
    EXPECT_EQ(std::memcmp(out, padded.data(), n), 0) << n;
    EXPECT_EQ(out[n], 0) << n;
  }
  std::uint8_t out[KEY_BUFFER_SIZE];
  PackKey(out, padded.data(), 16);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "0123456789      ");
}

// A container with BLOCK0 open, made either from a recipe with a chosen key and key length or from
// header bytes given directly, which is how damaged headers get in.
struct Container {
  MemoryBlockSource source;
  ContainerContext context;

  Container(const std::string& key, std::uint16_t keyLength) {
    ContainerRecipe recipe;
    recipe.key = key;
    recipe.keyLength = keyLength;
    // Two files, one of them empty; a later test expects to find this count of 2 in the context.
    recipe.files = {{"a.txt", {1, 2, 3}}, {"b.txt", {}}};
    source = MakeContainerBlocks(recipe);
    EXPECT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  }

  explicit Container(std::vector<std::uint8_t> block0) {
    source.SetBlock("BLOCK0", std::move(block0));
    EXPECT_EQ(OpenBlock(context, source, "BLOCK0", BLOCK_TYPE), 1);
  }

  // Pads the typed key before checking it. CheckKey works on the container's own context, so what
  // one check leaves there is still present at the next.
  KeyVerdict Check(const std::string& typed) { return CheckKey(Padded(typed).data(), context); }
};

TEST(CheckKeyTest, AcceptsTheKeyAndRejectsNearMisses) {
  struct Case {
    std::string made;
    std::uint16_t keyLength;
    std::string typed;
    KeyVerdict verdict;
  };
  // Key lengths 1, 6, 8 and 16 bring in both ends of the range. With length 1, "s" and "short"
  // give the same cipher key, so the block deciphers properly and the full padded key has to tell
  // them apart.
  const Case cases[] = {
      {"Open Sesame", 16, "Open Sesame", KeyVerdict::Accepted},
      {"Open Sesame", 16, "open Sesame", KeyVerdict::Rejected},  // case counts
      {"Open Sesame", 16, "Open Sesame     ", KeyVerdict::Accepted},  // blanks up to 16
      {"Open Sesame", 16, "Open Sesam", KeyVerdict::Rejected},
      {"0123456789abcdef", 16, "0123456789abcdefXYZ", KeyVerdict::Accepted},  // cut at 16
      {"", 16, "", KeyVerdict::Accepted},  // 16 blanks
      {"", 8, "        ", KeyVerdict::Accepted},
      {"short", 6, "short", KeyVerdict::Accepted},
      {"short", 1, "s", KeyVerdict::Rejected},  // same cipher key, other padded key
      {"\x93\xFA\x96\x7B\x8C\xEA", 16, "\x93\xFA\x96\x7B\x8C\xEA", KeyVerdict::Accepted},
  };
  for (const Case& c : cases) {
    Container container(c.made, c.keyLength);
    EXPECT_EQ(container.Check(c.typed), c.verdict) << "made '" << c.made << "' typed '" << c.typed << "'";
  }
}

TEST(CheckKeyTest, PackedKeysShareTheCipherKeyButOnlyTheStoredKeyPasses) {
  struct Case {
    std::uint16_t keyLength;
    std::string made;
    std::string sameLowBits;
  };
  // 'a' = 0x61 and 'q' = 0x71 agree in their low 4 bits; 'A' = 0x41 and 'a' in their low 5.
  const Case cases[] = {{4, "abcdefgh", "qrstuvwx"}, {5, "abcdefgh", "ABCDEFGH"}, {7, "abcdefgh", "\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8"}};
  for (const Case& c : cases) {
    Container container(c.made, c.keyLength);
    EXPECT_EQ(container.Check(c.sameLowBits), KeyVerdict::Rejected);
    // Copied now because the next check writes the same field. The rejected key has to leave its
    // cipher key in the context for this comparison to work.
    std::vector<std::uint8_t> rejectedKey(container.context.cipherKey, container.context.cipherKey + c.keyLength);
    EXPECT_EQ(container.Check(c.made), KeyVerdict::Accepted);
    std::vector<std::uint8_t> acceptedKey(container.context.cipherKey, container.context.cipherKey + c.keyLength);
    EXPECT_EQ(rejectedKey, acceptedKey) << c.keyLength;
  }
}

TEST(CheckKeyTest, AcceptedCheckLeavesThePlainCheckBlockAndTheKeyedCipher) {
  Container container("0123456789", 16);
  // A wrong key goes first so that anything it left in the cipher or the context would spoil the
  // comparisons below.
  EXPECT_EQ(container.Check("wrong"), KeyVerdict::Rejected);
  ASSERT_EQ(container.Check("0123456789"), KeyVerdict::Accepted);
  // The block is deciphered in place, and comparing it as a string needs a zero after its 16
  // bytes.
  EXPECT_STREQ(reinterpret_cast<char*>(container.context.checkBlock), "0123456789      ");
  EXPECT_STREQ(reinterpret_cast<char*>(container.context.cipherKey), "0123456789      ");
  EXPECT_EQ(container.context.keyLength, 16);
  EXPECT_EQ(container.context.fileCount, 2);
  // The schedule is the one of this key, whatever was tried before.
  BlowfishContext fresh;
  BlowfishSetKey(fresh, container.context.cipherKey, 16);
  // The key schedule is 18 words of P-array and four S-boxes of 256 words each. Comparing all of
  // it shows that the schedule was built afresh from this key.
  EXPECT_EQ(std::memcmp(fresh.pArray.get(), container.context.cipher.pArray.get(), 18 * 4), 0);
  EXPECT_EQ(std::memcmp(fresh.sBoxes.get(), container.context.cipher.sBoxes.get(), 1024 * 4), 0);
}

// Header bytes of a container with key length `keyLength`, made by hand from a proper one.
std::vector<std::uint8_t> WithKeyLength(std::uint16_t keyLength) {
  ContainerRecipe recipe;
  recipe.banner = "";
  recipe.description = "";
  recipe.title = "";
  recipe.key = "k";
  recipe.keyLength = 16;
  std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  // banner length, flags (2), description length, title length: keyLength at offset 5.
  stream[5] = static_cast<std::uint8_t>(keyLength);
  stream[6] = static_cast<std::uint8_t>(keyLength >> 8);
  return stream;
}

TEST(CheckKeyTest, DamagedHeadersAreRefusedWithoutKeyingTheCipher) {
  // 0 and 17 lie just outside the valid lengths 1 to 16. 0xFFFF has both bytes set, so reading it
  // as a negative number would show.
  std::vector<std::vector<std::uint8_t>> damaged = {WithKeyLength(0), WithKeyLength(17), WithKeyLength(0xFFFF)};
  std::vector<std::uint8_t> cut = WriteContainerStream(ContainerRecipe{});
  cut.resize(cut.size() - 1);  // the check block lacks its last byte
  damaged.push_back(cut);
  // An empty block still opens, so it is the check that has to report the damage.
  damaged.push_back({});
  // Length 16 leaves the header as it was made, so the file count is the one thing wrong with it.
  std::vector<std::uint8_t> tooManyFiles = WithKeyLength(16);
  tooManyFiles[7] = 0xFD;  // fileCount 253, at offset 7, low byte first
  tooManyFiles[8] = 0x00;
  damaged.push_back(tooManyFiles);

  for (std::size_t i = 0; i < damaged.size(); ++i) {
    Container container(damaged[i]);
    // Gives the cipher a known schedule first, so that there is something a wrongly timed key
    // setup would change.
    BlowfishSetKey(container.context.cipher, reinterpret_cast<const std::uint8_t*>("before"), 6);
    // Setting a Blowfish key rewrites the P-array, so comparing its 18 words is enough to notice a
    // new key.
    std::vector<std::uint32_t> pBefore(container.context.cipher.pArray.get(), container.context.cipher.pArray.get() + 18);
    std::memset(container.context.cipherKey, 0xEE, sizeof container.context.cipherKey);
    // The header has to be judged in full before the key is packed or the cipher keyed; the cut
    // check block shows that this includes the last bytes.
    EXPECT_EQ(container.Check("k"), KeyVerdict::Damaged) << "case " << i;
    std::vector<std::uint32_t> pAfter(container.context.cipher.pArray.get(), container.context.cipher.pArray.get() + 18);
    EXPECT_EQ(pBefore, pAfter) << "case " << i;
    for (std::uint8_t b : container.context.cipherKey) EXPECT_EQ(b, 0xEE) << "case " << i;
  }
}

TEST(CheckKeyTest, ACheckBlockWithAZeroByteIsRejected) {
  // A block that deciphers to "abcdefgh\0ijklmno": a comparison of only the bytes before the
  // zero would wrongly take it for "abcdefgh".
  ContainerRecipe recipe;
  recipe.key = "abcdefgh";
  recipe.keyLength = 8;
  std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  BlowfishContext cipher;
  // With key length 8 the cipher key is the first eight bytes of the padded key, here the typed
  // key itself.
  BlowfishSetKey(cipher, reinterpret_cast<const std::uint8_t*>("abcdefgh"), 8);
  std::uint8_t plain[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0, 'i', 'j', 'k', 'l', 'm', 'n', 'o'};
  // Without files, the check block is the last 16 bytes of the stream.
  std::uint8_t* check = stream.data() + stream.size() - 16;
  std::uint8_t expectPadded[16];
  DecryptBuffer(cipher, check, expectPadded, 16);
  // Proves that the pointer and the key are right before the block is overwritten. Otherwise a
  // rejection at the end could come from a badly built test.
  ASSERT_EQ(std::memcmp(expectPadded, "abcdefgh        ", 16), 0);
  // Replace it by the enciphered text with the zero byte; encryption = the inverse of decryption.
  for (int half = 0; half < 2; ++half) {
    // Each 8-byte half is enciphered by itself, with no chaining between the two. The block
    // function changes l and r in place, and memcpy moves them without regard to alignment.
    std::uint32_t l, r;
    std::memcpy(&l, plain + 8 * half, 4);
    std::memcpy(&r, plain + 8 * half + 4, 4);
    BlowfishEncryptBlock(cipher, l, r);
    std::memcpy(check + 8 * half, &l, 4);
    std::memcpy(check + 8 * half + 4, &r, 4);
  }
  Container container(stream);
  // The first eight bytes match the key and a zero follows, so a string comparison that stopped
  // there would be fooled. All 16 bytes have to be compared.
  EXPECT_EQ(container.Check("abcdefgh"), KeyVerdict::Rejected);
}

TEST(CheckKeyTest, NoBlockOpenChangesNothing) {
  ContainerContext context;
  // A value no valid header could give, so any write to the field shows. With no block open the
  // answer is Rejected, not Damaged, and the context is left alone.
  context.keyLength = 99;
  auto padded = Padded("x");
  EXPECT_EQ(CheckKey(padded.data(), context), KeyVerdict::Rejected);
  EXPECT_EQ(context.keyLength, 99);
}

}  // namespace
}  // namespace kovessa
