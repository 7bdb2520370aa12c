#include "core/Quantize.h"

#include <algorithm>
#include <cmath>

namespace {

// A time this close to its line is on it (far below a sample at any rate the program reads).
constexpr double kOnGridSeconds = 1e-9;
// Quarters this close are one position: positions are sums of doubles.
constexpr double kSameQuarter = 1e-9;

double Clamped(double value, double low, double high, double otherwise) {
  return std::isfinite(value) ? std::clamp(value, low, high) : otherwise;
}

// The grid lines of the bar that holds a quarter: line k lies k steps after the bar's start, every second
// one moved later by the swing, none at or past the bar's end (the next bar's first line).
struct BarLines {
  double start = 0, end = 0, step = 1, swingShift = 0;
  long long parityOffset = 0;  // steps between the start of the whole bar and this bar's start
  long long count = 1;

  BarLines(const TempoMap& map, double quarter, GridDivision grid, double swingPercent) {
    const BarSpan bar = map.BarAtQuarter(quarter);
    start = bar.startQuarter;
    end = bar.startQuarter + bar.lengthQuarters;
    step = grid.StepQuarters();
    swingShift = step * (swingPercent / 50.0 - 1.0);
    count = std::max(1LL, static_cast<long long>(std::ceil(bar.lengthQuarters / step - kSameQuarter)));
    // A pickup bar is the end of a whole bar: its pairs of steps are counted from where that bar would start.
    const double missing = bar.meter.BarQuarters() - bar.lengthQuarters;
    if (bar.number == 0 && missing > kSameQuarter) {
      const double steps = missing / step;
      if (std::abs(steps - std::round(steps)) < kSameQuarter) parityOffset = std::llround(steps);
    }
  }

  double Line(long long k) const {
    if (k >= count) return end;
    const double straight = start + static_cast<double>(k) * step;
    return (k + parityOffset) % 2 != 0 ? std::min(straight + swingShift, end) : straight;
  }

  // The lines that may lie nearest to the quarter or first after it, in order, the bar's end last.
  std::vector<double> Around(double quarter) const {
    const long long k = static_cast<long long>(std::floor((quarter - start) / step));
    std::vector<double> lines;
    for (long long j = std::max(0LL, k - 1); j <= k + 2 && j < count; ++j) lines.push_back(Line(j));
    lines.push_back(end);
    return lines;
  }
};

double NearestLineQuarter(const TempoMap& map, double quarter, GridDivision grid, double swingPercent) {
  double best = quarter, distance = INFINITY;
  for (double line : BarLines(map, quarter, grid, swingPercent).Around(quarter)) {
    // Of two lines equally near the earlier counts.
    if (std::abs(line - quarter) < distance) {
      distance = std::abs(line - quarter);
      best = line;
    }
  }
  return best;
}

double NextLineQuarter(const TempoMap& map, double quarter, GridDivision grid, double swingPercent) {
  for (double line : BarLines(map, quarter, grid, swingPercent).Around(quarter))
    if (line > quarter + kSameQuarter) return line;
  return quarter + grid.StepQuarters();
}

// A time moved towards its line by the strength (a fraction, 0 to 1); one on its line stays as it is.
double MoveTowards(double seconds, double line, double strength) {
  if (std::abs(line - seconds) <= kOnGridSeconds) return seconds;
  if (strength >= 1.0) return line;
  return seconds + strength * (line - seconds);
}

}  // namespace

double QuantizeLine(const TempoMap& map, double seconds, GridDivision grid, double swingPercent) {
  if (!grid.Valid() || !std::isfinite(seconds)) return seconds;
  const double swing = Clamped(swingPercent, 50.0, 75.0, 50.0);
  return map.SecondsAt(NearestLineQuarter(map, map.QuarterAt(seconds), grid, swing));
}

NoteTimes QuantizeNote(const TempoMap& map, NoteTimes note, const QuantizeSettings& settings) {
  if (!settings.grid.Valid() || !std::isfinite(note.start) || !std::isfinite(note.end)) return note;
  const double strength = Clamped(settings.strengthPercent, 0.0, 100.0, 100.0) / 100.0;
  const double swing = Clamped(settings.swingPercent, 50.0, 75.0, 50.0);
  const double length = std::max(0.0, note.end - note.start);

  NoteTimes moved = note;
  const double startLine = QuantizeLine(map, note.start, settings.grid, swing);
  moved.start = MoveTowards(note.start, startLine, strength);
  if (!settings.ends) {
    if (moved.start != note.start) moved.end = note.end + (moved.start - note.start);
    moved.end = std::max(moved.end, moved.start);
    return moved;
  }
  moved.end = MoveTowards(note.end, QuantizeLine(map, note.end, settings.grid, swing), strength);
  if (moved == note) return note;
  // At least one step (from the start's line to the line after it), or the note's own length when that is
  // shorter.
  const double lineQuarter = map.QuarterAt(startLine);
  const double step = map.SecondsAt(NextLineQuarter(map, lineQuarter, settings.grid, swing)) - startLine;
  const double least = std::min(step, length);
  if (!(moved.end - moved.start >= least)) moved.end = moved.start + least;
  return moved;
}

std::vector<NoteTimes> QuantizeNotes(const TempoMap& map, const std::vector<NoteTimes>& notes,
                                     const QuantizeSettings& settings) {
  std::vector<NoteTimes> out;
  out.reserve(notes.size());
  for (const NoteTimes& note : notes) out.push_back(QuantizeNote(map, note, settings));
  return out;
}
