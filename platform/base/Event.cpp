#include "platform/base/Event.h"

namespace platform {

Event::Event(Kind kind, bool initiallySet) : kind_(kind), set_(initiallySet) {}

void Event::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  // Every waiter re-checks under the mutex; for an auto-reset event the first one takes it.
  cv_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

WaitResult Event::Wait(uint32_t timeoutMs) {
  Clock& clock = CurrentClock();
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t deadline = DeadlineAfter(clock, timeoutMs);
  for (;;) {
    if (set_) {
      if (kind_ == AutoReset) set_ = false;
      return WaitResult::Signalled;
    }
    if (timeoutMs == 0) return WaitResult::Timeout;
    if (timeoutMs == kInfinite) {
      cv_.wait(lock);
    } else if (!clock.WaitStep(lock, cv_, deadline)) {
      if (set_) continue;  // set and expired together: the set wins
      return WaitResult::Timeout;
    }
  }
}

}  // namespace platform
