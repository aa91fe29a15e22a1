#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "container/wipe_bytes.h"
#include "engine/background_output_writer.h"
#include "engine/thread_host.h"
#include "engine/thread_sync.h"

namespace kovessa::engine {

namespace {

// The ring: RUN_COUNT buffers of RUN_SIZE bytes. A buffer is filled by the extraction, handed
// to the writing thread, written, and free again.
constexpr std::size_t RUN_SIZE = 128 * 1024;
constexpr std::size_t RUN_COUNT = 4;

struct Run {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(RUN_SIZE);
  std::size_t length = 0;
  bool full = false;  // handed to the writing thread, not yet written
};

// The writing thread and its ring, shared by the writers it makes one after another.
class WritingThread {
 public:
  explicit WritingThread(FileSystem& files) : files_(files), runs_(RUN_COUNT) {
    // Started with the clean-up signals blocked, as the other threads of an extraction.
    NewThreadsShielded shielded;
    thread_ = std::thread([this] { WriteRuns(); });
  }

  ~WritingThread() {
    {
      std::lock_guard<Mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    for (Run& run : runs_) WipeBytes(run.bytes.data(), RUN_SIZE);  // the ring held deciphered data
  }

  void Begin(File& file) {
    std::lock_guard<Mutex> lock(mutex_);
    file_ = &file;
    failed_ = false;
    error_ = FileError::None;
  }

  int Write(const std::uint8_t* source, std::size_t count) {
    while (count > 0) {
      Run& run = runs_[filled_ % RUN_COUNT];
      if (!holding_) {
        std::unique_lock<Mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !run.full; });
        if (failed_) return 0;
        holding_ = true;
        run.length = 0;
      }
      const std::size_t part = std::min(count, RUN_SIZE - run.length);
      std::memcpy(run.bytes.data() + run.length, source, part);
      run.length += part;
      source += part;
      count -= part;
      if (run.length == RUN_SIZE) HandOver(run);
    }
    std::lock_guard<Mutex> lock(mutex_);
    return failed_ ? 0 : 1;
  }

  // Waits until every byte handed over is written; then the file is the caller's again.
  int Finish(FileError& error) {
    if (holding_) HandOver(runs_[filled_ % RUN_COUNT]);
    std::unique_lock<Mutex> lock(mutex_);
    changed_.wait(lock, [&] { return written_ == filled_; });
    file_ = nullptr;
    error = error_;
    return failed_ ? 0 : 1;
  }

 private:
  void HandOver(Run& run) {
    {
      std::lock_guard<Mutex> lock(mutex_);
      run.full = true;
      ++filled_;
    }
    holding_ = false;
    changed_.notify_all();
  }

  // The writing thread: full runs in order; after a failed write the rest of the file's runs
  // are passed over.
  void WriteRuns() {
    for (;;) {
      Run* run = nullptr;
      File* file = nullptr;
      bool skip = false;
      {
        std::unique_lock<Mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || written_ < filled_; });
        if (stopping_) return;
        run = &runs_[written_ % RUN_COUNT];
        file = file_;
        skip = failed_;
      }
      bool failed = false;
      FileError error = FileError::None;
      if (!skip && file->Write(run->bytes.data(), run->length) != run->length) {
        failed = true;
        error = files_.LastError();  // this thread's error: the write ran here
      }
      {
        std::lock_guard<Mutex> lock(mutex_);
        if (failed) {
          failed_ = true;
          error_ = error;
        }
        run->full = false;
        ++written_;
      }
      changed_.notify_all();
    }
  }

  FileSystem& files_;
  std::vector<Run> runs_;
  Mutex mutex_;
  ConditionVariable changed_;
  bool stopping_ = false;
  File* file_ = nullptr;
  bool failed_ = false;
  FileError error_ = FileError::None;
  std::uint64_t filled_ = 0;   // runs handed over so far
  std::uint64_t written_ = 0;  // runs written (or passed over) so far
  bool holding_ = false;       // the extraction's side: a run is being filled
  std::thread thread_;
};

class BackgroundOutputWriter : public OutputWriter {
 public:
  BackgroundOutputWriter(WritingThread& thread, FileSystem& files, File& file)
      : thread_(thread), files_(files), file_(file) {
    thread_.Begin(file);
  }
  ~BackgroundOutputWriter() override {
    FileError ignored;
    if (!closed_) thread_.Finish(ignored);
  }

  int Write(const std::uint8_t* source, std::size_t count) override {
    if (closed_ || failed_) return 0;
    if (!thread_.Write(source, count)) failed_ = true;
    return failed_ ? 0 : 1;
  }

  int Close(FileError& error) override {
    if (closed_) return 0;
    closed_ = true;
    const int written = thread_.Finish(error);
    // Closed here, as on the plain road: a close error is this thread's.
    if (!file_.Close()) {
      error = files_.LastError();
      return 0;
    }
    return written;
  }

 private:
  WritingThread& thread_;
  FileSystem& files_;
  File& file_;
  bool closed_ = false;
  bool failed_ = false;
};

class BackgroundOutputWriterMaker : public OutputWriterMaker {
 public:
  explicit BackgroundOutputWriterMaker(FileSystem& files) : files_(files) {}
  std::unique_ptr<OutputWriter> Make(File& file) override {
    if (thread_ == nullptr) thread_ = std::make_unique<WritingThread>(files_);
    return std::make_unique<BackgroundOutputWriter>(*thread_, files_, file);
  }

 private:
  FileSystem& files_;
  std::unique_ptr<WritingThread> thread_;
};

}  // namespace

std::unique_ptr<OutputWriterMaker> MakeBackgroundOutputWriterMaker(FileSystem& files, int threads) {
  if (threads <= 1) return nullptr;
  return std::make_unique<BackgroundOutputWriterMaker>(files);
}

}  // namespace kovessa::engine
