/*
 * Keeps a process-wide table from thread id to message queue, and gives each thread a thread-local
 * identity that names its own queue. Posting finds the queue in the table under the table lock and
 * appends under the queue's lock; reading goes straight through the calling thread's identity. A
 * thread made by Thread adopts the id and queue registered for it, while any other thread
 * registers itself at its first call and unregisters when its thread-local identity is destroyed.
 */
#include "platform/base/ThreadQueue.h"

#include <atomic>
#include <unordered_map>

#include "platform/base/ThreadRegistry.h"

namespace platform {
namespace detail {
namespace {

struct QueueTable {
  std::mutex mutex;
  std::unordered_map<ThreadId, std::shared_ptr<MessageQueue>> queues;
};

// Never destroyed: threads may post while static objects are being torn down.
QueueTable& Table() {
  static QueueTable* table = new QueueTable;
  return *table;
}

// Starts at 1 because 0 means no thread, as in Identity's unset id and Thread::Id with nothing
// held.
std::atomic<ThreadId> g_nextId{1};

// The calling thread's identity. A thread not made by Thread registers itself at first use and leaves the
// table when it ends.
struct Identity {
  ThreadId id = 0;
  std::shared_ptr<MessageQueue> queue;
  // False for adopted identities: Thread's own thread unregisters those when its body ends.
  bool ownsRegistration = false;

  ~Identity() {
    if (ownsRegistration) UnregisterQueue(id);
  }
};

thread_local Identity t_identity;

Identity& Self() {
  // An id of 0 marks a thread that has neither adopted an identity nor registered yet.
  if (t_identity.id == 0) {
    t_identity.id = NewThreadId();
    t_identity.queue = RegisterQueue(t_identity.id);
    t_identity.ownsRegistration = true;
  }
  return t_identity;
}

std::shared_ptr<MessageQueue> FindQueue(ThreadId id) {
  QueueTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.queues.find(id);
  return it == table.queues.end() ? nullptr : it->second;
}

}  // namespace

ThreadId NewThreadId() {
  ThreadId id;
  do {
    id = g_nextId.fetch_add(1, std::memory_order_relaxed);
  } while (id == 0);
  return id;
}

std::shared_ptr<MessageQueue> RegisterQueue(ThreadId id) {
  auto queue = std::make_shared<MessageQueue>();
  QueueTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Replaces any queue already entered under this id.
  table.queues[id] = queue;
  return queue;
}

void UnregisterQueue(ThreadId id) {
  QueueTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.queues.erase(id);
}

void AdoptIdentity(ThreadId id, std::shared_ptr<MessageQueue> queue) {
  t_identity.id = id;
  t_identity.queue = std::move(queue);
  t_identity.ownsRegistration = false;
}

}  // namespace detail

ThreadId CurrentThreadId() { return detail::Self().id; }

bool PostToThreadQueue(ThreadId thread, const Message& message) {
  std::shared_ptr<detail::MessageQueue> queue = detail::FindQueue(thread);
  if (!queue) return false;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->messages.push_back(message);
  }
  // Notified after the lock is released; each waiter in GetMessage or WaitMessage checks the deque
  // again.
  queue->cv.notify_all();
  return true;
}

bool PostThreadMessage(ThreadId thread, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return PostToThreadQueue(thread, Message{WindowHandle{}, message, wParam, lParam});
}

bool GetMessage(Message& out) {
  detail::MessageQueue& queue = *detail::Self().queue;
  std::unique_lock<std::mutex> lock(queue.mutex);
  // The predicate covers spurious wake-ups; if nothing is ever posted, this waits forever.
  queue.cv.wait(lock, [&] { return !queue.messages.empty(); });
  out = queue.messages.front();
  queue.messages.pop_front();
  return out.message != WM_QUIT;
}

bool PeekMessage(Message& out, bool remove) {
  detail::MessageQueue& queue = *detail::Self().queue;
  std::lock_guard<std::mutex> lock(queue.mutex);
  if (queue.messages.empty()) return false;
  out = queue.messages.front();
  if (remove) queue.messages.pop_front();
  return true;
}

bool PeekMessage(Message& out, WindowHandle window, uint32_t first, uint32_t last, bool remove) {
  const bool anyNumber = first == 0 && last == 0;
  detail::MessageQueue& queue = *detail::Self().queue;
  std::lock_guard<std::mutex> lock(queue.mutex);
  for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
    if (window && it->window != window) continue;
    if (!anyNumber && (it->message < first || it->message > last)) continue;
    out = *it;
    // Returns right after erase, so the invalidated iterator is never used; the other messages
    // keep their order.
    if (remove) queue.messages.erase(it);
    return true;
  }
  return false;
}

WaitResult WaitMessage(uint32_t timeoutMs) {
  Clock& clock = CurrentClock();
  detail::MessageQueue& queue = *detail::Self().queue;
  std::unique_lock<std::mutex> lock(queue.mutex);
  // Computed once, before the loop, so wake-ups that find no message keep waiting toward the same
  // deadline.
  const uint64_t deadline = DeadlineAfter(clock, timeoutMs);
  for (;;) {
    if (!queue.messages.empty()) return WaitResult::Signalled;
    if (timeoutMs == 0) return WaitResult::Timeout;
    if (timeoutMs == kInfinite) {
      queue.cv.wait(lock);
    } else if (!clock.WaitStep(lock, queue.cv, deadline)) {
      // A message that came in as the wait ran out still counts as Signalled.
      return queue.messages.empty() ? WaitResult::Timeout : WaitResult::Signalled;
    }
  }
}

void PostQuitMessage(int exitCode) {
  PostThreadMessage(CurrentThreadId(), WM_QUIT, static_cast<uintptr_t>(exitCode), 0);
}

}  // namespace platform
