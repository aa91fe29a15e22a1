// LZSS decoding and encoding on a text-like corpus, beside a plain getc/putc decoder and zlib
// (level 6) on the same corpus. Decoders report output bytes per second; encoders input bytes
// per second, with the compressed size as a fraction of the input ("ratio").
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/text_corpus.h"
#include "container/lzss_decoder.h"
#include "creator/lzss_encoder.h"

namespace kovessa {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t CORPUS_SIZE = 24u << 20;
constexpr std::size_t STREAM_BUFFER = 65536;

struct Corpus {
  Bytes text;
  Bytes lzss;
  Bytes zlib;
};

const Corpus& TheCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    c.text = MakeTextCorpus(CORPUS_SIZE, 20240601);
    c.lzss = LzssEncode(c.text.data(), c.text.size());
    uLongf length = compressBound(static_cast<uLong>(c.text.size()));
    c.zlib.resize(length);
    if (compress2(c.zlib.data(), &length, c.text.data(), static_cast<uLong>(c.text.size()), 6) != Z_OK) {
      std::abort();
    }
    c.zlib.resize(length);
    return c;
  }();
  return corpus;
}

FILE* OpenNull() {
  FILE* file = std::fopen("/dev/null", "wb");
  if (file == nullptr) std::abort();
  return file;
}

// Reads from memory in the chunks the reader asks for.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* destination, std::size_t count) override {
    const std::size_t n = std::min(count, bytes_.size() - position_);
    std::memcpy(destination, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  std::size_t position_ = 0;
};

// The kind of sink the extraction driver puts over a file: copies into a 64 KiB buffer and
// hands full buffers to fwrite.
class BufferedFileSink : public ByteSink {
 public:
  explicit BufferedFileSink(FILE* file) : file_(file), buffer_(STREAM_BUFFER) {}
  ~BufferedFileSink() override { Flush(); }
  int Write(const std::uint8_t* source, std::size_t count) override {
    while (count > 0) {
      if (used_ == buffer_.size() && !Flush()) return 0;
      const std::size_t n = std::min(count, buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, source, n);
      used_ += n;
      source += n;
      count -= n;
    }
    return 1;
  }
  bool Flush() {
    const bool ok = std::fwrite(buffer_.data(), 1, used_, file_) == used_;
    used_ = 0;
    return ok;
  }

 private:
  FILE* file_;
  Bytes buffer_;
  std::size_t used_ = 0;
};

class NullSink : public ByteSink {
 public:
  int Write(const std::uint8_t*, std::size_t count) override {
    written += count;
    return 1;
  }
  std::size_t written = 0;
};

// The decode as one would first write it: a bit at a time, bytes through getc and putc.
int GetcPutcDecode(FILE* in, FILE* out, std::uint8_t* window) {
  std::memset(window, 0, 4096);
  int current = 0;
  unsigned mask = 0x80;
  auto bit = [&]() -> int {
    if (mask == 0x80) {
      current = std::getc(in);
      if (current == EOF) return -1;
    }
    const int b = (current & static_cast<int>(mask)) != 0;
    mask >>= 1;
    if (mask == 0) mask = 0x80;
    return b;
  };
  auto bits = [&](int n) -> int {
    int value = 0;
    while (n-- > 0) {
      const int b = bit();
      if (b < 0) return -1;
      value = (value << 1) | b;
    }
    return value;
  };
  unsigned p = 1;
  for (;;) {
    const int flag = bit();
    if (flag < 0) return 0;
    if (flag) {
      const int b = bits(8);
      if (b < 0) return 0;
      std::putc(b, out);
      window[p] = static_cast<std::uint8_t>(b);
      p = (p + 1) & 4095;
    } else {
      const int i = bits(12);
      if (i <= 0) return i == 0 ? 1 : 0;
      const int n = bits(4);
      if (n < 0) return 0;
      for (int j = 0; j < n + 2; ++j) {
        const std::uint8_t b = window[(static_cast<unsigned>(i) + static_cast<unsigned>(j)) & 4095];
        std::putc(b, out);
        window[p] = b;
        p = (p + 1) & 4095;
      }
    }
  }
}

void BM_LzssDecode(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  FILE* null = OpenNull();
  std::uint8_t window[LZSS_WINDOW_SIZE];
  for (auto _ : state) {
    MemorySource source(corpus.lzss);
    BufferedFileSink sink(null);
    if (LzssDecode(source, sink, window) != 1 || !sink.Flush()) state.SkipWithError("decode failed");
  }
  std::fclose(null);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.text.size()));
}
BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);

void BM_LzssDecodeGetcPutc(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  FILE* null = OpenNull();
  std::uint8_t window[4096];
  for (auto _ : state) {
    FILE* in = fmemopen(const_cast<std::uint8_t*>(corpus.lzss.data()), corpus.lzss.size(), "rb");
    if (GetcPutcDecode(in, null, window) != 1) state.SkipWithError("decode failed");
    std::fflush(null);
    std::fclose(in);
  }
  std::fclose(null);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.text.size()));
}
BENCHMARK(BM_LzssDecodeGetcPutc)->Unit(benchmark::kMillisecond);

void BM_LzssPeerZlibInflate(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  FILE* null = OpenNull();
  Bytes out(STREAM_BUFFER);
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(corpus.zlib.data());
    z.avail_in = static_cast<uInt>(corpus.zlib.size());
    int status = Z_OK;
    while (status == Z_OK) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      status = inflate(&z, Z_NO_FLUSH);
      std::fwrite(out.data(), 1, out.size() - z.avail_out, null);
    }
    if (status != Z_STREAM_END || z.total_out != corpus.text.size()) state.SkipWithError("inflate failed");
    inflateEnd(&z);
  }
  std::fclose(null);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.text.size()));
}
BENCHMARK(BM_LzssPeerZlibInflate)->Unit(benchmark::kMillisecond);

void BM_LzssEncode(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  std::size_t written = 0;
  for (auto _ : state) {
    NullSink sink;
    LzssEncoder encoder(sink);
    encoder.Add(corpus.text.data(), corpus.text.size());
    encoder.Finish();
    written = sink.written;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.text.size()));
  state.counters["ratio"] = static_cast<double>(written) / static_cast<double>(corpus.text.size());
}
BENCHMARK(BM_LzssEncode)->Unit(benchmark::kMillisecond);

void BM_LzssPeerZlibCompress6(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  Bytes out(STREAM_BUFFER);
  std::size_t written = 0;
  for (auto _ : state) {
    z_stream z{};
    deflateInit(&z, 6);
    z.next_in = const_cast<Bytef*>(corpus.text.data());
    z.avail_in = static_cast<uInt>(corpus.text.size());
    int status = Z_OK;
    while (status == Z_OK) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      status = deflate(&z, Z_FINISH);
      benchmark::DoNotOptimize(out.data());
    }
    written = z.total_out;
    deflateEnd(&z);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.text.size()));
  state.counters["ratio"] = static_cast<double>(written) / static_cast<double>(corpus.text.size());
}
BENCHMARK(BM_LzssPeerZlibCompress6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kovessa
