// Tapping the beat while the notes play: each tap is a time of the document (seconds); the taps of one
// series give the tempo (the line through them, one beat apart) and the beat's phase, the first tap being a
// downbeat. A tap more than two seconds after the one before, or before it, starts a new series.
#pragma once

#include <optional>
#include <vector>

#include "core/TempoMap.h"

// A steady grid whose bars start at the downbeat (seconds) and every whole bar before and after it: the
// beats from time 0 on lie one beat apart, but for the stretch before the first of them (shorter than a
// beat), so that the map's tempo is the one given. A tempo that is not a positive finite number is 120,
// an invalid meter 4/4, a downbeat before 0 or not finite 0.
TempoMap SteadyGrid(double quartersPerMinute, Meter meter, double downbeatSeconds);

class TTapTempo {
public:
  void Tap(double seconds);
  void Reset() { taps_.clear(); }
  size_t Count() const { return taps_.size(); }
  // The grid of the series in the meter: from two taps on, with beats 0.1 s to 2 s apart; nothing otherwise.
  std::optional<TempoMap> Map(Meter meter) const;

private:
  std::vector<double> taps_;
};
