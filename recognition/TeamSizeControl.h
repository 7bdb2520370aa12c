// How many threads of an analysis's team keep working while other programs want the same cores.
//
// A team whose threads meet every few microseconds loses far more than a thread's share when one of them
// loses its core: the others wait for it, or take its work over, and their waiting keeps from the cores
// the very programs that pushed it off. So the team counts such events (a thread switched out while it
// wanted to run, a part taken over from a thread that had its own) and, every window of time, a thread
// rests for every few of them. After a quiet spell one more works again, up to the team's size, on trial:
// unless the work then goes faster than before, it rests again. The quiet spell doubles every time a
// thread that came back has to rest again, so that a team that keeps finding the cores taken does not keep
// trying them; until the first such return, a team that starts below its size grows a window at a time.
// Decisions depend on the times, counts and progress fed, nothing else, so tests feed them.
#pragma once

class TTeamSizeControl {
public:
  // Windows of this many seconds; every this many events in one make a thread rest.
  static constexpr double kWindow = 0.002;
  static constexpr long kShrinkEvents = 2;
  // A thread back on trial keeps working when the work goes at least this much faster over this long.
  static constexpr double kTrial = 0.004;
  static constexpr double kTrialGain = 1.04;
  // The first quiet spell before the team grows again, and the longest.
  static constexpr double kFirstQuiet = 0.02;
  static constexpr double kLongestQuiet = 0.64;

  // A team of `most` threads, never fewer than `fewest` working, starting with `start` working; `now` in
  // seconds.
  TTeamSizeControl(int most, int fewest, int start, double now);

  // The events counted since the last call and the work done so far (any measure that grows with it) at
  // the time `now`: the threads to keep working.
  int Update(double now, long events, double progress);

  int Working() const { return working_; }
  int FewestWorking() const { return fewestWorking_; }

private:
  void Change(int working, double now, double progress);

  int most_, fewest_;
  int working_;
  int fewestWorking_;
  double windowStart_;
  long windowEvents_ = 0;
  double lastChange_;      // the time of the last change of size
  double changeProgress_;  // the progress then
  double quiet_ = kFirstQuiet;
  bool probing_ = true;    // no thread that came back has had to rest again yet
  bool onTrial_ = false;   // the last change gave the team a thread, not yet confirmed
  double rateBefore_ = 0;  // progress per second before that thread came back
};
