// File jobs run on the calling thread, in an order fixed ahead: each as it is started, or all
// that are waiting run newest first once the oldest is waited for. What an extraction or a
// check gives must not depend on when its jobs run, nor on how many wait at once: these runners
// let tests and fuzz targets hold it to the result of one stream read in order, without threads.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "container/file_jobs.h"

namespace kovessa::engine {

enum class JobOrder {
  AsStarted,    // each job runs within Start
  NewestFirst,  // jobs wait till the oldest is waited for; then all run, the newest first
};

class OrderedFileJobs : public FileJobs {
 public:
  OrderedFileJobs(BlockSource& blocks, JobOrder order, int capacity)
      : blocks_(blocks), order_(order), capacity_(capacity < 1 ? 1 : capacity) {}
  ~OrderedFileJobs() override { RunWaiting(); }

  int Capacity() override { return capacity_; }
  void Start(std::function<void()> job) override {
    if (order_ == JobOrder::AsStarted) {
      job();
      return;
    }
    waiting_.push_back(std::move(job));
  }
  void WaitOldest() override { RunWaiting(); }
  BlockSource& Blocks() override { return blocks_; }

 private:
  void RunWaiting() {
    while (!waiting_.empty()) {
      const std::function<void()> job = std::move(waiting_.back());
      waiting_.pop_back();
      job();
    }
  }

  BlockSource& blocks_;
  JobOrder order_;
  int capacity_;
  std::vector<std::function<void()>> waiting_;
};

class OrderedFileJobsMaker : public FileJobsMaker {
 public:
  OrderedFileJobsMaker(JobOrder order, int capacity) : order_(order), capacity_(capacity) {}
  std::unique_ptr<FileJobs> Make(BlockSource& instance) override {
    return std::make_unique<OrderedFileJobs>(instance, order_, capacity_);
  }

 private:
  JobOrder order_;
  int capacity_;
};

}  // namespace kovessa::engine
