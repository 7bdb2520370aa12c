/*
 * Records each message a window handle delivers so that tests can read or wait for them. Target's
 * Enqueue appends a copy to a vector under its mutex and then wakes every waiter on its condition
 * variable. Messages, Count and WaitForCount take the same mutex, so the vector is never read
 * while a post is appending to it. The shared pointer to Target is passed when the handle is
 * created.
 */
#include "platform/base/RecordingWindow.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/base/Window.h"

namespace platform {

class RecordingWindow::Target final : public IWindowTarget {
public:
  void Enqueue(const Message& message) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(message);
    }
    // The wake comes after the lock is released, so a woken waiter does not block at once on the
    // mutex still being held; notify_all reaches every pending WaitForCount.
    cv.notify_all();
  }

  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  std::vector<Message> messages;
};

// target_ is declared before handle_ and so is built first: CreateWindowHandle gets an
// already-made Target.
RecordingWindow::RecordingWindow() : target_(std::make_shared<Target>()), handle_(CreateWindowHandle(target_)) {}

RecordingWindow::~RecordingWindow() { Close(); }

void RecordingWindow::Close() { DestroyWindowHandle(handle_); }

std::vector<Message> RecordingWindow::Messages() const {
  std::lock_guard<std::mutex> lock(target_->mutex);
  return target_->messages;
}

size_t RecordingWindow::Count() const {
  std::lock_guard<std::mutex> lock(target_->mutex);
  return target_->messages.size();
}

bool RecordingWindow::WaitForCount(size_t count, uint32_t realTimeoutMs) const {
  std::unique_lock<std::mutex> lock(target_->mutex);
  // The predicate is checked under the lock before any sleep and after each wake, so messages that
  // came before the call count and spurious wakes are ignored; at the timeout its last value is
  // returned.
  return target_->cv.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                              [&] { return target_->messages.size() >= count; });
}

}  // namespace platform
