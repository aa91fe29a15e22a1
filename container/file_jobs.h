// Work that an extraction or a check hands to other threads: jobs that each read, decipher and
// decode one stored file on their own, so that independent files are decoded at once. Front
// ends that can run threads supply them; the core itself never starts a thread.
#pragma once

#include <functional>
#include <memory>

#include "seams/block_source.h"

namespace kovessa {

class FileJobs {
 public:
  // Waits for every job started and not yet waited for.
  virtual ~FileJobs() = default;
  // How many jobs may be started and not yet waited for; at least 1.
  virtual int Capacity() = 0;
  // Runs `job` on another thread. Jobs run at once and in any order; a job touches only its own
  // data, its own open files, the block source Blocks() gives, and what its caller leaves
  // unchanged until the job is waited for (the cipher's schedule, the open "BLOCK0").
  virtual void Start(std::function<void()> job) = 0;
  // Returns once the oldest job started and not yet waited for has returned.
  virtual void WaitOldest() = 0;
  // The block source given to the maker, safe to use from the jobs' threads at once.
  virtual BlockSource& Blocks() = 0;
};

class FileJobsMaker {
 public:
  virtual ~FileJobsMaker() = default;
  // Jobs over the blocks of `instance`, which the jobs reach only through Blocks().
  virtual std::unique_ptr<FileJobs> Make(BlockSource& instance) = 0;
};

}  // namespace kovessa
