#include "container/verify_all.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "container/byte_stream.h"
#include "container/container_header.h"
#include "container/counted_source.h"
#include "container/file_job_queue.h"
#include "container/lzss_decoder.h"
#include "container/stored_file_job.h"
#include "container/stored_file_source.h"
#include "container/stream_range.h"

namespace kovessa {

namespace {

// Tells `progress` of every run of stored bytes read, counted in `passed`; empty without progress.
std::function<void(std::uint64_t)> CountInto(std::uint64_t& passed, std::uint64_t total, const VerifyProgress& progress) {
  if (!progress) return {};
  return [&passed, total, &progress](std::uint64_t count) {
    passed += count;
    progress(passed, total);
  };
}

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

struct Working {
  ContainerHeader header;
  LzssWindow window;
};

// A file checked by a job, kept in the queue until its verdict is taken.
struct QueuedCheck {
  std::size_t index = 0;
  StoredFileJob job;
};

// Every file checked by a job of its own, several at once; the verdicts taken in stored order,
// as the road of one stream gives them: once the stream has failed in a file, every later file
// is StreamEnded whatever its own job found.
void VerifyByJobs(ContainerContext& context, BlockSource& instance, const ContainerHeader& header,
                  std::vector<CheckedFile>& files, const VerifyProgress& progress, std::uint64_t total,
                  FileJobsMaker& maker) {
  const std::unique_ptr<FileJobs> jobs = maker.Make(instance);
  FileJobQueue<QueuedCheck> queue(*jobs, context, header);
  std::atomic<std::uint64_t> passed{0};
  const std::function<void(std::uint64_t)> onRead = [&](std::uint64_t count) {
    const std::uint64_t done = passed.fetch_add(count) + count;
    progress(done, total);
  };
  bool streamFailed = false;
  auto takeOldest = [&] {
    const std::unique_ptr<QueuedCheck> checked = queue.TakeOldest();
    const StoredFileJob& job = checked->job;
    streamFailed = streamFailed || job.stream != StreamStatus::Ok;
    files[checked->index].reason = streamFailed ? FileReason::StreamEnded
                                   : job.complete ? FileReason::None
                                                  : FileReason::DamagedData;
  };
  for (int i = 0; i < header.fileCount; ++i) {
    const StoredFileEntry& entry = header.files[i];
    files.push_back(CheckedFile{entry.name, entry.size, FileReason::StreamEnded});
    auto check = std::make_unique<QueuedCheck>();
    check->index = files.size() - 1;
    check->job = queue.JobFor(i, FileWork::Check);
    if (progress) check->job.onRead = onRead;
    queue.Push(std::move(check));
    while (queue.Full()) takeOldest();
  }
  while (!queue.Empty()) takeOldest();
}

// Reads the header of the open container into `work`.
VerifyStatus ReadHeader(ContainerContext& context, Working& work) {
  if (context.blockHandle == 0) return VerifyStatus::NoBlock;
  if (ReadContainerHeader(context, context.nameKey, work.header) != HeaderStatus::Ok) {
    return VerifyStatus::DamagedHeader;
  }
  return VerifyStatus::Ok;
}

// The files up to `last` read on one stream, in order: each one `chosen` (every one when null)
// is checked and gets its entry in `files`, and its data, decoded, goes to `output` when there
// is one; the others are only passed. Once `output` refuses a write nothing more is given to
// it: that file and every later chosen one get WriteFailed.
void CheckOnStream(ContainerContext& context, BlockSource& instance, Working& work, const VerifyProgress& progress,
                   DataSourceMaker* maker, int last, const std::vector<bool>* chosen, ByteSink* output,
                   std::vector<CheckedFile>& files) {
  const ContainerHeader& header = work.header;
  const std::uint64_t total = DataLength(header);
  const std::unique_ptr<DataSource> stream = maker != nullptr ? maker->Make(context, instance, header.data, total)
                                                               : MakePlainDataSource(context, instance, header.data);
  std::uint64_t passed = 0;
  const std::function<void(std::uint64_t)> onRead = CountInto(passed, total, progress);
  CountedSource counted(*stream, onRead);
  bool streamFailed = false;
  std::unique_ptr<WatchedSink> watched = output != nullptr ? std::make_unique<WatchedSink>(*output) : nullptr;
  const auto refused = [&] { return watched != nullptr && watched->refused(); };
  for (int i = 0; i <= last; ++i) {
    const StoredFileEntry& entry = header.files[i];
    const bool wanted = chosen == nullptr || (*chosen)[static_cast<std::size_t>(i)];
    CheckedFile checked{entry.name, entry.size, FileReason::StreamEnded};
    if (!streamFailed && wanted && refused()) {
      checked.reason = FileReason::WriteFailed;
    } else if (!streamFailed) {
      StoredFileSource data(counted, entry.size, entry.fill);
      ByteSink* sink = wanted ? watched.get() : nullptr;
      const bool decoded = PassStoredFile(data, header.compressed, sink, work.window) == 1 || !header.compressed;
      streamFailed = data.Finish() != StreamStatus::Ok;
      checked.reason = streamFailed              ? FileReason::StreamEnded
                       : wanted && refused()     ? FileReason::WriteFailed
                       : decoded                 ? FileReason::None
                                                 : FileReason::DamagedData;
    }
    if (wanted) files.push_back(std::move(checked));
  }
}

}  // namespace

VerifyStatus VerifyAll(ContainerContext& context, BlockSource& instance, std::vector<CheckedFile>& files,
                       const VerifyProgress& progress, DataSourceMaker* maker, FileJobsMaker* jobs) {
  files.clear();
  auto work = std::make_unique<Working>();
  const VerifyStatus status = ReadHeader(context, *work);
  if (status != VerifyStatus::Ok) return status;
  const ContainerHeader& header = work->header;
  if (jobs != nullptr && DataSpreadsOverFiles(header)) {
    VerifyByJobs(context, instance, header, files, progress, DataLength(header), *jobs);
  } else {
    CheckOnStream(context, instance, *work, progress, maker, header.fileCount - 1, nullptr, nullptr, files);
  }
  return VerifyStatus::Ok;
}

VerifyStatus WriteChosenFiles(ContainerContext& context, BlockSource& instance, const std::vector<bool>& chosen,
                              ByteSink& output, std::vector<CheckedFile>& files, const VerifyProgress& progress,
                              DataSourceMaker* maker) {
  files.clear();
  auto work = std::make_unique<Working>();
  const VerifyStatus status = ReadHeader(context, *work);
  if (status != VerifyStatus::Ok) return status;
  int last = -1;
  for (int i = 0; i < work->header.fileCount; ++i) {
    if (static_cast<std::size_t>(i) < chosen.size() && chosen[static_cast<std::size_t>(i)]) last = i;
  }
  CheckOnStream(context, instance, *work, progress, maker, last, &chosen, &output, files);
  return VerifyStatus::Ok;
}

}  // namespace kovessa
