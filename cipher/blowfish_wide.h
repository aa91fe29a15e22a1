// A wider decryption path for processors with 64-byte byte permutations (x86-64 with AVX-512
// VBMI), chosen at run time. It deciphers 64 blocks at once, each register holding one byte
// position of all 64 blocks, and looks the boxes up with byte permutations over tables held
// one byte position at a time ("byte planes") instead of with 64 separate loads per block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa {

constexpr std::size_t BLOWFISH_WIDE_BLOCKS = 64;
// Four boxes, four byte positions of their words, 256 entries each.
constexpr std::size_t BLOWFISH_BYTE_PLANE_BYTES = 4 * 4 * 256;

// True when this build carries the wide path and the processor runs it.
bool BlowfishWidePathAvailable();

// planes[(box * 4 + position) * 256 + entry] = byte `position` (0 = least significant) of
// word `entry` of box `box`.
void BuildBlowfishBytePlanes(const std::uint32_t* sBoxes, std::uint8_t* planes);

// Deciphers `groups` runs of BLOWFISH_WIDE_BLOCKS blocks from source into destination (equal
// pointers for in place, otherwise no overlap). Only to be called when the wide path is
// available.
void DecryptBlocksWide(const std::uint32_t* pArray, const std::uint8_t* planes,
                       const std::uint8_t* source, std::uint8_t* destination, std::size_t groups);

}  // namespace kovessa
