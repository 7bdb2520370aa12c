#include "recognition/beat/TempoPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kWindowSeconds = 8.0;
constexpr double kHopSeconds = 2.0;
// The cost of a change of period between windows, per squared log ratio.
constexpr double kChangeCost = 30.0;
// How far the windows' periods may lie from the whole recording's, as a ratio either way.
constexpr double kWindowRange = 1.5;
// What the autocorrelation at a bar of three or four periods adds to a period's score, in the windows as in the
// whole recording's (where the window holds two bars of four of its slowest period).
constexpr double kBarTerm = 0.5;

// The strength smoothed over five frames: the peaks of clicks and drums are a frame or two wide, and a
// period between two whole lags would split their autocorrelation between both.
std::vector<float> Smoothed(const std::vector<float>& o) {
  std::vector<float> out(o.size(), 0.0f);
  const float kernel[5] = {1, 2, 3, 2, 1};
  for (size_t k = 0; k < o.size(); ++k) {
    float sum = 0;
    for (int j = -2; j <= 2; ++j) {
      const long at = static_cast<long>(k) + j;
      if (at >= 0 && at < static_cast<long>(o.size())) sum += kernel[j + 2] * o[static_cast<size_t>(at)];
    }
    out[k] = sum / 9.0f;
  }
  return out;
}

// Autocorrelation of x[0..n) at one lag, over the products that exist, per product.
double Autocorrelation(const float* x, int n, int lag) {
  if (lag >= n) return 0.0;
  // Eight sums side by side, so that the products need not wait on one another.
  float sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int i = lag;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) sums[j] += x[i + j] * x[i + j - lag];
  double sum = 0;
  for (; i < n; ++i) sum += static_cast<double>(x[i]) * x[i - lag];
  for (float part : sums) sum += part;
  return sum / (n - lag);
}

// The beat period of the whole recording, in frames: the lag whose autocorrelation, with that at two beats
// and at a bar of three or four beats, is the strongest under the prior. The bar's term tells the beat
// from one and a half beats or two thirds of one, which repeat nearly as well over a beat or two.
int MainLag(const std::vector<float>& x, int minLag, int maxLag, const std::vector<double>& prior) {
  const int n = static_cast<int>(x.size());
  std::vector<double> ac(static_cast<size_t>(4 * maxLag + 1), -1.0);
  auto at = [&](int lag) {
    if (ac[static_cast<size_t>(lag)] < 0) ac[static_cast<size_t>(lag)] = Autocorrelation(x.data(), n, lag);
    return ac[static_cast<size_t>(lag)];
  };
  int best = minLag;
  double bestScore = -1;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    const double score = (at(lag) + 0.5 * at(2 * lag) + 0.5 * std::max(at(3 * lag), at(4 * lag))) * prior[lag - minLag];
    if (score > bestScore) bestScore = score, best = lag;
  }
  return best;
}

}  // namespace

TempoPath FindTempoPath(const OnsetEnvelope& envelope, const TempoRange& range) {
  const double minBeatsPerMinute = range.slowest, maxBeatsPerMinute = range.fastest;
  TempoPath path;
  const std::vector<float> o = Smoothed(envelope.strength);
  const double fps = envelope.framesPerSecond;
  const int fullMinLag = std::max(2, static_cast<int>(std::floor(fps * 60.0 / maxBeatsPerMinute)));
  const int fullMaxLag = static_cast<int>(std::ceil(fps * 60.0 / minBeatsPerMinute));
  const int frames = static_cast<int>(o.size());
  if (frames < 2 * fullMinLag + 2) return path;
  std::vector<double> fullPrior(static_cast<size_t>(fullMaxLag - fullMinLag + 1));
  for (int l = 0; l <= fullMaxLag - fullMinLag; ++l) {
    const double bpm = 60.0 * fps / (fullMinLag + l);
    const double octaves = std::log2(bpm / range.preferred) / range.octaves;
    fullPrior[static_cast<size_t>(l)] = std::exp(-0.5 * octaves * octaves);
  }
  // The windows look for the period within half as slow and half as fast again as the whole's.
  const int mainLag = MainLag(o, fullMinLag, fullMaxLag, fullPrior);
  const int minLag = std::max(fullMinLag, static_cast<int>(std::floor(mainLag / kWindowRange)));
  const int maxLag = std::min(fullMaxLag, static_cast<int>(std::ceil(mainLag * kWindowRange)));
  const int lags = maxLag - minLag + 1;
  const int window = std::min(frames, static_cast<int>(kWindowSeconds * fps));
  const int hop = std::max(1, static_cast<int>(kHopSeconds * fps));
  const int windows = frames <= window ? 1 : (frames - window + hop - 1) / hop + 1;

  std::vector<double> prior(lags);
  for (int l = 0; l < lags; ++l) {
    const double bpm = 60.0 * fps / (minLag + l);
    const double octaves = std::log2(bpm / range.preferred) / range.octaves;
    prior[l] = std::exp(-0.5 * octaves * octaves);
  }

  // Each window's score of every period: the autocorrelation at the period and, half as much, at twice it
  // (a beat repeats at two beats too) and at a bar of three or four, under the prior; scaled so that the
  // window's best is 1. Without the bar the windows took the pulse that repeats best over a beat or two,
  // which over a tresillo's three, three and two eighths is the dotted quarter, though the whole recording's
  // period, judged with its bars, was the quarter.
  std::vector<float> score(static_cast<size_t>(windows) * lags);
  std::vector<double> ac(static_cast<size_t>(4 * maxLag + 2));
  double claritySum = 0;
  std::vector<double> zeroLag(windows), squaredMean(windows);
  std::vector<std::vector<double>> plain(windows);
  std::vector<std::vector<double>> raw(windows);
  for (int w = 0; w < windows; ++w) {
    const int start = std::min(w * hop, std::max(0, frames - window));
    const int end = std::min(frames, start + window);
    const float* x = o.data() + start;
    const int n = end - start;
    const int maxAc = std::min(n - 1, 2 * maxLag + 1);
    const bool bars = 8 * maxLag <= n;
    std::fill(ac.begin(), ac.end(), 0.0);
    for (int lag = 0; lag <= maxAc; ++lag) {
      // Lag 0, the periods, and the doubles of the periods.
      if (lag > 0 && lag < minLag) continue;
      if (lag > maxLag && lag % 2 != 0) continue;
      ac[lag] = Autocorrelation(x, n, lag);
    }
    // And the bars of three and four periods (those not taken above).
    if (bars)
      for (int lag = minLag; lag <= maxLag; ++lag)
        for (int k : {3, 4})
          if (k * lag > maxAc || (k * lag > maxLag && k * lag % 2 != 0)) ac[k * lag] = Autocorrelation(x, n, k * lag);
    zeroLag[w] = ac[0];
    double mean = 0;
    for (int i = 0; i < n; ++i) mean += x[i];
    mean /= n;
    squaredMean[w] = mean * mean;
    plain[w].assign(ac.begin() + minLag, ac.begin() + maxLag + 1);
    // A pulse of half the beat repeats at two periods (slow music whose beat lies beyond the window's
    // periods), a pulse chosen by its bars at its bar: the clarity takes the best of them.
    for (int l = 0; l < lags; ++l) {
      const int lag = minLag + l;
      if (2 * lag <= maxAc) plain[w][l] = std::max(plain[w][l], ac[2 * lag]);
      if (bars) plain[w][l] = std::max({plain[w][l], ac[3 * lag], ac[4 * lag]});
    }
    raw[w].resize(lags);
    double best = 0;
    for (int l = 0; l < lags; ++l) {
      const int lag = minLag + l;
      const double twice = 2 * lag <= maxAc ? ac[2 * lag] : 0.0;
      const double bar = bars ? std::max(ac[3 * lag], ac[4 * lag]) : 0.0;
      const double s = (ac[lag] + 0.5 * twice + kBarTerm * bar) * prior[l];
      raw[w][l] = s;
      best = std::max(best, s);
    }
    for (int l = 0; l < lags; ++l) score[static_cast<size_t>(w) * lags + l] = best > 0 ? static_cast<float>(raw[w][l] / best) : 0.0f;
  }

  // Viterbi over the windows.
  std::vector<double> change(static_cast<size_t>(lags) * lags);
  for (int a = 0; a < lags; ++a)
    for (int b = 0; b < lags; ++b) {
      const double r = std::log(static_cast<double>(minLag + a) / (minLag + b));
      change[static_cast<size_t>(a) * lags + b] = kChangeCost * r * r;
    }
  std::vector<double> total(lags), next(lags);
  std::vector<int> from(static_cast<size_t>(windows) * lags, 0);
  for (int l = 0; l < lags; ++l) total[l] = score[l];
  for (int w = 1; w < windows; ++w) {
    for (int b = 0; b < lags; ++b) {
      double best = -std::numeric_limits<double>::infinity();
      int arg = 0;
      for (int a = 0; a < lags; ++a) {
        const double v = total[a] - change[static_cast<size_t>(a) * lags + b];
        if (v > best) best = v, arg = a;
      }
      next[b] = best + score[static_cast<size_t>(w) * lags + b];
      from[static_cast<size_t>(w) * lags + b] = arg;
    }
    std::swap(total, next);
  }
  std::vector<int> chosen(windows);
  chosen[windows - 1] = static_cast<int>(std::max_element(total.begin(), total.end()) - total.begin());
  for (int w = windows - 1; w > 0; --w) chosen[w - 1] = from[static_cast<size_t>(w) * lags + chosen[w]];

  // A period between whole lags from the parabola through the scores around the chosen one; the
  // clarity from the plain autocorrelation.
  std::vector<double> centres(windows), periods(windows);
  for (int w = 0; w < windows; ++w) {
    const int l = chosen[w];
    double offset = 0;
    if (l > 0 && l + 1 < lags) {
      const double a = raw[w][l - 1], b = raw[w][l], c = raw[w][l + 1];
      const double d = a - 2 * b + c;
      if (d < 0) offset = std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
    }
    periods[w] = minLag + l + offset;
    const int start = std::min(w * hop, std::max(0, frames - window));
    centres[w] = start + std::min(window, frames) / 2.0;
    // The autocorrelation of the strength less its mean: about 0 for noise, whose strength never repeats.
    const double spread = zeroLag[w] - squaredMean[w];
    claritySum += spread > 0 ? std::clamp((plain[w][l] - squaredMean[w]) / spread, 0.0, 1.0) : 0.0;
  }
  path.clarity = claritySum / windows;
  path.period.resize(frames);
  for (int k = 0; k < frames; ++k) {
    if (windows == 1 || k <= centres[0]) {
      path.period[k] = static_cast<float>(periods[0]);
      continue;
    }
    if (k >= centres[windows - 1]) {
      path.period[k] = static_cast<float>(periods[windows - 1]);
      continue;
    }
    const int w = std::min(windows - 2, static_cast<int>((k - centres[0]) / hop));
    const double t = std::clamp((k - centres[w]) / (centres[w + 1] - centres[w]), 0.0, 1.0);
    path.period[k] = static_cast<float>(periods[w] + t * (periods[w + 1] - periods[w]));
  }
  return path;
}
