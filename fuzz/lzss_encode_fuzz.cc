// The LZSS encoder on any bytes: its stream decodes to exactly those bytes, is the same however
// the input is fed, and is never longer than all literals. The input is grown from the fuzzed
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t repeats = 1 + data[0] % 64;
  const std::size_t piece = 1 + (std::size_t{data[1]} * 4099) % 70000;
  const std::uint8_t* seed = data + 2;
  const std::size_t seedSize = size - 2;
  std::vector<std::uint8_t> input;
  for (std::size_t r = 0; r < repeats && input.size() + seedSize <= INPUT_CAP; ++r) {
    input.insert(input.end(), seed, seed + seedSize);
    if (seedSize != 0) input[input.size() - seedSize + (r * 7919) % seedSize] ^= static_cast<std::uint8_t>(r);
  }

  const std::vector<std::uint8_t> whole = kovessa::LzssEncode(input.data(), input.size());
  kovessa::test_io::MemorySink pieces;
  kovessa::LzssEncoder encoder(pieces);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    Check(encoder.Add(input.data() + at, std::min(piece, input.size() - at)) == 1);
  }
  Check(encoder.Finish() == 1);
  Check(pieces.bytes == whole);
  Check(whole.size() <= (9 * input.size() + 13 + 7) / 8);

  kovessa::test_io::MemorySource source(whole.data(), whole.size());
  kovessa::test_io::MemorySink decoded;
  std::array<std::uint8_t, kovessa::LZSS_WINDOW_SIZE> window;
  Check(kovessa::LzssDecode(source, decoded, window.data()) == 1);
  Check(decoded.bytes == input);
  return 0;
}
