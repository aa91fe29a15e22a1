#include "engine/thread_host.h"
#include "platform/win32_windows.h"

namespace kovessa::engine {

unsigned UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned cores = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (; process != 0; process &= process - 1) ++cores;
  }
  if (cores == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    cores = info.dwNumberOfProcessors;
  }
  return cores > 0 ? cores : 1;
}

// Windows ends a process without signals to its threads: nothing to hold back.
struct NewThreadsShielded::Held {};

NewThreadsShielded::NewThreadsShielded() = default;
NewThreadsShielded::~NewThreadsShielded() = default;

}  // namespace kovessa::engine
