// What the engine's threads need from the host: the number of cores the process may run on,
// and threads that start without the signals that end the process (those come to the thread
// that talks to the user, which notes and removes temporary files). One implementation per
// host, chosen when the program is linked.
#pragma once

#include <memory>

namespace kovessa::engine {

// The cores this process may run on (at least 1), which is fewer than the machine's under an
// affinity mask or a container's limit.
unsigned UsableCores();

// While one lives, the threads its creator starts begin with the terminating signals blocked.
// A host without such signals does nothing.
class NewThreadsShielded {
 public:
  NewThreadsShielded();
  ~NewThreadsShielded();
  NewThreadsShielded(const NewThreadsShielded&) = delete;
  NewThreadsShielded& operator=(const NewThreadsShielded&) = delete;

 private:
  struct Held;  // the host's saved state
  std::unique_ptr<Held> held_;
};

}  // namespace kovessa::engine
