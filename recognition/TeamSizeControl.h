// How many threads of an analysis's team keep working while other programs want the same cores.
//
// A team whose threads meet every few microseconds loses far more than a thread's share when one of them
// loses its core: the others wait for it, or take its work over, and their waiting keeps from the cores
// the very programs that pushed it off. So the team counts such events (a thread switched out while it
// wanted to run, a part taken over from a thread that had its own) and, every window of time, a thread
// rests for every few of them, and one more works again after a quiet spell, up to the team's size. The
// quiet spell doubles every time a thread that came back has to rest again, so that a team that keeps
// finding the cores taken does not keep trying them. Decisions depend on the times and counts fed, nothing
// else, so tests feed them.
#pragma once

class TTeamSizeControl {
public:
  // Windows of this many seconds; every this many events in one make a thread rest.
  static constexpr double kWindow = 0.002;
  static constexpr long kShrinkEvents = 2;
  // The first quiet spell before the team grows again, and the longest.
  static constexpr double kFirstQuiet = 0.02;
  static constexpr double kLongestQuiet = 0.64;

  // Starts with `most` working threads, never fewer than `fewest`; `now` in seconds.
  TTeamSizeControl(int most, int fewest, double now);

  // The events counted since the last call, at the time `now`: the threads to keep working.
  int Update(double now, long events);

  int Working() const { return working_; }
  int FewestWorking() const { return fewestWorking_; }

private:
  int most_, fewest_;
  int working_;
  int fewestWorking_;
  double windowStart_;
  long windowEvents_ = 0;
  double lastChange_;
  double quiet_ = kFirstQuiet;
  bool grew_ = false;  // the last change gave the team a thread
};
