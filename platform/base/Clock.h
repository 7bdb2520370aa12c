// Time for the whole program: tick counts, sleeps and the deadlines of timed waits all come from one
// process-wide clock. Normally that is the monotonic system clock; tests install a virtual clock that
// moves only when they advance it, so that time-outs happen exactly when a test says so.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace platform {

// A wait without a time limit.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Clock {
public:
  virtual ~Clock() = default;

  // Milliseconds since an arbitrary origin; never decreases.
  virtual uint64_t NowMs() const = 0;

  // Blocks the calling thread for ms milliseconds of this clock. 0 only yields the processor.
  virtual void Sleep(uint32_t ms) = 0;

  // One step of a timed wait: the caller holds lock (a lock of the mutex that guards the condition cv
  // signals) and loops on its condition. Returns false once the clock has reached deadlineMs; returns
  // true when cv was notified or the wake was spurious, with lock held again in both cases.
  virtual bool WaitStep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                        uint64_t deadlineMs) = 0;
};

// The monotonic system clock (CLOCK_MONOTONIC).
class RealClock final : public Clock {
public:
  uint64_t NowMs() const override;
  void Sleep(uint32_t ms) override;
  bool WaitStep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs) override;
};

// A clock that stands still until Advance moves it. Every thread blocked in a sleep or a timed wait on it
// is counted, so a test can wait until the code under test has reached its wait and only then move time.
class VirtualClock final : public Clock {
public:
  explicit VirtualClock(uint64_t startMs = 0);
  ~VirtualClock() override;

  uint64_t NowMs() const override;
  void Sleep(uint32_t ms) override;
  bool WaitStep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs) override;

  // Moves time forward and wakes every sleeper and timed waiter. Returns once each of them has taken note:
  // the ones whose time has come have left the clock, the others are about to wait again.
  void Advance(uint64_t ms);

  // Threads blocked at this moment in Sleep or a timed wait on this clock.
  size_t Waiters() const;

  // Blocks until at least count threads are blocked on this clock. realTimeoutMs is a safety net against a
  // test that would otherwise hang (real time); false when it ran out.
  bool WaitForWaiters(size_t count, uint32_t realTimeoutMs = 10000) const;
  // The same for threads in a plain Sleep, leaving out timed waits (a timer thread that waits for its next
  // event): a test can move time only while a thread pauses on purpose.
  bool WaitForSleepers(size_t count, uint32_t realTimeoutMs = 10000) const;

private:
  // A thread in a timed wait. Plain sleepers have no mutex and cv of their own: they wait on changed_.
  struct Sleeper {
    uint64_t serial;
    uint64_t deadline;
    std::mutex* mutex;
    std::condition_variable* cv;
    int busy;  // an Advance is notifying it; it may not leave the list before that ends
  };

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  uint64_t now_;
  uint64_t nextSerial_ = 1;
  size_t waiters_ = 0;
  size_t plainSleepers_ = 0;
  std::list<Sleeper> sleepers_;
};

// The process-wide clock: the real clock unless a test has installed another with ScopedClock.
Clock& CurrentClock();

// Installs a clock as the process-wide clock for its own lifetime (tests only; not nested across threads).
class ScopedClock {
public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

private:
  Clock* previous_;
};

// Milliseconds of the process-wide clock, wrapping at 2^32 like the system's tick count.
uint32_t GetTickCount();

// Sleeps on the process-wide clock; 0 yields.
void Sleep(uint32_t ms);

// The deadline of a wait of timeoutMs from now on clock (kInfinite gives the largest value).
uint64_t DeadlineAfter(const Clock& clock, uint32_t timeoutMs);

}  // namespace platform
