#include "cipher/blowfish.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "cipher/blowfish_wide.h"

namespace kovessa {

namespace {

// The round function; the four boxes lie one after the other, 256 words apart. Each box is
// indexed from its own base so the box offset becomes a constant displacement of the load.
inline std::uint32_t F(const std::uint32_t* s, std::uint32_t x) {
  const std::uint32_t* s0 = s;
  const std::uint32_t* s1 = s + 256;
  const std::uint32_t* s2 = s + 512;
  const std::uint32_t* s3 = s + 768;
  return ((s0[x >> 24] + s1[static_cast<std::uint8_t>(x >> 16)]) ^
          s2[static_cast<std::uint8_t>(x >> 8)]) +
         s3[static_cast<std::uint8_t>(x)];
}

[[maybe_unused]] inline std::uint32_t SwapBytes(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

inline std::uint32_t LoadHalf(const std::uint8_t* bytes) {
  std::uint32_t v;
  std::memcpy(&v, bytes, 4);
  if constexpr (std::endian::native == std::endian::big) {
    v = SwapBytes(v);
  }
  return v;
}

inline void StoreHalf(std::uint8_t* bytes, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    v = SwapBytes(v);
  }
  std::memcpy(bytes, &v, 4);
}

// The halves trade places after every round; instead of moving them, consecutive rounds
// alternate which variable plays the left half. After the 16 rounds the undone last exchange
// and the final subkeys leave the result as (r ^ last, l ^ second to last).
inline void EncryptHalves(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left,
                          std::uint32_t& right) {
  std::uint32_t l = left;
  std::uint32_t r = right;
  l ^= p[0];  r ^= F(s, l);
  r ^= p[1];  l ^= F(s, r);
  l ^= p[2];  r ^= F(s, l);
  r ^= p[3];  l ^= F(s, r);
  l ^= p[4];  r ^= F(s, l);
  r ^= p[5];  l ^= F(s, r);
  l ^= p[6];  r ^= F(s, l);
  r ^= p[7];  l ^= F(s, r);
  l ^= p[8];  r ^= F(s, l);
  r ^= p[9];  l ^= F(s, r);
  l ^= p[10]; r ^= F(s, l);
  r ^= p[11]; l ^= F(s, r);
  l ^= p[12]; r ^= F(s, l);
  r ^= p[13]; l ^= F(s, r);
  l ^= p[14]; r ^= F(s, l);
  r ^= p[15]; l ^= F(s, r);
  left = r ^ p[17];
  right = l ^ p[16];
}

inline void DecryptHalves(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left,
                          std::uint32_t& right) {
  std::uint32_t l = left;
  std::uint32_t r = right;
  l ^= p[17]; r ^= F(s, l);
  r ^= p[16]; l ^= F(s, r);
  l ^= p[15]; r ^= F(s, l);
  r ^= p[14]; l ^= F(s, r);
  l ^= p[13]; r ^= F(s, l);
  r ^= p[12]; l ^= F(s, r);
  l ^= p[11]; r ^= F(s, l);
  r ^= p[10]; l ^= F(s, r);
  l ^= p[9];  r ^= F(s, l);
  r ^= p[8];  l ^= F(s, r);
  l ^= p[7];  r ^= F(s, l);
  r ^= p[6];  l ^= F(s, r);
  l ^= p[5];  r ^= F(s, l);
  r ^= p[4];  l ^= F(s, r);
  l ^= p[3];  r ^= F(s, l);
  r ^= p[2];  l ^= F(s, r);
  left = r ^ p[0];
  right = l ^ p[1];
}

// One decryption round for four independent blocks (a = the half that takes the subkey,
// b = the half that takes F), so that their table loads overlap.
#define KOVESSA_BF_ROUND4(a, b, index)                                         \
  do {                                                                         \
    const std::uint32_t k = p[index];                                          \
    a##0 ^= k; a##1 ^= k; a##2 ^= k; a##3 ^= k;                                \
    b##0 ^= F(s, a##0); b##1 ^= F(s, a##1); b##2 ^= F(s, a##2); b##3 ^= F(s, a##3); \
  } while (false)

// Deciphers the four consecutive blocks at source into destination.
inline void DecryptFourBlocks(const std::uint32_t* p, const std::uint32_t* s,
                              const std::uint8_t* source, std::uint8_t* destination) {
  std::uint32_t l0 = LoadHalf(source + 0);
  std::uint32_t r0 = LoadHalf(source + 4);
  std::uint32_t l1 = LoadHalf(source + 8);
  std::uint32_t r1 = LoadHalf(source + 12);
  std::uint32_t l2 = LoadHalf(source + 16);
  std::uint32_t r2 = LoadHalf(source + 20);
  std::uint32_t l3 = LoadHalf(source + 24);
  std::uint32_t r3 = LoadHalf(source + 28);
  KOVESSA_BF_ROUND4(l, r, 17);
  KOVESSA_BF_ROUND4(r, l, 16);
  KOVESSA_BF_ROUND4(l, r, 15);
  KOVESSA_BF_ROUND4(r, l, 14);
  KOVESSA_BF_ROUND4(l, r, 13);
  KOVESSA_BF_ROUND4(r, l, 12);
  KOVESSA_BF_ROUND4(l, r, 11);
  KOVESSA_BF_ROUND4(r, l, 10);
  KOVESSA_BF_ROUND4(l, r, 9);
  KOVESSA_BF_ROUND4(r, l, 8);
  KOVESSA_BF_ROUND4(l, r, 7);
  KOVESSA_BF_ROUND4(r, l, 6);
  KOVESSA_BF_ROUND4(l, r, 5);
  KOVESSA_BF_ROUND4(r, l, 4);
  KOVESSA_BF_ROUND4(l, r, 3);
  KOVESSA_BF_ROUND4(r, l, 2);
  const std::uint32_t p0 = p[0];
  const std::uint32_t p1 = p[1];
  StoreHalf(destination + 0, r0 ^ p0);
  StoreHalf(destination + 4, l0 ^ p1);
  StoreHalf(destination + 8, r1 ^ p0);
  StoreHalf(destination + 12, l1 ^ p1);
  StoreHalf(destination + 16, r2 ^ p0);
  StoreHalf(destination + 20, l2 ^ p1);
  StoreHalf(destination + 24, r3 ^ p0);
  StoreHalf(destination + 28, l3 ^ p1);
}

#undef KOVESSA_BF_ROUND4

template <typename Word>
void WipeWords(Word* words, std::size_t count) {
  if (words == nullptr) {
    return;
  }
  // Through a volatile pointer, so the stores survive although the memory is freed next.
  volatile Word* target = words;
  for (std::size_t i = 0; i < count; ++i) {
    target[i] = 0;
  }
}

constexpr std::size_t WIDE_BOXES_ALLOCATION = BLOWFISH_BYTE_PLANE_BYTES + 64;

// The wide path loads its tables 64 bytes at a time from 64-byte boundaries.
std::uint8_t* AlignedWideBoxes(const BlowfishContext& context) {
  const auto address = reinterpret_cast<std::uintptr_t>(context.wideBoxes.get());
  return context.wideBoxes.get() + ((64 - address % 64) % 64);
}

}  // namespace

bool BlowfishPathAvailable(BlowfishPath path) {
  switch (path) {
    case BlowfishPath::Plain:
      return true;
    case BlowfishPath::BytePlanes:
      return BlowfishWidePathAvailable();
  }
  return false;
}

BlowfishPath FastestBlowfishPath() {
  return BlowfishPathAvailable(BlowfishPath::BytePlanes) ? BlowfishPath::BytePlanes
                                                         : BlowfishPath::Plain;
}

BlowfishContext::BlowfishContext()
    : pArray(new std::uint32_t[BLOWFISH_P_WORDS]()),
      sBoxes(new std::uint32_t[BLOWFISH_S_WORDS]()),
      path(BlowfishPath::Plain) {
  BlowfishUsePath(*this, FastestBlowfishPath());
}

bool BlowfishUsePath(BlowfishContext& context, BlowfishPath path) {
  if (!BlowfishPathAvailable(path)) {
    return false;
  }
  if (path == BlowfishPath::BytePlanes && context.wideBoxes == nullptr) {
    context.wideBoxes.reset(new std::uint8_t[WIDE_BOXES_ALLOCATION]());
    BuildBlowfishBytePlanes(context.sBoxes.get(), AlignedWideBoxes(context));
  }
  context.path = path;
  return true;
}

BlowfishContext::~BlowfishContext() { BlowfishWipe(*this); }

void BlowfishWipe(BlowfishContext& context) {
  WipeWords(context.pArray.get(), BLOWFISH_P_WORDS);
  WipeWords(context.sBoxes.get(), BLOWFISH_S_WORDS);
  WipeWords(context.wideBoxes.get(), WIDE_BOXES_ALLOCATION);
}

void BlowfishEncryptBlock(const BlowfishContext& context, std::uint32_t& left,
                          std::uint32_t& right) {
  EncryptHalves(context.pArray.get(), context.sBoxes.get(), left, right);
}

void BlowfishDecryptBlock(const BlowfishContext& context, std::uint32_t& left,
                          std::uint32_t& right) {
  DecryptHalves(context.pArray.get(), context.sBoxes.get(), left, right);
}

void BlowfishSetKey(BlowfishContext& context, const std::uint8_t* key, std::uint16_t length) {
  std::uint32_t* p = context.pArray.get();
  std::uint32_t* s = context.sBoxes.get();
  std::memcpy(p, BLOWFISH_INITIAL_WORDS, BLOWFISH_P_WORDS * sizeof(std::uint32_t));
  std::memcpy(s, BLOWFISH_INITIAL_WORDS + BLOWFISH_P_WORDS,
              BLOWFISH_S_WORDS * sizeof(std::uint32_t));

  // The key, repeated cyclically over the 72 bytes of the P-array, first byte most significant.
  std::uint16_t j = 0;
  for (int i = 0; i < BLOWFISH_P_WORDS; ++i) {
    std::uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      word = (word << 8) | key[j];
      j = static_cast<std::uint16_t>(j + 1 == length ? 0 : j + 1);
    }
    p[i] ^= word;
  }

  // One chain of encryptions replaces the P-array and then the boxes (which lie contiguously),
  // two words at a time; each encryption sees the words replaced before it.
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  for (int i = 0; i < BLOWFISH_P_WORDS; i += 2) {
    EncryptHalves(p, s, left, right);
    p[i] = left;
    p[i + 1] = right;
  }
  for (int i = 0; i < BLOWFISH_S_WORDS; i += 2) {
    EncryptHalves(p, s, left, right);
    s[i] = left;
    s[i + 1] = right;
  }
  if (context.wideBoxes != nullptr) {
    BuildBlowfishBytePlanes(s, AlignedWideBoxes(context));
  }
}

void DecryptBuffer(const BlowfishContext& context, const std::uint8_t* source,
                   std::uint8_t* destination, std::uint32_t count) {
  // Blocks are independent, so reading from source and writing to destination serves both the
  // in-place and the copying call.
  const std::uint32_t* p = context.pArray.get();
  const std::uint32_t* s = context.sBoxes.get();
  std::size_t blocks = count / 8 + (count % 8 != 0 ? 1 : 0);
  if (context.path == BlowfishPath::BytePlanes && blocks >= BLOWFISH_WIDE_BLOCKS) {
    const std::size_t groups = blocks / BLOWFISH_WIDE_BLOCKS;
    DecryptBlocksWide(p, AlignedWideBoxes(context), source, destination, groups);
    source += groups * BLOWFISH_WIDE_BLOCKS * 8;
    destination += groups * BLOWFISH_WIDE_BLOCKS * 8;
    blocks -= groups * BLOWFISH_WIDE_BLOCKS;
  }
  for (; blocks >= 4; blocks -= 4) {
    DecryptFourBlocks(p, s, source, destination);
    source += 32;
    destination += 32;
  }
  for (; blocks > 0; --blocks) {
    std::uint32_t left = LoadHalf(source);
    std::uint32_t right = LoadHalf(source + 4);
    DecryptHalves(p, s, left, right);
    StoreHalf(destination, left);
    StoreHalf(destination + 4, right);
    source += 8;
    destination += 8;
  }
}

std::uint32_t RoundUpToBlock(std::uint32_t n) {
  const std::uint32_t rest = n % 8;
  return rest == 0 ? n : n - rest + 8;
}

}  // namespace kovessa
