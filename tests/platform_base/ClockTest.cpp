/*
 * Checks the virtual clock that tests install in place of the real one: while a ScopedClock lives,
 * GetTickCount, Sleep and timed event waits follow it, and afterwards the current clock is no
 * longer the virtual one. Each test blocks other threads in Sleep or a timed wait, uses
 * WaitForWaiters or WaitForSleepers to be sure they are blocked, then moves time with Advance and
 * counts who is still waiting. The last test runs the real clock's Sleep and NowMs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/Event.h"

namespace {

using platform::VirtualClock;

TEST(VirtualClockTest, TickCountFollowsTheClockAndWrapsAt32Bits) {
  VirtualClock clock(0xFFFFFFF6ull);  // ten milliseconds before the tick count wraps
  platform::ScopedClock installed(clock);
  EXPECT_EQ(platform::GetTickCount(), 0xFFFFFFF6u);
  // 0xFFFFFFF6 + 20 is 0x10000000A: the tick count keeps only the low 32 bits, giving 10, while
  // NowMs keeps the full 64-bit value.
  clock.Advance(20);
  EXPECT_EQ(platform::GetTickCount(), 10u);
  EXPECT_EQ(clock.NowMs(), 0x10000000Aull);
}

TEST(VirtualClockTest, ScopedClockRestoresTheRealClock) {
  uint64_t before;
  {
    VirtualClock clock(5);
    platform::ScopedClock installed(clock);
    EXPECT_EQ(&platform::CurrentClock(), &clock);
  }
  before = platform::CurrentClock().NowMs();
  EXPECT_NE(before, 5u);
  EXPECT_GE(platform::CurrentClock().NowMs(), before);
}

TEST(VirtualClockTest, SleepEndsExactlyWhenItsTimeHasPassed) {
  VirtualClock clock(1000);
  platform::ScopedClock installed(clock);
  std::atomic<uint64_t> wokeAt{0};
  std::thread sleeper([&] {
    platform::Sleep(100);
    wokeAt = clock.NowMs();
  });
  // Waiting first makes the sleeper's deadline 1000 + 100 = 1100, counted from before any Advance.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  clock.Advance(60);
  // 60 + 39 is 99 ms, one short of the deadline, so the sleeper must still be there.
  clock.Advance(39);
  EXPECT_EQ(clock.Waiters(), 1u);  // Advance returns once the sleepers it released have left
  clock.Advance(1);
  EXPECT_EQ(clock.Waiters(), 0u);
  sleeper.join();
  EXPECT_EQ(wokeAt.load(), 1100u);
}

TEST(VirtualClockTest, SleepersLeaveOneByOneAsTheirDeadlinesPass) {
  VirtualClock clock;
  platform::ScopedClock installed(clock);
  constexpr int kSleepers = 6;
  std::atomic<uint64_t> woke[kSleepers];
  std::vector<std::thread> threads;
  for (int i = 0; i < kSleepers; ++i) {
    woke[i] = 0;
    threads.emplace_back([&, i] {
      platform::Sleep(10u * (i + 1));
      woke[i] = clock.NowMs();
    });
  }
  ASSERT_TRUE(clock.WaitForWaiters(kSleepers));
  // Sleeper i wakes at 10 x (i + 1); at now = 5 all six wait, at 10 five, at 60 none, hence
  // kSleepers - now / 10.
  for (uint64_t now = 5; now <= 10u * kSleepers; now += 5) {
    clock.Advance(5);
    EXPECT_EQ(clock.Waiters(), static_cast<size_t>(kSleepers - now / 10)) << "at " << now;
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kSleepers; ++i) EXPECT_GE(woke[i].load(), 10u * (i + 1)) << "sleeper " << i;
}

TEST(VirtualClockTest, OnlyPlainSleepsCountAsSleepers) {
  VirtualClock clock;
  platform::ScopedClock installed(clock);
  platform::Event never(platform::Event::AutoReset);
  std::thread timed([&] { never.Wait(500); });
  ASSERT_TRUE(clock.WaitForWaiters(1));
  // The event's timed wait counts as a waiter but not as a sleeper, so this finds no sleeper
  // within its bound.
  EXPECT_FALSE(clock.WaitForSleepers(1, 20));  // a timed wait is no sleep
  std::thread sleeper([] { platform::Sleep(100); });
  ASSERT_TRUE(clock.WaitForSleepers(1));
  EXPECT_EQ(clock.Waiters(), 2u);
  clock.Advance(100);
  sleeper.join();
  EXPECT_FALSE(clock.WaitForSleepers(1, 20));
  // 100 + 400 reaches the timed wait's 500 ms time-out, which ends it.
  clock.Advance(400);
  timed.join();
  EXPECT_EQ(clock.Waiters(), 0u);
}

TEST(RealClockTest, SleepZeroReturnsAndTimeNeverGoesBack) {
  platform::RealClock clock;
  uint64_t a = clock.NowMs();
  clock.Sleep(0);
  clock.Sleep(2);
  uint64_t b = clock.NowMs();
  // Sleep(2) lasts at least 2 ms, so NowMs must have moved by that much.
  EXPECT_GE(b, a + 2);
}

}  // namespace
