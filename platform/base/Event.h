// Events as the system uses them: auto-reset (a wait that succeeds resets the event, so one waiter is let
// through per Set) or manual-reset (stays set until Reset, letting every waiter through), with waits that
// may time out on the process-wide clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/base/Clock.h"

namespace platform {

enum class WaitResult { Signalled, Timeout };

class Event {
public:
  enum Kind { AutoReset, ManualReset };

  explicit Event(Kind kind, bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  // Waits until the event is set, or until timeoutMs of the process-wide clock have passed (kInfinite:
  // no limit; 0: only tests the state). An auto-reset event is reset by the wait that takes it.
  WaitResult Wait(uint32_t timeoutMs = kInfinite);

private:
  const Kind kind_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_;
};

}  // namespace platform
