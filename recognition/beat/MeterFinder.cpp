#include "recognition/beat/MeterFinder.h"

#include <algorithm>
#include <cmath>

#include "recognition/beat/BeatSeries.h"

namespace {

// How much more a grouping of three must stand out than the grouping of four to be taken.
constexpr double kTripleMargin = 1.15;
// How much stronger the beats' thirds must be than their halves for a compound meter.
constexpr double kCompoundRatio = 1.3;

}  // namespace

MeterGuess FindMeter(const OnsetEnvelope& envelope, const std::vector<double>& beatFrames) {
  MeterGuess guess;
  const size_t n = beatFrames.size();
  if (n < 8) return guess;
  const int frames = static_cast<int>(envelope.strength.size());
  constexpr int kBands = OnsetEnvelope::kBands;

  // Downbeat evidence of each beat: the bass's onset at it and the change of the bands' mean level from the
  // beat before to this one.
  std::vector<double> bass(n), change(n, 0.0);
  std::vector<double> mean(static_cast<size_t>(n) * kBands, 0.0);
  for (size_t i = 0; i < n; ++i) {
    bass[i] = PeakNear(envelope.low, beatFrames[i]);
    const int from = std::clamp(static_cast<int>(std::lround(beatFrames[i])), 0, frames - 1);
    const int to = std::clamp(i + 1 < n ? static_cast<int>(std::lround(beatFrames[i + 1])) : from + 1, from + 1, frames);
    for (int k = from; k < to; ++k)
      for (int b = 0; b < kBands; ++b) mean[i * kBands + b] += envelope.bands[static_cast<size_t>(k) * kBands + b];
    for (int b = 0; b < kBands; ++b) mean[i * kBands + b] /= (to - from);
  }
  for (size_t i = 1; i < n; ++i) {
    double d = 0;
    for (int b = 0; b < kBands; ++b) d += std::abs(mean[i * kBands + b] - mean[(i - 1) * kBands + b]);
    change[i] = d;
  }
  change[0] = change.size() > 1 ? change[1] : 0;
  Standardise(bass);
  Standardise(change);
  std::vector<double> evidence(n);
  for (size_t i = 0; i < n; ++i) evidence[i] = bass[i] + change[i];

  // For each grouping, the phase whose beats stand out most, and by how much.
  double contrast[5] = {0, 0, 0, 0, 0};
  size_t phaseOf[5] = {0, 0, 0, 0, 0};
  for (size_t group : {size_t{2}, size_t{3}, size_t{4}}) {
    for (size_t phase = 0; phase < group; ++phase) {
      double in = 0, out = 0;
      size_t inCount = 0, outCount = 0;
      for (size_t i = 0; i < n; ++i) {
        if (i % group == phase) in += evidence[i], ++inCount;
        else out += evidence[i], ++outCount;
      }
      const double c = in / inCount - out / outCount;
      if (c > contrast[group]) contrast[group] = c, phaseOf[group] = phase;
    }
  }

  // Beats divided in three or in two.
  double thirds = 0, halves = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double step = beatFrames[i + 1] - beatFrames[i];
    thirds += 0.5 * (PeakNear(envelope.strength, beatFrames[i] + step / 3) + PeakNear(envelope.strength, beatFrames[i] + 2 * step / 3));
    halves += PeakNear(envelope.strength, beatFrames[i] + step / 2);
  }
  const bool compound = thirds > kCompoundRatio * halves && thirds > 0;

  size_t group = 4;
  if (contrast[3] > kTripleMargin * contrast[4] && contrast[3] > kTripleMargin * contrast[2]) group = 3;
  if (compound) {
    // Bars of two dotted quarters: the one compound meter of those the grid offers.
    guess.meter = Meter{6, 8};
    group = 2;
  } else {
    guess.meter = group == 3 ? Meter{3, 4} : Meter{4, 4};
  }
  guess.firstDownbeat = phaseOf[group];
  return guess;
}
