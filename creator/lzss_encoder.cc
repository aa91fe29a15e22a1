#include "creator/lzss_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Map: match finder (per copy length, hash chains over the last 4096 positions) - the parse of
// a block (a shortest path over its positions, literal 9 bits, copy 17) - the bit writer - the
// streaming front (blocks of input with a window of history before them).

namespace kovessa {

namespace {

constexpr std::uint64_t WINDOW = 4096;
constexpr std::uint32_t POSITION_MASK = 4095;
constexpr std::uint32_t MIN_COPY = 2;
constexpr std::uint32_t MAX_COPY = 17;
constexpr std::uint32_t LITERAL_COST = 9;
constexpr std::uint32_t COPY_COST = 17;
// Positions are parsed a block at a time; a block ends where the input so far ends only at
// Finish, so every position of a block has its longest possible copy's bytes present.
constexpr std::size_t BLOCK = 1u << 16;
constexpr std::size_t LOOKAHEAD = MAX_COPY + 3;
constexpr std::size_t BUFFER = WINDOW + BLOCK + LOOKAHEAD;
constexpr std::size_t READ_SLACK = 32;  // hashing and match comparison read whole words
// One chain table per copy length, 2 to 17. Its heads are many more than a window's positions:
// a chain then seldom holds a frequent string's positions beside those of the one looked for.
constexpr std::uint32_t LENGTHS = MAX_COPY - MIN_COPY + 1;
constexpr int HASH_BITS = 14;
constexpr std::size_t HEADS = std::size_t{1} << HASH_BITS;
// A chain holds few positions that do not match (hash collisions, the one position a window
// can hold that cannot be named); the walk gives up after this many, which only matters for
// bytes made to collide, and then costs some compression, never correctness.
constexpr int MAX_MISSES = 64;
constexpr std::size_t PAIRS = 1u << 16;
constexpr std::size_t OUTPUT_BUFFER = 65536;
// Absolute input positions start here; a multiple of 4096, so window positions are
// (1 + abs) & 4095.
constexpr std::uint64_t FIRST = std::uint64_t{1} << 20;

// Eight bytes as a little-endian number, the first byte lowest (one load on little-endian
// machines), so that a count of trailing zero bits says how many leading bytes agree.
inline std::uint64_t Load64(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  } else {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
}

// Length of the common prefix of `a` and `b`, at most `limit` (<= 17). Reads whole words, so
// up to 7 bytes past `limit`.
inline std::uint32_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit) {
  for (std::uint32_t n = 0; n < limit; n += 8) {
    const std::uint64_t diff = Load64(a + n) ^ Load64(b + n);
    if (diff != 0) {
      return std::min(limit, n + static_cast<std::uint32_t>(std::countr_zero(diff)) / 8);
    }
  }
  return limit;
}

// The hash of the first m bytes at a position (2 <= m <= 17), from the products of its first
// and its next eight bytes with odd constants and its 17th byte. The low 8m bits of a product
// depend only on the low 8m bits of its factor, so one product gives the hashes of every length
// up to 8 (the top bits of each low part, the best mixed ones), and one more, with the whole
// first, those up to 16.
inline std::uint32_t LengthHash(std::uint64_t first, std::uint64_t second, std::uint8_t last, std::uint32_t m) {
  constexpr std::uint32_t MASK = (1u << HASH_BITS) - 1;
  if (m <= 8) return static_cast<std::uint32_t>(first >> (8 * m - HASH_BITS)) & MASK;
  const auto whole = static_cast<std::uint32_t>(first >> (64 - HASH_BITS));
  if (m <= 16) return whole ^ static_cast<std::uint32_t>((second << (128 - 8 * m)) >> (64 - HASH_BITS));
  return whole ^ static_cast<std::uint32_t>(second >> (64 - HASH_BITS)) ^
         ((std::uint32_t{last} * 0x9E3779B1u) >> (32 - HASH_BITS));
}

constexpr std::uint64_t FIRST_FACTOR = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t SECOND_FACTOR = 0xC2B2AE3D27D4EB4Full;

// Positions in the tables are the low 16 bits of absolute input positions: only their
// differences are taken, as distances back, and a candidate counts only when it is 1 to 4096
// back and not before the input. An entry left from 64 KiB or more earlier thus still names
// bytes in the window, which does no harm: every match is checked byte by byte.
using Slot = std::uint16_t;

inline std::uint32_t Distance(Slot at, Slot earlier) { return static_cast<Slot>(at - earlier); }

// The window position a copy names for the byte at absolute position `at`; 0 cannot be named
// (it reads as the end item).
inline std::uint32_t WindowPosition(std::uint64_t at) { return static_cast<std::uint32_t>(at + 1) & POSITION_MASK; }

}  // namespace

struct LzssEncoder::State {
  explicit State(ByteSink& sink)
      : output(sink),
        data(BUFFER + READ_SLACK, 0),
        head(LENGTHS * HEADS, 0),
        chain(LENGTHS * WINDOW, 0),
        pairs(2 * PAIRS, 0),
        matchLength(BLOCK),
        matchPosition(BLOCK),
        cost(BLOCK + 1),
        step(BLOCK),
        bytes(OUTPUT_BUFFER + 8) {}

  ByteSink& output;
  bool failed = false;
  bool finished = false;

  // data[0] holds absolute position `dataStart`; bytes up to `fill` are present; positions
  // before `cur` are encoded.
  std::vector<std::uint8_t> data;
  std::uint64_t dataStart = FIRST;
  std::uint64_t fill = FIRST;
  std::uint64_t cur = FIRST;
  // The first position held, and the first to encode: a piece of a longer input starts with
  // the bytes before it, which are only filed as sources.
  std::uint64_t origin = FIRST;
  std::uint64_t encodeFrom = FIRST;

  // For every copy length m, the positions of the last window by the hash of their first m
  // bytes: the newest per hash (`head`, a table per length) and per position the one before it
  // with the same hash (`chain`, in a ring of a window's positions, a row per position holding
  // the links of every length). Any earlier position that matches m bytes is on its m chain,
  // so walking that chain to the first real match answers whether a copy of m bytes exists.
  std::vector<Slot> head;
  std::vector<Slot> chain;
  // Per pair of first bytes, the newest position filed and the newest filed alone (the low
  // 32 bits of absolute positions, side by side). A position whose pair has no earlier position
  // in the window is filed on the length-2 chain alone: bytes that seldom repeat (compressed
  // or random data) then cost one filing, not sixteen. Two positions filed alone with the same
  // pair are more than a window apart (the later one would have seen the earlier), so a search
  // needs to check only the newest of them beside the longer chains.
  std::vector<std::uint32_t> pairs;
  // The longest match at the previous position and its distance: one byte shorter, from the
  // same distance, it is where the search at the next position starts.
  std::uint32_t previousLength = 0;
  std::uint32_t previousDistance = 0;

  // Per position of the block being parsed: the longest match found and its window position;
  // the cheapest cost in bits from there to the block's end and the item that achieves it
  // (1: a literal, else the copy length).
  std::vector<std::uint8_t> matchLength;
  std::vector<std::uint16_t> matchPosition;
  std::vector<std::uint32_t> cost;
  std::vector<std::uint8_t> step;

  std::uint64_t bitBuffer = 0;
  int bitCount = 0;
  std::uint64_t bitsWritten = 0;
  std::vector<std::uint8_t> bytes;
  std::size_t byteCount = 0;

  const std::uint8_t* At(std::uint64_t position) const { return data.data() + (position - dataStart); }

  void Put(std::uint32_t value, int count) {
    bitBuffer = (bitBuffer << count) | value;
    bitCount += count;
    bitsWritten += static_cast<std::uint64_t>(count);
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

  // The distance back to the newest usable earlier position, from `candidate` on down the
  // chain of `table`, that matches at least `length` bytes at `at`, with the whole common
  // length (at most `limit`) in `found`; 0 when there is none. A candidate is usable when it
  // lies 1 to `reach` bytes back (a distance of 4096 is the oldest byte, at the write position
  // itself) and its window position can be named.
  std::uint32_t FindAtLeast(std::uint64_t at, const std::uint8_t* here, Slot candidate, std::uint32_t table,
                            std::uint32_t length, std::uint32_t limit, std::uint32_t reach,
                            std::uint32_t& found) const {
    const Slot at16 = static_cast<Slot>(at);
    std::uint32_t distance = Distance(at16, candidate);
    for (int misses = 0; misses < MAX_MISSES && distance - 1 < reach; ++misses) {
      if (WindowPosition(at - distance) != 0) {
        const std::uint32_t common = CommonLength(here - distance, here, limit);
        if (common >= length) {
          found = common;
          return distance;
        }
      }
      candidate = chain[(candidate & POSITION_MASK) * LENGTHS + table];
      const std::uint32_t older = Distance(at16, candidate);
      if (older <= distance) break;  // the slot has been reused by a newer position
      distance = older;
    }
    return 0;
  }

  // Files `at` on the chains of the lengths its bytes allow: all of them, or when `mayBeLone`
  // and no earlier position in the window shares its length-2 hash, the length-2 chain alone
  // (then false). Filing overwrites the links of the position a whole window back, the last a
  // walk can reach, so a walk stops there.
  bool File(std::uint64_t at, std::uint64_t first, std::uint64_t second, bool mayBeLone) {
    const std::uint8_t* here = At(at);
    const Slot at16 = static_cast<Slot>(at);
    Slot* newestBefore = chain.data() + (at & POSITION_MASK) * LENGTHS;
    const auto file = [&](std::uint32_t m) {
      Slot& newest = head[(m - MIN_COPY) * HEADS + LengthHash(first, second, here[16], m)];
      newestBefore[m - MIN_COPY] = newest;
      newest = at16;
    };
    const std::uint64_t present = fill - at;
    if (present < MIN_COPY) return true;
    std::uint32_t* pair = &pairs[2 * (here[0] | (std::uint32_t{here[1]} << 8))];
    const auto at32 = static_cast<std::uint32_t>(at);
    const std::uint32_t newestOfPair = pair[0];
    pair[0] = at32;
    if (mayBeLone) {
      const std::uint32_t reach = static_cast<std::uint32_t>(std::min<std::uint64_t>(WINDOW, at - origin));
      if (at32 - newestOfPair - 1 >= reach) {
        pair[1] = at32;
        file(MIN_COPY);
        return false;
      }
    }
    // Only lengths whose bytes are all present are filed; at the end of the input that is
    // fewer than all, and no copy is longer.
    if (present >= MAX_COPY) {
      for (std::uint32_t m = MIN_COPY; m <= MAX_COPY; ++m) file(m);
    } else {
      for (std::uint32_t m = MIN_COPY; m <= present; ++m) file(m);
    }
    return true;
  }

  // Files `at`, then finds the longest usable match there (at most `limit` bytes): from the
  // previous position's match one byte shorter and the lone position of its length-2 hash, then
  // a copy one byte longer than the best so far, as long as there is one. Filing first gives
  // the newest earlier position of every chain at once. A position filed alone has no earlier
  // position within reach that shares even two bytes, so no search.
  void FindAndInsert(std::uint64_t at, std::uint32_t limit, bool mayBeLone, std::uint32_t& bestLength,
                     std::uint32_t& bestDistance) {
    const std::uint8_t* here = At(at);
    const Slot* newestBefore = chain.data() + (at & POSITION_MASK) * LENGTHS;
    const std::uint64_t first = Load64(here) * FIRST_FACTOR;
    const std::uint64_t second = Load64(here + 8) * SECOND_FACTOR;
    const bool filed = File(at, first, second, mayBeLone);

    const std::uint32_t reach = static_cast<std::uint32_t>(std::min<std::uint64_t>(WINDOW, at - origin));
    bestLength = 0;
    bestDistance = 0;
    if (previousLength > MIN_COPY && WindowPosition(at - previousDistance) != 0) {
      bestLength = std::min(previousLength - 1, limit);
      bestDistance = previousDistance;
    }
    if (filed && limit >= MIN_COPY) {
      const std::uint32_t loneDistance =
          static_cast<std::uint32_t>(at) - pairs[2 * (here[0] | (std::uint32_t{here[1]} << 8)) + 1];
      if (loneDistance - 1 < reach && WindowPosition(at - loneDistance) != 0) {
        const std::uint32_t common = CommonLength(here - loneDistance, here, limit);
        if (common > bestLength) {
          bestLength = common;
          bestDistance = loneDistance;
        }
      }
      for (std::uint32_t length = std::max(bestLength + 1, MIN_COPY); length <= limit;) {
        std::uint32_t found = 0;
        const std::uint32_t table = length - MIN_COPY;
        const std::uint32_t distance = FindAtLeast(at, here, newestBefore[table], table, length, limit, reach, found);
        if (distance == 0) break;
        bestLength = found;
        bestDistance = distance;
        length = found + 1;
      }
    }
    if (bestLength < MIN_COPY) bestLength = 0;
    previousLength = bestLength;
    previousDistance = bestDistance;
  }

  // How many bytes from `at` on, up to `end`, equal the byte before `at` (0 at the first
  // position held).
  std::uint32_t RunFrom(std::uint64_t at, std::uint64_t end) const {
    if (at == origin) return 0;
    const std::uint8_t* here = At(at);
    const std::uint64_t same = 0x0101010101010101ull * here[-1];
    const auto max = static_cast<std::uint32_t>(end - at);
    std::uint32_t n = 0;
    while (n < max) {
      const std::uint64_t diff = Load64(here + n) ^ same;
      if (diff != 0) return std::min(max, n + static_cast<std::uint32_t>(std::countr_zero(diff)) / 8);
      n += 8;
    }
    return max;
  }

  // Inside a run of one byte, a position with that byte before it and at least 17 after has
  // the longest copy there is from one byte back (or two, where one back cannot be named). Such
  // positions all have the same bytes on every chain, so only the last two of a run are filed:
  // the newest, and so the nearest, sources for later positions, one of them nameable. Takes
  // the run's positions from block position `k` on to the block's `end`, and returns how many
  // (0 when `k` is not inside a run). Called only after a copy of 17 from one or two back, so
  // the two bytes before position `k` are the run's byte too.
  [[gnu::noinline]] std::size_t ParseRun(std::size_t k, std::uint64_t end, std::uint64_t runEnd) {
    const std::uint64_t at = cur + k;
    const std::uint32_t run = RunFrom(at, runEnd);
    if (run < MAX_COPY) return 0;
    const std::size_t interior = run - (MAX_COPY - 1);
    const std::size_t inside = std::min<std::size_t>(interior, static_cast<std::size_t>(end - at));
    const std::size_t unfiled = interior > 2 ? interior - 2 : 0;  // those with two more after them
    std::uint8_t* lengths = matchLength.data() + k;
    std::uint16_t* positions = matchPosition.data() + k;
    for (std::size_t j = 0; j < inside; ++j) {
      const std::uint64_t p = at + j;
      const std::uint32_t distance = WindowPosition(p - 1) != 0 ? 1 : 2;
      if (j >= unfiled) File(p, Load64(At(p)) * FIRST_FACTOR, Load64(At(p) + 8) * SECOND_FACTOR, false);
      lengths[j] = static_cast<std::uint8_t>(std::min<std::uint64_t>(MAX_COPY, end - p));
      positions[j] = static_cast<std::uint16_t>(WindowPosition(p - distance));
      previousDistance = distance;
    }
    previousLength = MAX_COPY;
    return inside;
  }

  // Encodes the positions from `cur` to `end` (those from `encodeFrom` on): the longest match at
  // every position, then the cheapest series of items over them (computed from the end
  // backwards: from each position either a literal or a copy of any length up to the match
  // found there), then its items.
  void ParseBlock(std::uint64_t end) {
    const std::size_t n = static_cast<std::size_t>(end - cur);
    // Runs are measured up to the 19 bytes past the block that its positions' filing needs.
    const std::uint64_t runEnd = std::min(fill, end + MAX_COPY + 2);
    for (std::size_t k = 0; k < n;) {
      const std::uint64_t at = cur + k;
      const std::uint8_t* here = At(at);
      // A run shows itself in the previous position's match: the longest copy from one or two
      // bytes back.
      if (previousLength == MAX_COPY && previousDistance <= 2 && at != origin && here[-1] == here[0]) {
        const std::size_t done = ParseRun(k, end, runEnd);
        if (done != 0) {
          k += done;
          continue;
        }
      }
      const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(MAX_COPY, fill - at));
      std::uint32_t length = 0;
      std::uint32_t distance = 0;
      FindAndInsert(at, limit, true, length, distance);
      // A copy ends within the block.
      matchLength[k] = static_cast<std::uint8_t>(std::min<std::uint64_t>(length, end - at));
      matchPosition[k] = static_cast<std::uint16_t>(WindowPosition(at - distance));
      ++k;
    }

    // The cost from a position never grows with the position: a copy of length L from k leaves
    // a copy of L - 1 from k + 1 (the same source moved on), and a literal costs more than
    // nothing. So of all the copy lengths at k the longest is the cheapest, and only it and
    // the literal need comparing. (A source moved on to window position 0 cannot be named;
    // where that breaks the rule, the parse may lose a few bits.)
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(n, encodeFrom - std::min(encodeFrom, cur)));
    // Plain pointers and locals: stores through byte pointers could otherwise alias every member.
    std::uint32_t* costs = cost.data();
    std::uint8_t* steps = step.data();
    const std::uint8_t* lengths = matchLength.data();
    costs[n] = 0;
    for (std::size_t k = n; k-- > first;) {
      const std::uint32_t literal = LITERAL_COST + costs[k + 1];
      const std::uint32_t length = lengths[k];
      // On equal cost the copy wins: fewer items decode faster.
      if (length >= MIN_COPY && COPY_COST + costs[k + length] <= literal) {
        costs[k] = COPY_COST + costs[k + length];
        steps[k] = static_cast<std::uint8_t>(length);
      } else {
        costs[k] = literal;
        steps[k] = 1;
      }
    }

    const std::uint8_t* bytesHere = At(cur);
    const std::uint16_t* positions = matchPosition.data();
    std::uint64_t buffer = bitBuffer;
    int count = bitCount;
    std::uint8_t* out = bytes.data();
    std::size_t outCount = byteCount;
    const auto put = [&](std::uint32_t value, int bits) {
      buffer = (buffer << bits) | value;
      count += bits;
      while (count >= 8) {
        count -= 8;
        out[outCount++] = static_cast<std::uint8_t>(buffer >> count);
      }
    };
    for (std::size_t k = first; k < n;) {
      if (steps[k] == 1) {
        put(0x100u | bytesHere[k], 9);
        ++k;
      } else {
        put((std::uint32_t{positions[k]} << 4) | (steps[k] - MIN_COPY), 17);
        k += steps[k];
      }
      if (outCount >= OUTPUT_BUFFER) {
        byteCount = outCount;
        FlushBytes();
        outCount = byteCount;
      }
    }
    bitsWritten += costs[first];
    bitBuffer = buffer;
    bitCount = count;
    byteCount = outCount;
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

LzssEncoder::LzssEncoder(ByteSink& output) : state_(new State(output)) {}

LzssEncoder::LzssEncoder(ByteSink& output, std::uint64_t offset, const std::uint8_t* history, std::size_t historySize)
    : state_(new State(output)) {
  State& s = *state_;
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>({historySize, WINDOW, offset}));
  s.encodeFrom = FIRST + offset;
  s.dataStart = s.origin = s.cur = s.fill = s.encodeFrom - kept;
  if (kept != 0) std::memcpy(s.data.data(), history + (historySize - kept), kept);
  s.fill += kept;
}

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

int LzssEncoder::FinishPiece(std::uint64_t& bits) {
  State& s = *state_;
  bits = 0;
  if (s.finished) return 0;
  s.finished = true;
  while (s.cur < s.fill) s.ParseBlock(std::min(s.fill, s.cur + BLOCK));
  bits = s.bitsWritten;
  if (s.bitCount > 0) s.Put(0, 8 - s.bitCount);
  s.FlushBytes();
  return s.failed ? 0 : 1;
}

LzssPieceJoiner::LzssPieceJoiner(ByteSink& output) : output_(output), bytes_(OUTPUT_BUFFER) {}

int LzssPieceJoiner::Flush() {
  if (byteCount_ != 0 && !failed_ && !output_.Write(bytes_.data(), byteCount_)) failed_ = true;
  byteCount_ = 0;
  return failed_ ? 0 : 1;
}

int LzssPieceJoiner::Put(std::uint32_t value, int count) {
  pending_ = (pending_ << count) | value;
  pendingCount_ += count;
  while (pendingCount_ >= 8) {
    pendingCount_ -= 8;
    bytes_[byteCount_++] = static_cast<std::uint8_t>(pending_ >> pendingCount_);
    if (byteCount_ == OUTPUT_BUFFER && !Flush()) return 0;
  }
  pending_ &= (1u << pendingCount_) - 1;
  return failed_ ? 0 : 1;
}

int LzssPieceJoiner::Add(const std::uint8_t* data, std::uint64_t bits) {
  // Whole bytes: each output byte is the pending bits and the top of the next input byte.
  const int shift = pendingCount_;
  for (; bits >= 8; bits -= 8) {
    const std::uint32_t next = *data++;
    bytes_[byteCount_++] = static_cast<std::uint8_t>((pending_ << (8 - shift)) | (next >> shift));
    pending_ = next & ((1u << shift) - 1);
    if (byteCount_ == OUTPUT_BUFFER && !Flush()) return 0;
  }
  if (bits != 0 && !Put(static_cast<std::uint32_t>(*data >> (8 - bits)), static_cast<int>(bits))) return 0;
  return failed_ ? 0 : 1;
}

int LzssPieceJoiner::Finish() {
  Put(0, 13);  // the end item
  if (pendingCount_ > 0) Put(0, 8 - pendingCount_);
  return Flush();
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

std::vector<std::uint8_t> LzssEncode(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> stream;
  stream.reserve(size / 2 + 16);
  VectorSink sink(stream);
  LzssEncoder encoder(sink);
  encoder.Add(data, size);
  encoder.Finish();
  return stream;
}

}  // namespace kovessa
