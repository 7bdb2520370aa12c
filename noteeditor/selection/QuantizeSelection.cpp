#include "noteeditor/selection/QuantizeSelection.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kRate = 22050.0;

int32_t SampleOf(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  return static_cast<int32_t>(std::clamp<double>(std::llround(seconds * kRate), 0.0, INT32_MAX));
}

}  // namespace

bool QuantizeSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, const TempoMap& map,
                      const QuantizeSettings& settings) {
  if (editing.IsBusy() || notes.empty()) return false;
  const size_t changed = editing.Journal().ModifyNotes(notes, [&](TNoteProcessor::TValues& v) {
    const NoteTimes in{v.start / kRate, v.end / kRate};
    const NoteTimes out = QuantizeNote(map, in, settings);
    // A time left where it was keeps its sample; one moved onto its line from within half a sample of it
    // rounds back to the same sample.
    const int32_t start = out.start == in.start ? v.start : SampleOf(out.start);
    int32_t end = out.end == in.end ? v.end : SampleOf(out.end);
    if (end <= start) end = start == INT32_MAX ? start : start + 1;
    v.start = start;
    v.end = end;
  });
  if (changed == 0) return false;
  editing.Touch();
  return true;
}
