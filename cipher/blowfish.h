// Blowfish: 64-bit blocks, 16 rounds, keys of 1 to 16 bytes here, used in ECB mode.
//
// Byte order: a data block in memory is two 32-bit halves, each read LITTLE-endian (left half =
// bytes 0..3, byte 0 least significant; right half = bytes 4..7). Published vectors and most
// libraries read the halves big-endian, so a published block stands in memory with each group
// of four bytes reversed. Round function, key schedule and initial tables are the standard ones.
#pragma once

#include <cstdint>
#include <memory>

namespace kovessa {

constexpr int BLOWFISH_P_WORDS = 18;
constexpr int BLOWFISH_S_WORDS = 4 * 256;
constexpr int BLOWFISH_INITIAL_WORD_COUNT = BLOWFISH_P_WORDS + BLOWFISH_S_WORDS;  // 1042

// The standard initial P-array (18 words) followed by S0, S1, S2, S3 (256 words each): the
// hexadecimal digits of the fractional part of pi.
extern const std::uint32_t BLOWFISH_INITIAL_WORDS[BLOWFISH_INITIAL_WORD_COUNT];

// How DecryptBuffer deciphers runs of many blocks; both give the same bytes.
enum class BlowfishPath : std::uint8_t {
  Plain,       // portable C++, four blocks at a time
  BytePlanes,  // x86 with AVX-512 VBMI: 64 blocks a register (cipher/blowfish_wide.h)
};

// True when this build carries `path` and the processor and operating system run it.
bool BlowfishPathAvailable(BlowfishPath path);

// The fastest available path, the one every new context takes.
BlowfishPath FastestBlowfishPath();

// Cipher state: two separately allocated arrays, allocated on construction. Their contents are
// undefined until the first BlowfishSetKey. The destructor wipes both before freeing them.
// On the byte-plane path a third array holds the boxes rearranged for it (see
// cipher/blowfish_wide.h), built by BlowfishSetKey and wiped with the others; so DecryptBuffer
// deciphers with the boxes as BlowfishSetKey left them.
struct BlowfishContext {
  std::unique_ptr<std::uint32_t[]> pArray;  // P[0..17]
  std::unique_ptr<std::uint32_t[]> sBoxes;  // S0 = [0..255], S1 = [256..511], S2, S3
  std::unique_ptr<std::uint8_t[]> wideBoxes;  // null off the byte-plane path; 64 bytes of slack
  BlowfishPath path;

  BlowfishContext();
  ~BlowfishContext();
  BlowfishContext(const BlowfishContext&) = delete;
  BlowfishContext& operator=(const BlowfishContext&) = delete;
};

void BlowfishEncryptBlock(const BlowfishContext& context, std::uint32_t& left, std::uint32_t& right);
void BlowfishDecryptBlock(const BlowfishContext& context, std::uint32_t& left, std::uint32_t& right);

// Makes DecryptBuffer take `path` from now on, so that tests and benchmarks can compare the
// paths on one processor. False, and nothing changed, when the path is not available. The
// schedule already set is kept.
bool BlowfishUsePath(BlowfishContext& context, BlowfishPath path);

// Zeroes the whole schedule (all arrays); the context stays usable after another BlowfishSetKey.
void BlowfishWipe(BlowfishContext& context);

// Builds the schedule for `key` from the initial tables, so no earlier key leaves a trace.
// `length` must be at least 1.
void BlowfishSetKey(BlowfishContext& context, const std::uint8_t* key, std::uint16_t length);

// ECB decryption of `count` bytes, rounded up to whole 8-byte blocks: both buffers must hold
// RoundUpToBlock(count) bytes. In place when source == destination; otherwise the buffers must
// not overlap and the source is left unchanged.
void DecryptBuffer(const BlowfishContext& context, const std::uint8_t* source,
                   std::uint8_t* destination, std::uint32_t count);

// n rounded up to the next multiple of 8; n must be at most 0xFFFFFFF8.
std::uint32_t RoundUpToBlock(std::uint32_t n);

}  // namespace kovessa
