// Extraction end to end against its parts, in one run: ExtractAll writing into a temporary
// directory through the POSIX file seam, beside DecryptBuffer alone on the same bytes and (for a
// compressed container) beside deciphering and decoding measured on their own; then the same
// text as 64 compressed files, each decoded by a job of its own on 2, 4 and 8 threads, against
// one thread. Medians of several runs; rates in MB/s of file bytes written.
//
//   build/bench/extract_throughput [MiB [plain]]      (default 64; "plain": uncompressed only)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "bench/text_corpus.h"
#include "container/extract_all.h"
#include "container/key_check.h"
#include "container/lzss_decoder.h"
#include "creator/container_writer.h"
#include "creator/lzss_encoder.h"
#include "engine/file_jobs.h"
#include "platform/posix_file_system.h"
#include "tests/core/memory_streams.h"

namespace kovessa {
namespace {

class AlwaysOverwrite : public ExtractionUser {
 public:
  int ConfirmOverwrite(const char*) override { return 1; }
  void ReportWrittenFile(const char*) override {}
};

double MedianSeconds(int runs, const std::function<void()>& work,
                     const std::function<void()>& before = [] {}) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    before();
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Unlocked {
  MemoryBlockSource blocks;
  ContainerContext context;
};

void Unlock(Unlocked& u, const ContainerRecipe& recipe) {
  u.blocks = MakeContainerBlocks(recipe);
  OpenBlock(u.context, u.blocks, "BLOCK0", BLOCK_TYPE);
  char padded[KEY_BUFFER_SIZE] = {};
  std::strcpy(padded, recipe.key.c_str());
  PadKey(padded);
  if (CheckKey(reinterpret_cast<std::uint8_t*>(padded), u.context) != KeyVerdict::Accepted) std::abort();
  CloseBlock(u.context);
}

double ExtractSeconds(Unlocked& u, const std::filesystem::path& directory, int runs,
                      const ExtractionOptions& options = ExtractionOptions{}) {
  PosixFileSystem files;
  files.MapDrive('O', directory.string());
  files.SetCurrentDirectory("O:\\");
  AlwaysOverwrite user;
  // Each run writes into an empty directory, as an extraction usually does.
  return MedianSeconds(
      runs,
      [&] {
        OpenBlock(u.context, u.blocks, "BLOCK0", BLOCK_TYPE);
        if (!ExtractAll(u.context, u.blocks, files, user, "O:\\", nullptr, options)) std::abort();
        CloseBlock(u.context);
      },
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove(entry.path());
      });
}

// Deciphers `stored` the way extraction does, a piece at a time in one buffer.
double DecipherSeconds(const BlowfishContext& cipher, const std::vector<std::uint8_t>& stored, int runs) {
  std::vector<std::uint8_t> copy(stored);
  std::vector<std::uint8_t> piece(DATA_PIECE_SIZE);
  return MedianSeconds(runs, [&] {
    for (std::size_t at = 0; at < copy.size(); at += DATA_PIECE_SIZE) {
      const std::size_t n = std::min<std::size_t>(DATA_PIECE_SIZE, copy.size() - at);
      std::memcpy(piece.data(), copy.data() + at, n);
      DecryptBuffer(cipher, piece.data(), piece.data(),
                    static_cast<std::uint32_t>(RoundUpToBlock(static_cast<std::uint32_t>(n))));
    }
  });
}

double Rate(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

}  // namespace
}  // namespace kovessa

int main(int argc, char** argv) {
  using namespace kovessa;
  const std::size_t size = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64) << 20;
  const int runs = 5;
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("kovessa-extract-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);

  std::mt19937 random(42);
  std::vector<std::uint8_t> noise(size);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());

  ContainerRecipe plain;
  plain.key = "benchmark";
  plain.files = {{"noise.bin", noise}};
  Unlocked u;
  Unlock(u, plain);
  const double extractPlain = ExtractSeconds(u, directory, runs);
  const double decipherPlain = DecipherSeconds(u.context.cipher, noise, runs);
  std::printf("uncompressed, %zu MiB of random bytes\n", size >> 20);
  std::printf("  ExtractAll into a directory   %8.1f MB/s\n", Rate(size, extractPlain));
  std::printf("  DecryptBuffer alone           %8.1f MB/s\n", Rate(size, decipherPlain));
  std::printf("  ratio                         %8.2f  (target >= 0.80)\n", decipherPlain / extractPlain);

  if (argc > 2 && std::strcmp(argv[2], "plain") == 0) {
    std::filesystem::remove_all(directory);
    return 0;
  }
  const std::vector<std::uint8_t> text = MakeTextCorpus(size, 7);
  ContainerRecipe packed = plain;
  packed.flags = COMPRESSED_FLAG;
  packed.files = {{"text.txt", text}};
  Unlocked c;
  Unlock(c, packed);
  const std::vector<std::uint8_t> stream = LzssEncode(text.data(), text.size());
  const double extractPacked = ExtractSeconds(c, directory, runs);
  const double decipherPacked = DecipherSeconds(c.context.cipher, stream, runs);
  std::uint8_t window[LZSS_WINDOW_SIZE];
  const double decodePacked = MedianSeconds(runs, [&] {
    test_io::MemorySource in(stream);
    test_io::MemorySink out;
    out.bytes.reserve(text.size());
    if (!LzssDecode(in, out, window)) std::abort();
  });
  const double combined = decipherPacked + decodePacked;
  std::printf("compressed, %zu MiB of text (stored as %.1f MiB)\n", size >> 20, static_cast<double>(stream.size()) / (1 << 20));
  std::printf("  ExtractAll into a directory   %8.1f MB/s\n", Rate(size, extractPacked));
  std::printf("  deciphering alone             %8.1f MB/s\n", Rate(size, decipherPacked));
  std::printf("  decoding alone (to memory)    %8.1f MB/s\n", Rate(size, decodePacked));
  std::printf("  the two combined              %8.1f MB/s\n", Rate(size, combined));
  std::printf("  ratio                         %8.2f  (target >= 0.70)\n", combined / extractPacked);

  ContainerRecipe many = packed;
  many.files.clear();
  const std::size_t part = text.size() / 64;
  for (std::size_t i = 0; i < 64; ++i) {
    const auto first = text.begin() + static_cast<std::ptrdiff_t>(i * part);
    many.files.push_back({"text" + std::to_string(i) + ".txt", std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(part))});
  }
  Unlocked m;
  Unlock(m, many);
  ExtractionOptions options;
  options.names = NameRoad::LongNames;
  options.writeRenameList = false;
  const double oneThread = ExtractSeconds(m, directory, runs, options);
  std::printf("compressed, 64 files of %zu KiB of text\n", part >> 10);
  std::printf("  ExtractAll, one thread (-j 1) %8.1f MB/s\n", Rate(part * 64, oneThread));
  for (int threads : {2, 4, 8}) {
    const std::unique_ptr<FileJobsMaker> jobs = engine::MakeThreadFileJobsMaker(threads);
    options.fileJobsMaker = jobs.get();
    const double seconds = ExtractSeconds(m, directory, runs, options);
    std::printf("  a job per file, %d threads     %8.1f MB/s  %5.2f x one thread\n", threads, Rate(part * 64, seconds),
                oneThread / seconds);
  }
  std::filesystem::remove_all(directory);
  return 0;
}
