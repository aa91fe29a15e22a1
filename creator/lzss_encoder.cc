#include "creator/lzss_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kovessa {

namespace {

constexpr std::uint64_t WINDOW = 4096;
constexpr std::uint32_t POSITION_MASK = 4095;
constexpr std::uint32_t MIN_COPY = 2;
constexpr std::uint32_t MAX_COPY = 17;
// Encoding at `cur` looks at up to 17 bytes there and, for the deferred choice, 17 bytes at
// cur + 1, whose hash needs 3 bytes.
constexpr std::uint64_t LOOKAHEAD = MAX_COPY + 3;
constexpr std::size_t HISTORY_BUFFER = 65536 + WINDOW;
constexpr std::size_t READ_SLACK = 16;  // match comparison reads whole words
constexpr int HASH_BITS = 14;
constexpr int MAX_CHAIN = 48;
constexpr std::size_t OUTPUT_BUFFER = 65536;
// Absolute input positions start here so that 0 in the tables means "none": any real
// candidate is then too far back. A multiple of 4096, so window positions are (1 + abs) & 4095.
constexpr std::uint64_t FIRST = std::uint64_t{1} << 20;

struct Match {
  std::uint32_t length = 0;
  std::uint32_t position = 0;  // absolute window position, never 0
};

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

inline std::uint32_t Pair(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }

}  // namespace

struct LzssEncoder::State {
  explicit State(ByteSink& sink)
      : output(sink),
        data(HISTORY_BUFFER + READ_SLACK, 0),
        head(std::size_t{1} << HASH_BITS, 0),
        chain(WINDOW, 0),
        pairHead(65536, 0),
        bytes(OUTPUT_BUFFER + 8) {}

  ByteSink& output;
  bool failed = false;
  bool finished = false;

  // data[0] holds absolute position `dataStart`; bytes up to `fill` are present.
  std::vector<std::uint8_t> data;
  std::uint64_t dataStart = FIRST;
  std::uint64_t fill = FIRST;
  std::uint64_t cur = FIRST;       // next position to encode
  std::uint64_t inserted = FIRST;  // positions before this are in the hash tables
  Match pending;                   // match already found at `cur`, when `hasPending`
  bool hasPending = false;

  // Hash chains over the last 4096 positions: head per hash, then each position's predecessor.
  std::vector<std::uint64_t> head;
  std::vector<std::uint64_t> chain;
  std::vector<std::uint64_t> pairHead;  // last position of each two-byte pair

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

  void Insert(std::uint64_t position) {
    const std::uint8_t* p = At(position);
    std::uint64_t& slot = head[Hash3(p)];
    chain[position & (WINDOW - 1)] = slot;
    slot = position;
    pairHead[Pair(p)] = position;
  }

  void InsertUpTo(std::uint64_t target) {
    for (; inserted < target; ++inserted) {
      if (inserted + 3 > fill) {
        inserted = target;
        break;
      }
      Insert(inserted);
    }
  }

  static bool Reachable(std::uint64_t at, std::uint64_t candidate) {
    // A distance of 4096 is the oldest byte, at the write position itself: still valid.
    return at - candidate <= WINDOW && ((candidate + 1) & POSITION_MASK) != 0;
  }

  Match Find(std::uint64_t at) const {
    Match best;
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(MAX_COPY, fill - at));
    if (limit < MIN_COPY) return best;
    const std::uint8_t* here = At(at);
    if (limit >= 3) {
      std::uint64_t candidate = head[Hash3(here)];
      for (int depth = 0; depth < MAX_CHAIN && at - candidate <= WINDOW; ++depth) {
        const std::uint8_t* there = At(candidate);
        if (((candidate + 1) & POSITION_MASK) != 0 && there[best.length] == here[best.length]) {
          const std::uint32_t length = CommonLength(there, here, limit);
          if (length > best.length) {
            best.length = length;
            best.position = static_cast<std::uint32_t>((candidate + 1) & POSITION_MASK);
            if (length == limit) break;
          }
        }
        const std::uint64_t older = chain[candidate & (WINDOW - 1)];
        if (older >= candidate) break;  // the slot has been reused by a newer position
        candidate = older;
      }
    }
    if (best.length < MIN_COPY) {
      const std::uint64_t candidate = pairHead[Pair(here)];
      if (Reachable(at, candidate)) {
        best.length = MIN_COPY;
        best.position = static_cast<std::uint32_t>((candidate + 1) & POSITION_MASK);
      }
    }
    return best;
  }

  // Encodes while at least `ahead` bytes are present past `cur`.
  void Encode(std::uint64_t ahead) {
    while (fill - cur >= ahead && fill > cur) {
      const Match here = hasPending ? pending : Find(cur);
      hasPending = false;
      InsertUpTo(cur + 1);
      if (here.length >= MIN_COPY && here.length < MAX_COPY && cur + 1 < fill) {
        const Match next = Find(cur + 1);
        if (next.length > here.length) {
          Put(0x100u | At(cur)[0], 9);
          ++cur;
          pending = next;
          hasPending = true;
          continue;
        }
      }
      if (here.length >= MIN_COPY) {
        Put((here.position << 4) | (here.length - MIN_COPY), 17);
        InsertUpTo(cur + here.length);
        cur += here.length;
      } else {
        Put(0x100u | At(cur)[0], 9);
        ++cur;
      }
    }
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

LzssEncoder::~LzssEncoder() { delete state_; }

int LzssEncoder::Add(const std::uint8_t* data, std::size_t size) {
  State& s = *state_;
  if (s.finished) return 0;
  while (size > 0 && !s.failed) {
    if (s.fill - s.dataStart == HISTORY_BUFFER) s.Slide();
    const std::size_t room = HISTORY_BUFFER - static_cast<std::size_t>(s.fill - s.dataStart);
    const std::size_t piece = std::min(room, size);
    std::memcpy(s.data.data() + (s.fill - s.dataStart), data, piece);
    s.fill += piece;
    data += piece;
    size -= piece;
    s.Encode(LOOKAHEAD);
  }
  return s.failed ? 0 : 1;
}

int LzssEncoder::Finish() {
  State& s = *state_;
  if (s.finished) return s.failed ? 0 : 1;
  s.finished = true;
  s.Encode(1);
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
