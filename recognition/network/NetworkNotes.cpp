#include "recognition/network/NetworkNotes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace {

constexpr int kKeys = kNetworkNoteKeys;
// Frames a note may stay below the frame threshold and go on.
constexpr int kEnergyTolerance = 11;
// The rise of the note output over this many frames may stand in for an onset.
constexpr int kRiseFrames = 2;

size_t At(int frame, int key) { return static_cast<size_t>(frame) * kKeys + key; }

// The onsets, raised where the note output rises sharply: the smaller of its rises over one and over two
// frames, none in the first two frames, scaled so that the largest rise equals the largest onset. Where no
// frame rises at all the scale is 0 / 0, which (as in the package) leaves no onset anywhere.
std::vector<double> InferredOnsets(const float* note, const float* onset, int count) {
  const size_t cells = static_cast<size_t>(count) * kKeys;
  std::vector<double> rise(cells, 0.0);
  double onsetMax = 0, riseMax = 0;
  for (size_t i = 0; i < cells; ++i) onsetMax = std::max(onsetMax, static_cast<double>(onset[i]));
  for (int t = kRiseFrames; t < count; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const double now = note[At(t, k)];
      const double one = now - note[At(t - 1, k)];
      const double two = now - note[At(t - 2, k)];
      const double r = std::max(std::min(one, two), 0.0);
      rise[At(t, k)] = r;
      riseMax = std::max(riseMax, r);
    }
  }
  std::vector<double> inferred(cells);
  for (size_t i = 0; i < cells; ++i) {
    const double scaled = onsetMax * rise[i] / riseMax;
    const double o = onset[i];
    inferred[i] = std::isnan(scaled) ? scaled : std::max(o, scaled);
  }
  return inferred;
}

// Whether a value is above both its neighbours in time (one at the edges). NaN is nobody's peak.
bool IsPeakInTime(const std::vector<double>& v, int count, int t, int k) {
  const double x = v[At(t, k)];
  if (t > 0 && !(x > v[At(t - 1, k)])) return false;
  if (t + 1 < count && !(x > v[At(t + 1, k)])) return false;
  return true;
}

// Spends a frame of a key and of the keys beside it.
void Spend(std::vector<float>& energy, int t, int k) {
  energy[At(t, k)] = 0;
  if (k + 1 < kKeys) energy[At(t, k + 1)] = 0;
  if (k > 0) energy[At(t, k - 1)] = 0;
}

double MeanOf(const float* note, int from, int to, int k) {
  double sum = 0;
  for (int t = from; t < to; ++t) sum += note[At(t, k)];
  return sum / (to - from);
}

struct TCandidate {
  float value;
  int frame;
  int key;
};

// The order in which the package finds the loudest frame left: the largest value; of equal ones the
// earliest frame; within it the highest key, but the first frame's lowest key before all others of that
// frame (its search starts from that cell and moves only to a larger value).
bool LouderFirst(const TCandidate& a, const TCandidate& b) {
  if (a.value != b.value) return a.value > b.value;
  if (a.frame != b.frame) return a.frame < b.frame;
  if (a.frame == 0 && (a.key == 0 || b.key == 0)) return a.key == 0 && b.key != 0;
  return a.key > b.key;
}

}  // namespace

std::vector<TNetworkNote> MakeNetworkNotes(const float* note, const float* onset, int count,
                                           const TNetworkNoteSettings& settings) {
  std::vector<TNetworkNote> notes;
  if (count <= 0) return notes;
  const double onsetThreshold = settings.onsetThreshold;
  const double frameThreshold = settings.frameThreshold;
  const int minFrames = settings.minNoteFrames;
  const size_t cells = static_cast<size_t>(count) * kKeys;

  // Onset peaks, taken from the last frame to the first, at one frame from the highest key down.
  const std::vector<double> inferred = InferredOnsets(note, onset, count);
  std::vector<float> energy(note, note + cells);
  for (int start = count - 1; start >= 0; --start) {
    for (int k = kKeys - 1; k >= 0; --k) {
      // A cell that is no peak counts as 0 against the threshold.
      const double peak = IsPeakInTime(inferred, count, start, k) ? inferred[At(start, k)] : 0.0;
      if (!(peak > onsetThreshold)) continue;
      if (start >= count - 1) continue;  // too close to the end
      int t = start + 1;
      int below = 0;  // frames since the note output fell below the threshold
      while (t < count - 1 && below < kEnergyTolerance) {
        if (static_cast<double>(energy[At(t, k)]) < frameThreshold)
          ++below;
        else
          below = 0;
        ++t;
      }
      t -= below;  // back to the last frame at or above the threshold
      if (t - start <= minFrames) continue;
      for (int f = start; f < t; ++f) Spend(energy, f, k);
      notes.push_back({start, t - start, k, MeanOf(note, start, t, k)});
    }
  }

  // The loudest frame left grows a note forwards and backwards, spending what it passes, until none is
  // left above the frame threshold. Frames only ever fall to 0, so the loudest left is the first of the
  // frames above the threshold now, in the order of their values, that has not been spent.
  std::vector<TCandidate> candidates;
  for (int t = 0; t < count; ++t)
    for (int k = 0; k < kKeys; ++k)
      if (static_cast<double>(energy[At(t, k)]) > frameThreshold) candidates.push_back({energy[At(t, k)], t, k});
  std::sort(candidates.begin(), candidates.end(), LouderFirst);
  for (const TCandidate& c : candidates) {
    if (energy[At(c.frame, c.key)] == 0) continue;
    const int k = c.key;
    energy[At(c.frame, k)] = 0;
    int t = c.frame + 1;
    int below = 0;
    while (t < count - 1 && below < kEnergyTolerance) {
      if (static_cast<double>(energy[At(t, k)]) < frameThreshold)
        ++below;
      else
        below = 0;
      Spend(energy, t, k);
      ++t;
    }
    const int end = t - 1 - below;
    t = c.frame - 1;
    below = 0;
    while (t > 0 && below < kEnergyTolerance) {
      if (static_cast<double>(energy[At(t, k)]) < frameThreshold)
        ++below;
      else
        below = 0;
      Spend(energy, t, k);
      --t;
    }
    const int start = t + 1 + below;
    if (end - start <= minFrames) continue;
    notes.push_back({start, end - start, k, MeanOf(note, start, end, k)});
  }
  return notes;
}

TNetworkNoteMaker::TNetworkNoteMaker(int totalFrames, const TNetworkNoteSettings& settings, TSink sink,
                                     int stretchFrames, int contextFrames)
    : total_(std::max(totalFrames, 0)),
      settings_(settings),
      sink_(std::move(sink)),
      stretch_(std::max(stretchFrames, 1)),
      context_(std::max(contextFrames, 0)) {}

bool TNetworkNoteMaker::IsLastStretch(int stretch) const {
  return static_cast<long long>(stretch + 1) * stretch_ + context_ >= total_;
}

void TNetworkNoteMaker::Push(int first, int count, const float* note, const float* onset) {
  if (first != next_ || count < 0 || first + count > total_)
    throw std::logic_error("network frames handed over out of order");
  note_.insert(note_.end(), note, note + static_cast<size_t>(count) * kKeys);
  onset_.insert(onset_.end(), onset, onset + static_cast<size_t>(count) * kKeys);
  next_ += count;
  MakeReadyStretches();
}

void TNetworkNoteMaker::Finish() {
  if (next_ != total_) throw std::logic_error("network frames missing at the end");
  MakeReadyStretches();
}

void TNetworkNoteMaker::MakeReadyStretches() {
  while (!done_ && total_ > 0) {
    const bool last = IsLastStretch(made_);
    const int coreStart = made_ * stretch_;
    const int coreEnd = last ? total_ : coreStart + stretch_;
    const int contextStart = std::max(0, coreStart - context_);
    const int contextEnd = last ? total_ : coreEnd + context_;
    if (next_ < contextEnd) return;
    const size_t offset = static_cast<size_t>(contextStart - held_) * kKeys;
    std::vector<TNetworkNote> made =
        MakeNetworkNotes(note_.data() + offset, onset_.data() + offset, contextEnd - contextStart, settings_);
    std::vector<TNetworkNote> kept;
    for (TNetworkNote n : made) {
      n.start += contextStart;
      if (n.start >= coreStart && n.start < coreEnd) kept.push_back(n);
    }
    std::sort(kept.begin(), kept.end(), [](const TNetworkNote& a, const TNetworkNote& b) {
      return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    ++made_;
    done_ = last;
    // The next stretch looks back no further than its context.
    const int keepFrom = std::min(std::max(0, coreEnd - context_), next_);
    if (keepFrom > held_) {
      const size_t drop = static_cast<size_t>(keepFrom - held_) * kKeys;
      note_.erase(note_.begin(), note_.begin() + static_cast<std::ptrdiff_t>(drop));
      onset_.erase(onset_.begin(), onset_.begin() + static_cast<std::ptrdiff_t>(drop));
      held_ = keepFrom;
    }
    sink_(kept);
  }
}
