#include "platform/mm/Timer.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/Clock.h"

namespace platform {

namespace {

constexpr uint32_t kPeriodMin = 1;
constexpr uint32_t kPeriodMax = 1000000;

struct TimerEvent {
  uint64_t due = 0;
  uint32_t period = 0;  // 0 for a one-shot event
  TimerCallback callback = nullptr;
  uintptr_t user = 0;
};

// The one timer thread of the process. It runs while events are armed, waiting on the process-wide clock
// for the earliest one; with none armed it waits outside the clock, so that a test's virtual clock never
// counts it as a waiter and may be destroyed once the test's events are gone.
class TimerService {
public:
  uint32_t Arm(uint32_t delay, TimerCallback callback, uintptr_t user, bool periodic) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
      std::thread([this] { Run(); }).detach();
      started_ = true;
    }
    uint32_t id = nextId_++;
    if (id == 0) id = nextId_++;
    events_[id] = TimerEvent{CurrentClock().NowMs() + delay, periodic ? delay : 0, callback, user};
    changed_.notify_all();
    return id;
  }

  bool Kill(uint32_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (events_.erase(id) == 0) return false;
    changed_.notify_all();
    // Once the last event is gone the thread must have left the clock before the caller goes on (it may be
    // about to destroy a virtual clock).
    if (events_.empty() && std::this_thread::get_id() != threadId_)
      idle_.wait(lock, [&] { return !inClockWait_ || !events_.empty(); });
    return true;
  }

  void WaitForCallbacks() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() == threadId_) return;
    const uint64_t target = callbacksStarted_;
    idle_.wait(lock, [&] { return callbacksDone_ >= target; });
  }

private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    threadId_ = std::this_thread::get_id();
    for (;;) {
      if (events_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto next = events_.begin();
      for (auto it = events_.begin(); it != events_.end(); ++it)
        if (it->second.due < next->second.due) next = it;
      Clock& clock = CurrentClock();
      if (clock.NowMs() < next->second.due) {
        inClockWait_ = true;
        clock.WaitStep(lock, changed_, next->second.due);
        inClockWait_ = false;
        idle_.notify_all();
        continue;
      }
      const uint32_t id = next->first;
      const TimerEvent event = next->second;
      if (event.period)
        next->second.due += event.period;
      else
        events_.erase(next);
      ++callbacksStarted_;
      lock.unlock();
      event.callback(id, event.user);
      lock.lock();
      ++callbacksDone_;
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable idle_;
  std::map<uint32_t, TimerEvent> events_;
  uint32_t nextId_ = 1;
  bool started_ = false;
  bool inClockWait_ = false;
  std::thread::id threadId_;
  uint64_t callbacksStarted_ = 0;
  uint64_t callbacksDone_ = 0;
};

TimerService& Service() {
  static auto* service = new TimerService;  // its thread runs until the process ends
  return *service;
}

std::mutex g_periodsMutex;
std::multiset<uint32_t> g_periods;
std::atomic<int> g_failEvents{0};
std::atomic<bool> g_failCaps{false};

bool TakeFailure() {
  int pending = g_failEvents.load();
  while (pending > 0)
    if (g_failEvents.compare_exchange_weak(pending, pending - 1)) return true;
  return false;
}

}  // namespace

uint32_t TimeGetTime() { return GetTickCount(); }

MMRESULT TimeGetDevCaps(TimeCaps& caps) {
  if (g_failCaps.load()) return TIMERR_NOCANDO;
  caps.periodMin = kPeriodMin;
  caps.periodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT TimeBeginPeriod(uint32_t periodMs) {
  if (periodMs < kPeriodMin || periodMs > kPeriodMax) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(g_periodsMutex);
  g_periods.insert(periodMs);
  return TIMERR_NOERROR;
}

MMRESULT TimeEndPeriod(uint32_t periodMs) {
  std::lock_guard<std::mutex> lock(g_periodsMutex);
  auto it = g_periods.find(periodMs);
  if (it == g_periods.end()) return TIMERR_NOCANDO;
  g_periods.erase(it);
  return TIMERR_NOERROR;
}

uint32_t TimeSetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback, uintptr_t user,
                      uint32_t flags) {
  (void)resolutionMs;  // the thread wakes at the millisecond whatever resolution is asked for
  if (!callback || delayMs < kPeriodMin || delayMs > kPeriodMax) return 0;
  if (TakeFailure()) return 0;
  return Service().Arm(delayMs, callback, user, (flags & TIME_PERIODIC) != 0);
}

MMRESULT TimeKillEvent(uint32_t timerId) {
  return Service().Kill(timerId) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

void WaitForTimerCallbacks() { Service().WaitForCallbacks(); }

size_t ActiveTimerPeriods() {
  std::lock_guard<std::mutex> lock(g_periodsMutex);
  return g_periods.size();
}

void FailNextTimerEvents(int count) { g_failEvents.store(count); }
void FailTimerCaps(bool fail) { g_failCaps.store(fail); }

}  // namespace platform
