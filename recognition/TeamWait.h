// Waiting between the threads of an analysis that hand each other work every few microseconds.
//
// A waiting thread first spins for a moment (the work is usually about to come), yielding its core after
// the first eighth of it (to a thread of the team that lost it, on a loaded machine), then sleeps on a
// condition variable; a thread that changes what a sleeper waits for takes the lock to wake it only when someone
// sleeps. Every load and store of what is waited for, and of the count of sleepers, is sequentially
// consistent: either a thread about to sleep sees the change, or the thread that made it sees the sleeper.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/resource.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class TTeamWait {
public:
  // spin: how long a waiter spins before it sleeps.
  explicit TTeamWait(std::chrono::microseconds spin) : spin_(spin) {}

  // Returns once ready() answers true; ready reads only atomics, which the waking side changes before Wake.
  template <class Ready>
  void Wait(Ready ready) {
    if (Spin(ready)) return;
    std::unique_lock<std::mutex> hold(lock_);
    sleepers_.fetch_add(1);
    wake_.wait(hold, ready);
    sleepers_.fetch_sub(1);
  }
  // Spins as Wait does, without sleeping, until ready() answers true (true) or `limit` has passed (false).
  template <class Ready>
  bool SpinFor(Ready ready, std::chrono::microseconds limit) {
    return Spin(ready, std::min(limit, spin_));
  }
  // The times the calling thread was switched out while it yielded its core in a wait, since it began: a
  // switch it asked for, not one that another program forced on it.
  static long SwitchesInYields() { return switchesInYields_; }
  // The times the calling thread was switched out while it could run, since it began.
  static long InvoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
  }

  // After a change that a waiter may wait for: wakes the sleepers, if any.
  void Wake() {
    if (sleepers_.load() == 0) return;
    { std::lock_guard<std::mutex> hold(lock_); }
    wake_.notify_all();
  }

private:
  template <class Ready>
  bool Spin(Ready ready) {
    return Spin(ready, spin_);
  }
  template <class Ready>
  bool Spin(Ready ready, std::chrono::microseconds spin) {
    const auto start = std::chrono::steady_clock::now();
    const auto yieldFrom = start + spin_ / 8, until = start + spin;
    bool yielding = false;
    for (unsigned i = 1;; ++i) {
      if (ready()) return true;
      if (yielding) {
        // The kernel counts a switch in a yield among those forced on the thread; it is kept apart, so
        // that a team whose waiters hand their cores to each other does not take itself for a busy machine.
        const long before = InvoluntarySwitches();
        std::this_thread::yield();
        switchesInYields_ += InvoluntarySwitches() - before;
      } else {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
      }
      if (i % 16 == 0 || (yielding && spin_ < kExactBelow)) {
        const auto now = std::chrono::steady_clock::now();
        if (now > until) return false;
        yielding = now > yieldFrom;
      }
    }
  }

  // The clock is read every sixteenth round while pausing (about a microsecond). While yielding, a round
  // (a yield and its two counts) takes one or two microseconds: sixteen of them made a spin of 5 us last 20
  // to 30, and the threads that wait for whole stretches burned a core between them, so spins shorter than
  // this read it every round. The banking threads' longer spin keeps its sixteen: ended sooner, it sent them
  // to sleep more often, to be woken through the kernel at the next frame's end, and the default team lost
  // its pace resting (ten minutes in 0.35-0.42 s instead of 0.25-0.30 s).
  static constexpr std::chrono::microseconds kExactBelow{16};
  static inline thread_local long switchesInYields_ = 0;
  const std::chrono::microseconds spin_;
  std::atomic<int> sleepers_{0};
  std::mutex lock_;
  std::condition_variable wake_;
};
