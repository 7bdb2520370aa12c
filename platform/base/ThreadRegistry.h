// Internal to platform/base: thread ids and the table of live thread queues, shared by ThreadQueue.cpp and
// Thread.cpp.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/base/Message.h"

namespace platform::detail {

struct MessageQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Message> messages;
};

// A new, never used thread id.
ThreadId NewThreadId();

// Enters a queue for the thread in the table (done before the thread runs) and removes it (when it ends).
std::shared_ptr<MessageQueue> RegisterQueue(ThreadId id);
void UnregisterQueue(ThreadId id);

// Makes id and queue the calling thread's own (the first thing a thread made by Thread does).
void AdoptIdentity(ThreadId id, std::shared_ptr<MessageQueue> queue);

}  // namespace platform::detail
