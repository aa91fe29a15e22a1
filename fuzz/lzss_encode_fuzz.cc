// The LZSS encoder on any bytes: its stream decodes to exactly those bytes, is the same however
// the input is fed, and is never longer than all literals; the input cut into pieces, encoded
// apart and joined, decodes to the same bytes. The input is grown from the fuzzed
// bytes into near-repeats (the bytes again and again, one byte changed each time), so that
// matches reach across windows, blocks and the encoder's wrapping position tables.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "container/lzss_decoder.h"
#include "creator/lzss_encoder.h"
#include "tests/core/memory_streams.h"

namespace {

constexpr std::size_t INPUT_CAP = 300000;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& stream) {
  kovessa::test_io::MemorySource source(stream.data(), stream.size());
  kovessa::test_io::MemorySink decoded;
  std::array<std::uint8_t, kovessa::LZSS_WINDOW_SIZE> window;
  Check(kovessa::LzssDecode(source, decoded, window.data()) == 1);
  return decoded.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t repeats = 1 + data[0] % 64;
  const std::size_t feed = 1 + (std::size_t{data[1]} * 4099) % 70000;
  const std::uint8_t* seed = data + 2;
  const std::size_t seedSize = size - 2;
  std::vector<std::uint8_t> input;
  for (std::size_t r = 0; r < repeats && input.size() + seedSize <= INPUT_CAP; ++r) {
    input.insert(input.end(), seed, seed + seedSize);
    if (seedSize != 0) input[input.size() - seedSize + (r * 7919) % seedSize] ^= static_cast<std::uint8_t>(r);
  }

  const std::vector<std::uint8_t> whole = kovessa::LzssEncode(input.data(), input.size());
  {
    kovessa::test_io::MemorySink fed;
    kovessa::LzssEncoder encoder(fed);
    for (std::size_t at = 0; at < input.size(); at += feed) {
      Check(encoder.Add(input.data() + at, std::min(feed, input.size() - at)) == 1);
    }
    Check(encoder.Finish() == 1);
    Check(fed.bytes == whole);
  }
  Check(whole.size() <= (9 * input.size() + 13 + 7) / 8);

  Check(Decode(whole) == input);

  // Up to four cuts, spread over the input and moved by the fuzzed bytes.
  const std::size_t cuts = 1 + data[1] % 4;
  kovessa::test_io::MemorySink joined;
  kovessa::LzssPieceJoiner joiner(joined);
  std::size_t from = 0;
  for (std::size_t j = 0; j <= cuts; ++j) {
    const std::size_t spread = input.size() * (j + 1) / (cuts + 1);
    const std::size_t moved = std::size_t{data[0]} * 4099 * (j + 1) % 9000;
    const std::size_t to = j == cuts ? input.size() : std::min(input.size(), std::max(from, spread > moved ? spread - moved : 0));
    kovessa::test_io::MemorySink piece;
    kovessa::LzssEncoder encoder(piece, from, input.data(), from);
    Check(encoder.Add(input.data() + from, to - from) == 1);
    std::uint64_t bits = 0;
    Check(encoder.FinishPiece(bits) == 1);
    Check(piece.bytes.size() == (bits + 7) / 8);
    Check(joiner.Add(piece.bytes.data(), bits) == 1);
    from = to;
  }
  Check(joiner.Finish() == 1);
  Check(Decode(joined.bytes) == input);
  return 0;
}
