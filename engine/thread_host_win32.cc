/*
 * Counts the process's cores and builds the engine's Mutex and ConditionVariable on the system's
 * slim lock and condition variable. The system object lives inside each class's own state_
 * pointer, so the methods pass that member's address.
 */
#include "engine/thread_host.h"
#include "engine/thread_sync.h"
#include "platform/win32_windows.h"

namespace kovessa::engine {

unsigned UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned cores = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    // Each step clears the lowest set bit, so the loop runs once per allowed core: binary 1011,
    // 1010, 1000, 0 counts 3.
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

// SRWLOCK and CONDITION_VARIABLE are each one pointer, all bits zero when new.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

void Mutex::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }
bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)) != 0; }

void ConditionVariable::notify_one() { WakeConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&state_)); }
void ConditionVariable::notify_all() { WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&state_)); }
// The caller must hold the lock, which is given up during the sleep and held again on return. A
// wake-up may come without a notify, so the condition has to be tested again, as the predicate
// overload does.
void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&state_),
                            reinterpret_cast<PSRWLOCK>(&lock.mutex()->state_), INFINITE, 0);
}

}  // namespace kovessa::engine
