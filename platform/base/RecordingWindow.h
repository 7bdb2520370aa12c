// A window that keeps every message posted to it, for tests of code that posts notices (end of playback,
// ticks, notes): they wait for the messages they expect instead of sleeping.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/Message.h"

namespace platform {

class RecordingWindow {
public:
  RecordingWindow();
  ~RecordingWindow();  // closes the window
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  WindowHandle Handle() const { return handle_; }

  // Closes the window: later posts to it are dropped. Messages already recorded stay.
  void Close();

  std::vector<Message> Messages() const;
  size_t Count() const;

  // Waits until at least count messages have arrived; realTimeoutMs (real time) keeps a failing test from
  // hanging. False when it ran out.
  bool WaitForCount(size_t count, uint32_t realTimeoutMs = 10000) const;

private:
  class Target;
  std::shared_ptr<Target> target_;
  WindowHandle handle_;
};

}  // namespace platform
