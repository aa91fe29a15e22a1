/*
 * Checks Blowfish key schedules, single blocks and whole buffers against published vectors,
 * against nettle and against their own inverse. A key is first expanded into the tables of a
 * BlowfishContext, which the block and buffer functions then read; the tests flatten those tables
 * into one list to compare them with nettle's. Buffers pass through a byte reversal within each
 * half wherever they meet big-endian data. Random tests start their generators from one seed per
 * process, printed so that a failing run can be repeated.
 */
#include "cipher/blowfish.h"

#include <gtest/gtest.h>
#include <nettle/blowfish.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "cipher/blowfish_wide.h"
#include "creator/ecb_encrypt.h"

namespace kovessa {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns each pair of digits into one byte, so "4EF9" gives 0x4E, 0xF9. A single digit left over at
// the end is ignored.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Published vectors and nettle read each half of a block big-endian; this cipher reads them
// little-endian. Reversing every group of four bytes converts between the two.
Bytes ReverseHalves(Bytes data) {
  // Takes whole groups only; one to three bytes at the end would stay as they are. 4E F9 97 45
  // becomes 45 97 F9 4E, and a second call restores the first order.
  for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
    std::reverse(data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + 4));
  }
  return data;
}

// Needs four bytes from `at` on. The casts come before the shifts because a byte would otherwise
// be promoted to signed int, where a shift by 24 can reach the sign bit. 4E F9 97 45 gives
// 0x4EF99745.
std::uint32_t BigEndianWord(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The length is narrowed to 16 bits, so a key must be shorter than 65536 bytes.
void SetKey(BlowfishContext& context, const Bytes& key) {
  BlowfishSetKey(context, key.data(), static_cast<std::uint16_t>(key.size()));
}

// Works in place on its own copy, so the caller's bytes stay available for comparison. The size
// must be a multiple of eight, because DecryptBuffer rounds the count up to whole blocks and would
// otherwise run past the end of the vector.
Bytes Decrypt(const BlowfishContext& context, Bytes data) {
  DecryptBuffer(context, data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
  return data;
}

// The schedule as one list: P-array, then the boxes.
std::vector<std::uint32_t> Schedule(const BlowfishContext& context) {
  std::vector<std::uint32_t> words(context.pArray.get(), context.pArray.get() + BLOWFISH_P_WORDS);
  // The order matters: NettleSchedule appends its words the same way, which lets the two lists be
  // compared directly.
  words.insert(words.end(), context.sBoxes.get(), context.sBoxes.get() + BLOWFISH_S_WORDS);
  return words;
}

std::vector<std::uint32_t> NettleSchedule(const blowfish_ctx& reference) {
  std::vector<std::uint32_t> words(reference.p, reference.p + BLOWFISH_P_WORDS);
  // nettle keeps four separate boxes of 256 words; joined in order they line up with the single
  // run of box words in our context.
  for (const auto& box : reference.s) {
    words.insert(words.end(), box, box + 256);
  }
  return words;
}

blowfish_ctx NettleContext(const Bytes& key) {
  blowfish_ctx reference;
  // The result only flags keys with repeated box entries; the schedule is built regardless.
  blowfish_set_key(&reference, key.size(), key.data());
  return reference;
}

// The key repeated until it is at least `minimum` bytes long. The schedule takes the key
// cyclically over 72 bytes, so a whole number of repetitions gives the same schedule.
Bytes Repeated(const Bytes& key, std::size_t minimum) {
  Bytes out;
  // Adds whole copies, so the result may exceed `minimum`: a three-byte key with a minimum of 8
  // becomes nine bytes. The key must not be empty, or the loop would not end.
  while (out.size() < minimum) {
    out.insert(out.end(), key.begin(), key.end());
  }
  return out;
}

std::uint64_t TestSeed() {
  // A function-local static is initialised once, so every test in the process gets the same value
  // and the message appears once. Each test builds its own generator from it, so a test draws the
  // same numbers whether run alone or with the others.
  static const std::uint64_t seed = [] {
    const char* fixed = std::getenv("KOVESSA_BLOWFISH_SEED");
    // Base 0 lets the variable hold a decimal number or a hexadecimal one with 0x in front.
    const std::uint64_t value =
        fixed != nullptr ? std::strtoull(fixed, nullptr, 0) : std::random_device{}();
    std::cout << "Blowfish tests: random seed " << value
              << " (set KOVESSA_BLOWFISH_SEED to repeat)\n";
    return value;
  }();
  return seed;
}

// The generator is taken by reference, so successive calls continue one sequence instead of
// repeating the same bytes.
Bytes RandomBytes(std::mt19937_64& random, std::size_t n) {
  Bytes out(n);
  for (auto& b : out) {
    b = static_cast<std::uint8_t>(random());
  }
  return out;
}

// The initial words lie in one array, the P-array first and the four boxes after it. The chosen
// indexes are the edges: the last P word, both sides of the border between the first two boxes,
// the start of the fourth box and the very last word. A missing or shifted entry would move at
// least one of them.
TEST(BlowfishTablesTest, KnownInitialWords) {
  const std::uint32_t* p = BLOWFISH_INITIAL_WORDS;
  const std::uint32_t* s = BLOWFISH_INITIAL_WORDS + BLOWFISH_P_WORDS;
  EXPECT_EQ(p[0], 0x243F6A88u);
  EXPECT_EQ(p[1], 0x85A308D3u);
  EXPECT_EQ(p[17], 0x8979FB1Bu);
  EXPECT_EQ(s[0], 0xD1310BA6u);
  EXPECT_EQ(s[255], 0x6E85076Au);
  EXPECT_EQ(s[256], 0x4B7A70E9u);
  EXPECT_EQ(s[768], 0x3A39CE37u);
  EXPECT_EQ(s[1023], 0x3AC372E6u);
}

// Blowfish ECB test vectors published with the algorithm (the table of 34 variable-key,
// variable-text triples by Eric Young distributed by Bruce Schneier), written here as published:
// key, plaintext, ciphertext, each 64 bits big-endian.
struct KnownAnswer {
  const char* key;
  const char* plain;
  const char* cipher;
};

constexpr KnownAnswer KNOWN_ANSWERS[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(BlowfishTest, PublishedVectors) {
  // One context serves all the rows, so each key also has to replace what the previous one left
  // behind.
  BlowfishContext context;
  for (const KnownAnswer& vector : KNOWN_ANSWERS) {
    SCOPED_TRACE(std::string("key ") + vector.key + " plain " + vector.plain);
    SetKey(context, FromHex(vector.key));
    const Bytes plain = FromHex(vector.plain);
    const Bytes cipher = FromHex(vector.cipher);

    // The block functions take the halves as numbers, so the published values can be used without
    // any reversal. Only the buffer functions further down depend on the order of bytes in memory.
    std::uint32_t left = BigEndianWord(plain, 0);
    std::uint32_t right = BigEndianWord(plain, 4);
    BlowfishEncryptBlock(context, left, right);
    EXPECT_EQ(left, BigEndianWord(cipher, 0));
    EXPECT_EQ(right, BigEndianWord(cipher, 4));
    // Starts from the halves just enciphered, which the call above replaced in place, so it must
    // lead back to the plaintext.
    BlowfishDecryptBlock(context, left, right);
    EXPECT_EQ(left, BigEndianWord(plain, 0));
    EXPECT_EQ(right, BigEndianWord(plain, 4));

    // In memory each half of the published blocks stands with its bytes reversed.
    EXPECT_EQ(Decrypt(context, ReverseHalves(cipher)), ReverseHalves(plain));
    Bytes encrypted = ReverseHalves(plain);
    // Source and destination are the same pointer, which covers enciphering in place.
    EncryptBuffer(context, encrypted.data(), encrypted.data(), 8);
    EXPECT_EQ(encrypted, ReverseHalves(cipher));
  }
}

TEST(BlowfishTest, ZeroKeyBlockInMemoryOrder) {
  BlowfishContext context;
  SetKey(context, Bytes(8, 0));
  // The published ciphertext 4EF99745 6198DD78 with each half reversed, written out by hand.
  // Unlike the test above, this one does not rely on ReverseHalves, so it pins the memory order by
  // itself.
  EXPECT_EQ(Decrypt(context, {0x45, 0x97, 0xF9, 0x4E, 0x78, 0xDD, 0x98, 0x61}), Bytes(8, 0));
}

TEST(BlowfishTest, DecryptUndoesEncryptForRandomTables) {
  std::mt19937_64 random(TestSeed());
  BlowfishContext context;
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < BLOWFISH_P_WORDS; ++i) {
      // The tables are filled directly, without a key. The rounds can be undone whatever the
      // tables hold, so this checks the block functions apart from the key schedule.
      context.pArray[i] = static_cast<std::uint32_t>(random());
    }
    for (int i = 0; i < BLOWFISH_S_WORDS; ++i) {
      context.sBoxes[i] = static_cast<std::uint32_t>(random());
    }
    for (int block = 0; block < 50; ++block) {
      const auto left = static_cast<std::uint32_t>(random());
      const auto right = static_cast<std::uint32_t>(random());
      std::uint32_t l = left;
      std::uint32_t r = right;
      BlowfishEncryptBlock(context, l, r);
      // Without this, an encryption that did nothing would pass the round trip. A random block
      // that really maps to itself is too rare to matter, about one in 2^64.
      EXPECT_FALSE(l == left && r == right);
      BlowfishDecryptBlock(context, l, r);
      ASSERT_EQ(l, left);
      ASSERT_EQ(r, right);
    }
  }
}

// Expanding a key rewrites the tables it works from, so each call has to begin again from the
// initial words. Setting the same key twice would show a schedule built on top of the old one.
TEST(BlowfishTest, ScheduleDoesNotDependOnEarlierKeys) {
  const Bytes key = {'s', 'e', 'c', 'r', 'e', 't'};
  BlowfishContext once;
  SetKey(once, key);
  const auto expected = Schedule(once);

  BlowfishContext twice;
  SetKey(twice, key);
  SetKey(twice, key);
  EXPECT_EQ(Schedule(twice), expected);

  BlowfishContext other;
  // Sixteen bytes against the six of `key`, so anything kept from the longer key would change the
  // second schedule.
  SetKey(other, {0xFF, 0x01, 0x80, 0x7F, 0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                 0x90, 0xA0, 0xB0});
  SetKey(other, key);
  EXPECT_EQ(Schedule(other), expected);
}

// nettle does not take keys under eight bytes, so short keys are checked through a longer key with
// the same schedule. Bytes of 0x80 and above matter because sign extension while joining them into
// words would spoil the neighbouring bytes.
TEST(BlowfishTest, ShortAndHighKeysMatchTheirRepetition) {
  struct Case {
    const char* name;
    Bytes key;
  };
  const Case cases[] = {
      {"high bytes are unsigned", {0x80, 0xFF, 0x90, 0xC3, 0xFE, 0x81, 0xAA, 0xF0}},
      {"one byte", {0xE5}},
      {"three bytes", {0x41, 0xC2, 0x07}},
      {"five high bytes", {0xFF, 0xFE, 0xFD, 0x80, 0x81}},
      {"sixteen bytes", FromHex("00112233445566778899AABBCCDDEEFF")},
  };
  BlowfishContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetKey(context, c.key);
    // Taken before the inner loop, which sets other keys on the same context.
    const auto ours = Schedule(context);
    // Several whole repetitions, all within nettle's key sizes, give the same schedule.
    for (std::size_t minimum : {8, 24, 40}) {
      // The five-byte key becomes 10, 25 and 40 bytes for the three minimums, and the three-byte
      // key 9, 24 and 42.
      const Bytes repeated = Repeated(c.key, minimum);
      if (repeated.size() > BLOWFISH_MAX_KEY_SIZE) {
        continue;
      }
      EXPECT_EQ(ours, NettleSchedule(NettleContext(repeated))) << "repeated to " << repeated.size();
      // Our own schedule must also agree for the repeated key, not just nettle's.
      SetKey(context, repeated);
      EXPECT_EQ(Schedule(context), ours);
    }
  }
}

TEST(BlowfishTest, DecryptBufferRoundsCountUpToWholeBlocks) {
  BlowfishContext context;
  SetKey(context, {1, 2, 3, 4, 5, 6, 7, 8});
  std::mt19937_64 random(TestSeed());
  // Five blocks, so the largest count below, 33, rounds up to exactly the end of the buffer.
  const Bytes original = RandomBytes(random, 40);
  const Bytes fully = Decrypt(context, original);

  struct Case {
    std::uint32_t count;
    std::size_t deciphered;
  };
  for (const Case c : {Case{0, 0}, Case{1, 8}, Case{12, 16}, Case{16, 16}, Case{33, 40}}) {
    SCOPED_TRACE(c.count);
    Bytes data = original;
    DecryptBuffer(context, data.data(), data.data(), c.count);
    // Blocks are deciphered independently, so the expected result is the start of the full
    // decryption followed by untouched input. For a count of 12, bytes 0 to 15 change and bytes 16
    // to 39 keep their old values.
    Bytes expected = original;
    std::copy(fully.begin(), fully.begin() + static_cast<std::ptrdiff_t>(c.deciphered),
              expected.begin());
    EXPECT_EQ(data, expected);
  }
}

TEST(BlowfishTest, CopyModeLeavesSourceUnchanged) {
  BlowfishContext context;
  SetKey(context, {'k', 'e', 'y'});
  std::mt19937_64 random(TestSeed());
  // These are 1, 3, 4, 7 and 32 blocks: below, at and above a group of four, with and without
  // leftovers.
  for (std::uint32_t count : {8u, 24u, 32u, 56u, 256u}) {
    SCOPED_TRACE(count);
    const Bytes source = RandomBytes(random, count);
    Bytes input = source;
    // Eight spare bytes of a known value follow the output, so that a write past the count shows
    // up.
    Bytes destination(count + 8, 0xA5);
    DecryptBuffer(context, input.data(), destination.data(), count);
    EXPECT_EQ(input, source);
    EXPECT_TRUE(std::equal(destination.begin(), destination.begin() + count,
                           Decrypt(context, source).begin()));
    EXPECT_EQ(destination[count], 0xA5);
  }
}

// Wiping leaves nothing of the key in any table, the wide path's included, and a new key makes
// the context work again.
TEST(BlowfishTest, WipeClearsEveryTable) {
  BlowfishContext context;
  SetKey(context, {'w', 'i', 'p', 'e', ' ', 'm', 'e'});
  BlowfishUsePath(context, BlowfishPath::BytePlanes);
  std::mt19937_64 random(TestSeed());
  const Bytes data = RandomBytes(random, 8 * 200);
  // Deciphered before the wipe, to be compared with the result after the key is set again.
  const Bytes expected = Decrypt(context, data);

  BlowfishWipe(context);
  // Generic in the element type, so one helper can scan both the schedule words and the wide
  // table.
  const auto zero = [](const auto* words, std::size_t count) {
    return std::all_of(words, words + count, [](auto w) { return w == 0; });
  };
  EXPECT_TRUE(zero(context.pArray.get(), BLOWFISH_P_WORDS));
  EXPECT_TRUE(zero(context.sBoxes.get(), BLOWFISH_S_WORDS));
  // A context may hold no wide table, in which case there is nothing to scan.
  if (context.wideBoxes != nullptr) {
    EXPECT_TRUE(zero(context.wideBoxes.get(), BLOWFISH_BYTE_PLANE_BYTES + 64));
  }

  // The path is not chosen again here; the same key alone must bring back the same output.
  SetKey(context, {'w', 'i', 'p', 'e', ' ', 'm', 'e'});
  EXPECT_EQ(Decrypt(context, data), expected);
}

TEST(BlowfishTest, RoundUpToBlock) {
  // Multiples of eight stay as they are and others go up, as 489 does to 496. 0xFFFFFFF8 is the
  // largest multiple that fits in 32 bits, so the table stops there; rounding anything higher
  // would need a 33rd bit.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0},    {1, 8},     {7, 8},     {8, 8},
      {9, 16},   {488, 488}, {489, 496}, {0xFFFFFFF1u, 0xFFFFFFF8u},
      {0xFFFFFFF8u, 0xFFFFFFF8u}};
  for (const auto& [n, expected] : cases) {
    EXPECT_EQ(RoundUpToBlock(n), expected) << n;
  }
}

// nettle is an independent Blowfish; with the halves byte-swapped, its ECB must agree with ours
// on the schedule and on every block, for random keys and buffers of many sizes (which also
// covers the four-block path, the 64-block wide path, runs of one and two wide groups, and
// their leftovers at every offset from the buffer start). Each path the processor runs is
// taken in turn, whichever a new context would choose; the context switches to it after each
// key is set, so a path's own tables must follow the schedule they are built from.
class BlowfishDifferentialTest : public testing::TestWithParam<BlowfishPath> {};

TEST_P(BlowfishDifferentialTest, AgreesWithNettle) {
  // Skipping keeps the case visible in the results on processors that lack the path, instead of
  // counting it as passed.
  if (!BlowfishPathAvailable(GetParam())) {
    GTEST_SKIP() << "this processor does not run the path";
  }
  std::mt19937_64 random(TestSeed());
  BlowfishContext context;
  // Gives every parameter the same starting point, whatever path a new context picks for itself.
  ASSERT_TRUE(BlowfishUsePath(context, BlowfishPath::Plain));
  std::uniform_int_distribution<std::size_t> nettleLength(BLOWFISH_MIN_KEY_SIZE,
                                                          BLOWFISH_MAX_KEY_SIZE);
  std::uniform_int_distribution<std::size_t> shortLength(1, 16);
  for (int trial = 0; trial < 200; ++trial) {
    // Even trials use lengths that nettle takes directly; odd ones use 1 to 16 bytes, which may be
    // too short for it.
    const bool withinNettle = trial % 2 == 0;
    const Bytes key = RandomBytes(random, withinNettle ? nettleLength(random) : shortLength(random));
    SCOPED_TRACE("key length " + std::to_string(key.size()) + ", trial " + std::to_string(trial));
    SetKey(context, key);
    // From the second trial on, the context is already on this path when SetKey replaces the key.
    // Tables still built from the previous key would then give wrong blocks below.
    ASSERT_TRUE(BlowfishUsePath(context, GetParam()));
    // A five-byte key reaches nettle as ten bytes; a short key that already has eight or more is
    // passed once, unchanged.
    const blowfish_ctx reference = NettleContext(withinNettle ? key : Repeated(key, 8));
    ASSERT_EQ(Schedule(context), NettleSchedule(reference));

    // Sizes first grow by one block per trial, from 8 bytes in trial 1 to 792 in trial 99, so the
    // leftovers after each group size are met in turn. Later trials draw 1 to 600 blocks.
    std::size_t size = trial < 100 ? static_cast<std::size_t>(trial) * 8
                                   : 8 * (1 + random() % 600);
    // Every seventh trial, the first included, takes 2048 to 2111 blocks instead, which gives long
    // runs of wide groups with a varying remainder.
    if (trial % 7 == 0) {
      size = 8 * (2048 + random() % 64);
    }
    const Bytes data = RandomBytes(random, size);
    Bytes expected(size);
    // Serves twice: as ciphertext for nettle's decryption here and as plaintext for its encryption
    // further down.
    const Bytes swapped = ReverseHalves(data);
    blowfish_decrypt(&reference, size, expected.data(), swapped.data());
    expected = ReverseHalves(expected);

    // In place, at an odd address so the loads are unaligned.
    const std::size_t offset = 1 + trial % 3;
    Bytes buffer(size + offset);
    std::copy(data.begin(), data.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    DecryptBuffer(context, buffer.data() + offset, buffer.data() + offset,
                  static_cast<std::uint32_t>(size));
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() +
                           static_cast<std::ptrdiff_t>(offset)));

    // The same input into a separate buffer, since a path may load and store differently when it
    // does not overwrite its source.
    Bytes copy(size);
    DecryptBuffer(context, data.data(), copy.data(), static_cast<std::uint32_t>(size));
    ASSERT_EQ(copy, expected);

    Bytes encrypted(size);
    // The random data now stands as plaintext, so both directions are compared with nettle under
    // the same key.
    EncryptBuffer(context, data.data(), encrypted.data(), static_cast<std::uint32_t>(size));
    Bytes nettleEncrypted(size);
    blowfish_encrypt(&reference, size, nettleEncrypted.data(), swapped.data());
    ASSERT_EQ(encrypted, ReverseHalves(nettleEncrypted));
    // Closes the circle with our own decryption on the path under test.
    ASSERT_EQ(Decrypt(context, encrypted), data);
  }
}

// Registers the whole differential test once for each listed path; a new path has to be added to
// this list to be covered.
INSTANTIATE_TEST_SUITE_P(EveryPath, BlowfishDifferentialTest,
                         testing::Values(BlowfishPath::Plain, BlowfishPath::BytePlanes),
                         [](const testing::TestParamInfo<BlowfishPath>& path) {
                           // Test names within a suite must be unique, and everything other than
                           // Plain is called "BytePlanes" here, so a third path would need a name
                           // of its own.
                           return path.param == BlowfishPath::Plain ? "Plain" : "BytePlanes";
                         });

}  // namespace
}  // namespace kovessa
