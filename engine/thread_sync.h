// The lock and the condition the engine's threads wait on. On POSIX hosts the standard ones; on
// Windows the system's own slim lock and condition variable, which wait inside the process: the
// standard ones of MinGW's POSIX thread model take a kernel object for every wait and wake-up,
// which costs a round trip to the Wine server each time the stream's pieces change hands.
#pragma once

#include <condition_variable>
#include <mutex>

namespace kovessa::engine {

#ifdef _WIN32

// Usable with std::lock_guard and std::unique_lock.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();
  bool try_lock();

 private:
  friend class ConditionVariable;
  void* state_ = nullptr;  // an SRWLOCK, initially unlocked
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
  void notify_one();
  void notify_all();
  void wait(std::unique_lock<Mutex>& lock);
  template <typename Ready>
  void wait(std::unique_lock<Mutex>& lock, Ready ready) {
    while (!ready()) wait(lock);
  }

 private:
  void* state_ = nullptr;  // a CONDITION_VARIABLE, initially without waiters
};

#else

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;

#endif

}  // namespace kovessa::engine
