/*
 * Restores a name by XOR with the repeating key and one generator draw per byte, taken in order
 * from the seed.
 */
#include "container/name_unscramble.h"

#include <cstring>

namespace kovessa {

void SeedNameRandom(NameRandom& random, std::uint16_t seed) { random.state = seed; }

std::uint16_t DrawNameRandom(NameRandom& random) {
  // Seed 1 gives state 2745024, so the first draw is 41.
  random.state = random.state * 214013u + 2531011u;
  return static_cast<std::uint16_t>((random.state >> 16) & 0x7FFF);
}

void UnscrambleName(char* destination, const char* source, const char* key, std::int16_t count,
                    std::uint16_t seed) {
  const std::size_t keyLength = std::strlen(key);
  NameRandom random;
  SeedNameRandom(random, seed);
  int i = 0;
  for (; i < count; ++i) {
    const std::uint8_t mixed = static_cast<std::uint8_t>(DrawNameRandom(random) & 0xFF);
    // Each source byte is read before its destination is written, so both may be the same buffer.
    destination[i] = static_cast<char>(static_cast<std::uint8_t>(key[i % keyLength]) ^
                                       static_cast<std::uint8_t>(source[i]) ^ mixed);
  }
  destination[i] = '\0';
}

}  // namespace kovessa
