// The size of a team that others push off its cores, fed times, counts of lost cores and progress.
#include "recognition/TeamSizeControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace {

struct TStep {
  double ms;    // the time of the call
  long events;  // counted since the call before
  int working;  // the answer
  int free = TTeamSizeControl::kUnknownFree;  // CPUs that no other task wants
};

// Feeds the steps; the work goes at speed(working) per millisecond in between, and with `cost` the team
// burns cost(working) milliseconds of CPU time per millisecond.
// With `scale`, every time is that many times longer (for a control of that time scale).
void Play(TTeamSizeControl& control, std::initializer_list<TStep> steps,
          const std::function<double(int)>& speed = [](int working) { return 1.0 + working; },
          const std::function<double(int)>& cost = nullptr, double scale = 1) {
  double progress = 0, cpu = 0, last = 0;
  int working = control.Working();
  for (const TStep& s : steps) {
    const double ms = s.ms * scale;
    progress += (ms - last) * speed(working);
    if (cost) cpu += (ms - last) * cost(working) * 1e-3;
    last = ms;
    working = control.Update(ms * 1e-3, s.events, progress, cost ? cpu : -1.0, s.free);
    EXPECT_EQ(working, s.working) << "at " << ms << " ms";
  }
}

TEST(TeamSizeControl, ATeamThatLosesItsCoresShrinksByTheirNumberDownToItsFewest) {
  TTeamSizeControl control(7, 1, 7, 0.0);
  Play(control, {
                    {0.5, 3, 7},   // the window is not over
                    {2.0, 0, 6},   // three events in it: a thread fewer
                    {3.0, 1, 6},   // one event in a window is none of the two
                    {4.0, 0, 6},   // ... and a window of one event keeps the team as it is
                    {6.0, 2, 5},   //
                    {8.0, 7, 2},   // a thread for every two events
                    {10.0, 9, 1},  // never fewer than the fewest
                });
  EXPECT_EQ(control.FewestWorking(), 1);
}

// A thread comes back after quiet windows and stays while the work goes faster; one that finds no core
// rests again, and the next return waits twice as long.
TEST(TeamSizeControl, AQuietSpellCallsAThreadBackAndEachFailedReturnDoublesIt) {
  TTeamSizeControl control(3, 1, 3, 0.0);
  Play(control, {
                    {2.0, 2, 2},    // shrinks at 2 ms
                    {4.5, 0, 3},    // a quiet window: back on trial at once, until a return has failed
                    {6.5, 0, 3},    //
                    {8.6, 0, 3},    // the work went faster: it stays
                    {10.7, 3, 2},   // lost cores
                    {13.0, 0, 3},   // on trial again
                    {15.1, 2, 2},   // ... found no core: the next return waits 40 ms
                    {45.0, 0, 2},   //
                    {56.0, 0, 3},   // 41 ms
                    {58.1, 2, 2},   // failed again: 80 ms
                    {130.0, 0, 2},  //
                    {139.2, 0, 3},  // 81 ms
                    {141.2, 0, 3},  //
                    {143.5, 0, 3},  // faster: it stays
                    {150.0, 0, 3},  // never more than the team
                });
  EXPECT_EQ(control.FewestWorking(), 2);
}

// A control of ten times the time scale (the note network's windows) answers the same at ten times the
// times, and a window of the first scale is not yet one of its own.
TEST(TeamSizeControl, ALongerTimeScaleStretchesEveryWindowTrialAndQuietSpell) {
  TTeamSizeControl control(3, 1, 3, 0.0, 10);
  const auto speed = [](int working) { return 1.0 + working; };
  Play(control,
       {
           {0.2, 2, 3},    // 2 ms: not a window of this team
           {2.0, 0, 2},    // 20 ms: the window's two events rest a thread
           {4.5, 0, 3},    // back on trial
           {6.5, 0, 3},    //
           {8.6, 0, 3},    // the work went faster: it stays
           {10.7, 3, 2},   // lost cores
           {13.0, 0, 3},   // on trial again
           {15.1, 2, 2},   // ... found no core: the next return waits 400 ms
           {45.0, 0, 2},   //
           {56.0, 0, 3},   // 410 ms
       },
       speed, nullptr, 10);
}

// A thread back on trial that does not speed the work up (no core free to it, or nothing to gain) rests
// again once the trial is over, though nobody lost a core.
TEST(TeamSizeControl, AThreadThatDoesNotSpeedTheWorkUpRestsAgain) {
  TTeamSizeControl control(4, 0, 1, 0.0);
  Play(
      control,
      {
          {2.0, 0, 2},   // started below its size: grows a window at a time while that speeds it up
          {4.0, 0, 2},   // on trial
          {6.5, 0, 3},   // two was faster than one: stays, and three are tried
          {8.5, 0, 3},   //
          {10.5, 0, 2},  // three went no faster than two: back to two, the next try in 40 ms
          {30.0, 0, 2},  //
          {51.0, 0, 3},  //
          {55.5, 0, 2},  // still no faster
      },
      [](int working) { return working >= 2 ? 3.0 : 1.0 + working; });
  EXPECT_EQ(control.FewestWorking(), 1);
}

TEST(TeamSizeControl, AThreadIsWorthItsCostWhenThePaceGainsAShareOfTheCpuTimeItAdds) {
  struct TCase {
    double paceWith, paceWithout, cpuWith, cpuWithout;
    bool worth;
  };
  for (const TCase& c : {
           TCase{1.3, 1.0, 1.5, 1.0, true},    // 30 % faster for 50 % more CPU time
           TCase{1.2, 1.0, 1.5, 1.0, false},   // 20 % for 50 %: under half of it
           TCase{1.25, 1.0, 1.5, 1.0, true},   // just half
           TCase{5.0, 4.0, 8.0, 7.0, true},    // the eighth thread of eight: 25 % for 14 %
           TCase{4.2, 4.0, 8.0, 7.0, false},   // 5 % for 14 %
           TCase{1.0, 1.0, 1.0, 1.0, true},    // it costs nothing and slows nothing
           TCase{0.99, 1.0, 1.0, 1.0, false},  // it costs nothing but slows the work
           TCase{1.0, 0.0, 2.0, 1.0, true},    // nothing went on without it
           TCase{0.0, 0.0, 2.0, 1.0, false},   // nor with it
       })
    EXPECT_EQ(TTeamSizeControl::WorthItsCost(c.paceWith, c.paceWithout, c.cpuWith, c.cpuWithout), c.worth)
        << c.paceWith << " / " << c.paceWithout << " for " << c.cpuWith << " / " << c.cpuWithout;
}

// The third thread speeds the work by 10 % for a third more CPU time: enough for the pace alone, not for
// its cost.
TEST(TeamSizeControl, AReturnThatBuysTooLittleForItsCpuTimeRestsAgain) {
  const auto speed = [](int working) { return working >= 3 ? 3.3 : 1.0 + working; };
  const auto cost = [](int working) { return 1.0 + working; };  // every thread spins, the caller's too
  TTeamSizeControl counted(4, 0, 2, 0.0);
  Play(counted,
       {
           {2.0, 0, 2},   // the first CPU time known: measured from here
           {4.5, 0, 3},   // grows on trial
           {6.5, 0, 3},   //
           {9.0, 0, 2},   // 10 % faster for 33 % more: rests again, the next return in 40 ms
           {27.0, 0, 2},  //
       },
       speed, cost);
  TTeamSizeControl uncounted(4, 0, 2, 0.0);
  Play(uncounted, {{2.0, 0, 3}, {4.0, 0, 3}, {6.5, 0, 4}}, speed);  // the pace alone keeps it, and grows on
}

// With nobody pushing it off, a team that knows its CPU time rests a thread on trial after a quiet spell;
// the thread keeps resting when the work slowed by less than the share of the CPU time saved, and works
// again otherwise, the next rest trial waiting twice as long.
TEST(TeamSizeControl, AQuietTeamRestsAThreadThatBuysTooLittleForItsCpuTime) {
  const auto speed = [](int working) {
    static const double pace[] = {1.0, 2.0, 3.9, 4.0};
    return pace[working];
  };
  const auto cost = [](int working) { return 1.0 + working; };
  TTeamSizeControl control(3, 0, 3, 0.0);
  Play(control,
       {
           {2.0, 0, 3},    // the first CPU time known
           {20.0, 0, 3},   //
           {22.5, 0, 2},   // a quiet spell of 20 ms: a thread rests on trial
           {24.5, 0, 2},   //
           {27.0, 0, 2},   // 2.5 % slower for 25 % less CPU time: it keeps resting
           {29.0, 0, 3},   // ... and comes back on trial, as a team below its size does
           {31.0, 0, 3},   //
           {33.5, 0, 2},   // not 4 % faster: rests again, the next return in 40 ms
           {50.0, 0, 2},   //
           {54.0, 0, 1},   // 20 ms after the last change another rests on trial
           {56.0, 0, 1},   //
           {58.5, 0, 2},   // half the pace for a third less CPU: it works again; the next rest in 40 ms
           {96.0, 0, 2},   //
           {99.0, 0, 3},   // the return comes first
           {101.0, 0, 3},  //
           {103.5, 0, 2},  // and fails again: the next in 80 ms
           {140.0, 0, 2},  //
           {144.0, 0, 1},  // the rest trial 40 ms after the last change
           {148.5, 0, 2},  // is worth it again
       },
       speed, cost);
  EXPECT_EQ(control.FewestWorking(), 1);
}

// The first thread beside the calling thread is judged by the pace alone, both ways: a 4 % gain keeps it,
// however much CPU time it adds; resting on trial, it works again when the work went 4 % slower without it,
// the next rest trial waiting twice as long.
TEST(TeamSizeControl, TheStepFromNoneWorkingIsJudgedByThePaceAlone) {
  const auto speed = [](int working) { return working >= 1 ? 1.05 : 1.0; };
  const auto cost = [](int working) { return 1.0 + working; };
  TTeamSizeControl control(1, 0, 0, 0.0);
  Play(control,
       {
           {2.0, 0, 0},     // the first CPU time known
           {4.5, 0, 1},     // back on trial
           {6.5, 0, 1},     //
           {9.0, 0, 1},     // 5 % faster for twice the CPU time: it stays
           {60.0, 0, 0},    // after a quiet spell it rests on trial
           {62.0, 0, 0},    //
           {64.5, 0, 1},    // the work went 5 % slower without it: it works again
           {100.0, 0, 1},   // the next rest trial waits 40 ms
           {105.0, 0, 0},   //
           {109.5, 0, 1},   //
           {180.0, 0, 1},   // and the next 80 ms
       },
       speed, cost);
}

// A lone thread that gets too little of a core to keep up with the calling thread alone (which then banks
// as one worker does) rests on trial, keeps resting, and each return fails. It loses no core in the
// meantime that the count of switches would show: it waits its turn behind other programs.
TEST(TeamSizeControl, ALoneThreadSlowerThanTheCallingThreadAloneRests) {
  const auto speed = [](int working) { return working >= 1 ? 0.3 : 1.0; };
  for (const bool costKnown : {true, false}) {
    SCOPED_TRACE(costKnown ? "with the CPU time" : "without the CPU time");
    TTeamSizeControl control(1, 0, 1, 0.0);
    Play(control,
         {
             {2.0, 0, 1},    //
             {22.5, 0, 0},   // a quiet spell of 20 ms: it rests on trial
             {24.5, 0, 0},   //
             {27.0, 0, 0},   // the work went three times as fast without it: it keeps resting
             {29.0, 0, 1},   // and comes back on trial, as a team below its size does
             {31.0, 0, 1},   //
             {33.5, 0, 0},   // slower, not 4 % faster: it rests; the next return in 40 ms
             {60.0, 0, 0},   //
             {74.0, 0, 1},   //
             {78.5, 0, 0},   // fails again: the next in 80 ms
             {150.0, 0, 0},  //
         },
         speed, costKnown ? std::function<double(int)>([](int working) { return 1.0 + working; }) : nullptr);
    EXPECT_EQ(control.FewestWorking(), 0);
  }
}

// A thread comes back only to a CPU that no other task wants: a return due with none free counts as one
// that failed, and the next waits twice as long.
TEST(TeamSizeControl, AThreadIsCalledBackOnlyToAFreeCpu) {
  TTeamSizeControl control(3, 1, 1, 0.0);
  Play(control, {
                    {2.0, 0, 1, 0},    // due, but every CPU is taken: the next return in 40 ms
                    {10.0, 0, 1, 3},   //
                    {42.5, 0, 2, 3},   // back on trial
                    {44.5, 0, 2},      //
                    {47.0, 0, 2},      // and it sped the work up
                    {90.0, 0, 2, 0},   // due again, none free: the next in 80 ms
                    {160.0, 0, 2, 1},  //
                    {170.5, 0, 3, 1},  //
                });
}

TEST(TeamSizeControl, EventsInAWindowHoldBackTheReturn) {
  TTeamSizeControl control(2, 1, 2, 0.0);
  Play(control, {
                    {2.0, 4, 1},
                    {4.5, 1, 1},  // quiet long enough, but the window had an event
                    {6.6, 0, 2},
                });
}

TEST(TeamSizeControl, ATeamOfNoneOrOneStaysAsItIs) {
  TTeamSizeControl none(0, 1, 0, 0.0);
  EXPECT_EQ(none.Update(0.01, 100, 1), 0);
  TTeamSizeControl one(1, 1, 1, 0.0);
  EXPECT_EQ(one.Update(0.01, 100, 1), 1);
  EXPECT_EQ(one.Update(1.0, 0, 2), 1);
}

}  // namespace
