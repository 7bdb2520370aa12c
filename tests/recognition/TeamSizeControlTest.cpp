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
};

// Feeds the steps; the work goes at speed(working) per millisecond in between.
void Play(TTeamSizeControl& control, std::initializer_list<TStep> steps,
          const std::function<double(int)>& speed = [](int working) { return 1.0 + working; }) {
  double progress = 0, last = 0;
  int working = control.Working();
  for (const TStep& s : steps) {
    progress += (s.ms - last) * speed(working);
    last = s.ms;
    working = control.Update(s.ms * 1e-3, s.events, progress);
    EXPECT_EQ(working, s.working) << "at " << s.ms << " ms";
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
