/*
 * A thread that exists before its body may run: Create builds a State shared between this object
 * and the new std::thread, registers the thread's queue, and starts a thread that waits on the go
 * event. Resume sets that event. Join, and so the destructor, either marks a never-resumed thread
 * abandoned and releases it so it ends without running the body, or waits for a running one.
 * Because the State is shared, Detach can drop this object's part while the thread keeps its own
 * until it ends.
 */
#include "platform/base/Thread.h"

#include <atomic>
#include <system_error>

#include "platform/base/ThreadRegistry.h"

namespace platform {

namespace {
// Creations still to fail. The count is taken by compare-exchange, so two concurrent creations
// never use up the same count.
std::atomic<int> g_failCreations{0};

bool ShouldFailCreation() {
  int pending = g_failCreations.load(std::memory_order_relaxed);
  while (pending > 0) {
    if (g_failCreations.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}
}  // namespace

struct Thread::State {
  ThreadId id = 0;
  std::function<void()> body;
  Event go{Event::ManualReset};
  Event ended{Event::ManualReset};
  std::atomic<bool> abandoned{false};
};

void Thread::FailNextCreations(int count) { g_failCreations.store(count, std::memory_order_relaxed); }

bool Thread::Create(std::function<void()> body) {
  if (state_) return false;
  if (ShouldFailCreation()) return false;

  auto state = std::make_shared<State>();
  state->id = detail::NewThreadId();
  state->body = std::move(body);
  std::shared_ptr<detail::MessageQueue> queue = detail::RegisterQueue(state->id);
  try {
    thread_ = std::thread([state, queue]() mutable {
      detail::AdoptIdentity(state->id, std::move(queue));
      state->go.Wait();
      // Join sets abandoned before it resumes a thread that was never resumed, so the body is
      // skipped.
      if (!state->abandoned.load(std::memory_order_acquire)) state->body();
      state->body = nullptr;  // whatever the body captured goes while the thread still runs
      detail::UnregisterQueue(state->id);
      state->ended.Set();
    });
  } catch (const std::system_error&) {
    // The queue was registered before the thread existed; without this the table would keep a
    // queue for a thread that never runs.
    detail::UnregisterQueue(state->id);
    return false;
  }
  state_ = std::move(state);
  resumed_ = false;
  return true;
}

bool Thread::Resume() {
  if (!state_ || resumed_) return false;
  resumed_ = true;
  state_->go.Set();
  return true;
}

void Thread::Join() {
  if (!state_) return;
  if (!resumed_) {
    state_->abandoned.store(true, std::memory_order_release);
    Resume();
  }
  if (thread_.joinable()) thread_.join();
  state_.reset();
  resumed_ = false;
}

WaitResult Thread::Wait(uint32_t timeoutMs) {
  if (!state_) return WaitResult::Signalled;
  return state_->ended.Wait(timeoutMs);
}

void Thread::Detach() {
  if (!state_ || !resumed_) return;
  if (thread_.joinable()) thread_.detach();
  state_.reset();
  resumed_ = false;
}

bool Thread::HasEnded() const { return !state_ || state_->ended.IsSet(); }

ThreadId Thread::Id() const { return state_ ? state_->id : 0; }

Thread::~Thread() { Join(); }

}  // namespace platform
