// The size of a team that others push off its cores, fed times and counts of lost cores.
#include "recognition/TeamSizeControl.h"

#include <gtest/gtest.h>

namespace {

struct TStep {
  double ms;    // the time of the call
  long events;  // counted since the call before
  int working;  // the answer
};

void Play(TTeamSizeControl& control, std::initializer_list<TStep> steps) {
  for (const TStep& s : steps) EXPECT_EQ(control.Update(s.ms * 1e-3, s.events), s.working) << "at " << s.ms << " ms";
}

TEST(TeamSizeControl, ATeamThatLosesItsCoresShrinksByTheirNumberDownToItsFewest) {
  TTeamSizeControl control(7, 1, 0.0);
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

TEST(TeamSizeControl, AQuietSpellCallsAThreadBackAndEachFailedReturnDoublesIt) {
  TTeamSizeControl control(3, 1, 0.0);
  Play(control, {
                    {2.0, 2, 2},    // shrinks at 2 ms
                    {12.0, 0, 2},   // 10 ms quiet: not yet
                    {23.0, 0, 3},   // 21 ms quiet since the change: back to 3
                    {33.0, 0, 3},   // never more than the team
                    {35.0, 3, 2},   // the returned thread found no core: the next return waits 40 ms
                    {65.0, 0, 2},   //
                    {76.0, 0, 3},   // 41 ms
                    {78.0, 2, 2},   // failed again: 80 ms
                    {150.0, 0, 2},  //
                    {159.0, 0, 3},  // 81 ms
                });
  EXPECT_EQ(control.FewestWorking(), 2);
}

TEST(TeamSizeControl, EventsInAWindowHoldBackTheReturn) {
  TTeamSizeControl control(2, 1, 0.0);
  Play(control, {
                    {2.0, 4, 1},
                    {30.0, 1, 1},  // quiet long enough, but the window had an event
                    {32.0, 0, 2},
                });
}

TEST(TeamSizeControl, ATeamOfNoneOrOneStaysAsItIs) {
  TTeamSizeControl none(0, 1, 0.0);
  EXPECT_EQ(none.Update(0.01, 100), 0);
  TTeamSizeControl one(1, 1, 0.0);
  EXPECT_EQ(one.Update(0.01, 100), 1);
  EXPECT_EQ(one.Update(1.0, 0), 1);
}

}  // namespace
