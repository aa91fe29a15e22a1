// The LZSS decoder against hand-made streams and against a straightforward bit-by-bit decode;
// the encoder through round trips and a parse of what it emits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "container/lzss_decoder.h"
#include "creator/lzss_encoder.h"
#include "tests/core/memory_streams.h"
#include "tests/creator/optimal_lzss_size.h"

namespace kovessa {
namespace {

using test_io::MemorySink;
using test_io::MemorySource;
using Bytes = std::vector<std::uint8_t>;
using Window = std::array<std::uint8_t, LZSS_WINDOW_SIZE>;

// Builds streams item by item.
class StreamBuilder {
 public:
  StreamBuilder& Bits(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) % 8;
    }
    return *this;
  }
  StreamBuilder& Literal(std::uint8_t byte) { return Bits(1, 1).Bits(byte, 8); }
  StreamBuilder& Copy(std::uint32_t position, std::uint32_t lengthField) {
    return Bits(0, 1).Bits(position, 12).Bits(lengthField, 4);
  }
  StreamBuilder& End() { return Bits(0, 13); }
  Bytes bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  int used_ = 0;
};

struct Decoded {
  int result = -1;
  Bytes bytes;
  Window window{};
};

// The decode written as plainly as possible on ReadBit/ReadBits, one byte at a time. An item
// counts only when all of its bits were there.
Decoded ReferenceDecode(const Bytes& input) {
  Decoded d;
  MemorySource source(input);
  BitReader reader = MakeBitReader(source);
  std::uint32_t p = 1;
  auto put = [&](std::uint8_t b) {
    d.bytes.push_back(b);
    d.window[p] = b;
    p = (p + 1) % LZSS_WINDOW_SIZE;
  };
  for (;;) {
    const int flag = ReadBit(reader);
    if (reader.exhausted) break;
    if (flag) {
      const std::uint8_t b = static_cast<std::uint8_t>(ReadBits(reader, 8));
      if (reader.exhausted) break;
      put(b);
      continue;
    }
    const std::uint32_t i = ReadBits(reader, 12);
    if (reader.exhausted) break;
    if (i == 0) {
      d.result = 1;
      return d;
    }
    const std::uint32_t n = ReadBits(reader, 4) + 2;
    if (reader.exhausted) break;
    for (std::uint32_t j = 0; j < n; ++j) put(d.window[(i + j) % LZSS_WINDOW_SIZE]);
  }
  d.result = 0;
  return d;
}

Decoded FastDecode(const Bytes& input, std::uint8_t garbage = 0xA5) {
  Decoded d;
  d.window.fill(garbage);  // a window left over from an earlier decode
  MemorySource source(input);
  MemorySink sink;
  d.result = LzssDecode(source, sink, d.window.data());
  d.bytes = sink.bytes;
  return d;
}

void ExpectSameDecode(const Bytes& input, const std::string& what) {
  const Decoded expected = ReferenceDecode(input);
  const Decoded got = FastDecode(input);
  ASSERT_EQ(got.result, expected.result) << what;
  ASSERT_EQ(got.bytes.size(), expected.bytes.size()) << what;
  ASSERT_TRUE(got.bytes == expected.bytes) << what;
  ASSERT_TRUE(got.window == expected.window) << what;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

Bytes TextLike(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {"the", "of", "and", "a", "to", "in", "is", "vault", "key",
                                      "container", "file", "window", "open", "closed", "door",
                                      "message", "extraction", "Kovessa", "name", "block"};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < size) {
    const std::size_t w = std::min<std::size_t>(rng() % 20, rng() % 20);  // favours the first
    text += words[w];
    const std::uint32_t r = rng() % 16;
    text += r == 0 ? ".\n" : r == 1 ? ", " : " ";
  }
  return Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(LzssDecodeTest, HandMadeStreams) {
  const Bytes sixA(6, 0x41);
  const Bytes seventeenAfterA(18, 0x41);
  struct Case {
    const char* name;
    Bytes input;
    int result;
    Bytes output;
  } cases[] = {
      {"end alone", {0x00, 0x00}, 1, {}},
      {"one literal", {0xA0, 0x80, 0x00}, 1, {0x41}},
      {"copy repeating the byte before", {0xA0, 0x80, 0x04, 0xC0, 0x00}, 1, sixA},
      {"length field 15", StreamBuilder().Literal(0x41).Copy(1, 15).End().bytes(), 1,
       seventeenAfterA},
      {"copy from unwritten positions", StreamBuilder().Literal(7).Copy(100, 2).End().bytes(), 1,
       {7, 0, 0, 0, 0}},
      {"copy from the write position itself",
       StreamBuilder().Literal(7).Literal(8).Copy(3, 1).Literal(9).End().bytes(), 1,
       {7, 8, 0, 0, 0, 9}},
      {"trailing bits and bytes after the end ignored",
       StreamBuilder().Literal(1).End().Bits(0x7F, 7).Bits(0xFFFF, 16).bytes(), 1, {1}},
      {"empty input", {}, 0, {}},
      {"flag without its byte", {0x80}, 0, {}},
      {"end item cut short", {0x82, 0x80}, 0, {5}},  // 7 zero bits after the literal
      {"copy without its length", StreamBuilder().Literal(0x41).Bits(0, 1).Bits(1, 12).bytes(), 0,
       {0x41}},
  };
  for (const Case& c : cases) {
    const Decoded got = FastDecode(c.input);
    EXPECT_EQ(got.result, c.result) << c.name;
    EXPECT_EQ(got.bytes, c.output) << c.name;
    ExpectSameDecode(c.input, c.name);
  }
}

TEST(LzssDecodeTest, CopyPastTheLastPositionWrapsToZero) {
  // 4106 literals fill positions 1..4095, then 0..10; a copy from 4094 then reads 4094, 4095,
  // 0, 1, 2, 3: output bytes 4093..4098.
  StreamBuilder stream;
  Bytes literals;
  for (int k = 0; k < 4106; ++k) {
    literals.push_back(static_cast<std::uint8_t>(k * 7 + k / 256));
    stream.Literal(literals.back());
  }
  const Decoded got = FastDecode(stream.Copy(4094, 4).End().bytes());
  ASSERT_EQ(got.result, 1);
  ASSERT_EQ(got.bytes.size(), 4112u);
  EXPECT_TRUE(Bytes(got.bytes.begin(), got.bytes.begin() + 4106) == literals);
  EXPECT_EQ(Bytes(got.bytes.begin() + 4106, got.bytes.end()),
            Bytes(literals.begin() + 4093, literals.begin() + 4099));
}

TEST(LzssDecodeTest, WindowIsClearedForEveryDecode) {
  const Bytes first = StreamBuilder().Literal(1).Literal(2).Literal(3).Literal(4).End().bytes();
  const Bytes second = StreamBuilder().Literal(9).Copy(2, 2).End().bytes();
  Window window;
  window.fill(0xEE);
  MemorySink firstOut;
  MemorySource firstIn(first);
  ASSERT_EQ(LzssDecode(firstIn, firstOut, window.data()), 1);
  EXPECT_EQ(window[1], 1);
  EXPECT_EQ(window[4], 4);
  MemorySink secondOut;
  MemorySource secondIn(second);
  ASSERT_EQ(LzssDecode(secondIn, secondOut, window.data()), 1);
  EXPECT_EQ(secondOut.bytes, (Bytes{9, 0, 0, 0, 0}));
}

TEST(LzssDecodeTest, TruncatedInputKeepsTheWholeItemsBeforeTheCut) {
  const Bytes data = TextLike(150000, 7);
  const Bytes stream = LzssEncode(data.data(), data.size());
  ASSERT_GT(stream.size(), 8192u * 2);  // cuts fall in every input block of the decoder
  std::mt19937 rng(3);
  std::vector<std::size_t> cuts = {0, 1, 2, 3, 7, 8, 9, stream.size() - 2, stream.size() - 1};
  for (std::size_t edge : {std::size_t{8192}, std::size_t{16384}}) {
    for (std::size_t d = edge - 9; d <= edge + 9; ++d) cuts.push_back(d);
  }
  for (int i = 0; i < 40; ++i) cuts.push_back(rng() % stream.size());
  for (std::size_t cut : cuts) {
    const Bytes input(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    const Decoded got = FastDecode(input);
    EXPECT_EQ(got.result, 0) << "cut " << cut;
    EXPECT_LE(got.bytes.size(), data.size());
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), data.begin())) << "cut " << cut;
    ExpectSameDecode(input, "cut " + std::to_string(cut));
  }
}

TEST(LzssDecodeTest, RefusedWriteEndsTheDecode) {
  const Bytes data = TextLike(200000, 11);
  const Bytes stream = LzssEncode(data.data(), data.size());
  for (std::size_t capacity : {std::size_t{0}, std::size_t{1000}, std::size_t{100000}, data.size() - 1}) {
    Window window;
    MemorySource source(stream);
    MemorySink sink(capacity);
    EXPECT_EQ(LzssDecode(source, sink, window.data()), 0) << capacity;
    EXPECT_TRUE(sink.refused);
    EXPECT_TRUE(std::equal(sink.bytes.begin(), sink.bytes.end(), data.begin()));
  }
  const Bytes tiny = {0xA0, 0x80, 0x00};
  Window window;
  MemorySource source(tiny);
  MemorySink full(0);
  EXPECT_EQ(LzssDecode(source, full, window.data()), 0);
}

// Streams of valid items in adversarial places: copies from the write position, from just
// behind it, across the wrap, from unwritten positions, of every length, and long runs of each.
Bytes AdversarialStream(std::uint32_t seed, std::size_t items) {
  std::mt19937 rng(seed);
  StreamBuilder stream;
  std::uint32_t p = 1;
  for (std::size_t n = 0; n < items; ++n) {
    const std::uint32_t kind = static_cast<std::uint32_t>(rng() % 8);
    std::uint32_t position;
    if (kind < 3) {
      stream.Literal(static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 'a' + rng() % 3));
      p = (p + 1) % 4096;
      continue;
    } else if (kind == 3) {
      position = static_cast<std::uint32_t>((p + 4096 - 1 - rng() % 16) % 4096);  // just behind: overlapping repeats
    } else if (kind == 4) {
      position = p;  // the oldest byte
    } else if (kind == 5) {
      position = static_cast<std::uint32_t>(4096 - 1 - rng() % 17);  // runs across the wrap
    } else {
      position = static_cast<std::uint32_t>(rng() % 4096);
    }
    if (position == 0) position = 1;
    const std::uint32_t lengthField = static_cast<std::uint32_t>(rng() % 16);
    stream.Copy(position, lengthField);
    p = (p + lengthField + 2) % 4096;
  }
  stream.End();
  return stream.Bits(static_cast<std::uint32_t>(rng()), 5).bytes();
}

TEST(LzssDecodeTest, MatchesTheBitByBitDecode) {
  for (std::uint32_t seed = 0; seed < 30; ++seed) {
    const std::size_t items = seed < 10 ? seed * 3 : 500 + seed * 997;
    ExpectSameDecode(AdversarialStream(seed, items), "adversarial " + std::to_string(seed));
  }
  // Random bytes seldom hold an end item: these mostly run to the end of the input.
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    const std::size_t size = seed < 20 ? seed : 1000 + seed * 1777;
    ExpectSameDecode(RandomBytes(size, seed), "random " + std::to_string(seed));
  }
}

// Parses an encoder's stream: every item whole, copies only from positions 1..4095 that hold
// bytes already produced, then the end item, zero padding and nothing after.
testing::AssertionResult IsCleanStream(const Bytes& stream, std::size_t expectedSize) {
  MemorySource source(stream);
  BitReader reader = MakeBitReader(source);
  std::size_t produced = 0;
  std::size_t bitsRead = 0;
  for (;;) {
    const int flag = ReadBit(reader);
    if (flag) {
      ReadBits(reader, 8);
      bitsRead += 9;
      ++produced;
    } else {
      const std::uint32_t i = ReadBits(reader, 12);
      bitsRead += 13;
      if (i == 0) break;
      const std::uint32_t n = ReadBits(reader, 4) + 2;
      bitsRead += 4;
      const std::size_t p = (produced + 1) % 4096;
      const std::size_t back = (p + 4096 - i - 1) % 4096 + 1;  // 1..4096
      if (back > produced)
        return testing::AssertionFailure() << "copy from unwritten position " << i << " at " << produced;
      produced += n;
    }
    if (reader.exhausted) return testing::AssertionFailure() << "no end item";
  }
  if (reader.exhausted) return testing::AssertionFailure() << "end item cut short";
  if (produced != expectedSize)
    return testing::AssertionFailure() << "produced " << produced << " of " << expectedSize;
  if (stream.size() != (bitsRead + 7) / 8)
    return testing::AssertionFailure() << stream.size() << " bytes for " << bitsRead << " bits";
  if (bitsRead % 8 != 0 && (stream.back() & (0xFF >> (bitsRead % 8))) != 0)
    return testing::AssertionFailure() << "padding not zero";
  return testing::AssertionSuccess();
}

Bytes EncodeInPieces(const Bytes& data, std::size_t piece) {
  MemorySink sink;
  LzssEncoder encoder(sink);
  for (std::size_t at = 0; at < data.size(); at += piece) {
    EXPECT_EQ(encoder.Add(data.data() + at, std::min(piece, data.size() - at)), 1);
  }
  EXPECT_EQ(encoder.Finish(), 1);
  return sink.bytes;
}

// Text with runs of one byte between its pieces: `runs` lists each run's byte, length and the
// place it starts (the text fills the gaps; a place before the end of the previous run follows
// straight on from it).
struct Run {
  std::uint8_t byte;
  std::size_t length;
  std::size_t at;
};
Bytes TextWithRuns(std::size_t size, std::uint32_t seed, const std::vector<Run>& runs) {
  const Bytes text = TextLike(size, seed);
  Bytes data;
  std::size_t used = 0;
  for (const Run& run : runs) {
    while (data.size() < run.at) data.push_back(text[used++ % text.size()]);
    data.insert(data.end(), run.length, run.byte);
  }
  while (data.size() < size) data.push_back(text[used++ % text.size()]);
  return data;
}

// Runs of every length from 1 to 300 of bytes that also occur in the text, between pieces of text.
Bytes ManyRuns(std::size_t size, std::uint32_t seed) {
  std::vector<Run> runs;
  for (std::size_t at = 50, i = 0; at < size; at += 400, ++i) {
    runs.push_back({static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? ' ' : 'e'), 1 + i * 7 % 300, at});
  }
  Bytes data = TextWithRuns(size, seed, runs);
  data.resize(size);
  return data;
}

TEST(LzssEncoderTest, RoundTrips) {
  const std::size_t sizes[] = {0, 1, 2, 17, 18, 4095, 4096, 4097, 9000, 70000, 300000};
  const std::size_t pieces[] = {1, 3, 4097, 65537, 1 << 20};
  for (int kind = 0; kind < 5; ++kind) {
    for (std::size_t size : sizes) {
      Bytes data = kind == 0   ? RandomBytes(size, static_cast<std::uint32_t>(size))
                   : kind == 1 ? TextLike(size, static_cast<std::uint32_t>(size))
                   : kind == 2 ? Bytes(size, 0x00)
                   : kind == 3 ? Bytes(size, 'x')
                               : ManyRuns(size, static_cast<std::uint32_t>(size));
      for (std::size_t piece : pieces) {
        if (piece == 1 && size > 10000) continue;
        const std::string what = "kind " + std::to_string(kind) + " size " + std::to_string(size) +
                                 " piece " + std::to_string(piece);
        const Bytes stream = EncodeInPieces(data, piece);
        ASSERT_TRUE(IsCleanStream(stream, size)) << what;
        const Decoded got = FastDecode(stream);
        ASSERT_EQ(got.result, 1) << what;
        ASSERT_TRUE(got.bytes == data) << what;
        if (piece == 4097 || kind == 4) {
          ASSERT_EQ(stream, LzssEncode(data.data(), data.size())) << what;
        }
      }
    }
  }
}

// The parse against the shortest path found with an exhaustive match search: never shorter
// (which would mean a broken stream or a broken reference), and within a hair of it (the
// parse's blocks and the rare source it cannot name cost a few bits). A greedy parse of text
// lands some 3 % above.
TEST(LzssEncoderTest, ParseIsTheShortestPath) {
  Bytes periodic = RandomBytes(4096, 3);  // every match lies exactly a window back
  for (int i = 0; i < 4; ++i) periodic.insert(periodic.end(), periodic.begin(), periodic.begin() + 4096);
  Bytes runs;  // copies of the longest length, then a cut in the middle of one at the end
  for (int i = 0; i < 300; ++i) runs.insert(runs.end(), 5 + i % 40, static_cast<std::uint8_t>('a' + i % 3));
  Bytes longRepeats = TextLike(3000, 8);  // the same 3000 bytes again and again
  for (int i = 0; i < 5; ++i) longRepeats.insert(longRepeats.end(), longRepeats.begin(), longRepeats.begin() + 3000);
  Bytes endsInsideMatch = TextLike(5000, 9);  // then its first 10 bytes again: input ends mid-copy
  endsInsideMatch.insert(endsInsideMatch.end(), endsInsideMatch.begin(), endsInsideMatch.begin() + 10);
  // Random bytes again 4000 bytes later: their first time, no byte pair had been seen before.
  Bytes randomAgain = RandomBytes(3000, 10);
  const Bytes between = RandomBytes(1000, 11);
  randomAgain.insert(randomAgain.end(), between.begin(), between.end());
  randomAgain.insert(randomAgain.end(), randomAgain.begin(), randomAgain.begin() + 3000);
  // Byte 4095 is the one whose window position cannot be named.
  const std::size_t unnamable = 4095;
  // The runs of one byte are placed where a source the parse needs is easily lost (next to the
  // window position that cannot be named, across blocks, behind a run longer than the window);
  // within one parse block a lost copy shows as a byte more than the optimum.
  const struct {
    const char* what;
    Bytes data;
    bool exact = false;
  } cases[] = {
      {"text", TextLike(60000, 4)},
      {"text across parse blocks", TextLike(200000, 6)},
      {"period of the window", periodic},
      {"runs", runs},
      {"long repeats", longRepeats},
      {"noise", RandomBytes(20000, 7)},
      {"ends inside a longer match", endsInsideMatch},
      {"random bytes again within the window", randomAgain},
      {"runs of one byte of many lengths", ManyRuns(200000, 12)},
      {"runs of 15 to 19 bytes, each the first of its byte",
       TextWithRuns(3000, 13, {{1, 15, 100}, {2, 16, 300}, {3, 17, 500}, {4, 18, 700}, {5, 19, 900}}), true},
      {"runs of 16 to 18 bytes, then the same again",
       TextWithRuns(3000, 14, {{0, 16, 100}, {0, 17, 300}, {0, 18, 500}, {0, 16, 1500}, {0, 17, 1700}, {0, 18, 1900}}),
       true},
      {"runs across the unnamable position",
       TextWithRuns(20000, 15, {{0, 200, 4000}, {'x', 17, unnamable - 16}, {'y', 18, 3 * 4096 - 18}, {0, 5000, 14000}}),
       true},
      // The byte after the run's first cannot take its copy from one back: its only source
      // there cannot be named, and the byte before that is not the run's.
      {"a run starting at the unnamable position", TextWithRuns(9000, 16, {{7, 18, unnamable}, {7, 40, 2 * 4096 - 1}}),
       true},
      {"a run of its own byte starting at the unnamable position", TextWithRuns(5000, 17, {{9, 17, unnamable}}), true},
      {"runs across parse blocks", TextWithRuns(300000, 18, {{0, 1000, 65536 - 500}, {' ', 20, 2 * 65536 - 18},
                                                              {0, 17, 3 * 65536 - 1}, {0, 100000, 3 * 65536 + 100}})},
      // The later runs' only sources are the long run's last positions.
      {"a run longer than the window, then its byte again",
       TextWithRuns(30000, 19, {{0, 10000, 100}, {0, 17, 12000}, {0, 3, 14000}}), true},
      {"a run longer than the window whose last full copy cannot be named, then its byte again",
       TextWithRuns(12000, 20, {{0, 2 * 4096 + 16 - 100, 100}, {0, 17, 9000}}), true},
      {"zeros", Bytes(100000, 0)},
  };
  for (const auto& c : cases) {
    const std::uint64_t optimum = OptimalLzssSize(c.data.data(), c.data.size());
    const std::uint64_t size = LzssEncode(c.data.data(), c.data.size()).size();
    EXPECT_GE(size, optimum) << c.what;
    EXPECT_LE(static_cast<double>(size), static_cast<double>(optimum) * 1.001 + 1) << c.what;
    if (c.exact) {
      EXPECT_EQ(size, optimum) << c.what;
    }
    const Bytes stream = LzssEncode(c.data.data(), c.data.size());
    EXPECT_TRUE(IsCleanStream(stream, c.data.size())) << c.what;
    EXPECT_EQ(FastDecode(stream).bytes, c.data) << c.what;
  }
}

TEST(LzssEncoderTest, CompressesRepetitiveData) {
  const Bytes same(100000, 'z');
  EXPECT_LT(LzssEncode(same.data(), same.size()).size(), same.size() / 7);
  const Bytes text = TextLike(100000, 5);
  EXPECT_LT(LzssEncode(text.data(), text.size()).size(), text.size() / 2);
  const Bytes noise = RandomBytes(100000, 5);
  EXPECT_LT(LzssEncode(noise.data(), noise.size()).size(), noise.size() * 9 / 8 + 8);
}

TEST(LzssEncoderTest, NeverCopiesFromPositionZero) {
  // A period of 4096 makes the byte at position 0 the natural source again and again.
  Bytes data = RandomBytes(4096, 9);
  for (int i = 0; i < 5; ++i) data.insert(data.end(), data.begin(), data.begin() + 4096);
  const Bytes stream = LzssEncode(data.data(), data.size());
  EXPECT_TRUE(IsCleanStream(stream, data.size()));
  EXPECT_LT(stream.size(), data.size() / 3);  // the first period stays literal
  EXPECT_EQ(FastDecode(stream).bytes, data);
}

// Pieces of one input encoded apart, each from its place and the bytes before it, then joined:
// the stream decodes to the input, is clean, and loses only a few bits at each cut.
TEST(LzssEncoderTest, PiecesJoinIntoOneStream) {
  Bytes periodic = RandomBytes(4096, 12);
  for (int i = 0; i < 6; ++i) periodic.insert(periodic.end(), periodic.begin(), periodic.begin() + 4096);
  const struct {
    const char* what;
    Bytes data;
    std::vector<std::size_t> cuts;  // where the pieces start, after the first at 0
  } cases[] = {
      {"text in big pieces", TextLike(300000, 21), {70000, 140001, 250000}},
      {"text, a cut before a window's worth", TextLike(20000, 22), {100, 4095, 4096, 4097, 8191}},
      {"empty and one-byte pieces", TextLike(9000, 23), {5000, 5000, 5001, 9000}},
      {"runs across cuts", Bytes(50000, 'r'), {17, 4113, 30000}},
      {"text and runs across cuts", TextWithRuns(40000, 26, {{0, 300, 3900}, {0, 5000, 10000}, {'z', 18, 20000}}),
       {4000, 4095, 4096, 12000, 20001}},
      {"period of the window", periodic, {4096, 12288, 20000}},
      {"noise", RandomBytes(30000, 24), {1, 29999}},
  };
  for (const auto& c : cases) {
    MemorySink joined;
    LzssPieceJoiner joiner(joined);
    std::vector<std::size_t> starts = {0};
    starts.insert(starts.end(), c.cuts.begin(), c.cuts.end());
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::size_t from = starts[i];
      const std::size_t to = i + 1 < starts.size() ? starts[i + 1] : c.data.size();
      MemorySink piece;
      LzssEncoder encoder(piece, from, c.data.data(), from);  // all of the bytes before it
      for (std::size_t at = from; at < to; at += 777) {
        ASSERT_EQ(encoder.Add(c.data.data() + at, std::min<std::size_t>(777, to - at)), 1);
      }
      std::uint64_t bits = 0;
      ASSERT_EQ(encoder.FinishPiece(bits), 1);
      ASSERT_EQ(piece.bytes.size(), (bits + 7) / 8) << c.what;
      ASSERT_EQ(joiner.Add(piece.bytes.data(), bits), 1);
    }
    ASSERT_EQ(joiner.Finish(), 1);
    EXPECT_TRUE(IsCleanStream(joined.bytes, c.data.size())) << c.what;
    EXPECT_TRUE(FastDecode(joined.bytes).bytes == c.data) << c.what;
    const std::size_t whole = LzssEncode(c.data.data(), c.data.size()).size();
    EXPECT_LE(joined.bytes.size(), whole + 3 * c.cuts.size()) << c.what;
  }
}

// A piece needs only the last 4096 bytes before it; a piece at the start is the whole stream.
TEST(LzssEncoderTest, APieceUsesTheWindowBeforeIt) {
  const Bytes text = TextLike(60000, 25);
  const std::size_t from = 30000;
  std::vector<Bytes> streams;
  for (std::size_t given : {std::size_t{4096}, from}) {
    MemorySink piece;
    LzssEncoder encoder(piece, from, text.data() + from - given, given);
    encoder.Add(text.data() + from, text.size() - from);
    std::uint64_t bits = 0;
    ASSERT_EQ(encoder.FinishPiece(bits), 1);
    streams.push_back(piece.bytes);
  }
  EXPECT_EQ(streams[0], streams[1]);

  MemorySink piece;
  LzssEncoder encoder(piece, 0, nullptr, 0);
  encoder.Add(text.data(), text.size());
  std::uint64_t bits = 0;
  ASSERT_EQ(encoder.FinishPiece(bits), 1);
  MemorySink joined;
  LzssPieceJoiner joiner(joined);
  joiner.Add(piece.bytes.data(), bits);
  joiner.Finish();
  EXPECT_EQ(joined.bytes, LzssEncode(text.data(), text.size()));
}

TEST(LzssEncoderTest, RefusedWriteIsReported) {
  const Bytes text = TextLike(1000000, 2);  // more output than the encoder buffers
  MemorySink sink(1000);
  LzssEncoder encoder(sink);
  EXPECT_EQ(encoder.Add(text.data(), text.size()), 0);
  EXPECT_EQ(encoder.Finish(), 0);
  MemorySink small(0);
  LzssEncoder tiny(small);
  EXPECT_EQ(tiny.Add(text.data(), 10), 1);
  EXPECT_EQ(tiny.Finish(), 0);
}

}  // namespace
}  // namespace kovessa

namespace kovessa {
namespace {

// The window of a decode holds the file's last bytes: once it goes, none of them is left in
// its memory. (The extraction and the test keep their windows in this type.)
TEST(LzssWindowTest, HoldsNoDecodedByteOnceItGoes) {
  Bytes text;
  for (int i = 0; i < 6000; ++i) text.push_back(static_cast<std::uint8_t>('a' + i % 23));
  const Bytes stream = LzssEncode(text.data(), text.size());
  alignas(LzssWindow) std::uint8_t storage[sizeof(LzssWindow)];
  LzssWindow* const window = new (storage) LzssWindow;
  MemorySource input(stream);
  MemorySink output;
  ASSERT_EQ(LzssDecode(input, output, window->bytes), 1);
  ASSERT_EQ(output.bytes, text);
  // It holds the last 4096 bytes of the text.
  ASSERT_EQ(std::count(storage, storage + sizeof storage, std::uint8_t{'a'}),
            std::count(text.end() - LZSS_WINDOW_SIZE, text.end(), std::uint8_t{'a'}));
  window->~LzssWindow();
  EXPECT_TRUE(std::all_of(storage, storage + sizeof storage, [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace kovessa
