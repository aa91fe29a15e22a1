#include "cipher/blowfish_gather.h"

// The path needs GCC or Clang intrinsics on x86 (32 or 64 bits).
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KOVESSA_BLOWFISH_GATHER 1
#include <immintrin.h>
#endif

namespace kovessa {

#ifdef KOVESSA_BLOWFISH_GATHER

#define KOVESSA_GATHER_TARGET __attribute__((target("avx2")))

namespace {

using Vector = __m256i;

// How many runs of eight blocks go through the rounds side by side, so that the gathers of one
// overlap the latency of the others'. Four fill the sixteen registers of x86-64; 32-bit x86 has
// eight, and one run of its own already keeps them busy.
#if defined(__x86_64__)
constexpr int RUNS = 2;
#else
constexpr int RUNS = 2;
#endif
static_assert(BLOWFISH_GATHER_BLOCKS % (RUNS * 8) == 0);

struct Run {
  Vector left;   // lane k: the left half of one block of the run
  Vector right;  // the right halves, in the same lanes
};

KOVESSA_GATHER_TARGET inline Vector Broadcast(std::uint32_t word) {
  return _mm256_set1_epi32(static_cast<int>(word));
}

KOVESSA_GATHER_TARGET inline Vector Gather(const std::uint32_t* box, Vector index) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(box), index, 4);
}

// ((S0[x >> 24] + S1[x >> 16 & 255]) ^ S2[x >> 8 & 255]) + S3[x & 255] in every lane.
KOVESSA_GATHER_TARGET inline Vector F(const std::uint32_t* s, Vector x) {
  const Vector byteMask = Broadcast(0xFF);
  const Vector a = Gather(s, _mm256_srli_epi32(x, 24));
  const Vector b = Gather(s + 256, _mm256_and_si256(_mm256_srli_epi32(x, 16), byteMask));
  const Vector c = Gather(s + 512, _mm256_and_si256(_mm256_srli_epi32(x, 8), byteMask));
  const Vector d = Gather(s + 768, _mm256_and_si256(x, byteMask));
  return _mm256_add_epi32(_mm256_xor_si256(_mm256_add_epi32(a, b), c), d);
}

// Eight consecutive blocks (64 bytes) as their left and right halves. The lanes come out as
// blocks 0 1 4 5 2 3 6 7; StoreRun puts them back in the same order.
KOVESSA_GATHER_TARGET inline Run LoadRun(const std::uint8_t* source) {
  const __m256 first = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const Vector*>(source)));
  const __m256 second =
      _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const Vector*>(source + 32)));
  return {_mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))),
          _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)))};
}

// Writes blocks whose first halves are in `first` and second halves in `second`.
KOVESSA_GATHER_TARGET inline void StoreRun(std::uint8_t* destination, Vector first, Vector second) {
  _mm256_storeu_si256(reinterpret_cast<Vector*>(destination), _mm256_unpacklo_epi32(first, second));
  _mm256_storeu_si256(reinterpret_cast<Vector*>(destination + 32),
                      _mm256_unpackhi_epi32(first, second));
}

// Deciphers RUNS * 8 consecutive blocks, round by round as the plain path does:
// a ^= subkey, then b ^= F(a), the halves trading roles from round to round.
KOVESSA_GATHER_TARGET inline void DecryptRuns(const std::uint32_t* p, const std::uint32_t* s,
                                              const std::uint8_t* source,
                                              std::uint8_t* destination) {
  Run runs[RUNS];
  for (int i = 0; i < RUNS; ++i) runs[i] = LoadRun(source + 64 * i);
  for (int k = 17; k > 1; k -= 2) {
    const Vector even = Broadcast(p[k]);
    for (int i = 0; i < RUNS; ++i) {
      runs[i].left = _mm256_xor_si256(runs[i].left, even);
      runs[i].right = _mm256_xor_si256(runs[i].right, F(s, runs[i].left));
    }
    const Vector odd = Broadcast(p[k - 1]);
    for (int i = 0; i < RUNS; ++i) {
      runs[i].right = _mm256_xor_si256(runs[i].right, odd);
      runs[i].left = _mm256_xor_si256(runs[i].left, F(s, runs[i].right));
    }
  }
  const Vector p0 = Broadcast(p[0]);
  const Vector p1 = Broadcast(p[1]);
  for (int i = 0; i < RUNS; ++i) {
    StoreRun(destination + 64 * i, _mm256_xor_si256(runs[i].right, p0),
             _mm256_xor_si256(runs[i].left, p1));
  }
}

}  // namespace

bool BlowfishGatherPathAvailable() {
  // The processor model is read here too, since a context may be built before the runtime's
  // own initialisation has run (a global, constructed ahead of main). The answer counts only
  // where the operating system saves the wide registers (XGETBV), not the processor alone.
  static const bool available = (__builtin_cpu_init(), true) && __builtin_cpu_supports("avx2");
  return available;
}

KOVESSA_GATHER_TARGET void DecryptBlocksGathered(const std::uint32_t* pArray,
                                                 const std::uint32_t* sBoxes,
                                                 const std::uint8_t* source,
                                                 std::uint8_t* destination, std::size_t groups) {
  const std::size_t steps = groups * (BLOWFISH_GATHER_BLOCKS / (RUNS * 8));
  for (std::size_t step = 0; step < steps; ++step) {
    DecryptRuns(pArray, sBoxes, source + step * RUNS * 64, destination + step * RUNS * 64);
  }
}

#else

bool BlowfishGatherPathAvailable() { return false; }

void DecryptBlocksGathered(const std::uint32_t*, const std::uint32_t*, const std::uint8_t*,
                           std::uint8_t*, std::size_t) {}

#endif

}  // namespace kovessa
