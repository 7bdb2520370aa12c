#include "recognition/TeamSizeControl.h"

#include <time.h>

#include <algorithm>
#include <chrono>

TTeamSizeControl::TTeamSizeControl(int most, int fewest, int start, double now, double timeScale)
    : window_(kWindow * timeScale),
      trialLength_(kTrial * timeScale),
      longestQuiet_(kLongestQuiet * timeScale),
      most_(std::max(most, 0)),
      fewest_(std::clamp(fewest, 0, most_)),
      working_(std::clamp(start, fewest_, most_)),
      fewestWorking_(working_),
      windowStart_(now),
      lastChange_(now),
      changeProgress_(0),
      quiet_(kFirstQuiet * timeScale),
      restQuiet_(kFirstQuiet * timeScale) {}

bool TTeamSizeControl::WorthItsCost(double paceWith, double paceWithout, double cpuWith, double cpuWithout) {
  if (paceWithout <= 0) return paceWith > 0;  // nothing went on without it
  if (cpuWithout <= 0 || cpuWith <= cpuWithout) return paceWith >= paceWithout;
  return paceWith / paceWithout - 1.0 >= kCostShare * (cpuWith / cpuWithout - 1.0);
}

void TTeamSizeControl::Change(int working, double now, double progress, double cpu) {
  working_ = working;
  fewestWorking_ = std::min(fewestWorking_, working_);
  lastChange_ = now;
  changeProgress_ = progress;
  changeCpu_ = cpu;
}

int TTeamSizeControl::Update(double now, long events, double progress, double cpu, int freeCpus) {
  windowEvents_ += std::max(events, 0L);
  if (!Due(now)) return working_;
  if (cpu >= 0 && changeCpu_ < 0 && trial_ == TTrial::kNone) {
    // The first CPU time known: the pace and its cost are measured from here.
    lastChange_ = now;
    changeProgress_ = progress;
    changeCpu_ = cpu;
  }
  const double since = now - lastChange_;
  const double pace = since > 0 ? (progress - changeProgress_) / since : 0;
  const bool costKnown = cpu >= 0 && changeCpu_ >= 0 && since > 0;
  const double cpuPace = costKnown ? (cpu - changeCpu_) / since : -1;
  const bool judged = trial_ != TTrial::kNone && since >= trialLength_;
  const bool failedReturn =
      trial_ == TTrial::kReturn && judged &&
      (pace < paceBefore_ * kTrialGain ||
       (working_ > kPricedFrom && costKnown && cpuBefore_ > 0 &&
        !WorthItsCost(pace, paceBefore_, cpuPace, cpuBefore_)));
  if (windowEvents_ >= kShrinkEvents || failedReturn) {
    // A thread for every kShrinkEvents (a team that finds the machine full does not linger there), or the
    // one on trial.
    const int fewer = failedReturn ? std::max(1, static_cast<int>(windowEvents_ / kShrinkEvents))
                                   : static_cast<int>(windowEvents_ / kShrinkEvents);
    if (working_ > fewest_) {
      // The thread that came back found no core, or too little work to speed up: wait twice as long next
      // time.
      if (trial_ == TTrial::kReturn) WaitLonger();
      Change(std::max(fewest_, working_ - fewer), now, progress, cpu);
    } else {
      lastChange_ = now;
      changeProgress_ = progress;
      changeCpu_ = cpu;
    }
    trial_ = TTrial::kNone;
  } else if (trial_ == TTrial::kRest && judged) {
    trial_ = TTrial::kNone;
    // The step between none working and one by the pace alone, as a return there is judged; the others by
    // the cost as well.
    const bool worked = working_ < kPricedFrom
                            ? paceBefore_ >= pace * kTrialGain
                            : !costKnown || cpuBefore_ <= 0 || WorthItsCost(paceBefore_, pace, cpuBefore_, cpuPace);
    if (worked) {
      // The work slowed by more than the thread cost: it works again, and the next rest trial waits twice
      // as long.
      restQuiet_ = std::min(restQuiet_ * 2, longestQuiet_);
      Change(working_ + 1, now, progress, cpu);
    }
  } else {
    if (trial_ == TTrial::kReturn && judged) trial_ = TTrial::kNone;  // it sped the work up: it stays
    if (trial_ == TTrial::kNone && windowEvents_ == 0) {
      if (working_ < most_ && since >= Quiet()) {
        if (freeCpus == 0) {
          // Due, but every CPU is taken: as if the thread had come back and found no core.
          WaitLonger();
          Change(working_, now, progress, cpu);
        } else {
          paceBefore_ = pace;
          cpuBefore_ = cpuPace;
          trial_ = TTrial::kReturn;
          Change(working_ + 1, now, progress, cpu);
        }
      } else if (working_ > fewest_ && (working_ <= kPricedFrom || (costKnown && cpuPace > 0)) && since >= restQuiet_) {
        paceBefore_ = pace;
        cpuBefore_ = cpuPace;
        trial_ = TTrial::kRest;
        Change(working_ - 1, now, progress, cpu);
      }
    }
  }
  windowStart_ = now;
  windowEvents_ = 0;
  return working_;
}

double TeamClockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double TeamCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
