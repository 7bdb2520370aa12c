/*
 * Checks platform::Event in its two kinds: an auto-reset event lets one wait through per Set and
 * then clears itself, a manual-reset event stays set until Reset. Tests of timed waits install a
 * VirtualClock, use WaitForWaiters to be sure the waiter is blocked, move time with Advance and
 * then read the waiter's Outcome. The last two tests use untimed waits between real threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/Event.h"

namespace {

using platform::Event;
using platform::VirtualClock;
using platform::WaitResult;

// Polls are checked in order; an auto-reset event created set answers Signalled once, then
// Timeout, because the first wait takes the set.
struct StateCase {
  Event::Kind kind;
  bool initiallySet;
  std::vector<WaitResult> polls;  // successive waits with a zero time-out
};

TEST(EventTest, ResetKindsDecideHowManyWaitsASetLetsThrough) {
  const StateCase cases[] = {
      {Event::AutoReset, false, {WaitResult::Timeout, WaitResult::Timeout}},
      {Event::AutoReset, true, {WaitResult::Signalled, WaitResult::Timeout}},
      {Event::ManualReset, false, {WaitResult::Timeout}},
      {Event::ManualReset, true, {WaitResult::Signalled, WaitResult::Signalled, WaitResult::Signalled}},
  };
  // A fresh event for each case, so no earlier poll affects the next.
  for (const StateCase& c : cases) {
    Event event(c.kind, c.initiallySet);
    for (size_t i = 0; i < c.polls.size(); ++i)
      EXPECT_EQ(event.Wait(0), c.polls[i]) << "kind " << c.kind << " set " << c.initiallySet << " poll " << i;
  }
}

TEST(EventTest, SetThenResetLeavesNothingToTake) {
  for (Event::Kind kind : {Event::AutoReset, Event::ManualReset}) {
    Event event(kind);
    event.Set();
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
  }
}

// A waiter's result and the clock's time when its wait ended.
struct Outcome {
  // -1 until the waiter stores its result, which lets a test see that the wait is still running.
  std::atomic<int> result{-1};
  std::atomic<uint64_t> at{0};
};

void WaitInto(Event& event, uint32_t timeout, Outcome& out, const VirtualClock& clock) {
  WaitResult r = event.Wait(timeout);
  // The time is stored before the result, so once the result is seen the time is already there.
  out.at = clock.NowMs();
  out.result = static_cast<int>(r);
}

TEST(EventTest, TimedWaitEndsAtItsDeadlineAndNotBefore) {
  VirtualClock clock(500);
  platform::ScopedClock installed(clock);
  Event event(Event::AutoReset);
  Outcome out;
  std::thread waiter([&] { WaitInto(event, 2000, out, clock); });
  ASSERT_TRUE(clock.WaitForWaiters(1));
  // The deadline is 500 + 2000 = 2500; at 2499 the waiter must still be waiting.
  clock.Advance(1999);
  ASSERT_TRUE(clock.WaitForWaiters(1));  // woken by the advance, found time left, waiting again
  EXPECT_EQ(out.result.load(), -1);
  clock.Advance(1);
  waiter.join();
  EXPECT_EQ(out.result.load(), static_cast<int>(WaitResult::Timeout));
  EXPECT_EQ(out.at.load(), 2500u);
}

TEST(EventTest, SetWakesATimedWaiterBeforeItsDeadline) {
  VirtualClock clock;
  platform::ScopedClock installed(clock);
  for (Event::Kind kind : {Event::AutoReset, Event::ManualReset}) {
    Event event(kind);
    Outcome out;
    std::thread waiter([&] { WaitInto(event, 2000, out, clock); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(700);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    event.Set();
    waiter.join();
    EXPECT_EQ(out.result.load(), static_cast<int>(WaitResult::Signalled));
    // The wait ended at 700, the clock's time when Set came, without any further advance.
    EXPECT_EQ(out.at.load(), clock.NowMs());
    EXPECT_EQ(event.IsSet(), kind == Event::ManualReset);  // the auto-reset wait took it
  }
}

TEST(EventTest, OneSetOfAnAutoResetEventReleasesExactlyOneOfTwoWaiters) {
  VirtualClock clock;
  platform::ScopedClock installed(clock);
  Event event(Event::AutoReset);
  Outcome a, b;
  std::thread ta([&] { WaitInto(event, 100, a, clock); });
  std::thread tb([&] { WaitInto(event, 100, b, clock); });
  ASSERT_TRUE(clock.WaitForWaiters(2));
  // The Set lets one of the two waiters through and the Advance to 100 times out the other; which
  // thread wins is not fixed, so only the counts are checked.
  event.Set();
  clock.Advance(100);
  ta.join();
  tb.join();
  int signalled = (a.result == static_cast<int>(WaitResult::Signalled)) +
                  (b.result == static_cast<int>(WaitResult::Signalled));
  int timedOut = (a.result == static_cast<int>(WaitResult::Timeout)) +
                 (b.result == static_cast<int>(WaitResult::Timeout));
  EXPECT_EQ(signalled, 1);
  EXPECT_EQ(timedOut, 1);
  EXPECT_FALSE(event.IsSet());
}

TEST(EventTest, ManualResetEventReleasesEveryWaiter) {
  Event event(Event::ManualReset);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 5; ++i)
    waiters.emplace_back([&] {
      // A waiter that starts after Set still passes, since a manual-reset event stays set.
      if (event.Wait() == WaitResult::Signalled) ++released;
    });
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 5);
  EXPECT_TRUE(event.IsSet());
}

TEST(EventTest, PingPongBetweenTwoThreadsLosesNoSet) {
  // The hand-over pattern of the recorder's mailbox: one side sets, the other waits, many times over.
  Event ping(Event::AutoReset), pong(Event::AutoReset);
  constexpr int kRounds = 2000;
  int shared = 0;  // guarded by the hand-over itself
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      ping.Wait();
      ++shared;
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Set();
    pong.Wait();
    // Each round the other thread has added exactly one; a lost Set would hang here and a doubled
    // one would overcount.
    ASSERT_EQ(shared, i + 1);
  }
  other.join();
}

}  // namespace
