#include "creator/lzss_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Map: match finder (binary trees over the last 4096 positions) - the parse of a block (a
// shortest path over its positions, literal 9 bits, copy 17) - the bit writer - the streaming
// front (blocks of input with a window of history before them).

namespace kovessa {

namespace {

constexpr std::uint64_t WINDOW = 4096;
constexpr std::uint32_t POSITION_MASK = 4095;
constexpr std::uint32_t MIN_COPY = 2;
constexpr std::uint32_t MAX_COPY = 17;
constexpr std::uint32_t LITERAL_COST = 9;
constexpr std::uint32_t COPY_COST = 17;
// Positions are parsed a block at a time; a block ends where the input so far ends only at
// Finish, so the hashes at its last positions (3 bytes) always have their bytes.
constexpr std::size_t BLOCK = 1u << 16;
constexpr std::size_t LOOKAHEAD = MAX_COPY + 3;
constexpr std::size_t BUFFER = WINDOW + BLOCK + LOOKAHEAD;
constexpr std::size_t READ_SLACK = 16;  // match comparison reads whole words
// Tree nodes are kept per position in a ring twice the window, so a node a whole window back
// (still a valid source) has not been reused yet.
constexpr std::uint64_t NODE_RING = 2 * WINDOW;
constexpr int HASH_BITS = 13;
constexpr int PAIR_HASH_BITS = 12;
constexpr std::size_t OUTPUT_BUFFER = 65536;
// Absolute input positions start here so that 0 in the tables means "none": any real
// candidate is then too far back. A multiple of 4096, so window positions are (1 + abs) & 4095.
constexpr std::uint64_t FIRST = std::uint64_t{1} << 20;

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Length of the common prefix of `a` and `b`, at most `limit` (<= 17). Reads whole words, so
// up to 7 bytes past `limit`.
inline std::uint32_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit) {
  if constexpr (std::endian::native == std::endian::little) {
    for (std::uint32_t n = 0; n < limit; n += 8) {
      const std::uint64_t diff = Load64(a + n) ^ Load64(b + n);
      if (diff != 0) {
        return std::min(limit, n + static_cast<std::uint32_t>(std::countr_zero(diff)) / 8);
      }
    }
    return limit;
  } else {
    std::uint32_t n = 0;
    while (n < limit && a[n] == b[n]) ++n;
    return n;
  }
}

inline std::uint32_t Hash3(const std::uint8_t* p) {
  const std::uint32_t v = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

inline std::uint32_t PairHash(const std::uint8_t* p) {
  const std::uint32_t v = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
  return (v * 2654435761u) >> (32 - PAIR_HASH_BITS);
}

// Positions in the tables are the low 32 bits of absolute input positions: only their
// differences are used, and a candidate counts only when it is at most a window back, where
// the buffer always holds the bytes (an entry left from 4 GiB earlier thus still names bytes in
// the window, and every match is checked byte by byte). EMPTY is far back from the first
// positions.
using Position = std::uint32_t;
constexpr Position EMPTY = 0;

// The window position a copy names for the byte at absolute position `at`; 0 cannot be named
// (it reads as the end item).
inline std::uint32_t WindowPosition(std::uint32_t at) { return (at + 1) & POSITION_MASK; }

}  // namespace

struct LzssEncoder::State {
  State(ByteSink& sink, int depth)
      : output(sink),
        searchDepth(depth < 1 ? 1 : depth),
        data(BUFFER + READ_SLACK, 0),
        root(std::size_t{1} << HASH_BITS, EMPTY),
        children(2 * NODE_RING, EMPTY),
        pairHead(std::size_t{1} << PAIR_HASH_BITS, EMPTY),
        pairChain(WINDOW, EMPTY),
        matchLength(BLOCK),
        matchPosition(BLOCK),
        cost(BLOCK + 1),
        step(BLOCK),
        bytes(OUTPUT_BUFFER + 8) {}

  ByteSink& output;
  const int searchDepth;
  bool failed = false;
  bool finished = false;

  // data[0] holds absolute position `dataStart`; bytes up to `fill` are present; positions
  // before `cur` are encoded.
  std::vector<std::uint8_t> data;
  std::uint64_t dataStart = FIRST;
  std::uint64_t fill = FIRST;
  std::uint64_t cur = FIRST;

  // The positions of the last window, per hash of their first three bytes a binary search tree
  // ordered by the (up to 17) bytes that follow each position, the newest position at the
  // root and every node newer than the nodes below it: `root` per hash, then per position its
  // smaller and its greater child (EMPTY: none). Two-byte matches need no tree: per hash of a
  // pair of bytes its last position, and per position its predecessor with the same hash.
  std::vector<Position> root;
  std::vector<Position> children;
  std::vector<Position> pairHead;
  std::vector<Position> pairChain;

  // Per position of the block being parsed: the longest match found and its window position;
  // the cheapest cost in bits from there to the block's end and the item that achieves it
  // (1: a literal, else the copy length).
  std::vector<std::uint8_t> matchLength;
  std::vector<std::uint16_t> matchPosition;
  std::vector<std::uint32_t> cost;
  std::vector<std::uint8_t> step;

  std::uint64_t bitBuffer = 0;
  int bitCount = 0;
  std::vector<std::uint8_t> bytes;
  std::size_t byteCount = 0;

  const std::uint8_t* At(std::uint64_t position) const { return data.data() + (position - dataStart); }

  void Put(std::uint32_t value, int count) {
    bitBuffer = (bitBuffer << count) | value;
    bitCount += count;
    while (bitCount >= 8) {
      bitCount -= 8;
      bytes[byteCount++] = static_cast<std::uint8_t>(bitBuffer >> bitCount);
    }
    if (byteCount >= OUTPUT_BUFFER) FlushBytes();
  }

  void FlushBytes() {
    if (byteCount != 0 && !failed && !output.Write(bytes.data(), byteCount)) failed = true;
    byteCount = 0;
  }

  // Files `at` in its tree and returns the longest usable match there of at most `limit` bytes
  // (or a two-byte match). A candidate is usable when it lies at most a window back (a distance
  // of 4096 is the oldest byte, at the write position itself) and its window position can be
  // named. The walk from the root down to where `at`
  // belongs passes the nodes closest to it in order on both sides, and the longest match is one
  // of them; on the way the tree is split into the nodes smaller and greater than `at`, which
  // become its two subtrees, so `at` is the new root. Nodes more than a window back are cut
  // off, with everything older below them.
  void InsertAndFind(std::uint64_t at, std::uint32_t limit, std::uint32_t& bestLength,
                     Position& bestSource) {
    bestLength = 0;
    bestSource = 0;
    const std::uint8_t* here = At(at);
    // The tree orders positions by as many bytes as are present, up to a copy's length; near the
    // end of the input that is fewer, and so is the longest usable match.
    const std::uint32_t keyLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(MAX_COPY, fill - at));
    const Position at32 = static_cast<Position>(at);
    if (keyLength >= 2) {
      Position& ph = pairHead[PairHash(here)];
      pairChain[at32 & (WINDOW - 1)] = ph;
      ph = at32;
    }
    if (keyLength >= 3) {
      Position& top = root[Hash3(here)];
      Position candidate = top;
      top = at32;
      Position* smaller = &children[2 * (at32 & (NODE_RING - 1))];
      Position* greater = smaller + 1;
      std::uint32_t smallerLength = 0;  // bytes every node on the smaller side shares with `at`
      std::uint32_t greaterLength = 0;
      for (int depth = 0;; ++depth) {
        if (depth == searchDepth || at32 - candidate > WINDOW) {
          *smaller = EMPTY;
          *greater = EMPTY;
          break;
        }
        Position* pair = &children[2 * (candidate & (NODE_RING - 1))];
        const std::uint8_t* there = here - (at32 - candidate);
        std::uint32_t length = std::min(smallerLength, greaterLength);
        length += CommonLength(there + length, here + length, keyLength - length);
        if (length > bestLength && WindowPosition(candidate) != 0) {
          bestLength = length;
          bestSource = candidate;
        }
        if (length == keyLength) {
          // Equal as far as the tree orders: `at` takes the node's place and its subtrees.
          *smaller = pair[0];
          *greater = pair[1];
          break;
        }
        if (there[length] < here[length]) {
          *smaller = candidate;
          smaller = pair + 1;
          candidate = *smaller;
          smallerLength = length;
        } else {
          *greater = candidate;
          greater = pair;
          candidate = *greater;
          greaterLength = length;
        }
      }
    }
    bestLength = std::min(bestLength, limit);
    if (bestLength < MIN_COPY && limit >= MIN_COPY) {
      // No three bytes in common: the nearest usable earlier occurrence of the two.
      Position candidate = pairChain[at32 & (WINDOW - 1)];
      for (int depth = 0; depth < searchDepth && at32 - candidate <= WINDOW; ++depth) {
        const std::uint8_t* there = here - (at32 - candidate);
        if (WindowPosition(candidate) != 0 && there[0] == here[0] && there[1] == here[1]) {
          bestLength = MIN_COPY;
          bestSource = candidate;
          return;
        }
        const Position older = pairChain[candidate & (WINDOW - 1)];
        if (at32 - older <= at32 - candidate) break;  // the slot has been reused by a newer position
        candidate = older;
      }
    }
  }

  // Encodes the positions from `cur` to `end`: the longest match at every position, then the
  // cheapest series of items over them (computed from the end backwards: from each position
  // either a literal or a copy of any length up to the match found there), then its items.
  void ParseBlock(std::uint64_t end) {
    const std::size_t n = static_cast<std::size_t>(end - cur);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t at = cur + k;
      const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(MAX_COPY, end - at));
      std::uint32_t length = 0;
      Position source = 0;
      InsertAndFind(at, limit, length, source);
      matchLength[k] = static_cast<std::uint8_t>(length);
      matchPosition[k] = static_cast<std::uint16_t>(WindowPosition(source));
    }

    // The cost from a position never grows with the position: a copy of length L from k leaves
    // a copy of L - 1 from k + 1 (the same source moved on), and a literal costs more than
    // nothing. So of all the copy lengths at k the longest is the cheapest, and only it and
    // the literal need comparing. (A source moved on to window position 0 cannot be named;
    // where that breaks the rule, the parse may lose a few bits.)
    cost[n] = 0;
    for (std::size_t k = n; k-- > 0;) {
      const std::uint32_t literal = LITERAL_COST + cost[k + 1];
      const std::uint32_t length = matchLength[k];
      // On equal cost the copy wins: fewer items decode faster.
      if (length >= MIN_COPY && COPY_COST + cost[k + length] <= literal) {
        cost[k] = COPY_COST + cost[k + length];
        step[k] = static_cast<std::uint8_t>(length);
      } else {
        cost[k] = literal;
        step[k] = 1;
      }
    }

    for (std::size_t k = 0; k < n;) {
      if (step[k] == 1) {
        Put(0x100u | At(cur + k)[0], 9);
        ++k;
      } else {
        Put((std::uint32_t{matchPosition[k]} << 4) | (step[k] - MIN_COPY), 17);
        k += step[k];
      }
    }
    cur = end;
  }

  // Makes room by dropping history more than a window behind the encoding point.
  void Slide() {
    const std::uint64_t keepFrom = std::max(dataStart, cur - std::min(cur, WINDOW));
    const std::size_t kept = static_cast<std::size_t>(fill - keepFrom);
    std::memmove(data.data(), At(keepFrom), kept);
    dataStart = keepFrom;
  }
};

LzssEncoder::LzssEncoder(ByteSink& output, int searchDepth) : state_(new State(output, searchDepth)) {}

LzssEncoder::~LzssEncoder() { delete state_; }

int LzssEncoder::Add(const std::uint8_t* data, std::size_t size) {
  State& s = *state_;
  if (s.finished) return 0;
  while (size > 0 && !s.failed) {
    if (s.fill - s.dataStart == BUFFER) s.Slide();
    const std::size_t room = BUFFER - static_cast<std::size_t>(s.fill - s.dataStart);
    const std::size_t piece = std::min(room, size);
    std::memcpy(s.data.data() + (s.fill - s.dataStart), data, piece);
    s.fill += piece;
    data += piece;
    size -= piece;
    if (s.fill - s.cur >= BLOCK + LOOKAHEAD) s.ParseBlock(s.cur + BLOCK);
  }
  return s.failed ? 0 : 1;
}

int LzssEncoder::Finish() {
  State& s = *state_;
  if (s.finished) return s.failed ? 0 : 1;
  s.finished = true;
  while (s.cur < s.fill) s.ParseBlock(std::min(s.fill, s.cur + BLOCK));
  s.Put(0, 13);  // the end item: a copy flag and position 0
  if (s.bitCount > 0) s.Put(0, 8 - s.bitCount);
  s.FlushBytes();
  return s.failed ? 0 : 1;
}

namespace {

class VectorSink : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  int Write(const std::uint8_t* source, std::size_t count) override {
    bytes_.insert(bytes_.end(), source, source + count);
    return 1;
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace

std::vector<std::uint8_t> LzssEncode(const std::uint8_t* data, std::size_t size, int searchDepth) {
  std::vector<std::uint8_t> stream;
  stream.reserve(size / 2 + 16);
  VectorSink sink(stream);
  LzssEncoder encoder(sink, searchDepth);
  encoder.Add(data, size);
  encoder.Finish();
  return stream;
}

}  // namespace kovessa
