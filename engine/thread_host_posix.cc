/*
 * Takes the core count from the scheduler's affinity mask on Linux and from the standard library
 * elsewhere; a shield lasts as long as the one CleanupSignalsHeld object it owns.
 */
#ifdef __linux__
#include <sched.h>
#endif

#include <thread>

#include "engine/thread_host.h"
#include "platform/temporary_registry.h"

namespace kovessa::engine {

unsigned UsableCores() {
  unsigned cores = std::thread::hardware_concurrency();
#ifdef __linux__
  cpu_set_t allowed;
  // If the call fails, the count from hardware_concurrency stays.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return cores > 0 ? cores : 1;
}

// A new thread takes its creator's signal mask.
struct NewThreadsShielded::Held {
  CleanupSignalsHeld signals;
};

NewThreadsShielded::NewThreadsShielded() : held_(std::make_unique<Held>()) {}
// Defined here because unique_ptr needs the complete Held to delete it.
NewThreadsShielded::~NewThreadsShielded() = default;

}  // namespace kovessa::engine
