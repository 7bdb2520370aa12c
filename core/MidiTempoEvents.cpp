#include "core/MidiTempoEvents.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLargestTempoOfMap = 0xFFFFFF;
constexpr double kLastTickOfMap = 0xFFFFFFFE;

uint32_t TickOfQuarter(double quarter, int division) {
  const double tick = std::floor(quarter * division + 0.5);
  if (!(tick > 0)) return 0;
  return tick >= kLastTickOfMap ? static_cast<uint32_t>(kLastTickOfMap) : static_cast<uint32_t>(tick);
}

// A meter whose bar lasts `quarters`, in the units of `meter` (a pickup of one beat of 4/4 is 1/4, of 6/8
// 3/8), or in the smallest power-of-two note that measures it when that unit does not.
Meter MeterOfLength(double quarters, Meter meter) {
  for (int denominator = meter.denominator; denominator <= 64; denominator *= 2) {
    const double units = quarters * denominator / 4.0;
    if (std::abs(units - std::round(units)) < 1e-9 && units >= 1 && units <= 255)
      return {static_cast<int>(std::lround(units)), denominator};
  }
  return meter;
}

}  // namespace

MidiTempoEvents MakeMidiTempoEvents(const TempoMap& map, int division) {
  MidiTempoEvents events;
  division = std::max(division, 1);
  const std::vector<TempoKnot>& knots = map.Knots();
  std::vector<TempoChange> changes;
  double written = 0;  // microseconds from 0 to the stretch's first knot, as the file says
  for (size_t i = 0; i + 1 < knots.size(); ++i) {
    const uint32_t first = TickOfQuarter(knots[i].quarter, division);
    const uint32_t next = TickOfQuarter(knots[i + 1].quarter, division);
    if (next <= first) continue;
    const double quarters = static_cast<double>(next - first) / division;
    const double target = knots[i + 1].seconds * 1e6;
    const double microseconds = std::clamp(std::floor((target - written) / quarters + 0.5), 1.0, kLargestTempoOfMap);
    written += microseconds * quarters;
    const uint32_t value = static_cast<uint32_t>(microseconds);
    if (!events.tempos.empty() && events.tempos.back().microsecondsPerQuarter == value) continue;
    events.tempos.push_back({first, value});
    changes.push_back({static_cast<double>(first) / division, 60e6 / value});
  }
  if (events.tempos.empty()) {
    events.tempos.push_back({0, 500000});
    changes.push_back({0.0, 120.0});
  }

  // The meters: the pickup bar's own, then each change of the map.
  std::vector<MeterChange> meters;
  const double pickup = map.PickupQuarters();
  const std::vector<MeterChange>& mapMeters = map.Meters();
  if (pickup > 0) {
    const Meter own = MeterOfLength(pickup, mapMeters.front().meter);
    events.meters.push_back({0, own});
    meters.push_back({0.0, own});
  }
  for (const MeterChange& change : mapMeters) {
    const double quarter = pickup > 0 && change.quarter < pickup ? pickup : change.quarter;
    const uint32_t tick = TickOfQuarter(quarter, division);
    if (!events.meters.empty() && events.meters.back().tick == tick) {
      events.meters.back().meter = change.meter;
      meters.back().meter = change.meter;
      continue;
    }
    events.meters.push_back({tick, change.meter});
    meters.push_back({static_cast<double>(tick) / division, change.meter});
  }
  events.written = TempoMap::FromTempoChanges(changes, meters);
  return events;
}
