#include "noteeditor/selection/TapTempo.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLongestGap = 2.0;  // seconds between taps of one series
constexpr double kShortestBeat = 0.1;

}  // namespace

void TTapTempo::Tap(double seconds) {
  if (!std::isfinite(seconds)) return;
  if (!taps_.empty() && (seconds <= taps_.back() || seconds - taps_.back() > kLongestGap)) taps_.clear();
  taps_.push_back(seconds);
}

std::optional<TempoMap> TTapTempo::Map(Meter meter) const {
  const size_t n = taps_.size();
  if (n < 2) return std::nullopt;
  // The least-squares line t = first + i * beat through the taps: one late or early tap moves it little.
  const double meanIndex = (static_cast<double>(n) - 1) / 2;
  double meanTime = 0;
  for (double t : taps_) meanTime += t;
  meanTime /= static_cast<double>(n);
  double covariance = 0, variance = 0;
  for (size_t i = 0; i < n; ++i) {
    covariance += (static_cast<double>(i) - meanIndex) * (taps_[i] - meanTime);
    variance += (static_cast<double>(i) - meanIndex) * (static_cast<double>(i) - meanIndex);
  }
  const double beat = covariance / variance;
  if (!(beat >= kShortestBeat && beat <= kLongestGap)) return std::nullopt;
  if (!meter.Valid()) meter = Meter{};
  double downbeat = meanTime - beat * meanIndex;
  // A first tap fitted before time 0 moves on by whole bars.
  const double bar = beat * meter.BeatsPerBar();
  if (downbeat < 0) downbeat += std::ceil(-downbeat / bar) * bar;
  return SteadyGrid(60.0 / beat * meter.BeatQuarters(), meter, downbeat);
}

TempoMap SteadyGrid(double quartersPerMinute, Meter meter, double downbeatSeconds) {
  if (!(std::isfinite(quartersPerMinute) && quartersPerMinute > 0)) quartersPerMinute = 120.0;
  if (!meter.Valid()) meter = Meter{};
  if (!(std::isfinite(downbeatSeconds) && downbeatSeconds > 0)) downbeatSeconds = 0.0;
  const double beat = 60.0 / quartersPerMinute * meter.BeatQuarters();
  // The beats from the earliest one at or after 0 that keeps the downbeat's phase, to a beat past it.
  const double before = std::floor(downbeatSeconds / beat + 1e-9);
  std::vector<double> beats;
  beats.reserve(static_cast<size_t>(before) + 3);
  for (double k = before; k >= 0; --k) beats.push_back(std::max(0.0, downbeatSeconds - k * beat));
  beats.push_back(downbeatSeconds + beat);
  // The stretch before the first beat is one short beat of its own, so that the bar line stays where the
  // user put it: a found map's lead-in of under half a beat moves its first beat to 0, which here would
  // move the downbeat and slow the whole grid.
  size_t downbeat = static_cast<size_t>(before);
  if (beats.front() >= 0.001) {
    beats.insert(beats.begin(), 0.0);
    ++downbeat;
  }
  return TempoMap::FromBeats(beats, meter, downbeat, quartersPerMinute);
}
