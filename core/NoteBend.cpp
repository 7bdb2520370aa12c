/*
 * Reads a note's pitch bend at a time, straight between its evenly spaced points.
 */
#include "core/NoteBend.h"

#include <cmath>

double TNoteBend::CentsAt(double time) const {
  if (cents.empty() || step <= 0) return 0;
  const double at = (time - offset) / step;
  if (!(at > 0)) return cents.front();
  const size_t last = cents.size() - 1;
  if (at >= static_cast<double>(last)) return cents.back();
  // With offset 0 and step 256, time 384 gives 1.5, halfway from point 1 to point 2.
  const size_t i = static_cast<size_t>(at);
  const double f = at - static_cast<double>(i);
  return cents[i] + f * (cents[i + 1] - cents[i]);
}
