#include "recognition/network/NetworkBends.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kNoteFloor = 0.15f;     // frames of a key quieter than this get no pitch
constexpr float kContourFloor = 0.05f;  // nor frames whose contour near the key is weaker
constexpr int kReachBins = 6;           // two semitones each way
constexpr double kWeightBins = 4.0;     // the spread of the weight that favours bins near the key
constexpr double kSteadyCents = 10;     // a bend within this is none,
constexpr size_t kEdgeFrames = 6;       // away from the first and last 70 ms
constexpr double kCentsPerBin = 100.0 / 3;
constexpr size_t kMedianReach = 2;      // the median takes the frames this far each way

}  // namespace

double TNetworkBendTracker::DeviationOf(const float* contour, int key) {
  const int centre = 3 * key + 1;
  const int low = std::max(0, centre - kReachBins), high = std::min(kNetworkContourBins - 1, centre + kReachBins);
  int best = -1;
  double bestWeighed = 0;
  for (int b = low; b <= high; ++b) {
    const double d = (b - centre) / kWeightBins;
    const double weighed = contour[b] * std::exp(-0.5 * d * d);
    if (weighed > bestWeighed) {
      bestWeighed = weighed;
      best = b;
    }
  }
  if (best < 0 || contour[best] < kContourFloor) return std::numeric_limits<double>::quiet_NaN();
  // Between bins: the centroid of the five bins around the strongest (the parabola through three, on the
  // values or their logarithms, reads a third of a semitone in steps).
  // At the ends of the contour the window narrows to stay even on both sides.
  const int reach = std::min({2, best, kNetworkContourBins - 1 - best});
  double weight = 0, moment = 0;
  for (int d = -reach; d <= reach; ++d) {
    const int b = best + d;
    weight += contour[b];
    moment += contour[b] * d;
  }
  const double shift = weight > 0 ? moment / weight : 0;
  return (best + shift - centre) * kCentsPerBin;
}

void TNetworkBendTracker::Push(int first, int count, const float* note, const float* contour) {
  for (int f = 0; f < count; ++f) {
    const float* n = note + static_cast<size_t>(f) * kNetworkKeys;
    const float* c = contour + static_cast<size_t>(f) * kNetworkContourBins;
    for (int key = 0; key < kNetworkKeys; ++key) {
      if (n[key] < kNoteFloor) continue;
      const double cents = DeviationOf(c, key);
      if (!std::isnan(cents)) keys_[key].push_back({first + f, static_cast<float>(cents)});
    }
  }
}

std::vector<int16_t> TNetworkBendTracker::BendOf(int start, int frames, int key) const {
  if (frames <= 0 || key < 0 || key >= kNetworkKeys) return {};
  const std::vector<TCell>& cells = keys_[key];
  auto it = std::lower_bound(cells.begin(), cells.end(), start, [](const TCell& c, int f) { return c.frame < f; });
  std::vector<double> raw(static_cast<size_t>(frames), std::numeric_limits<double>::quiet_NaN());
  bool any = false;
  for (; it != cells.end() && it->frame < start + frames; ++it) {
    raw[static_cast<size_t>(it->frame - start)] = it->cents;
    any = true;
  }
  if (!any) return {};
  // Gaps take the straight line between the frames beside them, or the nearest frame at either end.
  const size_t n = raw.size();
  size_t previous = n;
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(raw[i])) continue;
    if (previous == n) {
      for (size_t j = 0; j < i; ++j) raw[j] = raw[i];
    } else {
      for (size_t j = previous + 1; j < i; ++j)
        raw[j] = raw[previous] + (raw[i] - raw[previous]) * static_cast<double>(j - previous) / static_cast<double>(i - previous);
    }
    previous = i;
  }
  for (size_t j = previous + 1; j < n; ++j) raw[j] = raw[previous];
  // A median of 5 frames drops single wild frames; a mean of 3 smooths the steps between bins.
  std::vector<double> median(n), smooth(n);
  for (size_t i = 0; i < n; ++i) {
    double window[5];
    int m = 0;
    for (size_t j = i >= kMedianReach ? i - kMedianReach : 0; j <= std::min(n - 1, i + kMedianReach); ++j) window[m++] = raw[j];
    std::nth_element(window, window + m / 2, window + m);
    median[i] = window[m / 2];
  }
  double largest = 0;
  for (size_t i = 0; i < n; ++i) {
    double sum = 0;
    int m = 0;
    for (size_t j = i >= 1 ? i - 1 : 0; j <= std::min(n - 1, i + 1); ++j, ++m) sum += median[j];
    smooth[i] = sum / m;
    // The attack and the release waver on any instrument: a steady note is told by the frames between.
    const bool edge = n > 2 * kEdgeFrames + 2 && (i < kEdgeFrames || i >= n - kEdgeFrames);
    if (!edge) largest = std::max(largest, std::abs(smooth[i]));
  }
  if (largest < kSteadyCents) return {};
  std::vector<int16_t> cents;
  cents.reserve(n);
  for (double c : smooth) cents.push_back(static_cast<int16_t>(std::lround(c)));
  return cents;
}
