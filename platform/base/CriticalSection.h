// A recursive lock: the thread that holds it may enter it again and must leave it as often. It meets the
// standard Lockable requirements, so std::lock_guard and std::unique_lock work with it.
#pragma once

#include <mutex>

namespace platform {

class CriticalSection {
public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  std::recursive_mutex mutex_;
};

// Holds a critical section for its lifetime.
using CriticalSectionLock = std::lock_guard<CriticalSection>;

}  // namespace platform
