#include "platform/base/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Never destroyed: threads that outlive main (a timer still ticking during static destruction) may still
// ask for the time.
RealClock& TheRealClock() {
  static RealClock* const clock = new RealClock;
  return *clock;
}

std::atomic<Clock*> g_current{nullptr};

}  // namespace

// ---- RealClock ----

uint64_t RealClock::NowMs() const {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void RealClock::Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool RealClock::WaitStep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs) {
  if (deadlineMs == std::numeric_limits<uint64_t>::max()) {
    cv.wait(lock);
    return true;
  }
  uint64_t now = NowMs();
  if (now >= deadlineMs) return false;
  // steady_clock is CLOCK_MONOTONIC on Linux; wait for the remaining span rather than converting origins.
  cv.wait_for(lock, std::chrono::milliseconds(deadlineMs - now));
  return NowMs() < deadlineMs;
}

// ---- VirtualClock ----

VirtualClock::VirtualClock(uint64_t startMs) : now_(startMs) {}

VirtualClock::~VirtualClock() = default;

uint64_t VirtualClock::NowMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void VirtualClock::Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t deadline = now_ + ms;
  auto self = sleepers_.insert(sleepers_.end(), Sleeper{nextSerial_++, deadline, nullptr, nullptr, 0});
  ++waiters_;
  ++plainSleepers_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= deadline; });
  sleepers_.erase(self);
  --waiters_;
  --plainSleepers_;
  changed_.notify_all();
}

bool VirtualClock::WaitStep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs) {
  std::list<Sleeper>::iterator self;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (now_ >= deadlineMs) return false;
    self = sleepers_.insert(sleepers_.end(), Sleeper{nextSerial_++, deadlineMs, lock.mutex(), &cv, 0});
    ++waiters_;
    changed_.notify_all();
  }
  // The caller's mutex is held from the time check above until wait releases it, and Advance takes that
  // mutex before it notifies, so an advance cannot slip in between and be missed.
  cv.wait(lock);

  // Leaving the list waits for an Advance that is notifying this sleeper, and that Advance needs the
  // caller's mutex: let go of it meanwhile.
  lock.unlock();
  bool expired;
  {
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [&] { return self->busy == 0; });
    sleepers_.erase(self);
    --waiters_;
    expired = now_ >= deadlineMs;
    changed_.notify_all();
  }
  lock.lock();
  return !expired;
}

void VirtualClock::Advance(uint64_t ms) {
  std::vector<Sleeper*> timed;
  std::vector<uint64_t> serials;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += ms;
    for (Sleeper& s : sleepers_) {
      serials.push_back(s.serial);
      if (s.cv) {
        ++s.busy;
        timed.push_back(&s);
      }
    }
    changed_.notify_all();  // plain sleepers
  }
  for (Sleeper* s : timed) {
    std::lock_guard<std::mutex> hold(*s->mutex);
    s->cv->notify_all();
  }
  std::unique_lock<std::mutex> guard(mutex_);
  for (Sleeper* s : timed) --s->busy;
  changed_.notify_all();
  // Every timed waiter leaves the list after a wake; a plain sleeper leaves once its time has come.
  changed_.wait(guard, [&] {
    for (const Sleeper& s : sleepers_)
      for (uint64_t serial : serials)
        if (s.serial == serial && (s.cv || s.deadline <= now_)) return false;
    return true;
  });
}

size_t VirtualClock::Waiters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiters_;
}

bool VirtualClock::WaitForWaiters(size_t count, uint32_t realTimeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return waiters_ >= count; });
}

bool VirtualClock::WaitForSleepers(size_t count, uint32_t realTimeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return plainSleepers_ >= count; });
}

// ---- the process-wide clock ----

Clock& CurrentClock() {
  Clock* clock = g_current.load(std::memory_order_acquire);
  return clock ? *clock : TheRealClock();
}

ScopedClock::ScopedClock(Clock& clock) : previous_(g_current.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { g_current.store(previous_, std::memory_order_release); }

uint32_t GetTickCount() { return static_cast<uint32_t>(CurrentClock().NowMs()); }

void Sleep(uint32_t ms) { CurrentClock().Sleep(ms); }

uint64_t DeadlineAfter(const Clock& clock, uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) return std::numeric_limits<uint64_t>::max();
  return clock.NowMs() + timeoutMs;
}

}  // namespace platform
