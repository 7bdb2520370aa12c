// Small reads of series over the envelope's frames, shared by the meter's finders.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The strongest value of the series within `radius` frames of a (fractional) frame.
inline double PeakNear(const std::vector<float>& series, double frame, int radius = 2) {
  // A frame far outside (or not a number) meets nothing, and never overflows the rounding.
  if (!(frame > -radius - 1.0 && frame < static_cast<double>(series.size()) + radius + 1.0)) return 0;
  const long centre = std::lround(frame);
  double best = 0;
  for (long k = centre - radius; k <= centre + radius; ++k)
    if (k >= 0 && k < static_cast<long>(series.size())) best = std::max(best, static_cast<double>(series[static_cast<size_t>(k)]));
  return best;
}

// Each value less the values' mean, over their spread.
inline void Standardise(std::vector<double>& values) {
  if (values.empty()) return;
  double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<double>(values.size());
  double var = 0;
  for (double v : values) var += (v - mean) * (v - mean);
  const double spread = std::sqrt(var / static_cast<double>(values.size()));
  for (double& v : values) v = spread > 0 ? (v - mean) / spread : 0.0;
}
