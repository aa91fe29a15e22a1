/*
 * Runs jobs 1 to count - 1 on new threads and job 0 on the calling thread, so a count of 1 starts
 * none.
 */
#include <thread>
#include <vector>

#include "engine/thread_jobs.h"

namespace kovessa::engine {

JobRunner MakeThreadJobRunner() {
  return [](std::size_t count, const std::function<void(std::size_t)>& job) {
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < count; ++i) threads.emplace_back(job, i);
    if (count > 0) job(0);
    for (std::thread& thread : threads) thread.join();
  };
}

}  // namespace kovessa::engine
