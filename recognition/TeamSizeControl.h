// How many threads of an analysis's team keep working while other programs want the same cores, and while
// one more thread buys the work too little time for the CPU time it burns.
//
// A team whose threads meet every few microseconds loses far more than a thread's share when one of them
// loses its core: the others wait for it, or take its work over, and their waiting keeps from the cores
// the very programs that pushed it off. So the team counts such events (a thread switched out while it
// wanted to run, a part taken over from a thread that had its own) and, every window of time, a thread
// rests for every few of them. After a quiet spell one more works again, up to the team's size, on trial:
// unless the work then goes faster than before, by a share of the CPU time the thread adds, it rests
// again. The quiet spell doubles every time a thread that came back has to rest again, so that a team that
// keeps finding the cores taken does not keep trying them; until the first such return, a team that starts
// below its size grows a window at a time. On a quiet machine, where nothing pushes a thread off, a team
// that knows its CPU time also rests a thread on trial now and then (after a spell that doubles each time
// the thread proves worth its cost): unless the work then slows by more than that share of the CPU time
// saved, the thread keeps resting. Threads meeting every few microseconds spin while they wait, so a team
// of eight may burn three times the CPU time of one thread to go twice as fast; the share sets how much
// time the work must gain for its CPU. Decisions depend on the times, counts, progress and CPU time fed,
// nothing else, so tests feed them.
#pragma once

#include <algorithm>

class TTeamSizeControl {
public:
  // Windows of this many seconds; every this many events in one make a thread rest.
  static constexpr double kWindow = 0.002;
  static constexpr long kShrinkEvents = 2;
  // A thread back on trial keeps working when the work goes at least this much faster over this long.
  static constexpr double kTrial = 0.004;
  static constexpr double kTrialGain = 1.04;
  // A thread is worth its CPU time when the work goes faster with it by at least this share of what it
  // adds to the team's CPU time per second (both relative: 0.5 asks 10 % more pace for 20 % more CPU).
  static constexpr double kCostShare = 0.5;
  // A step is weighed against its CPU time only between sizes of at least this many working threads; the
  // step from none is judged by the pace alone, both ways: with none working the calling thread does all the
  // work its own way, and a first thread beside it changes the road (the bank moves to it, the calling thread
  // waits for it), which a trial of a few milliseconds prices poorly. The lone thread, too, rests on trial
  // after a quiet spell: on a machine whose cores other programs keep busy it may get a fifth of a core
  // without ever being switched out twice in a window, while the calling thread, which waits for it, would
  // have done the work at one worker's pace.
  static constexpr int kPricedFrom = 1;
  // The first quiet spell before the team grows again, and the longest; rest trials wait as long.
  static constexpr double kFirstQuiet = 0.02;
  static constexpr double kLongestQuiet = 0.64;

  // A team of `most` threads, never fewer than `fewest` working, starting with `start` working; `now` in
  // seconds. `timeScale` stretches the windows, trials and quiet spells above for work that moves in
  // larger steps (the note network's windows take milliseconds each; method 3's frames microseconds).
  TTeamSizeControl(int most, int fewest, int start, double now, double timeScale = 1);

  // The events counted since the last call, the work done so far (any measure that grows with it) and the
  // CPU seconds the team has used so far (negative: not known; then only the pace decides, and only the
  // lone thread rests on trial) at the time `now`: the threads to keep working. The CPU time is read only
  // once a window is over (`Due`), so a caller may measure it only then. `freeCpus`: how many CPUs no other
  // task wants right now (kUnknownFree: not known). A thread is called back only to a free CPU: a return due
  // with none free counts as one that failed, so that a team on a machine whose cores are all taken looks
  // again ever less often.
  static constexpr int kUnknownFree = -1;
  int Update(double now, long events, double progress, double cpu = -1, int freeCpus = kUnknownFree);
  bool Due(double now) const { return now - windowStart_ >= window_; }
  // Whether an update at `now` may call a thread back: only then need a caller look for free CPUs (a glimpse
  // of the system's load, which costs a read).
  bool ReturnMayBeDue(double now) const {
    return trial_ == TTrial::kNone && working_ < most_ && now - lastChange_ >= Quiet();
  }

  int Working() const { return working_; }
  int FewestWorking() const { return fewestWorking_; }

  // Whether the work with a thread more is worth its CPU time: the pace and the CPU time per second with
  // it and without it.
  static bool WorthItsCost(double paceWith, double paceWithout, double cpuWith, double cpuWithout);

private:
  enum class TTrial { kNone, kReturn, kRest };
  void Change(int working, double now, double progress, double cpu);
  // The quiet spell before a thread comes back: a window while the team probes, then quiet_.
  double Quiet() const { return probing_ ? window_ : quiet_; }
  // A thread came back and found no core or nothing to speed up, or found every CPU taken: the team stops
  // probing and waits twice as long before it tries again.
  void WaitLonger() {
    quiet_ = std::min(quiet_ * 2, longestQuiet_);
    probing_ = false;
  }

  double window_, trialLength_, longestQuiet_;  // kWindow, kTrial and kLongestQuiet, scaled
  int most_, fewest_;
  int working_;
  int fewestWorking_;
  double windowStart_;
  long windowEvents_ = 0;
  double lastChange_;      // the time of the last change of size
  double changeProgress_;  // the progress then
  double changeCpu_ = -1;  // the CPU time then, if known
  double quiet_;
  double restQuiet_;  // before the next rest trial
  bool probing_ = true;             // no thread that came back has had to rest again yet
  TTrial trial_ = TTrial::kNone;    // the last change gave the team a thread, or rested one, not yet judged
  double paceBefore_ = 0;           // progress per second before that change
  double cpuBefore_ = -1;           // CPU seconds per second before it, if known
};

// The clocks a team's control is fed with: a steady clock, and the CPU seconds of every thread of the
// process, in seconds.
double TeamClockSeconds();
double TeamCpuSeconds();
