// DecryptBuffer against OpenSSL's Blowfish ECB decryption over the same amount of data.
// The two read the halves of a block in opposite byte orders, so their outputs differ; only
// the throughput is compared.
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cipher/blowfish.h"

namespace {

constexpr std::size_t DATA_SIZE = 16u << 20;
constexpr std::size_t CHUNK_SIZE = 256;
constexpr std::size_t PIECE = 256u << 10;
constexpr std::uint8_t KEY[16] = {'B', 'e', 'n', 'c', 'h', 'm', 'a', 'r',
                                  'k', 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6};

std::vector<std::uint8_t> RandomData() {
  std::vector<std::uint8_t> data(DATA_SIZE);
  std::mt19937 random(12345);
  for (auto& b : data) {
    b = static_cast<std::uint8_t>(random());
  }
  return data;
}

// Deciphers the same data in place, `pieceSize` bytes at a time, once per iteration.
void DecryptInPieces(benchmark::State& state, const kovessa::BlowfishContext& context, std::uint32_t pieceSize) {
  std::vector<std::uint8_t> data = RandomData();
  for (auto _ : state) {
    for (std::size_t at = 0; at < DATA_SIZE; at += pieceSize) {
      kovessa::DecryptBuffer(context, data.data() + at, data.data() + at, pieceSize);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DATA_SIZE));
}

// The way the one-thread extraction calls it: in place, one 256-byte chunk after the other.
void BM_BlowfishDecryptBufferChunks256(benchmark::State& state) {
  kovessa::BlowfishContext context;
  kovessa::BlowfishSetKey(context, KEY, sizeof KEY);
  DecryptInPieces(state, context, CHUNK_SIZE);
}
BENCHMARK(BM_BlowfishDecryptBufferChunks256);

// The way the parallel extraction road calls it: in place, pieces of 256 KiB (above 64 blocks,
// where the wide path takes over on processors that have it).
void BM_BlowfishDecryptBufferPieces256KiB(benchmark::State& state) {
  kovessa::BlowfishContext context;
  kovessa::BlowfishSetKey(context, KEY, sizeof KEY);
  DecryptInPieces(state, context, PIECE);
}
BENCHMARK(BM_BlowfishDecryptBufferPieces256KiB);

void BM_BlowfishDecryptBufferLarge(benchmark::State& state) {
  kovessa::BlowfishContext context;
  kovessa::BlowfishSetKey(context, KEY, sizeof KEY);
  DecryptInPieces(state, context, DATA_SIZE);
}
BENCHMARK(BM_BlowfishDecryptBufferLarge);

// Each decryption path this processor runs, on the same data in the same run, so that their
// ratios can be read off one report: pieces of 256 KiB in place, as the parallel road calls it.
void BM_BlowfishDecryptPath(benchmark::State& state, kovessa::BlowfishPath path) {
  kovessa::BlowfishContext context;
  kovessa::BlowfishSetKey(context, KEY, sizeof KEY);
  if (!kovessa::BlowfishUsePath(context, path)) {
    state.SkipWithError("this processor does not run the path");
    return;
  }
  DecryptInPieces(state, context, PIECE);
}
BENCHMARK_CAPTURE(BM_BlowfishDecryptPath, Plain, kovessa::BlowfishPath::Plain);
BENCHMARK_CAPTURE(BM_BlowfishDecryptPath, BytePlanes, kovessa::BlowfishPath::BytePlanes);

// OpenSSL's ECB call handles one block at a time.
void BM_BlowfishOpenSslEcbDecrypt(benchmark::State& state) {
  BF_KEY key;
  BF_set_key(&key, sizeof KEY, KEY);
  std::vector<std::uint8_t> data = RandomData();
  for (auto _ : state) {
    for (std::size_t at = 0; at < DATA_SIZE; at += 8) {
      BF_ecb_encrypt(data.data() + at, data.data() + at, &key, BF_DECRYPT);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DATA_SIZE));
}
BENCHMARK(BM_BlowfishOpenSslEcbDecrypt);

}  // namespace
