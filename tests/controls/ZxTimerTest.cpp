// The threaded timer on a virtual clock: when its thread runs, sleeps and calls, the window-timer mode, the
// synchronised calls on the GUI thread, failures of handlers and the end of a timer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "controls/ZxTimer.h"
#include "platform/base/Clock.h"
#include "platform/base/Thread.h"
#include "platform/forms/Application.h"
#include "platform/forms/GraphicTypes.h"
#include "tests/controls/OffscreenApplication.h"

namespace {

using controls::TZxTimer;

using controlstest::EnsureApplication;
using controlstest::PumpUntil;

class ZxTimerTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
  void TearDown() override { controls::SetTimerExceptionEvent(nullptr); }

  // Moves the clock by ms once the timer's thread sleeps, and waits until it sleeps again (the tick, when
  // there was one, has then run to its end).
  void Step(uint32_t ms) {
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(ms);
    ASSERT_TRUE(clock.WaitForWaiters(1));
  }

  platform::VirtualClock clock;
  platform::ScopedClock scoped{clock};
  std::atomic<int> ticks{0};
};

TEST_F(ZxTimerTest, DefaultsAndAThreadThatWaitsForAnInterval) {
  TZxTimer timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_TRUE(timer.SyncEvent());
  EXPECT_TRUE(timer.Threaded());
  EXPECT_EQ(timer.ThreadPriority(), controls::tpNormal);
  EXPECT_FALSE(timer.ThreadRunning());

  timer.SetSyncEvent(false);
  timer.SetInterval(0);
  timer.SetOnTimer([&](TZxTimer*) { ++ticks; });
  EXPECT_FALSE(timer.ThreadRunning());
  EXPECT_EQ(clock.Waiters(), 0u);

  timer.SetInterval(100);
  EXPECT_TRUE(timer.ThreadRunning());
  Step(99);
  EXPECT_EQ(ticks, 0);
  Step(1);
  EXPECT_EQ(ticks, 1);
  Step(100);
  EXPECT_EQ(ticks, 2);
  // A priority change restarts the thread's cycle but keeps it running.
  timer.SetThreadPriority(controls::tpHigher);
  EXPECT_EQ(timer.ThreadPriority(), controls::tpHigher);
  EXPECT_TRUE(timer.ThreadRunning());
}

TEST_F(ZxTimerTest, TheSameHandlerAgainDoesNotRestartTheThreadAndNoHandlerStopsIt) {
  TZxTimer timer;
  timer.SetSyncEvent(false);
  timer.SetInterval(100);
  timer.SetOnTimer([&](TZxTimer*) { ++ticks; });
  Step(60);
  timer.SetOnTimer([&](TZxTimer*) { ticks += 10; });  // assigned to assigned: the sleep goes on
  Step(40);
  EXPECT_EQ(ticks, 10);

  timer.SetOnTimer(nullptr);
  EXPECT_FALSE(timer.ThreadRunning());
  clock.Advance(1000);
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(clock.Waiters(), 0u);
}

TEST_F(ZxTimerTest, DisablingSuspendsAndEnablingResumesWithTheCurrentInterval) {
  TZxTimer timer;
  timer.SetSyncEvent(false);
  timer.SetInterval(100);
  timer.SetOnTimer([&](TZxTimer*) { ++ticks; });
  Step(100);
  ASSERT_EQ(ticks, 1);
  clock.Advance(50);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.ThreadRunning());
  clock.Advance(500);
  EXPECT_EQ(ticks, 1);

  timer.SetInterval(300);
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.ThreadRunning());
  Step(299);
  EXPECT_EQ(ticks, 1);
  Step(1);
  EXPECT_EQ(ticks, 2);
}

TEST_F(ZxTimerTest, WithTheSyncEventTheHandlerRunsOnTheGuiThreadWhileTheTimerThreadWaits) {
  TZxTimer timer;
  timer.SetInterval(100);
  std::thread::id where;
  timer.SetOnTimer([&](TZxTimer*) {
    where = std::this_thread::get_id();
    ++ticks;
  });
  ASSERT_TRUE(clock.WaitForWaiters(1));
  clock.Advance(100);
  ASSERT_TRUE(PumpUntil([&] { return ticks == 1; }));
  EXPECT_EQ(where, std::this_thread::get_id());
  // The thread goes back to sleep only after the call ran on the GUI thread: one call per interval.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  clock.Advance(100);
  ASSERT_TRUE(PumpUntil([&] { return ticks == 2; }));
  EXPECT_EQ(ticks, 2);

  // The GUI thread's own synchronised calls run at once.
  bool ran = false;
  timer.Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(ZxTimerTest, WithoutTheSyncEventTheHandlerRunsOnTheTimerThread) {
  TZxTimer timer;
  timer.SetSyncEvent(false);
  timer.SetInterval(10);
  std::thread::id where;
  timer.SetOnTimer([&](TZxTimer*) { where = std::this_thread::get_id(); });
  Step(10);
  EXPECT_NE(where, std::thread::id());
  EXPECT_NE(where, std::this_thread::get_id());
}

TEST_F(ZxTimerTest, AFailingHandlerOnTheThreadIsReportedAndTheTimerGoesOn) {
  struct Report {
    const void* sender;
    std::string message;
  };
  std::mutex m;
  std::vector<Report> reports;
  controls::SetTimerExceptionEvent([&](const void* sender, const std::string& message) {
    std::lock_guard<std::mutex> lock(m);
    reports.push_back({sender, message});
  });
  TZxTimer timer;
  timer.SetSyncEvent(false);
  timer.SetInterval(100);
  timer.SetOnTimer([&](TZxTimer*) {
    const int n = ++ticks;
    if (n == 1) throw std::runtime_error("Сбой обработчика");
    if (n == 2) throw forms::EAbort("Operation aborted");
  });
  Step(100);
  Step(100);
  Step(100);
  EXPECT_EQ(ticks, 3);
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(reports.size(), 1u);  // the silent abort is not reported
  EXPECT_EQ(reports[0].message, "Сбой обработчика");
  EXPECT_NE(reports[0].sender, nullptr);
  EXPECT_NE(reports[0].sender, static_cast<const void*>(&timer));  // the thread reports
}

TEST_F(ZxTimerTest, WithoutThreadsTheTimerIsTimerOneOfAUtilityWindow) {
  std::vector<std::pair<const void*, std::string>> reports;
  controls::SetTimerExceptionEvent(
      [&](const void* sender, const std::string& message) { reports.emplace_back(sender, message); });
  TZxTimer timer;
  timer.SetInterval(100);
  timer.SetThreaded(false);
  EXPECT_TRUE(timer.HasUtilityWindow());
  EXPECT_FALSE(timer.WindowTimerSet());  // no handler yet
  std::thread::id where;
  timer.SetOnTimer([&](TZxTimer*) {
    where = std::this_thread::get_id();
    if (++ticks == 2) throw std::runtime_error("Ошибка таймера");
  });
  EXPECT_FALSE(timer.ThreadRunning());
  EXPECT_TRUE(timer.WindowTimerSet());

  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(clock.WaitForWaiters(1));  // the window timer waits
    clock.Advance(100);
    ASSERT_TRUE(PumpUntil([&] { return ticks == n; })) << n;
  }
  EXPECT_EQ(where, std::this_thread::get_id());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, static_cast<const void*>(&timer));
  EXPECT_EQ(reports[0].second, "Ошибка таймера");

  // Disabled: the window stays, its timer goes.
  timer.SetEnabled(false);
  EXPECT_TRUE(timer.HasUtilityWindow());
  EXPECT_FALSE(timer.WindowTimerSet());
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.WindowTimerSet());

  timer.SetThreaded(true);
  EXPECT_FALSE(timer.HasUtilityWindow());
  EXPECT_FALSE(timer.WindowTimerSet());
  EXPECT_TRUE(timer.ThreadRunning());
}

TEST_F(ZxTimerTest, ARefusedWindowTimerRaisesOutOfResources) {
  TZxTimer timer;
  timer.SetInterval(100);
  timer.SetOnTimer([&](TZxTimer*) { ++ticks; });
  platform::Thread::FailNextCreations(1);
  try {
    timer.SetThreaded(false);
    FAIL() << "no exception";
  } catch (const controls::EOutOfResources& e) {
    EXPECT_EQ(e.Message(), "Not enough timers available");
  }
  EXPECT_FALSE(timer.WindowTimerSet());
  EXPECT_FALSE(timer.ThreadRunning());
}

TEST_F(ZxTimerTest, DestroyingATimerEndsItsThreadWithoutAnotherCall) {
  {
    // A thread that never ran.
    TZxTimer timer;
    timer.SetInterval(0);
    timer.SetOnTimer([&](TZxTimer*) { ++ticks; });
    EXPECT_FALSE(timer.ThreadRunning());
  }
  EXPECT_EQ(ticks, 0);
  {
    // A thread asleep in the middle of its interval ends without waiting for it.
    TZxTimer timer;
    timer.SetSyncEvent(false);
    timer.SetInterval(100);
    timer.SetOnTimer([&](TZxTimer*) { ++ticks; });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(50);
  }
  clock.Advance(1000);
  EXPECT_EQ(ticks, 0);
  {
    // A synchronised call queued for the GUI thread is dropped when the timer goes first.
    TZxTimer timer;
    timer.SetInterval(100);
    timer.SetOnTimer([&](TZxTimer*) { ++ticks; });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(100);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, 0);
}

}  // namespace
