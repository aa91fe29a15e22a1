#include "cipher/blowfish_wide.h"

// The path needs GCC or Clang intrinsics on x86, 64 or 32 bits.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KOVESSA_BLOWFISH_WIDE 1
// GCC 12 warns about the deliberately undefined pass-through operand inside its own intrinsics.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace kovessa {

void BuildBlowfishBytePlanes(const std::uint32_t* sBoxes, std::uint8_t* planes) {
  for (int box = 0; box < 4; ++box) {
    for (int position = 0; position < 4; ++position) {
      std::uint8_t* plane = planes + (box * 4 + position) * 256;
      for (int entry = 0; entry < 256; ++entry) {
        plane[entry] = static_cast<std::uint8_t>(sBoxes[box * 256 + entry] >> (8 * position));
      }
    }
  }
}

#ifdef KOVESSA_BLOWFISH_WIDE

#define KOVESSA_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace {

using Vector = __m512i;

// A 32-bit half of 64 blocks: bytes[0] holds the least significant byte of every block's half.
struct Half {
  Vector bytes[4];
};

KOVESSA_WIDE_TARGET inline Vector Replicate(std::uint32_t word, int position) {
  return _mm512_set1_epi8(static_cast<char>(word >> (8 * position)));
}

KOVESSA_WIDE_TARGET inline void XorWord(Half& half, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) {
    half.bytes[i] = _mm512_xor_si512(half.bytes[i], Replicate(word, i));
  }
}

// The four 64-byte quarters of one byte position of one box, looked up for 64 indices: bit 6 of
// an index picks between the quarters of a pair, its top bit between the pairs. Each pair's
// result is zero where the other pair applies, so the two can be merged by OR or XOR.
struct SplitLookUp {
  Vector low;
  Vector high;
};

KOVESSA_WIDE_TARGET inline SplitLookUp LookUpSplit(const std::uint8_t* plane, Vector index,
                                                   __mmask64 upperHalf) {
  return {_mm512_maskz_permutex2var_epi8(static_cast<__mmask64>(~upperHalf),
                                         _mm512_loadu_si512(plane), index,
                                         _mm512_loadu_si512(plane + 64)),
          _mm512_maskz_permutex2var_epi8(upperHalf, _mm512_loadu_si512(plane + 128), index,
                                         _mm512_loadu_si512(plane + 192))};
}

KOVESSA_WIDE_TARGET inline Vector LookUp(const std::uint8_t* plane, Vector index,
                                         __mmask64 upperHalf) {
  const Vector low = _mm512_permutex2var_epi8(_mm512_loadu_si512(plane), index,
                                              _mm512_loadu_si512(plane + 64));
  const Vector high = _mm512_permutex2var_epi8(_mm512_loadu_si512(plane + 128), index,
                                               _mm512_loadu_si512(plane + 192));
  return _mm512_mask_blend_epi8(upperHalf, low, high);
}

KOVESSA_WIDE_TARGET inline Half LookUpWord(const std::uint8_t* boxPlanes, Vector index) {
  const __mmask64 upperHalf = _mm512_movepi8_mask(index);
  Half word;
  for (int i = 0; i < 4; ++i) {
    word.bytes[i] = LookUp(boxPlanes + i * 256, index, upperHalf);
  }
  return word;
}

// a ^ box[index], the box's two halves merged into the XOR by one three-way operation.
KOVESSA_WIDE_TARGET inline Half XorLookedUpWord(const Half& a, const std::uint8_t* boxPlanes,
                                                Vector index) {
  const __mmask64 upperHalf = _mm512_movepi8_mask(index);
  Half result;
  for (int i = 0; i < 4; ++i) {
    const SplitLookUp part = LookUpSplit(boxPlanes + i * 256, index, upperHalf);
    result.bytes[i] = _mm512_ternarylogic_epi64(a.bytes[i], part.low, part.high, 0x96);
  }
  return result;
}

// a + b modulo 2^32, byte by byte with the carries carried by masks.
KOVESSA_WIDE_TARGET inline Half Add(const Half& a, const Half& b) {
  const Vector one = _mm512_set1_epi8(1);
  Half sum;
  sum.bytes[0] = _mm512_add_epi8(a.bytes[0], b.bytes[0]);
  __mmask64 carry = _mm512_cmplt_epu8_mask(sum.bytes[0], a.bytes[0]);
  for (int i = 1; i < 4; ++i) {
    const Vector partial = _mm512_add_epi8(a.bytes[i], b.bytes[i]);
    sum.bytes[i] = _mm512_mask_add_epi8(partial, carry, partial, one);
    if (i < 3) {
      // The byte overflowed in its own addition, or the incoming carry wrapped 255 to 0.
      carry = _kor_mask64(_mm512_cmplt_epu8_mask(partial, a.bytes[i]),
                          _mm512_mask_cmpeq_epi8_mask(carry, sum.bytes[i], _mm512_setzero_si512()));
    }
  }
  return sum;
}

// ((S0[x >> 24] + S1[x >> 16 & 255]) ^ S2[x >> 8 & 255]) + S3[x & 255]
KOVESSA_WIDE_TARGET inline Half F(const std::uint8_t* planes, const Half& x) {
  const Half sum = Add(LookUpWord(planes, x.bytes[3]), LookUpWord(planes + 1024, x.bytes[2]));
  const Half mixed = XorLookedUpWord(sum, planes + 2048, x.bytes[1]);
  return Add(mixed, LookUpWord(planes + 3072, x.bytes[0]));
}

// b ^= F(a), together with the subkey that b takes before it is the next round's input.
KOVESSA_WIDE_TARGET inline void Round(const std::uint8_t* planes, const Half& a, Half& b,
                                      std::uint32_t nextSubkey) {
  const Half f = F(planes, a);
  for (int i = 0; i < 4; ++i) {
    b.bytes[i] = _mm512_ternarylogic_epi64(b.bytes[i], f.bytes[i], Replicate(nextSubkey, i), 0x96);
  }
}

// Exchanges byte k of block b with byte b of block k within each group of 64 bytes, turning
// eight blocks into eight runs of one byte position (and back: it is its own inverse).
KOVESSA_WIDE_TARGET inline Vector TransposeBytes(Vector v) {
  alignas(64) static const std::uint8_t ORDER[64] = {
      0, 8,  16, 24, 32, 40, 48, 56, 1, 9,  17, 25, 33, 41, 49, 57,
      2, 10, 18, 26, 34, 42, 50, 58, 3, 11, 19, 27, 35, 43, 51, 59,
      4, 12, 20, 28, 36, 44, 52, 60, 5, 13, 21, 29, 37, 45, 53, 61,
      6, 14, 22, 30, 38, 46, 54, 62, 7, 15, 23, 31, 39, 47, 55, 63};
  return _mm512_permutexvar_epi8(_mm512_loadu_si512(ORDER), v);
}

// Transposes the 8 x 8 matrix of 64-bit words held in v[0..7] (row i = v[i]). Each stage
// exchanges the off-diagonal blocks of one size: for rows i (bit clear) and i | bit, word k of
// row i is kept where k has the bit clear and taken from row i | bit, word k ^ bit, where set.
alignas(64) constexpr std::int64_t KEEP_ORDER[3][8] = {
    {0, 8, 2, 10, 4, 12, 6, 14}, {0, 1, 8, 9, 4, 5, 12, 13}, {0, 1, 2, 3, 8, 9, 10, 11}};
alignas(64) constexpr std::int64_t TAKE_ORDER[3][8] = {
    {1, 9, 3, 11, 5, 13, 7, 15}, {2, 3, 10, 11, 6, 7, 14, 15}, {4, 5, 6, 7, 12, 13, 14, 15}};

KOVESSA_WIDE_TARGET inline void TransposeWords(Vector* v) {
  for (int stage = 0; stage < 3; ++stage) {
    const int bit = 1 << stage;
    const Vector keepOrder = _mm512_loadu_si512(KEEP_ORDER[stage]);
    const Vector takeOrder = _mm512_loadu_si512(TAKE_ORDER[stage]);
    for (int i = 0; i < 8; ++i) {
      if ((i & bit) != 0) continue;
      const Vector low = v[i];
      const Vector high = v[i | bit];
      v[i] = _mm512_permutex2var_epi64(low, keepOrder, high);
      v[i | bit] = _mm512_permutex2var_epi64(low, takeOrder, high);
    }
  }
}

// Deciphers GROUPS runs of 64 blocks side by side, so that the rounds of one overlap the
// latency of the other's.
template <int GROUPS>
KOVESSA_WIDE_TARGET inline __attribute__((always_inline)) void DecryptGroups(
    const std::uint32_t* p, const std::uint8_t* planes, const std::uint8_t* source,
    std::uint8_t* destination) {
  Half l[GROUPS];
  Half r[GROUPS];
  for (int g = 0; g < GROUPS; ++g) {
    Vector v[8];
    for (int i = 0; i < 8; ++i) {
      v[i] = TransposeBytes(_mm512_loadu_si512(source + 512 * g + 64 * i));
    }
    TransposeWords(v);
    l[g] = Half{{v[0], v[1], v[2], v[3]}};
    r[g] = Half{{v[4], v[5], v[6], v[7]}};
  }
  // Every subkey but the first is applied in the round before the one that uses it.
  for (int g = 0; g < GROUPS; ++g) XorWord(l[g], p[17]);
  for (int k = 16; k > 0; k -= 2) {
    for (int g = 0; g < GROUPS; ++g) Round(planes, l[g], r[g], p[k]);
    for (int g = 0; g < GROUPS; ++g) Round(planes, r[g], l[g], p[k - 1]);
  }
  for (int g = 0; g < GROUPS; ++g) {
    XorWord(r[g], p[0]);
    Vector v[8];
    for (int i = 0; i < 4; ++i) {
      v[i] = r[g].bytes[i];
      v[4 + i] = l[g].bytes[i];
    }
    TransposeWords(v);
    for (int i = 0; i < 8; ++i) {
      _mm512_storeu_si512(destination + 512 * g + 64 * i, TransposeBytes(v[i]));
    }
  }
}

}  // namespace

bool BlowfishWidePathAvailable() {
  // The processor model is read here too, since a context may be built before the runtime's
  // own initialisation has run (a global, constructed ahead of main).
  static const bool available = (__builtin_cpu_init(), true) &&
                                __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi");
  return available;
}

KOVESSA_WIDE_TARGET void DecryptBlocksWide(const std::uint32_t* pArray,
                                           const std::uint8_t* planes, const std::uint8_t* source,
                                           std::uint8_t* destination, std::size_t groups) {
  std::size_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    DecryptGroups<2>(pArray, planes, source + g * 512, destination + g * 512);
  }
  if (g < groups) {
    DecryptGroups<1>(pArray, planes, source + g * 512, destination + g * 512);
  }
}

#else

bool BlowfishWidePathAvailable() { return false; }

void DecryptBlocksWide(const std::uint32_t*, const std::uint8_t*, const std::uint8_t*,
                       std::uint8_t*, std::size_t) {}

#endif

}  // namespace kovessa
