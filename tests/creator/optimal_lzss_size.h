// The smallest stream this LZSS format allows for some bytes, as a reference for the encoder:
// the cost of a shortest path over the input positions (a literal 9 bits, a copy of 2 to 17
// bytes 17 bits, from a source at most 4096 bytes back whose window position is not 0), found
// with an exhaustive search for the longest match at every position. Slow; only the size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa {

// Bytes of the smallest complete stream (end item and padding included) for `data`.
std::uint64_t OptimalLzssSize(const std::uint8_t* data, std::size_t size);

}  // namespace kovessa
