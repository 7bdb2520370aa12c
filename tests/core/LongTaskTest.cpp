#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/iLongOperation.h"
#include "platform/base/Event.h"
#include "platform/base/Exception.h"

namespace {

// A task whose work is given by the test, with progress the worker writes, and a log of the calls the
// user-interface thread makes.
class ScriptedTask final : public TLongTask {
public:
  explicit ScriptedTask(std::function<void(ScriptedTask&)> work, bool progress = false)
      : work_(std::move(work)), progress_(progress) {}

  void Run() override { work_(*this); }
  void Finish() override { log.push_back("finish"); }
  int GetMax() override { return max.load(); }
  int GetPosition() override { return position.load(); }
  bool HasProgress() override { return progress_; }

  std::atomic<int> max{100};
  std::atomic<int> position{0};
  std::atomic<int> steps{0};
  std::vector<std::string> log;

private:
  std::function<void(ScriptedTask&)> work_;
  bool progress_;
};

// Installs a headless host that ticks every millisecond and lets the test act as the user.
class ScopedHost {
public:
  explicit ScopedHost(THeadlessLongOperationHost::Script script = nullptr) : host_(std::move(script), 1) {
    SetLongOperationHost(&host_);
  }
  ~ScopedHost() { SetLongOperationHost(nullptr); }
  int Ticks() const { return host_.Ticks(); }

private:
  THeadlessLongOperationHost host_;
};

// Runs the task and returns the text it threw ("" when it returned normally).
std::string RunAndCatch(ScriptedTask& task, const std::string& caption = "Обработка",
                        const std::string& description = "") {
  try {
    RunLongTask(&task, caption, description);
  } catch (const std::runtime_error& e) {
    task.log.push_back("thrown");
    return e.what();
  }
  return "";
}

// Work that steps until it is cancelled (it never ends by itself).
void StepUntilCancelled(ScriptedTask& t) {
  for (;;) {
    ++t.steps;
    CheckCancel();
  }
}

TEST(LongTaskTest, AQuickTaskStillShowsTheDialogWhichClosesAtTheFirstTick) {
  // The work is over before the first tick (the script waits for that): the dialog was shown all the same
  // and closes at that tick.
  ScopedHost host([](TLongOperationDialog& d, int) {
    EXPECT_TRUE(d.IsVisible());
    while (!d.Task()->IsDone()) std::this_thread::yield();
  });
  ScriptedTask task([](ScriptedTask& t) { t.position = 55; });
  EXPECT_EQ(RunAndCatch(task), "");
  EXPECT_EQ(host.Ticks(), 1);
  EXPECT_EQ(task.log, std::vector<std::string>{"finish"});
  const TLongOperationDialog& dialog = GetLongOperationDialog();
  EXPECT_EQ(dialog.ModalResult(), mrCancel);
  EXPECT_FALSE(dialog.IsVisible());
  EXPECT_FALSE(dialog.TimerEnabled());
  EXPECT_EQ(dialog.GaugePosition(), 0);  // no progress reported: the gauge stays at 0
}

TEST(LongTaskTest, TheGaugeFollowsTheTasksProgress) {
  std::vector<std::pair<int, int>> seen;
  std::atomic<bool> go{false};
  platform::Event reached(platform::Event::ManualReset);
  ScopedHost host([&](TLongOperationDialog& d, int tick) {
    if (tick == 0) reached.Wait();  // the worker has written 20 of 50
    seen.emplace_back(d.GaugePosition(), d.GaugeMax());
    if (tick == 3) go = true;
  });
  ScriptedTask task(
      [&](ScriptedTask& t) {
        t.max = 50;
        t.position = 20;
        reached.Set();
        while (!go) CheckCancel();
        t.position = 42;
      },
      true);
  EXPECT_EQ(RunAndCatch(task), "");
  const TLongOperationDialog& dialog = GetLongOperationDialog();
  // The last tick reads the progress just before it sees the work done, so it shows 42 or, when the worker
  // finished in between, the value before.
  EXPECT_TRUE(dialog.GaugePosition() == 42 || dialog.GaugePosition() == 20) << dialog.GaugePosition();
  EXPECT_EQ(dialog.GaugeMax(), 50);
  // While the worker waited, every tick after the first showed 20 of 50.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0].first, 0);  // before any tick: the gauge starts the run at 0
  EXPECT_EQ(seen[1], std::make_pair(20, 50));
  EXPECT_EQ(seen[3], std::make_pair(20, 50));
}

// The worker writes its last progress and ends while a tick is reading the progress: the dialog must not
// close showing the values it read before the end.
class EndingWhileReadTask final : public TLongTask {
public:
  void Run() override {
    position = 20;
    release.Wait();
    position = 42;
  }
  int GetMax() override { return 50; }
  int GetPosition() override {
    const int seen = position.load();
    if (seen == 20 && !released.exchange(true)) {
      release.Set();
      while (!IsDone()) std::this_thread::yield();  // the worker has written 42 and ended
    }
    return seen;
  }
  bool HasProgress() override { return true; }

  std::atomic<int> position{0};
  std::atomic<bool> released{false};
  platform::Event release{platform::Event::ManualReset};
};

TEST(LongTaskTest, TheLastTickShowsTheFinalProgressEvenWhenTheWorkerEndsDuringIt) {
  ScopedHost host;
  EndingWhileReadTask task;
  RunLongTask(&task, "Обработка", "");
  EXPECT_TRUE(task.released.load());
  EXPECT_EQ(GetLongOperationDialog().GaugePosition(), 42);
}

TEST(LongTaskTest, CaptionsAreShortenedInTheMiddle) {
  struct Case {
    std::string caption, description, shownCaption, shownDescription;
  };
  const std::string a60(30, 'a'), b30(30, 'b');
  const Case cases[] = {
      {a60 + b30, a60 + b30, std::string(23, 'a') + "..." + std::string(23, 'b'),
       std::string(26, 'a') + "..." + std::string(26, 'b')},
      {std::string(50, 'c'), std::string(55, 'd'), std::string(50, 'c'), std::string(55, 'd')},
  };
  ScopedHost host;
  for (const Case& c : cases) {
    ScriptedTask task([](ScriptedTask&) {});
    RunAndCatch(task, c.caption, c.description);
    EXPECT_EQ(GetLongOperationDialog().Caption(), c.shownCaption);
    EXPECT_EQ(GetLongOperationDialog().Description(), c.shownDescription);
  }
}

struct ErrorCase {
  const char* what;
  std::function<void()> fail;
  const char* text;
};

TEST(LongTaskTest, AnErrorOnTheWorkerIsThrownOnTheCallerAfterFinish) {
  const ErrorCase cases[] = {
      {"runtime_error", [] { throw std::runtime_error("Ошибка открытия файла"); }, "Ошибка открытия файла"},
      {"range_error", [] { throw std::range_error("вне диапазона"); }, "вне диапазона"},
      {"the form library's exception", [] { throw platform::ERegistryException("x"); }, "Неизвестная ошибка."},
      {"an int", [] { throw 42; }, "Неизвестная ошибка."},
  };
  ScopedHost host;
  for (const ErrorCase& c : cases) {
    ScriptedTask task([&](ScriptedTask&) { c.fail(); });
    EXPECT_EQ(RunAndCatch(task), c.text) << c.what;
    EXPECT_EQ(task.log, (std::vector<std::string>{"finish", "thrown"})) << c.what;
    EXPECT_TRUE(task.HasError());
    EXPECT_TRUE(task.IsDone());
  }
}

TEST(LongTaskTest, CancelStopsTheWorkerAtItsNextCheckAndTheButtonCannotBePressedTwice) {
  ScopedHost host([](TLongOperationDialog& d, int tick) {
    if (tick == 2) {
      EXPECT_TRUE(d.CancelEnabled());
      d.OnCancelClick();
      EXPECT_FALSE(d.CancelEnabled());
      d.OnCancelClick();  // disabled: nothing happens
    }
  });
  ScriptedTask task(StepUntilCancelled);
  EXPECT_EQ(RunAndCatch(task), "Действие было отменено пользователем.");
  EXPECT_TRUE(task.IsCancelled());
  EXPECT_EQ(task.log, (std::vector<std::string>{"finish", "thrown"}));
}

TEST(LongTaskTest, TheDialogRefusesToCloseWhileTheWorkerRuns) {
  std::atomic<bool> release{false};
  std::vector<bool> answers;
  ScopedHost host([&](TLongOperationDialog& d, int tick) {
    answers.push_back(d.OnCloseQuery());
    if (tick == 2) release = true;
  });
  ScriptedTask task([&](ScriptedTask&) {
    while (!release) CheckCancel();
  });
  EXPECT_EQ(RunAndCatch(task), "");
  ASSERT_GE(answers.size(), 3u);
  EXPECT_FALSE(answers[0]);
  EXPECT_FALSE(answers[2]);
}

TEST(LongTaskTest, PauseHoldsTheWorkerAtItsNextCheckAndCancelReleasesIt) {
  int heldAtTick = -1;
  int stepsWhenHeld = -1;
  bool stayedHeld = true;
  ScopedHost host([&](TLongOperationDialog& d, int tick) {
    if (tick == 1) {
      d.OnPauseClick();
      EXPECT_EQ(d.PauseCaption(), "Продолжить");
      EXPECT_TRUE(d.IsPaused());
    }
    if (tick > 1 && heldAtTick < 0 && d.IsWorkerHeld()) {
      heldAtTick = tick;
      stepsWhenHeld = static_cast<ScriptedTask*>(d.Task())->steps;
    }
    if (heldAtTick >= 0 && tick > heldAtTick && tick < heldAtTick + 10) {
      if (static_cast<ScriptedTask*>(d.Task())->steps != stepsWhenHeld || !d.IsWorkerHeld()) stayedHeld = false;
    }
    if (heldAtTick >= 0 && tick == heldAtTick + 10) {
      d.OnCancelClick();
      EXPECT_FALSE(d.IsPaused());
      EXPECT_EQ(d.PauseCaption(), "Пауза");
    }
  });
  ScriptedTask task(StepUntilCancelled);
  EXPECT_EQ(RunAndCatch(task), "Действие было отменено пользователем.");
  EXPECT_GE(heldAtTick, 2);
  EXPECT_TRUE(stayedHeld);
  EXPECT_EQ(task.steps.load(), stepsWhenHeld);  // released by the cancel, it stopped at that same check

  // The next run starts unpaused, with the pause button reading "Пауза".
  ScriptedTask next([](ScriptedTask& t) {
    CheckCancel();
    t.position = 1;
  });
  std::string error;
  {
    ScopedHost plain;
    error = RunAndCatch(next);
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(next.position.load(), 1);
  EXPECT_EQ(GetLongOperationDialog().PauseCaption(), "Пауза");
}

TEST(LongTaskTest, ContinueAfterPauseLetsTheWorkFinish) {
  std::atomic<bool> finishWork{false};
  bool sawHeld = false;
  ScopedHost host([&](TLongOperationDialog& d, int tick) {
    if (tick == 0) d.OnPauseClick();
    if (d.IsPaused() && d.IsWorkerHeld()) {
      sawHeld = true;
      finishWork = true;
      d.OnPauseClick();  // continue
      EXPECT_EQ(d.PauseCaption(), "Пауза");
    }
  });
  ScriptedTask task([&](ScriptedTask& t) {
    while (!finishWork) {
      ++t.steps;
      CheckCancel();
    }
  });
  EXPECT_EQ(RunAndCatch(task), "");
  EXPECT_TRUE(sawHeld);
}

TEST(LongTaskTest, WorkThatReachesNoFurtherCheckEndsAsIfNotCancelled) {
  std::atomic<bool> cancelled{false};
  ScopedHost host([&](TLongOperationDialog& d, int tick) {
    if (tick == 0) {
      d.OnCancelClick();
      cancelled = true;
    }
  });
  ScriptedTask task([&](ScriptedTask& t) {
    while (!cancelled) {
    }
    t.position = 9;  // no CheckCancel after the cancel
  });
  EXPECT_EQ(RunAndCatch(task), "");
  EXPECT_EQ(task.position.load(), 9);
  EXPECT_TRUE(task.IsCancelled());
}

// A host that only counts how often it was asked to show the dialog.
class CountingHost final : public ILongOperationHost {
public:
  void ShowModal(TLongOperationDialog&) override { ++shown; }
  int shown = 0;
};

TEST(LongTaskTest, AWorkerThatCannotStartEndsTheRunWithAnErrorInsteadOfWaiting) {
  CountingHost host;
  SetLongOperationHost(&host);
  platform::Thread::FailNextCreations(1);
  std::atomic<bool> ran{false};
  ScriptedTask task([&](ScriptedTask&) { ran = true; });
  std::string error = RunAndCatch(task);
  SetLongOperationHost(nullptr);
  EXPECT_EQ(error, "Не удается создать новую нить.");
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(host.shown, 0);
  EXPECT_EQ(task.log, (std::vector<std::string>{"finish", "thrown"}));
}

TEST(LongTaskTest, ADialogThatFailsStopsTheWorkerAndReportsItsOwnFailure) {
  ScopedHost host([](TLongOperationDialog&, int tick) {
    if (tick == 1) throw std::logic_error("the window could not be shown");
  });
  ScriptedTask task(StepUntilCancelled);
  try {
    RunLongTask(&task, "a", "b");
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "the window could not be shown");
  }
  EXPECT_TRUE(task.IsDone());
  EXPECT_EQ(task.log, std::vector<std::string>{"finish"});
  // The dialog is free for the next run.
  ScriptedTask next([](ScriptedTask& t) { t.position = 3; });
  {
    ScopedHost plain;
    EXPECT_EQ(RunAndCatch(next), "");
  }
  EXPECT_EQ(next.position.load(), 3);
}

TEST(LongTaskTest, CheckCancelOutsideARunDoesNothing) { EXPECT_NO_THROW(CheckCancel()); }

TEST(LongTaskTest, OnlyTheRunsWorkerIsHeldOrStoppedByTheChecks) {
  // Interface code reached while a paused and cancelled run is shown (a timer, say) passes every check.
  bool passed = false;
  ScopedHost host([&](TLongOperationDialog& d, int tick) {
    if (tick == 0) d.OnPauseClick();
    if (tick > 0 && d.IsWorkerHeld() && !passed) {
      CheckCancel();  // paused: would block here if it held this thread
      passed = true;
      d.OnCancelClick();
      CheckCancel();  // cancelled: would throw here if it stopped this thread
    }
  });
  ScriptedTask task(StepUntilCancelled);
  EXPECT_EQ(RunAndCatch(task), "Действие было отменено пользователем.");
  EXPECT_TRUE(passed);
}

}  // namespace
