// Where the note editor's edits of a selection meet the time grid: a time snapped to the grid when
// snapping is on, and the step of the arrow keys. A grid made with a tempo map and a grid division snaps to
// the map's lines (counted from each bar's start); one made with the notes alone does not snap. The step is
// a sixteenth note at the document's tempo either way.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/TNotes.h"
#include "core/TempoMap.h"

// The document's time grid (DocumentTempoMap), a steady 120 in 4/4 without a document.
TempoMap DocumentTempoMap(const TNotes* notes);

// How far a duplicate of the notes from `first` (the earliest start) to `last` (the latest end), in samples
// at 22050 a second, goes: the least whole number of bars of the meter at `first` (wholeBars), or of steps
// of the grid, that is at least that span, so that the copy lies on the grid as the notes do. At least
// one bar or step.
int64_t DuplicateOffset(const TempoMap& map, int64_t first, int64_t last, bool wholeBars, GridDivision grid);

class TEditGrid {
public:
  // The document whose tempo sets the step (may be null: 120 quarter notes a minute).
  explicit TEditGrid(const TNotes* notes = nullptr) : notes_(notes) {}
  // Snapping to the map's lines of the division. The grid keeps the map by reference (a file's map may hold
  // millions of knots), so the map outlives it.
  TEditGrid(const TNotes* notes, const TempoMap& map, GridDivision division)
      : notes_(notes), map_(&map), division_(division) {}

  bool Snapping() const { return map_ != nullptr && division_.Valid(); }
  // The time on the grid nearest to t (samples at 22050 a second) when snapping is on; t itself otherwise.
  int64_t Snap(int64_t t) const {
    if (!Snapping()) return t;
    const double seconds = map_->SnapSeconds(static_cast<double>(t) / 22050.0, division_);
    if (!std::isfinite(seconds)) return t;
    return std::llround(std::clamp(seconds * 22050.0, static_cast<double>(INT64_MIN / 2), static_cast<double>(INT64_MAX / 2)));
  }

  // The arrow keys' step in samples: a sixteenth note (a quarter of a beat) at the document's tempo.
  int64_t Step() const {
    double tempo = notes_ ? notes_->tempo : 120.0;
    if (!std::isfinite(tempo) || tempo <= 0) tempo = 120.0;
    const double samples = 22050.0 * 60.0 / tempo / 4.0;
    return std::max<int64_t>(1, static_cast<int64_t>(std::llround(std::min(samples, 22050.0 * 3600.0))));
  }

private:
  const TNotes* notes_;
  const TempoMap* map_ = nullptr;
  GridDivision division_;
};
