// Packing: the LZSS encoder beside zlib's deflate at level 6 on the same bytes (throughput and
// ratio, in one run) and beside the smallest stream the format allows for them (an exhaustive
// shortest-path parse, the reference for the encoder's size), on 64 MiB of text-like bytes and
// on 8 MiB each of random bytes (as already compressed files look), of zeros, of one repeated
// byte and of text with long zero stretches between its pieces (as sparse files look); then
// `kovessa pack`'s whole path (first pass into the scratch file, second pass enciphering into
// the rewritten executable) on the text as 16 files and as one file. A plain program: prints
// rates and ratios, best of three runs. `--encoder` measures the encoder's classes only.
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/text_corpus.h"
#include "creator/container_packer.h"
#include "creator/lzss_encoder.h"
#include "executable/pe_resource_writer.h"
#include "platform/pack_files.h"
#include "tests/executable/executable_builder.h"
#include "tests/creator/optimal_lzss_size.h"

namespace {

using namespace kovessa;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kCorpusSize = 64u << 20;
constexpr int kRuns = 3;

class CountingSink : public ByteSink {
 public:
  int Write(const std::uint8_t*, std::size_t count) override {
    bytes += count;
    return 1;
  }
  std::uint64_t bytes = 0;
};

struct Figure {
  double seconds = 1e30;
  std::uint64_t outputBytes = 0;
};

template <typename Run>
Figure Best(Run run) {
  Figure best;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    const std::uint64_t out = run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best.seconds) best = {seconds, out};
  }
  return best;
}

std::uint64_t EncodeLzss(const std::vector<std::uint8_t>& corpus) {
  CountingSink sink;
  LzssEncoder encoder(sink);
  for (std::size_t at = 0; at < corpus.size(); at += 65536) {
    encoder.Add(corpus.data() + at, std::min<std::size_t>(65536, corpus.size() - at));
  }
  encoder.Finish();
  return sink.bytes;
}

std::uint64_t DeflateZlib(const std::vector<std::uint8_t>& corpus) {
  z_stream z{};
  deflateInit(&z, 6);
  std::vector<std::uint8_t> out(1 << 16);
  std::uint64_t total = 0;
  z.next_in = const_cast<Bytef*>(corpus.data());
  z.avail_in = static_cast<uInt>(corpus.size());
  int status = Z_OK;
  do {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    status = deflate(&z, Z_FINISH);
    total += out.size() - z.avail_out;
  } while (status == Z_OK || status == Z_BUF_ERROR);
  deflateEnd(&z);
  return total;
}

double MiBPerSecond(const Figure& f) { return static_cast<double>(kCorpusSize) / (1 << 20) / f.seconds; }

constexpr std::size_t kClassSize = 8u << 20;

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::mt19937_64 random(7);
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t v = random();
    std::memcpy(bytes.data() + i, &v, std::min<std::size_t>(8, size - i));
  }
  return bytes;
}

// Text in pieces of 1 to 64 KiB with stretches of 4 to 256 KiB of zeros between them.
std::vector<std::uint8_t> SparseText(std::size_t size) {
  const std::vector<std::uint8_t> text = MakeTextCorpus(size, 3);
  std::mt19937 random(11);
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
  while (bytes.size() < size) {
    const std::size_t piece = std::min({std::size_t{1024} + random() % (63u << 10), size - bytes.size(), text.size() - used});
    bytes.insert(bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(used), text.begin() + static_cast<std::ptrdiff_t>(used + piece));
    used += piece;
    bytes.resize(std::min(size, bytes.size() + (4096 + random() % (252u << 10))), 0);
  }
  return bytes;
}

// The encoder and zlib-6 on one class of bytes, with the optimum for them.
void MeasureClass(const char* what, const std::vector<std::uint8_t>& bytes) {
  const Figure lzss = Best([&] { return EncodeLzss(bytes); });
  const Figure zlib = Best([&] { return DeflateZlib(bytes); });
  const std::uint64_t optimum = OptimalLzssSize(bytes.data(), bytes.size());
  const double mib = static_cast<double>(bytes.size()) / (1 << 20);
  std::printf("%-22s %4.0f MiB  LZSS %7.1f MiB/s  zlib-6 %7.1f MiB/s  (%.2f x)  size %6.2f%% (zlib-6 %6.2f%%)  / optimum %.5f\n",
              what, mib, mib / lzss.seconds, mib / zlib.seconds, zlib.seconds / lzss.seconds,
              100.0 * static_cast<double>(lzss.outputBytes) / static_cast<double>(bytes.size()),
              100.0 * static_cast<double>(zlib.outputBytes) / static_cast<double>(bytes.size()),
              static_cast<double>(lzss.outputBytes) / static_cast<double>(optimum));
}

// An input of the packing path, opened as the tool opens it; the bench ends when it cannot be.
std::shared_ptr<PackInput> OpenBenchInput(const std::string& path) {
  InputProblem problem = InputProblem::None;
  std::string reason;
  std::shared_ptr<PackInput> input = OpenPackInput(path, problem, reason);
  if (!input) {
    std::fprintf(stderr, "%s: cannot be opened: %s\n", path.c_str(), reason.c_str());
    std::exit(1);
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  const bool encoderOnly = argc > 1 && std::strcmp(argv[1], "--encoder") == 0;
  const std::vector<std::uint8_t> corpus = MakeTextCorpus(kCorpusSize, 1);
  const Figure lzss = Best([&] { return EncodeLzss(corpus); });
  const Figure zlib = Best([&] { return DeflateZlib(corpus); });
  std::printf("input: %zu MiB of text-like bytes\n", kCorpusSize >> 20);
  std::printf("LZSS encoder   %8.1f MiB/s  output %5.1f%% of input\n", MiBPerSecond(lzss),
              100.0 * static_cast<double>(lzss.outputBytes) / kCorpusSize);
  std::printf("zlib level 6   %8.1f MiB/s  output %5.1f%% of input\n", MiBPerSecond(zlib),
              100.0 * static_cast<double>(zlib.outputBytes) / kCorpusSize);
  std::printf("throughput LZSS / zlib-6: %.2f (one thread each; target at least 1)\n", zlib.seconds / lzss.seconds);
  std::printf("output size LZSS / zlib-6: %.2f\n", static_cast<double>(lzss.outputBytes) / static_cast<double>(zlib.outputBytes));
  const std::uint64_t optimum = OptimalLzssSize(corpus.data(), corpus.size());
  std::printf("optimal parse  output %5.1f%% of input\n", 100.0 * static_cast<double>(optimum) / kCorpusSize);
  std::printf("output size LZSS / optimal parse: %.5f (target at most 1.005)\n",
              static_cast<double>(lzss.outputBytes) / static_cast<double>(optimum));

  std::printf("other classes (throughput target: at least 1 x zlib-6; size at most 1.005 x optimum):\n");
  MeasureClass("random bytes", RandomBytes(kClassSize));
  MeasureClass("zeros", std::vector<std::uint8_t>(kClassSize, 0));
  MeasureClass("one byte repeated", std::vector<std::uint8_t>(kClassSize, 0xA5));
  MeasureClass("text with zero runs", SparseText(kClassSize));
  if (encoderOnly) return 0;

  // The whole packing path on the same bytes as 16 files.
  // A folder of this run's own: two benches at once must not write each other's inputs.
  std::string pattern = (std::filesystem::temp_directory_path() / "kovessa-pack-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = pattern;
  std::vector<PackFile> sixteenFiles;
  const std::size_t part = kCorpusSize / 16;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::string path = (dir / ("part" + std::to_string(i) + ".txt")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(corpus.data() + i * part), static_cast<std::streamsize>(part));
    sixteenFiles.push_back({"part" + std::to_string(i) + ".txt", path, OpenBenchInput(path)});
  }
  // The same bytes as one file, which is compressed in pieces shared by the threads.
  const std::string wholePath = (dir / "whole.txt").string();
  std::ofstream(wholePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(corpus.data()), static_cast<std::streamsize>(corpus.size()));
  const std::vector<PackFile> oneFile = {{"whole.txt", wholePath, OpenBenchInput(wholePath)}};
  const std::vector<std::uint8_t> stub =
      testing::BuildPe({{testing::Named("ZEFAFILE"), testing::Named("BLOCK0"), 0, {1, 2, 3}}}, false).bytes;
  // Files compressed at once, each on a thread with a scratch file of its own.
  const JobRunner onThreads = [](std::size_t count, const std::function<void(std::size_t)>& job) {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(job, i);
    for (std::thread& thread : threads) thread.join();
  };
  struct Road {
    bool compress;
    std::size_t threads;
    const std::vector<PackFile>* files;
  };
  for (Road road : {Road{true, 1, &sixteenFiles}, Road{true, 8, &sixteenFiles}, Road{true, 1, &oneFile},
                    Road{true, 8, &oneFile}, Road{false, 1, &sixteenFiles}}) {
    const bool compress = road.compress;
    const std::vector<PackFile>& files = *road.files;
    std::vector<std::unique_ptr<PackScratch>> scratchFiles;
    std::vector<PackScratch*> scratch;
    for (std::size_t i = 0; i < road.threads; ++i) {
      std::string reason;
      scratchFiles.push_back(CreatePackScratch(dir.string(), reason));
      if (!scratchFiles.back()) {
        std::fprintf(stderr, "scratch: %s\n", reason.c_str());
        return 1;
      }
      scratch.push_back(scratchFiles.back().get());
    }
    std::uint64_t written = 0;
    const Figure pack = Best([&]() -> std::uint64_t {
      PackSettings settings;
      settings.key = "correct horse";
      settings.compress = compress;
      ContainerPacker packer;
      std::string message;
      bool inputFailed = false;
      if (!packer.Check(settings, files, message) ||
          !packer.Prepare(scratch, onThreads, message, inputFailed)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 0;
      }
      MemoryByteReader reader(stub.data(), stub.size());
      PeResourceRewriter rewriter;
      rewriter.Open(reader, message);
      std::ofstream out(dir / "out.exe", std::ios::binary | std::ios::trunc);
      rewriter.Begin(out, packer.BlockSizes(), message);
      struct Sink : ByteSink {
        PeResourceRewriter& r;
        explicit Sink(PeResourceRewriter& rewriter) : r(rewriter) {}
        int Write(const std::uint8_t* data, std::size_t count) override { return r.Write(data, count) ? 1 : 0; }
      } sink(rewriter);
      packer.WriteStream(sink, message, inputFailed);
      rewriter.Finish(message);
      out.close();
      written = std::filesystem::file_size(dir / "out.exe");
      return written;
    });
    std::printf("pack, %-8s %-14s %zu thread%s %8.1f MiB/s of input  executable %5.1f%% of input  (%.2f x zlib-6)\n",
                files.size() == 1 ? "1 file," : "16 files,", compress ? "compressed," : "not compressed,",
                road.threads, road.threads == 1 ? " " : "s",
                MiBPerSecond(pack), 100.0 * static_cast<double>(written) / kCorpusSize, zlib.seconds / pack.seconds);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
