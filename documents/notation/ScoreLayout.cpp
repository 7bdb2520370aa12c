#include "documents/notation/ScoreLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "core/TNotes.h"
#include "documents/notation/NoteValues.h"
#include "documents/notation/ScoreGrid.h"
#include "documents/notation/ScoreParts.h"
#include "documents/notation/ScoreVoices.h"

namespace notation {

namespace {

constexpr double kSampleRate = 22050.0;  // note times are samples at the analysis rate
constexpr int kMiddleC = 60;

// The point that splits a grand staff in each bar: the widest gap between the pitches that start in the
// bar whose upper side lies from G3 to D5; the bar before's point where no gap of three semitones is there.
std::vector<int> SplitPoints(const std::vector<PlacedNote>& notes, const std::vector<ScoreMeasure>& measures) {
  std::vector<std::vector<int>> keysOfBar(measures.size());
  for (const PlacedNote& n : notes) {
    const auto at = std::upper_bound(measures.begin(), measures.end(), n.start,
                                     [](int64_t p, const ScoreMeasure& m) { return p < m.start; });
    keysOfBar[std::max<ptrdiff_t>(0, at - measures.begin() - 1)].push_back(n.key);
  }
  std::vector<int> points(measures.size(), kMiddleC);
  int previous = kMiddleC;
  for (size_t i = 0; i < measures.size(); ++i) {
    std::vector<int>& keys = keysOfBar[i];
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    int best = -1, bestGap = 2;
    for (size_t k = 1; k < keys.size(); ++k) {
      const int gap = keys[k] - keys[k - 1];
      if (keys[k] >= 55 && keys[k] <= 74 && gap > bestGap) {
        bestGap = gap;
        best = keys[k];
      }
    }
    if (best < 0 && !keys.empty() && (keys.front() >= kMiddleC || keys.back() < kMiddleC)) best = kMiddleC;
    points[i] = previous = best >= 0 ? best : previous;
  }
  return points;
}

// A grand staff where the part has many notes on both sides of middle C and spans more than an octave
// and a half.
bool NeedsGrandStaff(const std::vector<PlacedNote>& notes) {
  if (notes.empty()) return false;
  size_t below = 0;
  int lowest = 127, highest = 0;
  for (const PlacedNote& n : notes) {
    below += n.key < kMiddleC ? 1 : 0;
    lowest = std::min(lowest, n.key);
    highest = std::max(highest, n.key);
  }
  const size_t above = notes.size() - below;
  return highest - lowest > 19 && below * 10 >= notes.size() && above * 10 >= notes.size();
}

Clef ClefOf(const std::vector<PlacedNote>& notes) {
  if (notes.empty()) return Clef::Treble;
  std::vector<int> keys;
  for (const PlacedNote& n : notes) keys.push_back(n.key);
  std::nth_element(keys.begin(), keys.begin() + keys.size() / 2, keys.end());
  return keys[keys.size() / 2] >= 55 ? Clef::Treble : Clef::Bass;
}

}  // namespace

int GridStep(GridDivision grid) {
  if (!grid.Valid()) grid = GridDivision{};
  const int step = 4 * kDivisionsPerQuarter / grid.noteValue;
  return grid.triplet ? step * 2 / 3 : step;
}

std::vector<NotationNote> NotationNotesOf(const TNotes& notes) {
  std::vector<NotationNote> out;
  out.reserve(notes.notes.size());
  for (const TNote* n : notes.notes) {
    if (!n->IsPlayable() || n->channel < 1 || n->channel > 16) continue;
    const int midiKey = static_cast<uint8_t>(n->key + 24);
    if (midiKey > 127 || n->end.time <= n->start.time) continue;
    out.push_back({n->start.time / kSampleRate, n->end.time / kSampleRate, midiKey, n->track, n->program, n->channel});
  }
  return out;
}

Score LayOutScore(const std::vector<NotationNote>& notes, const TempoMap& map, const NotationOptions& options) {
  ScoreGrid grid(map, options.grid, options.tempoMarkChange, options.marksAtTempoChanges);
  std::vector<NotationNote> kept;
  std::vector<double> starts, ends;
  kept.reserve(notes.size());
  for (const NotationNote& n : notes) {
    if (!(n.end > n.start) || n.midiKey < 0 || n.midiKey > 127) continue;
    kept.push_back(n);
    starts.push_back(map.QuarterAt(std::max(0.0, n.start)));
    ends.push_back(map.QuarterAt(n.end));
  }
  grid.ChooseGrids(starts);
  const int step = grid.FinestStep();
  std::vector<PlacedNote> placed;
  placed.reserve(kept.size());
  std::array<double, 12> weights{};
  int64_t last = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    const int64_t start = grid.Position(starts[i]);
    int64_t end = grid.Position(ends[i]);
    if (end <= start) end = start + step;
    placed.push_back({start, end, kept[i].midiKey});
    if (kept[i].channel != kDrumChannel || options.oneInstrument)
      weights[kept[i].midiKey % 12] += static_cast<double>(end - start);
    last = std::max(last, end);
  }
  Score score;
  score.key = options.key ? *options.key : FindKey(weights);
  // A pickup bar that holds no note is left out: the score starts with the first whole bar.
  int64_t first = last;
  for (const PlacedNote& p : placed) first = std::min(first, p.start);
  score.measures = grid.Measures(placed.empty() ? 0 : first, last);

  for (const PartNotes& group : GroupIntoParts(kept, options)) {
    ScorePart part;
    part.track = group.track;
    part.name = group.name;
    part.program = group.program;
    part.channel = group.channel;
    part.percussion = group.percussion;
    std::vector<PlacedNote> all;
    for (size_t i : group.notes) all.push_back(placed[i]);
    VoiceSettings settings;
    settings.step = step;
    settings.beat = static_cast<int>(score.measures.front().meter.BeatQuarters() * kDivisionsPerQuarter + 0.5);
    if (part.percussion) {
      part.staves.push_back({Clef::Percussion, MakeStaffVoices(all, settings)});
    } else if (NeedsGrandStaff(all)) {
      const std::vector<int> points = SplitPoints(all, score.measures);
      std::vector<PlacedNote> upper, lower;
      for (const PlacedNote& n : all) {
        const auto at = std::upper_bound(score.measures.begin(), score.measures.end(), n.start,
                                         [](int64_t p, const ScoreMeasure& m) { return p < m.start; });
        const size_t bar = std::max<ptrdiff_t>(0, at - score.measures.begin() - 1);
        (n.key >= points[bar] ? upper : lower).push_back(n);
      }
      part.staves.push_back({Clef::Treble, MakeStaffVoices(upper, settings)});
      part.staves.push_back({Clef::Bass, MakeStaffVoices(lower, settings)});
    } else {
      part.staves.push_back({ClefOf(all), MakeStaffVoices(all, settings)});
    }
    score.parts.push_back(std::move(part));
  }
  return score;
}

}  // namespace notation
