// Stored file names are scrambled with the name key and a pseudo-random byte sequence seeded
// with the name's length. Unscrambling is its own inverse.
#pragma once

#include <cstdint>

namespace kovessa {

// 32-bit linear congruential generator: state = state * 214013 + 2531011 (mod 2^32), each
// draw yields bits 16..30 of the new state (0..32767).
struct NameRandom {
  std::uint32_t state = 0;
};

void SeedNameRandom(NameRandom& random, std::uint16_t seed);
std::uint16_t DrawNameRandom(NameRandom& random);

// destination[i] = key[i mod strlen(key)] ^ source[i] ^ (draw i & 0xFF) for i < count, then a
// zero at destination[max(count, 0)]. `destination` holds count + 1 bytes; `key` is not empty.
void UnscrambleName(char* destination, const char* source, const char* key, std::int16_t count,
                    std::uint16_t seed);

}  // namespace kovessa
