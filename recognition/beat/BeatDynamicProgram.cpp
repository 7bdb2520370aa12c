#include "recognition/beat/BeatDynamicProgram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// The phase a chain moves is counted over its last kDriftSteps steps, as the sum of their deviations from the
// period (in periods), less half what the kDriftSteps steps before them moved (a tempo path that reads the
// period a little off throughout, or a bend it follows late, moves every step alike). A move up to
// kFreeDrift of a period is free (a bend of the tempo); beyond it each step pays kDriftCost times the excess
// squared. A half-beat slip over two to four steps then costs some hundred units of the strength's spread,
// as a step of half a period more would: far more than the off-beats of a passage of syncopation repay.
constexpr int kDriftSteps = 4;
constexpr double kFreeDrift = 0.15;
constexpr double kDriftCost = 800.0;
constexpr double kSteadyShare = 0.5;
// Each frame keeps the deviations of its chain's last 2 kDriftSteps - 1 steps, the latest first.
constexpr int kKept = 2 * kDriftSteps - 1;

}  // namespace

std::vector<double> TrackBeatFrames(const OnsetEnvelope& envelope, const TempoPath& tempo, double tightness) {
  std::vector<double> beats;
  const std::vector<float>& o = envelope.strength;
  const int frames = static_cast<int>(o.size());
  if (frames == 0 || tempo.period.size() != o.size()) return beats;

  // The strength in units of its spread, so that the tightness means the same for every recording.
  double sum = 0, squares = 0;
  for (float v : o) sum += v, squares += static_cast<double>(v) * v;
  const double mean = sum / frames;
  const double spread = std::sqrt(std::max(1e-20, squares / frames - mean * mean));
  std::vector<double> strength(frames);
  for (int k = 0; k < frames; ++k) strength[k] = o[k] / spread;

  std::vector<double> score(frames);
  std::vector<int> back(frames, -1);
  std::vector<double> moved(static_cast<size_t>(frames) * kKept, 0.0);
  // Logarithms of the steps, looked up rather than computed for every pair of frames.
  const float longest = *std::max_element(tempo.period.begin(), tempo.period.end());
  std::vector<double> logOf(static_cast<size_t>(2.0 * longest) + 3, 0.0);
  for (size_t d = 1; d < logOf.size(); ++d) logOf[d] = std::log(static_cast<double>(d));
  for (int t = 0; t < frames; ++t) {
    const double period = tempo.period[t];
    const double logPeriod = std::log(period);
    const int from = t - static_cast<int>(std::lround(2.0 * period));
    const int to = t - static_cast<int>(std::lround(0.5 * period));
    double best = -std::numeric_limits<double>::infinity();
    int arg = -1;
    for (int p = std::max(0, from); p <= to; ++p) {
      const double r = logOf[static_cast<size_t>(t - p)] - logPeriod;
      const double* before = &moved[static_cast<size_t>(p) * kKept];
      double drift = (t - p) / period - 1.0, earlier = 0;
      for (int i = 0; i + 1 < kDriftSteps; ++i) drift += before[i];
      for (int i = kDriftSteps - 1; i < kKept; ++i) earlier += before[i];
      const double over = std::max(0.0, std::abs(drift - kSteadyShare * earlier) - kFreeDrift);
      const double v = score[p] - tightness * r * r - kDriftCost * over * over;
      if (v > best) best = v, arg = p;
    }
    // A chain may also start here (the first beat has no step before it).
    if (arg < 0 || best < 0) {
      score[t] = strength[t];
      back[t] = -1;
    } else {
      score[t] = strength[t] + best;
      back[t] = arg;
      double* kept = &moved[static_cast<size_t>(t) * kKept];
      const double* before = &moved[static_cast<size_t>(arg) * kKept];
      kept[0] = (t - arg) / period - 1.0;
      for (int i = 1; i < kKept; ++i) kept[i] = before[i - 1];
    }
  }

  // The chain ends at the best score within the last period, among frames about as good as the end's
  // best (a chain may not stop short of the end to avoid its last weak beats).
  const int lastPeriod = static_cast<int>(std::lround(tempo.period[frames - 1]));
  const int tailStart = std::max(0, frames - lastPeriod);
  int end = tailStart;
  for (int t = tailStart; t < frames; ++t)
    if (score[t] > score[end]) end = t;
  std::vector<int> chain;
  for (int t = end; t >= 0; t = back[t]) chain.push_back(t);
  std::reverse(chain.begin(), chain.end());

  // Each beat at the vertex of the parabola through the strength around it.
  for (int t : chain) {
    double at = t;
    if (t > 0 && t + 1 < frames) {
      const double a = o[t - 1], b = o[t], c = o[t + 1];
      const double d = a - 2 * b + c;
      if (b >= a && b >= c && d < 0) at += std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
    }
    beats.push_back(at);
  }
  return beats;
}
