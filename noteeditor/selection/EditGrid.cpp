#include "noteeditor/selection/EditGrid.h"

TempoMap DocumentTempoMap(const TNotes* notes) {
  if (!notes) return TempoMap();
  if (notes->tempoMap) return *notes->tempoMap;
  // The header keeps the meter's denominator as a power of two; beyond 2^6 no meter is valid.
  const int power = notes->meterDenominator;
  const Meter meter{notes->meterNumerator, power <= 6 ? 1 << power : 0};
  return TempoMap::Steady(notes->tempo, meter);
}
