/*
 * Keeps one process-wide VirtualStatus behind a mutex and a condition variable. Updates run the
 * caller's change under the lock and then wake every waiter. Reads return a copy, and waits
 * re-check their predicate after each wake until it holds or a real-time timeout passes.
 */
#include "platform/mm/VirtualStatus.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  VirtualStatus status;
};

Shared& TheShared() {
  // The record is created on first use and never deleted, so it is never destroyed during static
  // destruction.
  static auto* shared = new Shared;
  return *shared;
}

}  // namespace

namespace mmdetail {

void UpdateVirtualStatus(const std::function<void(VirtualStatus&)>& change) {
  Shared& s = TheShared();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    change(s.status);
  }
  s.changed.notify_all();
}

}  // namespace mmdetail

VirtualStatus GetVirtualStatus() {
  Shared& s = TheShared();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.status;
}

bool WaitForVirtualStatus(const std::function<bool(const VirtualStatus&)>& predicate, uint32_t realTimeoutMs) {
  Shared& s = TheShared();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return predicate(s.status); });
}

}  // namespace platform
