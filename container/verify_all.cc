#include "container/verify_all.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

#include "container/byte_stream.h"
#include "container/container_header.h"
#include "container/counted_source.h"
#include "container/lzss_decoder.h"
#include "container/stored_file_job.h"
#include "container/stored_file_source.h"
#include "container/stream_range.h"
#include "container/wipe_bytes.h"

namespace kovessa {

namespace {

constexpr std::size_t COPY_PIECE_SIZE = 4096;

// Tells `progress` of every run of stored bytes read, counted in `passed`; empty without progress.
std::function<void(std::uint64_t)> CountInto(std::uint64_t& passed, std::uint64_t total, const VerifyProgress& progress) {
  if (!progress) return {};
  return [&passed, total, &progress](std::uint64_t count) {
    passed += count;
    progress(passed, total);
  };
}

// Takes the decoded bytes and keeps none of them.
class DiscardingSink : public ByteSink {
 public:
  int Write(const std::uint8_t*, std::size_t) override { return 1; }
};

// Passes the bytes on to `output` until it refuses one write, and remembers that it did.
class WatchedSink : public ByteSink {
 public:
  explicit WatchedSink(ByteSink& output) : output_(output) {}
  int Write(const std::uint8_t* source, std::size_t count) override {
    refused_ = refused_ || output_.Write(source, count) == 0;
    return refused_ ? 0 : 1;
  }
  bool refused() const { return refused_; }

 private:
  ByteSink& output_;
  bool refused_ = false;
};

// A stored file's data, as it is, to `output`.
void CopyData(ByteSource& data, ByteSink& output) {
  std::uint8_t piece[COPY_PIECE_SIZE];
  for (std::size_t got = data.Read(piece, sizeof piece); got > 0; got = data.Read(piece, sizeof piece)) {
    if (!output.Write(piece, got)) break;
  }
  WipeBytes(piece, sizeof piece);  // it held deciphered data
}

struct Working {
  ContainerHeader header;
  std::uint8_t window[LZSS_WINDOW_SIZE];
};

// Every file checked by a job of its own, several at once; the verdicts taken in stored order,
// as the road of one stream gives them: once the stream has failed in a file, every later file
// is StreamEnded whatever its own job found.
void VerifyByJobs(ContainerContext& context, BlockSource& instance, const ContainerHeader& header,
                  std::vector<CheckedFile>& files, const VerifyProgress& progress, std::uint64_t total,
                  FileJobsMaker& maker) {
  const std::unique_ptr<FileJobs> jobs = maker.Make(instance);
  const StreamLayout layout = LayoutOfStream(context, header.data);
  const std::vector<std::uint64_t> offsets = StoredOffsets(header);
  std::atomic<std::uint64_t> passed{0};
  const std::function<void(std::uint64_t)> onRead = [&](std::uint64_t count) {
    const std::uint64_t done = passed.fetch_add(count) + count;
    progress(done, total);
  };
  std::deque<std::unique_ptr<StoredFileJob>> running;
  bool streamFailed = false;
  auto takeOldest = [&] {
    jobs->WaitOldest();
    const std::unique_ptr<StoredFileJob> job = std::move(running.front());
    running.pop_front();
    CheckedFile& checked = files[files.size() - running.size() - 1];
    streamFailed = streamFailed || job->stream != StreamStatus::Ok;
    checked.reason = streamFailed ? FileReason::StreamEnded : job->complete ? FileReason::None : FileReason::DamagedData;
  };
  for (int i = 0; i < header.fileCount; ++i) {
    const StoredFileEntry& entry = header.files[i];
    files.push_back(CheckedFile{entry.name, entry.size, FileReason::StreamEnded});
    auto job = std::make_unique<StoredFileJob>(
        StoredFileJobFor(header, i, offsets[static_cast<std::size_t>(i)], FileWork::Check));
    if (progress) job->onRead = onRead;
    StoredFileJob* started = job.get();
    running.push_back(std::move(job));
    jobs->Start([&context, &jobs, &layout, started] { RunStoredFileJob(context.cipher, jobs->Blocks(), layout, *started); });
    while (static_cast<int>(running.size()) >= jobs->Capacity()) takeOldest();
  }
  while (!running.empty()) takeOldest();
}

}  // namespace

VerifyStatus VerifyAll(ContainerContext& context, BlockSource& instance, std::vector<CheckedFile>& files,
                       const VerifyProgress& progress, DataSourceMaker* maker, FileJobsMaker* jobs) {
  files.clear();
  if (context.blockHandle == 0) return VerifyStatus::NoBlock;
  auto work = std::make_unique<Working>();
  ContainerHeader& header = work->header;
  if (ReadContainerHeader(context, context.nameKey, header) != HeaderStatus::Ok) {
    return VerifyStatus::DamagedHeader;
  }
  const std::uint64_t total = DataLength(header);

  if (jobs != nullptr && DataSpreadsOverFiles(header)) {
    VerifyByJobs(context, instance, header, files, progress, total, *jobs);
    return VerifyStatus::Ok;
  }
  const std::unique_ptr<DataSource> stream = maker != nullptr ? maker->Make(context, instance, header.data, total)
                                                               : MakePlainDataSource(context, instance, header.data);
  std::uint64_t passed = 0;
  const std::function<void(std::uint64_t)> onRead = CountInto(passed, total, progress);
  CountedSource counted(*stream, onRead);
  bool streamFailed = false;
  for (int i = 0; i < header.fileCount; ++i) {
    const StoredFileEntry& entry = header.files[i];
    CheckedFile checked{entry.name, entry.size, FileReason::StreamEnded};
    if (!streamFailed) {
      StoredFileSource data(counted, entry.size, entry.fill);
      bool decoded = true;
      if (header.compressed) {
        DiscardingSink sink;
        decoded = LzssDecode(data, sink, work->window) == 1;
      }
      streamFailed = data.Finish() != StreamStatus::Ok;
      checked.reason = streamFailed ? FileReason::StreamEnded : decoded ? FileReason::None : FileReason::DamagedData;
    }
    files.push_back(std::move(checked));
  }
  return VerifyStatus::Ok;
}

VerifyStatus WriteChosenFiles(ContainerContext& context, BlockSource& instance, const std::vector<bool>& chosen,
                              ByteSink& output, std::vector<CheckedFile>& files, const VerifyProgress& progress,
                              DataSourceMaker* maker) {
  files.clear();
  if (context.blockHandle == 0) return VerifyStatus::NoBlock;
  auto work = std::make_unique<Working>();
  ContainerHeader& header = work->header;
  if (ReadContainerHeader(context, context.nameKey, header) != HeaderStatus::Ok) {
    return VerifyStatus::DamagedHeader;
  }
  int last = -1;
  for (int i = 0; i < header.fileCount; ++i) {
    if (static_cast<std::size_t>(i) < chosen.size() && chosen[static_cast<std::size_t>(i)]) last = i;
  }
  const std::uint64_t total = DataLength(header);
  const std::unique_ptr<DataSource> stream = maker != nullptr ? maker->Make(context, instance, header.data, total)
                                                               : MakePlainDataSource(context, instance, header.data);
  std::uint64_t passed = 0;
  const std::function<void(std::uint64_t)> onRead = CountInto(passed, total, progress);
  CountedSource counted(*stream, onRead);
  bool streamFailed = false;
  WatchedSink watched(output);
  DiscardingSink discarded;
  for (int i = 0; i <= last; ++i) {
    const StoredFileEntry& entry = header.files[i];
    const bool wanted = chosen[static_cast<std::size_t>(i)];
    CheckedFile checked{entry.name, entry.size, FileReason::StreamEnded};
    if (!streamFailed && wanted && watched.refused()) {
      checked.reason = FileReason::WriteFailed;
    } else if (!streamFailed) {
      StoredFileSource data(counted, entry.size, entry.fill);
      ByteSink& sink = wanted ? static_cast<ByteSink&>(watched) : discarded;
      bool decoded = true;
      if (header.compressed) {
        decoded = LzssDecode(data, sink, work->window) == 1;
      } else if (wanted) {
        CopyData(data, sink);
      }
      streamFailed = data.Finish() != StreamStatus::Ok;
      checked.reason = streamFailed              ? FileReason::StreamEnded
                       : wanted && watched.refused() ? FileReason::WriteFailed
                       : decoded                 ? FileReason::None
                                                 : FileReason::DamagedData;
    }
    if (wanted) files.push_back(std::move(checked));
  }
  return VerifyStatus::Ok;
}

}  // namespace kovessa
