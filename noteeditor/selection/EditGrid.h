// Where the note editor's edits of a selection meet the time grid: a time snapped to the grid when
// snapping is on, and the step of the arrow keys. Today the editor has no grid: snapping is off, so a
// time stays where it is, and the step is a sixteenth note at the document's tempo.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/TNotes.h"

class TEditGrid {
public:
  // The document whose tempo sets the step (may be null: 120 quarter notes a minute).
  explicit TEditGrid(const TNotes* notes = nullptr) : notes_(notes) {}

  bool Snapping() const { return false; }
  // The time on the grid nearest to t when snapping is on; t itself otherwise.
  int64_t Snap(int64_t t) const { return Snapping() ? t : t; }

  // The arrow keys' step in samples: a sixteenth note (a quarter of a beat) at the document's tempo.
  int64_t Step() const {
    double tempo = notes_ ? notes_->tempo : 120.0;
    if (!std::isfinite(tempo) || tempo <= 0) tempo = 120.0;
    const double samples = 22050.0 * 60.0 / tempo / 4.0;
    return std::max<int64_t>(1, static_cast<int64_t>(std::llround(std::min(samples, 22050.0 * 3600.0))));
  }

private:
  const TNotes* notes_;
};
