#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/file_jobs.h"
#include "engine/parallel_data_source.h"
#include "engine/thread_host.h"
#include "engine/thread_sync.h"

namespace kovessa::engine {

namespace {

// Jobs that may wait beside the running ones, so that a thread that ends a job finds the next.
constexpr int WAITING_JOBS = 2;

// The jobs' block source: one call at a time reaches the source behind it.
class SerializedBlocks : public BlockSource {
 public:
  explicit SerializedBlocks(BlockSource& inner) : inner_(inner) {}
  BlockView Acquire(const char* name, const char* type) override {
    std::lock_guard<Mutex> lock(mutex_);
    return inner_.Acquire(name, type);
  }
  void Release(const BlockView& view) override {
    std::lock_guard<Mutex> lock(mutex_);
    inner_.Release(view);
  }

 private:
  BlockSource& inner_;
  Mutex mutex_;
};

class ThreadFileJobs : public FileJobs {
 public:
  ThreadFileJobs(BlockSource& instance, int threads) : blocks_(instance), threadCount_(threads) {
    // A new thread starts with its creator's signal mask.
    NewThreadsShielded shielded;
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }

  ~ThreadFileJobs() override {
    while (!entries_.empty()) WaitOldest();
    {
      std::lock_guard<Mutex> lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  int Capacity() override { return threadCount_ + WAITING_JOBS; }

  void Start(std::function<void()> job) override {
    {
      std::lock_guard<Mutex> lock(mutex_);
      entries_.push_back(Entry{std::move(job), false});
    }
    queued_.notify_one();
  }

  void WaitOldest() override {
    std::unique_lock<Mutex> lock(mutex_);
    if (entries_.empty()) return;
    finished_.wait(lock, [&] { return entries_.front().done; });
    entries_.pop_front();
    --nextToRun_;
  }

  BlockSource& Blocks() override { return blocks_; }

 private:
  struct Entry {
    std::function<void()> job;
    bool done;
  };

  // A thread: the oldest job not yet started, then the next.
  void Work() {
    for (;;) {
      Entry* entry = nullptr;
      std::function<void()> job;
      {
        std::unique_lock<Mutex> lock(mutex_);
        queued_.wait(lock, [&] { return stopping_ || nextToRun_ < entries_.size(); });
        if (stopping_) return;
        entry = &entries_[nextToRun_++];
        job = std::move(entry->job);
      }
      job();
      {
        std::lock_guard<Mutex> lock(mutex_);
        entry->done = true;
      }
      finished_.notify_all();
    }
  }

  SerializedBlocks blocks_;
  int threadCount_;
  Mutex mutex_;
  ConditionVariable queued_;
  ConditionVariable finished_;
  bool stopping_ = false;
  // The jobs started and not yet waited for, oldest first; those before nextToRun_ have begun.
  std::deque<Entry> entries_;
  std::size_t nextToRun_ = 0;
  std::vector<std::thread> threads_;
};

class ThreadFileJobsMaker : public FileJobsMaker {
 public:
  explicit ThreadFileJobsMaker(int threads) : threads_(threads) {}
  std::unique_ptr<FileJobs> Make(BlockSource& instance) override {
    return std::make_unique<ThreadFileJobs>(instance, threads_);
  }

 private:
  int threads_;
};

}  // namespace

std::unique_ptr<FileJobsMaker> MakeThreadFileJobsMaker(int threads) {
  threads = std::clamp(threads, 1, MAX_EXTRACT_THREADS);
  if (threads == 1) return nullptr;
  return std::make_unique<ThreadFileJobsMaker>(threads);
}

}  // namespace kovessa::engine
