/*
 * Tests the multimedia timer against a virtual clock. The TimerTest fixture installs a
 * VirtualClock that starts at 5000 ms as the process clock, so due times and TimeGetTime readings
 * are exact numbers. Calls, Chain and Blocking record callbacks and reach them through the
 * uintptr_t user argument of TimeSetEvent. Each test arms events, waits until a thread is waiting
 * on the clock (WaitForWaiters), and only then advances the clock. It then waits in real time for
 * the callbacks, and uses WaitForTimerCallbacks to know that none is still running before it
 * counts.
 */
#include "platform/mm/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <mutex>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Event.h"

using namespace platform;

namespace {

// What the callbacks saw: the timer id and the clock's time of each call.
struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<uint32_t, uint32_t>> calls;

  static void Callback(uint32_t id, uintptr_t user) {
    // user is the address of the Calls object that the test passed to TimeSetEvent.
    auto* self = reinterpret_cast<Calls*>(user);
    // Notified under the lock: a test that saw the call may destroy this object once it has the lock.
    std::lock_guard<std::mutex> lock(self->mutex);
    // TimeGetTime reads the fixture's virtual clock, so each recorded time is the exact clock
    // value at the moment the callback ran.
    self->calls.emplace_back(id, TimeGetTime());
    self->changed.notify_all();
  }
  size_t Count() {
    // Callbacks append from the timer thread, so even reading the size takes the lock.
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
  std::vector<std::pair<uint32_t, uint32_t>> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    // A copy taken under the lock, so the test can index the calls while the timer thread may
    // still append.
    return calls;
  }
  // Waits in real time: the virtual clock does not move while the test waits here.
  bool WaitForCount(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    // Returns false after 10 s of real time if fewer than n calls came, so a missing callback
    // fails an ASSERT instead of hanging the test.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls.size() >= n; });
  }
};

class TimerTest : public ::testing::Test {
protected:
  // Members are destroyed in reverse order, so scoped uninstalls the clock before the clock itself
  // goes away.
  VirtualClock clock{5000};
  ScopedClock scoped{clock};
};

TEST_F(TimerTest, OneShotFiresExactlyAtItsDueTimeAndOnlyOnce) {
  Calls calls;
  uint32_t id = TimeSetEvent(30, 1, Calls::Callback, reinterpret_cast<uintptr_t>(&calls), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  // The event is armed only once the timer thread waits on the clock; advancing before that could
  // race the arming.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  // At 5029 the event, due at 5030, is not yet due.
  clock.Advance(29);
  ASSERT_TRUE(clock.WaitForWaiters(1));  // still waiting: not due yet
  EXPECT_EQ(calls.Count(), 0u);
  clock.Advance(1);
  ASSERT_TRUE(calls.WaitForCount(1));
  WaitForTimerCallbacks();
  // A large jump after the firing, followed by another WaitForTimerCallbacks, shows that a
  // one-shot event gives no second call.
  clock.Advance(1000);
  WaitForTimerCallbacks();
  auto seen = calls.Snapshot();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, id);
  // 5000 + 30 = 5030: the call comes at the due time exactly, not later.
  EXPECT_EQ(seen[0].second, 5030u);
  EXPECT_EQ(TimeKillEvent(id), MMSYSERR_INVALPARAM);  // a fired one-shot event is gone
}

TEST_F(TimerTest, EventsFireInOrderOfDueTimeWhateverTheOrderOfArming) {
  Calls calls;
  const auto user = reinterpret_cast<uintptr_t>(&calls);
  // Armed in the order 50, 10, 20 ms; one advance of 100 makes all three due at once, so the order
  // of calls can only come from the due times.
  uint32_t late = TimeSetEvent(50, 1, Calls::Callback, user, TIME_ONESHOT);
  uint32_t early = TimeSetEvent(10, 1, Calls::Callback, user, TIME_ONESHOT);
  uint32_t middle = TimeSetEvent(20, 1, Calls::Callback, user, TIME_ONESHOT);
  // One waiter is enough with three events armed.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  clock.Advance(100);  // all three are overdue at once
  ASSERT_TRUE(calls.WaitForCount(3));
  auto seen = calls.Snapshot();
  EXPECT_EQ(seen[0].first, early);
  EXPECT_EQ(seen[1].first, middle);
  EXPECT_EQ(seen[2].first, late);
}

TEST_F(TimerTest, KilledEventNeverFires) {
  Calls calls;
  const auto user = reinterpret_cast<uintptr_t>(&calls);
  uint32_t killed = TimeSetEvent(10, 1, Calls::Callback, user, TIME_ONESHOT);
  uint32_t kept = TimeSetEvent(20, 1, Calls::Callback, user, TIME_ONESHOT);
  EXPECT_EQ(TimeKillEvent(killed), MMSYSERR_NOERROR);
  // A killed id is refused when killed a second time.
  EXPECT_EQ(TimeKillEvent(killed), MMSYSERR_INVALPARAM);
  ASSERT_TRUE(clock.WaitForWaiters(1));
  // 20 ms passes both due times, 10 and 20, so only the kill keeps the first event from firing.
  clock.Advance(20);
  ASSERT_TRUE(calls.WaitForCount(1));
  WaitForTimerCallbacks();
  auto seen = calls.Snapshot();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, kept);
}

TEST_F(TimerTest, PeriodicEventRepeatsAtItsPeriodUntilKilled) {
  Calls calls;
  uint32_t id = TimeSetEvent(10, 1, Calls::Callback, reinterpret_cast<uintptr_t>(&calls), TIME_PERIODIC);
  // Each pass waits for the timer to wait again before it adds 10 ms, so each advance crosses
  // exactly one period: calls at 5010, 5020 and 5030.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(10);
    ASSERT_TRUE(calls.WaitForCount(i + 1));
  }
  EXPECT_EQ(TimeKillEvent(id), MMSYSERR_NOERROR);
  // Lets any callback already under way finish, so that a fourth call would be counted before the
  // size is checked.
  WaitForTimerCallbacks();
  auto seen = calls.Snapshot();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].second, 5010u);
  EXPECT_EQ(seen[1].second, 5020u);
  EXPECT_EQ(seen[2].second, 5030u);
}

// A callback that re-arms the next event from the timer thread, as note playback does.
struct Chain {
  // Callbacks still to run; each callback re-arms 7 ms after its own time until this reaches 0.
  std::atomic<int> left{3};
  std::atomic<uint32_t> lastTime{0};
  Event done{Event::ManualReset};  // waited for without a limit: a virtual clock would never time out
  static void Callback(uint32_t, uintptr_t user) {
    auto* self = reinterpret_cast<Chain*>(user);
    self->lastTime = TimeGetTime();
    // Trace: at 5007 it goes 3 to 2 and re-arms, at 5014 2 to 1 and re-arms, at 5021 1 to 0 and
    // sets done.
    if (--self->left > 0)
      TimeSetEvent(7, 1, Callback, user, TIME_ONESHOT);
    else
      self->done.Set();
  }
};

TEST_F(TimerTest, CallbackMayArmTheNextEventFromTheTimerThread) {
  Chain chain;
  ASSERT_NE(TimeSetEvent(7, 1, Chain::Callback, reinterpret_cast<uintptr_t>(&chain), TIME_ONESHOT), 0u);
  // The next event exists only after the previous callback ran, so each advance waits for the
  // re-armed event's waiter.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(7);
  }
  chain.done.Wait();
  // Three links of 7 ms: 5000 + 21 = 5021.
  EXPECT_EQ(chain.lastTime.load(), 5021u);
}

TEST_F(TimerTest, ArmingRefusesBadDelaysAndInjectedFailures) {
  Calls calls;
  const auto user = reinterpret_cast<uintptr_t>(&calls);
  TimeCaps caps;
  ASSERT_EQ(TimeGetDevCaps(caps), TIMERR_NOERROR);
  EXPECT_GE(caps.periodMin, 1u);
  // A delay of 0, a delay above periodMax and a null callback each make arming return 0.
  EXPECT_EQ(TimeSetEvent(0, 1, Calls::Callback, user, TIME_ONESHOT), 0u);
  EXPECT_EQ(TimeSetEvent(caps.periodMax + 1, 1, Calls::Callback, user, TIME_ONESHOT), 0u);
  EXPECT_EQ(TimeSetEvent(5, 1, nullptr, user, TIME_ONESHOT), 0u);
  // Only the next arming fails: the one after it gets a real id, which is killed so it never
  // fires.
  FailNextTimerEvents(1);
  EXPECT_EQ(TimeSetEvent(5, 1, Calls::Callback, user, TIME_ONESHOT), 0u);
  uint32_t id = TimeSetEvent(5, 1, Calls::Callback, user, TIME_ONESHOT);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(TimeKillEvent(id), MMSYSERR_NOERROR);
  FailTimerCaps(true);
  EXPECT_EQ(TimeGetDevCaps(caps), TIMERR_NOCANDO);
  // The injected caps failure is switched off again, so later callers get the real caps.
  FailTimerCaps(false);
}

TEST_F(TimerTest, PeriodsAreBegunAndEndedInPairs) {
  // Counts are compared with the count at the start, not with zero.
  const size_t before = ActiveTimerPeriods();
  EXPECT_EQ(TimeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(TimeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(TimeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(ActiveTimerPeriods(), before + 2);
  // Ending a period that was never begun (2) is refused; so is a third end of 1 after only two
  // begins.
  EXPECT_EQ(TimeEndPeriod(2), TIMERR_NOCANDO);
  EXPECT_EQ(TimeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(TimeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(TimeEndPeriod(1), TIMERR_NOCANDO);
  EXPECT_EQ(ActiveTimerPeriods(), before);
}

TEST_F(TimerTest, TimeIsTheProcessClock) {
  EXPECT_EQ(TimeGetTime(), 5000u);
  clock.Advance(1234);
  // 5000 + 1234 = 6234: TimeGetTime follows the installed virtual clock.
  EXPECT_EQ(TimeGetTime(), 6234u);
}

// A callback that blocks until the test lets it go: WaitForTimerCallbacks must wait for it.
struct Blocking {
  Event entered{Event::ManualReset};
  Event release{Event::ManualReset};
  std::atomic<bool> returned{false};
  static void Callback(uint32_t, uintptr_t user) {
    auto* self = reinterpret_cast<Blocking*>(user);
    // Set before the callback blocks, so the test knows the callback is running when it starts the
    // waiter.
    self->entered.Set();
    self->release.Wait();
    self->returned = true;
  }
};

TEST_F(TimerTest, WaitForCallbacksReturnsOnlyAfterTheRunningCallback) {
  Blocking blocking;
  ASSERT_NE(TimeSetEvent(3, 1, Blocking::Callback, reinterpret_cast<uintptr_t>(&blocking), TIME_ONESHOT), 0u);
  ASSERT_TRUE(clock.WaitForWaiters(1));
  clock.Advance(3);
  // The callback is now blocked inside release.Wait; the waiter thread starts while it is still
  // running.
  blocking.entered.Wait();
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    WaitForTimerCallbacks();
    waited = true;
    // returned must already be true when WaitForTimerCallbacks returns, which shows it waited for
    // the blocked callback.
    EXPECT_TRUE(blocking.returned.load());
  });
  blocking.release.Set();
  waiter.join();
  EXPECT_TRUE(waited.load());
}

}  // namespace
