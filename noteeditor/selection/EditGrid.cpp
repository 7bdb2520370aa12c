/*
 * Gives the note editor the document's tempo map and works out how far a duplicate moves, by
 * turning sample times into quarter notes, rounding the span up to whole bars or grid steps, and
 * turning that back into samples.
 */
#include "noteeditor/selection/EditGrid.h"

#include <algorithm>
#include <cmath>

#include "core/DocumentTempoMap.h"

TempoMap DocumentTempoMap(const TNotes* notes) { return notes ? DocumentTempoMap(*notes) : TempoMap(); }

int64_t DuplicateOffset(const TempoMap& map, int64_t first, int64_t last, bool wholeBars, GridDivision grid) {
  constexpr double kRate = 22050.0;
  const double q0 = map.QuarterAt(static_cast<double>(first) / kRate);
  const double span = std::max(map.QuarterAt(static_cast<double>(last) / kRate) - q0, 0.0);
  const double unit = wholeBars ? map.BarAtQuarter(q0).meter.BarQuarters() : (grid.Valid() ? grid : GridDivision{}).StepQuarters();
  // A span of a whole number of units within rounding needs no more than that number.
  const double units = std::max(1.0, std::ceil(span / unit - 1e-6));
  // A 5-quarter span with 4-quarter bars gives 2 units, so the copy starts 8 quarters after
  // first's quarter.
  const int64_t to = std::llround(map.SecondsAt(q0 + units * unit) * kRate);
  return std::max<int64_t>(to - first, 1);
}
