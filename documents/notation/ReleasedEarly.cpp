#include "documents/notation/ReleasedEarly.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "documents/notation/NoteValues.h"

namespace notation {

namespace {

constexpr double kEpsilon = 1e-9;  // quarters: ticks of one place read through a tempo map's seconds
constexpr double kLongestRelease = 0.25;  // of the note's played length
constexpr double kOnTheGrid = 1.0;        // divisions (a 48th of a quarter) from a line of the grid

struct BeatLine {
  double at, beat;  // quarters: the line, and the beat of its bar
  const ScoreMeasure* bar;
};

// The first beat line at `q` or after it in the bar that holds `q`. Beats are counted back from the bar's
// end, so that a pickup's lie on the beats of the bars after it.
std::optional<BeatLine> NextBeat(const std::vector<ScoreMeasure>& measures, double q) {
  const auto after = std::upper_bound(measures.begin(), measures.end(), q + kEpsilon,
                                      [](double at, const ScoreMeasure& m) { return at < m.startQuarter; });
  if (after == measures.begin()) return std::nullopt;
  const ScoreMeasure& m = *(after - 1);
  const double end = m.startQuarter + m.lengthQuarters;
  const double beat = m.meter.BeatQuarters();
  if (q > end + kEpsilon || !(beat > 0)) return std::nullopt;
  const double beatsLeft = std::floor((end - q) / beat + kEpsilon);
  return BeatLine{std::max(q, end - beatsLeft * beat), beat, &m};
}

}  // namespace

void HoldNotesReleasedEarly(std::vector<PlacedNote>& notes, const std::vector<std::pair<double, double>>& played,
                            const std::vector<ScoreMeasure>& measures, const std::function<int64_t(double)>& position) {
  std::vector<double> onsets;
  for (size_t i = 0; i < notes.size() && i < played.size(); ++i)
    if (!notes[i].grace) onsets.push_back(played[i].first);
  std::sort(onsets.begin(), onsets.end());
  for (size_t i = 0; i < notes.size() && i < played.size(); ++i) {
    PlacedNote& n = notes[i];
    const auto [start, end] = played[i];
    if (n.grace || !(end > start)) continue;
    const std::optional<BeatLine> beat = NextBeat(measures, end);
    if (!beat) continue;
    // An end on a line of the grid is a value and a rest the file wrote (a notation program's, a score's
    // tune): 3.5 quarters and an eighth rest stay so. A player's or a sequencer's release falls between
    // the lines.
    const double exact = static_cast<double>(beat->bar->start) + (end - beat->bar->startQuarter) * kDivisionsPerQuarter;
    if (std::abs(static_cast<double>(position(end)) - exact) <= kOnTheGrid) continue;
    double until = beat->at;
    const auto next = std::lower_bound(onsets.begin(), onsets.end(), end - kEpsilon);
    if (next != onsets.end()) until = std::min(until, *next);
    const double release = until - end;
    if (release <= kEpsilon || release >= kLongestRelease * (end - start) || release > beat->beat + kEpsilon) continue;
    n.end = std::max(n.end, position(until));
  }
}

}  // namespace notation
