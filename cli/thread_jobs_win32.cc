/*
 * Supplies a job runner that calls the jobs in index order on the calling thread.
 */
#include "cli/thread_jobs.h"

namespace kovessa::cli {

JobRunner MakeThreadJobRunner() {
  return [](std::size_t count, const std::function<void(std::size_t)>& job) {
    for (std::size_t i = 0; i < count; ++i) job(i);
  };
}

}  // namespace kovessa::cli
