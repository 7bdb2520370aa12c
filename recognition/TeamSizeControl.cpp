#include "recognition/TeamSizeControl.h"

#include <algorithm>

TTeamSizeControl::TTeamSizeControl(int most, int fewest, int start, double now)
    : most_(std::max(most, 0)),
      fewest_(std::clamp(fewest, 0, most_)),
      working_(std::clamp(start, fewest_, most_)),
      fewestWorking_(working_),
      windowStart_(now),
      lastChange_(now),
      changeProgress_(0) {}

void TTeamSizeControl::Change(int working, double now, double progress) {
  working_ = working;
  fewestWorking_ = std::min(fewestWorking_, working_);
  lastChange_ = now;
  changeProgress_ = progress;
}

int TTeamSizeControl::Update(double now, long events, double progress) {
  windowEvents_ += std::max(events, 0L);
  if (now - windowStart_ < kWindow) return working_;
  const double since = now - lastChange_;
  const double rate = since > 0 ? (progress - changeProgress_) / since : 0;
  const bool failedTrial = onTrial_ && since >= kTrial && rate < rateBefore_ * kTrialGain;
  if (windowEvents_ >= kShrinkEvents || failedTrial) {
    // A thread for every kShrinkEvents (a team that finds the machine full does not linger there), or the
    // one on trial.
    const int fewer = failedTrial ? std::max(1, static_cast<int>(windowEvents_ / kShrinkEvents))
                                  : static_cast<int>(windowEvents_ / kShrinkEvents);
    if (working_ > fewest_) {
      // The thread that came back found no core, or no work to speed up: wait twice as long next time.
      if (onTrial_) {
        quiet_ = std::min(quiet_ * 2, kLongestQuiet);
        probing_ = false;
      }
      Change(std::max(fewest_, working_ - fewer), now, progress);
    } else {
      lastChange_ = now;
      changeProgress_ = progress;
    }
    onTrial_ = false;
  } else {
    if (onTrial_ && since >= kTrial) onTrial_ = false;  // it sped the work up: it stays
    const double quiet = probing_ ? kWindow : quiet_;
    if (!onTrial_ && windowEvents_ == 0 && working_ < most_ && since >= quiet) {
      rateBefore_ = rate;
      onTrial_ = true;
      Change(working_ + 1, now, progress);
    }
  }
  windowStart_ = now;
  windowEvents_ = 0;
  return working_;
}
