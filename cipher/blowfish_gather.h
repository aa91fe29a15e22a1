// A decryption path for x86 processors with AVX2 but without the 64-byte byte permutations of
// the wide path (cipher/blowfish_wide.h), chosen at run time. Each 32-bit lane of a register
// holds one half of one block; the boxes are looked up for eight blocks at once by gathers
// straight from the schedule's own boxes, so the path keeps no tables of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa {

constexpr std::size_t BLOWFISH_GATHER_BLOCKS = 32;

// True when this build carries the path and the processor and operating system run it.
bool BlowfishGatherPathAvailable();

// Deciphers `groups` runs of BLOWFISH_GATHER_BLOCKS blocks from source into destination (equal
// pointers for in place, otherwise no overlap). Only to be called when the path is available.
void DecryptBlocksGathered(const std::uint32_t* pArray, const std::uint32_t* sBoxes,
                           const std::uint8_t* source, std::uint8_t* destination,
                           std::size_t groups);

}  // namespace kovessa
