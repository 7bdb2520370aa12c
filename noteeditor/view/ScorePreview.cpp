/*
 * Builds the score preview by laying the document's notes out as a score on the document's tempo
 * map, then turning each score position into samples through PositionClock. Each chord gives one
 * preview note per grace key and one per key, with its staff and voice counted from 1. Each bar
 * gives a bar line at its start and grid lines stepped through its quarter spans; the last bar's
 * end closes the final bar. A layout that throws std::length_error yields an empty preview.
 */
#include "noteeditor/view/ScorePreview.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/TNotes.h"
#include "documents/notation/NotationFile.h"
#include "documents/notation/NoteValues.h"
#include "documents/notation/ScoreLayout.h"

namespace noteview {

namespace {

constexpr double kRate = 22050.0;

// Samples of a score position: its bar's place on the map, the position within the bar in proportion.
class PositionClock {
public:
  PositionClock(const std::vector<notation::ScoreMeasure>& measures, const TempoMap& map)
      : measures_(measures), map_(map) {}

  int32_t Samples(int64_t position) const {
    // upper_bound finds the first bar starting after the position, so the bar before it holds the
    // position; a position before every bar falls back to bar 0.
    const auto at = std::upper_bound(measures_.begin(), measures_.end(), position,
                                     [](int64_t p, const notation::ScoreMeasure& m) { return p < m.start; });
    const notation::ScoreMeasure& m = measures_[at == measures_.begin() ? 0 : static_cast<size_t>(at - measures_.begin()) - 1];
    // Example: a bar starting at 16 with length 8 puts position 20 at share 0.5, halfway through
    // its quarters; a bar of zero length maps every position to its start.
    const double share = m.length > 0 ? static_cast<double>(position - m.start) / m.length : 0.0;
    const double seconds = map_.SecondsAt(m.startQuarter + share * m.lengthQuarters);
    // Rounded to the nearest sample and held within 0..INT32_MAX so the cast to int32_t cannot
    // overflow.
    return static_cast<int32_t>(std::clamp(std::lround(seconds * kRate), 0L, 0x7FFFFFFFL));
  }

private:
  const std::vector<notation::ScoreMeasure>& measures_;
  const TempoMap& map_;
};

}  // namespace

TScorePreview MakeScorePreview(const TNotes& notes, std::optional<GridDivision> grid, bool transcription) {
  TScorePreview preview;
  const TempoMap map = notation::DocumentMapOf(notes);
  notation::NotationOptions options;
  options.grid = grid;
  options.oneInstrument = transcription;
  options.beatDivisionFromNotes = transcription && notation::FoundInRecording(notes);
  notation::Score score;
  try {
    score = notation::LayOutScore(notation::NotationNotesOf(notes), map, options);
  } catch (const std::length_error&) {
    return preview;
  }
  const PositionClock clock(score.measures, map);
  for (const notation::ScorePart& part : score.parts)
    for (size_t s = 0; s < part.staves.size(); ++s)
      for (size_t v = 0; v < part.staves[s].voices.size(); ++v)
        for (const notation::ScoreChord& chord : part.staves[s].voices[v].chords) {
          const int32_t start = clock.Samples(chord.start), end = clock.Samples(chord.end);
          // A grace note ends where it starts.
          for (int key : chord.graces)
            preview.notes.push_back({start, start, key, static_cast<int>(s + 1), static_cast<int>(v + 1), true});
          for (int key : chord.keys)
            preview.notes.push_back({start, end, key, static_cast<int>(s + 1), static_cast<int>(v + 1), false});
        }
  for (const notation::ScoreMeasure& m : score.measures) {
    preview.barLines.push_back(clock.Samples(m.start));
    // Each span is one quarter of the bar, cut off at the bar's length; its step, at least 1,
    // spaces the grid lines within it.
    for (size_t span = 0; span < m.spanSteps.size(); ++span) {
      const int from = static_cast<int>(span) * notation::kDivisionsPerQuarter;
      const int to = std::min(m.length, from + notation::kDivisionsPerQuarter);
      for (int p = from; p < to; p += std::max(1, m.spanSteps[span])) preview.gridLines.push_back(clock.Samples(m.start + p));
    }
  }
  if (!score.measures.empty()) {
    const notation::ScoreMeasure& last = score.measures.back();
    preview.barLines.push_back(clock.Samples(last.start + last.length));
  }
  return preview;
}

}  // namespace noteview
