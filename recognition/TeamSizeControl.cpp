#include "recognition/TeamSizeControl.h"

#include <algorithm>

TTeamSizeControl::TTeamSizeControl(int most, int fewest, double now)
    : most_(std::max(most, 0)),
      fewest_(std::clamp(fewest, 0, most_)),
      working_(most_),
      fewestWorking_(most_),
      windowStart_(now),
      lastChange_(now) {}

int TTeamSizeControl::Update(double now, long events) {
  windowEvents_ += std::max(events, 0L);
  if (now - windowStart_ < kWindow) return working_;
  if (windowEvents_ >= kShrinkEvents) {
    if (working_ > fewest_) {
      // A thread for every kShrinkEvents: a team that finds the machine full does not linger there.
      working_ = std::max(fewest_, working_ - static_cast<int>(windowEvents_ / kShrinkEvents));
      fewestWorking_ = std::min(fewestWorking_, working_);
      // The thread that came back found no core: wait twice as long before the next try.
      if (grew_) quiet_ = std::min(quiet_ * 2, kLongestQuiet);
      grew_ = false;
    }
    lastChange_ = now;
  } else if (windowEvents_ == 0 && working_ < most_ && now - lastChange_ >= quiet_) {
    ++working_;
    grew_ = true;
    lastChange_ = now;
  }
  windowStart_ = now;
  windowEvents_ = 0;
  return working_;
}
