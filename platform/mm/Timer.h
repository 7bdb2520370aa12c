// The multimedia timer: one timer thread of the process runs the callbacks of one-shot and periodic
// events at their due times on the process-wide clock (a virtual clock in tests), and the timer's
// millisecond time is that clock's tick count.
#pragma once

#include <cstdint>

#include "platform/mm/MmSystem.h"

namespace platform {

struct TimeCaps {
  uint32_t periodMin = 0;
  uint32_t periodMax = 0;
};

constexpr uint32_t TIME_ONESHOT = 0;
constexpr uint32_t TIME_PERIODIC = 1;

// Runs on the timer thread. Callbacks of one thread never overlap one another.
using TimerCallback = void (*)(uint32_t timerId, uintptr_t user);

uint32_t TimeGetTime();
MMRESULT TimeGetDevCaps(TimeCaps& caps);
// A period is begun and ended in pairs; TIMERR_NOCANDO for a period outside the caps, or ending one that
// was not begun.
MMRESULT TimeBeginPeriod(uint32_t periodMs);
MMRESULT TimeEndPeriod(uint32_t periodMs);

// Arms an event delayMs from now (at least 1 and at most periodMax); its id, or 0 when it cannot be armed.
uint32_t TimeSetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback, uintptr_t user,
                      uint32_t flags);
// Disarms an event that has not fired (a one-shot event that fired is gone already: MMSYSERR_INVALPARAM).
// It does not wait for a callback that is running: callers tell a stale call by its id.
MMRESULT TimeKillEvent(uint32_t timerId);

// Returns once every callback that was running when it was called has returned, so that the data a
// callback uses may be freed. Called on the timer thread itself it returns at once; never call it while
// holding a lock that a callback takes.
void WaitForTimerCallbacks();

// For tests: periods begun and not yet ended; the next count arms fail; caps fail while the flag is set.
size_t ActiveTimerPeriods();
void FailNextTimerEvents(int count);
void FailTimerCaps(bool fail);

}  // namespace platform
