// A bounded queue of records between two stages of an analysis: one thread produces, one consumes, in
// order. Records are written and read in place in a ring of slots.
//
// The stages hand over a record every few microseconds, so a waiting side first spins for a moment (the
// other side is often about to deliver) and then sleeps on a condition variable; the other side takes the
// lock to wake it only when it sleeps and a batch of records (or of free slots) is ready. The spin is
// short: with batches a sleep costs little, and spinning longer cost a third more CPU time on method 3.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

template <class T>
class TStageQueue {
public:
  // capacity: the slots of the ring; a sleeping side is woken once a quarter of them can be taken.
  explicit TStageQueue(int capacity) : slots_(static_cast<size_t>(capacity)), batch_(std::max(capacity / 4, 1)) {}

  // Producer: the slot of the next record, once there is room; null when the consumer has cancelled.
  T* Reserve() {
    const uint64_t w = written_.load(std::memory_order_relaxed);
    const uint64_t size = slots_.size();
    Wait(
        producerSleeps_, producerWake_, [&] { return w - read_.load() < size || cancelled_.load(); },
        [&] { return w - read_.load() <= size - batch_ || cancelled_.load(); });
    return cancelled_.load() ? nullptr : &slots_[w % size];
  }
  // Producer: the reserved slot holds the next record.
  void Publish() {
    const uint64_t w = written_.load(std::memory_order_relaxed) + 1;
    written_.store(w);
    if (w - read_.load() >= batch_) Wake(consumerSleeps_, consumerWake_);
  }
  // Producer: no record follows; `failure`, when set, is rethrown to the consumer after the last record.
  void Close(std::exception_ptr failure = nullptr) {
    failure_ = failure;  // published by the store below
    closed_.store(true);
    Wake(consumerSleeps_, consumerWake_);
  }

  // Consumer: the next record, once there is one (the consumer's to read and change until Pop); null when
  // the producer has closed and all are taken. Rethrows the producer's failure then.
  T* Front() {
    const uint64_t r = read_.load(std::memory_order_relaxed);
    Wait(
        consumerSleeps_, consumerWake_, [&] { return written_.load() != r || closed_.load(); },
        [&] { return written_.load() - r >= batch_ || closed_.load(); });
    if (written_.load() != r) return &slots_[r % slots_.size()];
    if (failure_) std::rethrow_exception(failure_);
    return nullptr;
  }
  // Consumer: the front record is taken.
  void Pop() {
    const uint64_t r = read_.load(std::memory_order_relaxed) + 1;
    read_.store(r);
    if (written_.load() - r <= slots_.size() - batch_) Wake(producerSleeps_, producerWake_);
  }
  // Consumer: no more records are wanted; the producer's Reserve returns null.
  void Cancel() {
    cancelled_.store(true);
    Wake(producerSleeps_, producerWake_);
  }

private:
  static constexpr int kSpins = 100;

  // Spins until `ready`; then sleeps until `worthWaking`, which the other side checks before it wakes a
  // sleeper, so a sleeping side is woken once per batch rather than per record. Every load and store of the
  // counters and flags is sequentially consistent: either a side about to sleep sees the change, or the side
  // that made it sees the sleeper.
  template <class Ready, class WorthWaking>
  void Wait(std::atomic<bool>& sleeps, std::condition_variable& wake, Ready ready, WorthWaking worthWaking) {
    for (int spin = 0; spin < kSpins; ++spin) {
      if (ready()) return;
#if defined(__x86_64__) || defined(__i386__)
      _mm_pause();
#endif
    }
    std::unique_lock<std::mutex> hold(lock_);
    sleeps.store(true);
    wake.wait(hold, worthWaking);
    sleeps.store(false);
  }
  void Wake(std::atomic<bool>& sleeps, std::condition_variable& wake) {
    if (!sleeps.load()) return;
    { std::lock_guard<std::mutex> hold(lock_); }
    wake.notify_one();
  }

  std::vector<T> slots_;
  const uint64_t batch_;
  std::atomic<uint64_t> written_{0};  // records published
  std::atomic<uint64_t> read_{0};     // records taken
  std::atomic<bool> closed_{false};
  std::atomic<bool> cancelled_{false};
  std::exception_ptr failure_;
  std::mutex lock_;
  std::condition_variable producerWake_, consumerWake_;
  std::atomic<bool> producerSleeps_{false}, consumerSleeps_{false};
};
