// The queue of stored-file jobs that the extraction and the check hand to other threads: each
// file's entry is kept, with its job, from the job's start until its result is taken, and the
// results are taken in the order the jobs were started, which is stored order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "container/container_context.h"
#include "container/container_header.h"
#include "container/file_jobs.h"
#include "container/stored_file_job.h"
#include "container/stream_range.h"

namespace kovessa {

// `Entry` holds the file's job as its member `job`; an entry stays where it is while queued.
template <typename Entry>
class FileJobQueue {
 public:
  // Jobs over the stream of the open container `context`, whose header is `header`; both stay
  // unchanged while any job runs.
  FileJobQueue(FileJobs& jobs, const ContainerContext& context, const ContainerHeader& header)
      : jobs_(jobs),
        context_(context),
        header_(header),
        layout_(LayoutOfStream(context, header.data)),
        offsets_(StoredOffsets(header)) {}
  // Waits for every job still running: their entries go with the queue.
  ~FileJobQueue() { StopAll(); }
  FileJobQueue(const FileJobQueue&) = delete;
  FileJobQueue& operator=(const FileJobQueue&) = delete;

  // The job of `work` on stored file `index`.
  StoredFileJob JobFor(int index, FileWork work) const {
    return StoredFileJobFor(header_, index, offsets_[static_cast<std::size_t>(index)], work);
  }

  bool Empty() const { return entries_.empty(); }
  // As many jobs are running or waiting as the jobs take: the oldest is to be taken first.
  bool Full() { return static_cast<int>(entries_.size()) >= jobs_.Capacity(); }

  // Queues `entry` and starts its job.
  Entry& Push(std::unique_ptr<Entry> entry) {
    entries_.push_back(std::move(entry));
    Start(*entries_.back());
    return *entries_.back();
  }

  // Waits for the oldest job and hands its entry back.
  std::unique_ptr<Entry> TakeOldest() {
    if (running_ > 0) {
      jobs_.WaitOldest();
      --running_;
    }
    std::unique_ptr<Entry> oldest = std::move(entries_.front());
    entries_.pop_front();
    return oldest;
  }

  // Waits for every queued job; the entries stay queued, to be started again (RestartAll).
  void StopAll() {
    for (; running_ > 0; --running_) jobs_.WaitOldest();
  }

  // Starts every queued job again, each after `prepare(entry)`.
  template <typename Prepare>
  void RestartAll(Prepare prepare) {
    for (const std::unique_ptr<Entry>& entry : entries_) {
      prepare(*entry);
      Start(*entry);
    }
  }

  template <typename Visit>
  void ForEach(Visit visit) {
    for (const std::unique_ptr<Entry>& entry : entries_) visit(*entry);
  }

  // Runs the job of `entry`, which is not queued, on this thread.
  void RunHere(Entry& entry) {
    ClearResults(entry.job);
    RunStoredFileJob(context_.cipher, jobs_.Blocks(), layout_, entry.job);
  }

 private:
  static void ClearResults(StoredFileJob& job) {
    job.stream = StreamStatus::Ok;
    job.complete = true;
    job.written = true;
    job.writeError = FileError::None;
  }

  void Start(Entry& entry) {
    StoredFileJob* job = &entry.job;
    ClearResults(*job);
    ++running_;
    jobs_.Start([this, job] { RunStoredFileJob(context_.cipher, jobs_.Blocks(), layout_, *job); });
  }

  FileJobs& jobs_;
  const ContainerContext& context_;
  const ContainerHeader& header_;
  StreamLayout layout_;
  std::vector<std::uint64_t> offsets_;  // per file: where its stored bytes begin in the stream
  std::deque<std::unique_ptr<Entry>> entries_;
  int running_ = 0;  // jobs started and not yet waited for
};

}  // namespace kovessa
