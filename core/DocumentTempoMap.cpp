#include "core/DocumentTempoMap.h"

#include <algorithm>
#include <cmath>

#include "core/TNotes.h"

TempoMap DocumentTempoMap(const TNotes& notes) {
  if (notes.tempoMap) return *notes.tempoMap;
  // The header keeps the meter's denominator as a power of two; beyond 2^6 no meter is valid.
  const int power = notes.meterDenominator;
  const Meter meter{notes.meterNumerator, power <= 6 ? 1 << power : 0};
  const double tempo = std::isfinite(notes.tempo) && notes.tempo > 0
                           ? std::clamp(notes.tempo, kSlowestMusicTempo, kFastestMusicTempo)
                           : notes.tempo;
  return TempoMap::Steady(tempo, meter);
}
