#include "recognition/network/NetworkLateStarts.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace {

constexpr int kRiseBefore = 4;  // frames before a frame whose quietest the rise starts from
constexpr int kRiseAfter = 3;   // the frame and those after it whose loudest it reaches

}  // namespace

double RiseAt(const std::vector<float>& levels, int at) {
  if (at - kRiseBefore < 0 || at + kRiseAfter > static_cast<int>(levels.size()))
    return -std::numeric_limits<double>::infinity();
  const auto frame = levels.begin() + at;
  return *std::max_element(frame, frame + kRiseAfter) - *std::min_element(frame - kRiseBefore, frame);
}

std::vector<TNetworkNote> StartNotesWhereTheirSoundLeapsIn(std::vector<TNetworkNote> notes, long long samples,
                                                           const TNetworkSampleReader& sampled,
                                                           const TNetworkLateStartSettings& late,
                                                           const TNetworkSoundEndSettings& sound) {
  if (late.reach < 2) return notes;
  // Levels from the rise's frames before the frame before the start to those after the furthest frame.
  const int ahead = kRiseBefore + 1;
  std::vector<TNetworkLevelSpan> spans;
  std::vector<size_t> reading;
  for (size_t i = 0; i < notes.size(); ++i) {
    const TNetworkNote& n = notes[i];
    // Notes of one key do not overlap: a note that keeps frames of its own never reaches the next of its key.
    const int last = std::min(n.start + late.reach, n.start + n.frames - std::max(late.keep, 1));
    if (last < n.start + 2) continue;
    spans.push_back({n.key, n.start - ahead, ahead + last - n.start + kRiseAfter + 1});
    reading.push_back(i);
  }
  const std::vector<std::vector<float>> levels = NetworkKeyLevelsOfSpans(spans, samples, sampled, sound);
  for (size_t j = 0; j < reading.size(); ++j) {
    TNetworkNote& n = notes[reading[j]];
    const int last = n.start - ahead + spans[j].count - kRiseAfter - 1;
    const auto rise = [&](int frame) { return RiseAt(levels[j], frame - n.start + ahead); };
    const double atStart = std::max({rise(n.start - 1), rise(n.start), rise(n.start + 1)});
    // The first leap (a rise no smaller than the frame's before and larger than the frame's after) that stands
    // far above the start's rise.
    for (int t = n.start + 2; t <= last; ++t) {
      const double r = rise(t);
      if (r < late.least || r < atStart + late.over || r < rise(t - 1) || !(r > rise(t + 1))) continue;
      n.frames -= t - n.start;
      n.start = t;
      break;
    }
  }
  return notes;
}
