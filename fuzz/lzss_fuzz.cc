// LzssDecode on any bytes gives what the bit-by-bit decode on ReadBit/ReadBits gives: the same
// result, the same output and the same final window. Output is capped so that long-running
// inputs end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "container/lzss_decoder.h"
#include "tests/core/memory_streams.h"

namespace {

using kovessa::LZSS_WINDOW_SIZE;
constexpr std::size_t OUTPUT_CAP = 1 << 20;

struct Decoded {
  int result = 0;
  bool capped = false;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, LZSS_WINDOW_SIZE> window{};
};

Decoded ReferenceDecode(const std::uint8_t* data, std::size_t size) {
  Decoded d;
  kovessa::test_io::MemorySource source(data, size);
  kovessa::BitReader reader = kovessa::MakeBitReader(source);
  std::uint32_t p = 1;
  auto put = [&](std::uint8_t b) {
    if (d.bytes.size() == OUTPUT_CAP) {
      d.capped = true;
      return false;
    }
    d.bytes.push_back(b);
    d.window[p] = b;
    p = (p + 1) % LZSS_WINDOW_SIZE;
    return true;
  };
  for (;;) {
    const int flag = kovessa::ReadBit(reader);
    if (reader.exhausted) return d;
    if (flag) {
      const std::uint8_t b = static_cast<std::uint8_t>(kovessa::ReadBits(reader, 8));
      if (reader.exhausted || !put(b)) return d;
      continue;
    }
    const std::uint32_t i = kovessa::ReadBits(reader, 12);
    if (reader.exhausted) return d;
    if (i == 0) {
      d.result = 1;
      return d;
    }
    const std::uint32_t n = kovessa::ReadBits(reader, 4) + 2;
    if (reader.exhausted) return d;
    for (std::uint32_t j = 0; j < n; ++j) {
      if (!put(d.window[(i + j) % LZSS_WINDOW_SIZE])) return d;
    }
  }
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Decoded expected = ReferenceDecode(data, size);

  kovessa::test_io::MemorySource source(data, size);
  kovessa::test_io::MemorySink sink(OUTPUT_CAP);
  std::array<std::uint8_t, LZSS_WINDOW_SIZE> window;
  window.fill(0x5A);
  const int result = kovessa::LzssDecode(source, sink, window.data());

  if (sink.refused) {
    // Refused at the cap: the reference ran past it too, and what got through agrees.
    Check(result == 0);
    Check(expected.capped);
    Check(sink.bytes.size() <= expected.bytes.size());
    for (std::size_t k = 0; k < sink.bytes.size(); ++k) Check(sink.bytes[k] == expected.bytes[k]);
    return 0;
  }
  Check(!expected.capped);  // more than the cap would have met a refusal
  Check(result == expected.result);
  Check(sink.bytes == expected.bytes);
  Check(window == expected.window);
  return 0;
}
