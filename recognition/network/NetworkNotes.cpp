#include "recognition/network/NetworkNotes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <stdexcept>
#include <utility>

#include "recognition/network/NetworkRefinedNotes.h"

namespace {

constexpr int kKeys = kNetworkNoteKeys;
// Frames a note may stay below the frame threshold and go on.
constexpr int kEnergyTolerance = 11;
// The rise of the note output over this many frames may stand in for an onset.
constexpr int kRiseFrames = 2;
// The network's note output for the highest keys stays low while they sound (a steady C8 reads 0.29, a
// piano's 0.2 to 0.3): the refined notes hear them at this share of the frame threshold.
constexpr int kWeakTopKeys = 4;
constexpr double kWeakTopKeyShare = 0.6;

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

namespace {

// Frames before a frame at or above the frame threshold that a note may take in: a note goes on through
// up to kEnergyTolerance - 1 frames below the threshold, and an onset may lie as many frames before its
// first loud frame.
constexpr int kLeadFrames = kEnergyTolerance;
constexpr int kRecentFrames = kLeadFrames + 1;

// A cell that may become an onset peak: its onset and rise. (A note from an onset holds more than one frame,
// so its onset lies among the kept frames before its first loud one.)
struct TOnsetCell {
  uint32_t cell;  // frame * 88 + key
  float onset;
  double rise;
  int Frame() const { return static_cast<int>(cell / kKeys); }
  int Key() const { return static_cast<int>(cell % kKeys); }
};

// One key's kept frames: runs of consecutive frames, their note outputs, and which have been spent.
class TKeyFrames {
public:
  void Keep(int frame, float value) {
    if (runFirst_.empty() || runFirst_.back() + static_cast<int>(values_.size() - runAt_.back()) != frame) {
      runFirst_.push_back(frame);
      runAt_.push_back(values_.size());
    }
    values_.push_back(value);
  }
  void StartSpending() { spent_.assign(values_.size(), false); }
  // The note output at or above which a frame of this key is loud.
  double threshold = 0;
  size_t Size() const { return values_.size(); }

  // A place among the kept frames: the run and the index of the value.
  struct TAt {
    size_t run;
    size_t i;
  };
  // The first kept frame at or after `frame` (i == Size() when none).
  TAt From(int frame) const {
    size_t run = static_cast<size_t>(std::upper_bound(runFirst_.begin(), runFirst_.end(), frame) - runFirst_.begin());
    if (run > 0) {
      const size_t r = run - 1;
      const size_t i = runAt_[r] + static_cast<size_t>(frame - runFirst_[r]);
      if (i < RunEnd(r)) return {r, i};
    }
    return {run, run < runAt_.size() ? runAt_[run] : values_.size()};
  }
  // The last kept frame at or before `frame` (i == Size() when none).
  TAt Until(int frame) const {
    const size_t run =
        static_cast<size_t>(std::upper_bound(runFirst_.begin(), runFirst_.end(), frame) - runFirst_.begin());
    if (run == 0) return {0, values_.size()};
    const size_t r = run - 1;
    return {r, std::min(runAt_[r] + static_cast<size_t>(frame - runFirst_[r]), RunEnd(r) - 1)};
  }
  bool Valid(const TAt& at) const { return at.i < values_.size(); }
  int FrameOf(const TAt& at) const { return runFirst_[at.run] + static_cast<int>(at.i - runAt_[at.run]); }
  void Next(TAt& at) const {
    if (++at.i == RunEnd(at.run)) ++at.run;
  }
  void Previous(TAt& at) const {
    if (at.i == 0) {
      at.i = values_.size();
      return;
    }
    if (at.i == runAt_[at.run]) --at.run;
    --at.i;
  }
  float Value(const TAt& at) const { return values_[at.i]; }
  bool Spent(const TAt& at) const { return spent_[at.i]; }
  void Spend(const TAt& at) { spent_[at.i] = true; }
  // Spends the kept frames [from, to].
  void SpendFrames(int from, int to) {
    for (TAt at = From(from); Valid(at) && FrameOf(at) <= to; Next(at)) spent_[at.i] = true;
  }

private:
  size_t RunEnd(size_t run) const { return run + 1 < runAt_.size() ? runAt_[run + 1] : values_.size(); }

  std::vector<int> runFirst_;   // the first frame of each run
  std::vector<size_t> runAt_;   // the index of its first value
  std::deque<float> values_;    // note outputs (grown without moving: no copy of the whole at any time)
  std::vector<bool> spent_;     // made at the end
};

}  // namespace

struct TNetworkNoteMaker::TState {
  int total;
  TNetworkNoteSettings settings;
  int next = 0;
  double onsetMax = 0, riseMax = 0;
  std::vector<float> recent;     // the note outputs of the last kRecentFrames frames, frame t at t % kRecentFrames
  std::vector<int> lastKept;     // per key, the last frame kept (-1: none)
  std::vector<TKeyFrames> keys;  // per key, the frames kept
  std::deque<TOnsetCell> onsets;

  float Recent(int frame, int key) const {
    return recent[static_cast<size_t>(frame % kRecentFrames) * kKeys + key];
  }
  void Frame(int t, const float* note, const float* onset);
  bool IsAbove(const TKeyFrames& cells, const TKeyFrames::TAt& at) const {
    return !(static_cast<double>(cells.Value(at)) < cells.threshold) && !cells.Spent(at);
  }
  // The last frame at or above the threshold that a note going forwards from `from` reaches (`from` when
  // none), frames before `limit` only.
  int LastLoudAfter(const TKeyFrames& cells, int from, int limit) const;
  // The first such frame going backwards from `from`, frames from `limit` on.
  int FirstLoudBefore(const TKeyFrames& cells, int from, int limit) const;
  void Spend(int key, int from, int to) {
    for (int k = std::max(key - 1, 0); k <= std::min(key + 1, kKeys - 1); ++k)
      keys[static_cast<size_t>(k)].SpendFrames(from, to);
  }
  // The mean note output of frames [from, to) of a key, summed in order.
  double Mean(int key, int from, int to) const;
  // The note outputs of frames [from, to) of a key.
  std::vector<float> Values(int key, int from, int to) const;
  // onsets (when not null) gets the onset peak of every note, in order; unmade (when not null) the peaks
  // that made no note.
  std::vector<TNetworkNote> OnsetNotes(std::vector<double>* peaks, std::vector<TNetworkOnsetPeak>* unmade = nullptr);
  void LoudestFrameNotes(std::vector<TNetworkNote>& notes);
};

void TNetworkNoteMaker::TState::Frame(int t, const float* note, const float* onset) {
  std::copy(note, note + kKeys, recent.begin() + static_cast<std::ptrdiff_t>((t % kRecentFrames) * kKeys));
  for (int k = 0; k < kKeys; ++k) onsetMax = std::max(onsetMax, static_cast<double>(onset[k]));
  for (int k = 0; k < kKeys; ++k) {
    const double now = note[k];
    double rise = 0;
    if (t >= kRiseFrames) {
      const double one = now - Recent(t - 1, k);
      const double two = now - Recent(t - 2, k);
      rise = std::max(std::min(one, two), 0.0);
      riseMax = std::max(riseMax, rise);
    }
    // Scaled, the rise is at most the largest onset (at most 1) times its share of the largest rise: one
    // at or below the threshold's share of the largest so far never passes the threshold.
    const double threshold = settings.onsetThreshold;
    if (static_cast<double>(onset[k]) > threshold || (rise > 0 && rise > threshold * riseMax * (1 - 1e-9)))
      onsets.push_back({static_cast<uint32_t>(At(t, k)), onset[k], rise});
    TKeyFrames& cells = keys[static_cast<size_t>(k)];
    if (!(now < cells.threshold)) {
      for (int f = std::max(t - kLeadFrames, lastKept[static_cast<size_t>(k)] + 1); f < t; ++f) cells.Keep(f, Recent(f, k));
      cells.Keep(t, note[k]);
      lastKept[static_cast<size_t>(k)] = t;
    }
  }
}

int TNetworkNoteMaker::TState::LastLoudAfter(const TKeyFrames& cells, int from, int limit) const {
  int last = from;
  for (TKeyFrames::TAt at = cells.From(from + 1); cells.Valid(at); cells.Next(at)) {
    const int f = cells.FrameOf(at);
    if (f >= limit || f - last > kEnergyTolerance) break;
    if (IsAbove(cells, at)) last = f;
  }
  return last;
}

int TNetworkNoteMaker::TState::FirstLoudBefore(const TKeyFrames& cells, int from, int limit) const {
  int first = from;
  if (from - 1 < limit) return first;
  for (TKeyFrames::TAt at = cells.Until(from - 1); cells.Valid(at); cells.Previous(at)) {
    const int f = cells.FrameOf(at);
    if (f < limit || first - f > kEnergyTolerance) break;
    if (IsAbove(cells, at)) first = f;
  }
  return first;
}

double TNetworkNoteMaker::TState::Mean(int key, int from, int to) const {
  const TKeyFrames& cells = keys[static_cast<size_t>(key)];
  double sum = 0;
  TKeyFrames::TAt at = cells.From(from);
  for (int f = from; f < to; ++f, cells.Next(at)) {
    if (!cells.Valid(at) || cells.FrameOf(at) != f) throw std::logic_error("network note over a frame not kept");
    sum += cells.Value(at);
  }
  return sum / (to - from);
}

std::vector<float> TNetworkNoteMaker::TState::Values(int key, int from, int to) const {
  const TKeyFrames& cells = keys[static_cast<size_t>(key)];
  std::vector<float> values;
  values.reserve(static_cast<size_t>(std::max(to - from, 0)));
  TKeyFrames::TAt at = cells.From(from);
  for (int f = from; f < to; ++f, cells.Next(at)) {
    if (!cells.Valid(at) || cells.FrameOf(at) != f) throw std::logic_error("network note over a frame not kept");
    values.push_back(cells.Value(at));
  }
  return values;
}

std::vector<TNetworkNote> TNetworkNoteMaker::TState::OnsetNotes(std::vector<double>* peaks,
                                                                 std::vector<TNetworkOnsetPeak>* unmade) {
  std::vector<TNetworkNote> notes;
  // The inferred onsets of the cells that may be peaks, with the whole signal's scale; the others lie at or
  // below the threshold, so they neither pass it nor stop a cell that does from being a peak. The cells
  // came in frame by frame, key by key: in order.
  std::vector<double> inferred(onsets.size());
  for (size_t i = 0; i < onsets.size(); ++i) {
    const double scaled = onsetMax * onsets[i].rise / riseMax;
    inferred[i] = std::isnan(scaled) ? scaled : std::max(static_cast<double>(onsets[i].onset), scaled);
  }
  const auto find = [&](int frame, int key) -> const double* {
    const uint32_t cell = static_cast<uint32_t>(At(frame, key));
    const auto at = std::lower_bound(onsets.begin(), onsets.end(), cell,
                                     [](const TOnsetCell& c, uint32_t value) { return c.cell < value; });
    return at != onsets.end() && at->cell == cell ? &inferred[static_cast<size_t>(at - onsets.begin())] : nullptr;
  };
  const double onsetThreshold = settings.onsetThreshold;
  for (size_t n = onsets.size(); n-- > 0;) {
    const int frame = onsets[n].Frame(), key = onsets[n].Key();
    const double x = inferred[n];
    if (!(x > onsetThreshold) || frame >= total - 1) continue;
    const double* before = frame > 0 ? find(frame - 1, key) : nullptr;
    const double* after = find(frame + 1, key);
    if ((before && !(x > *before)) || (after && !(x > *after))) continue;
    const TKeyFrames& cells = keys[static_cast<size_t>(key)];
    const int end = LastLoudAfter(cells, frame, total - 1) + 1;
    if (end - frame <= settings.minNoteFrames) {
      if (unmade) {
        float loudest = 0;
        for (TKeyFrames::TAt at = cells.From(frame);
             cells.Valid(at) && cells.FrameOf(at) <= frame + settings.minNoteFrames; cells.Next(at))
          loudest = std::max(loudest, cells.Value(at));
        unmade->push_back({frame, key, x, loudest});
      }
      continue;
    }
    Spend(key, frame, end - 1);
    notes.push_back({frame, end - frame, key, Mean(key, frame, end)});
    if (peaks) peaks->push_back(x);
  }
  return notes;
}

void TNetworkNoteMaker::TState::LoudestFrameNotes(std::vector<TNetworkNote>& notes) {
  std::vector<TCandidate> candidates;
  for (int k = 0; k < kKeys; ++k) {
    const TKeyFrames& cells = keys[static_cast<size_t>(k)];
    for (TKeyFrames::TAt at = cells.From(0); cells.Valid(at); cells.Next(at))
      if (static_cast<double>(cells.Value(at)) > cells.threshold && !cells.Spent(at))
        candidates.push_back({cells.Value(at), cells.FrameOf(at), k});
  }
  std::sort(candidates.begin(), candidates.end(), LouderFirst);
  for (const TCandidate& c : candidates) {
    TKeyFrames& cells = keys[static_cast<size_t>(c.key)];
    const TKeyFrames::TAt at = cells.From(c.frame);
    if (cells.Spent(at)) continue;
    cells.Spend(at);
    // Forwards through frames before the last, backwards down to frame 1; every frame passed is spent,
    // the frames below the threshold that end the walk too.
    const int last = LastLoudAfter(cells, c.frame, total - 1);
    const int first = FirstLoudBefore(cells, c.frame, 1);
    if (c.frame + 1 <= std::min(total - 2, last + kEnergyTolerance))
      Spend(c.key, c.frame + 1, std::min(total - 2, last + kEnergyTolerance));
    if (std::max(1, first - kEnergyTolerance) <= c.frame - 1) Spend(c.key, std::max(1, first - kEnergyTolerance), c.frame - 1);
    // The note ends before its last loud frame.
    if (last - first <= settings.minNoteFrames) continue;
    notes.push_back({first, last - first, c.key, Mean(c.key, first, last)});
  }
}

TNetworkNoteMaker::TNetworkNoteMaker(int totalFrames, const TNetworkNoteSettings& settings)
    : state_(std::make_unique<TState>()) {
  if (!(settings.onsetThreshold > 0) || !(settings.frameThreshold > 0) || settings.minNoteFrames < 1)
    throw std::invalid_argument("network note settings out of range");
  if (totalFrames > static_cast<int>(std::numeric_limits<uint32_t>::max() / kKeys / 2))
    throw std::length_error("too many network frames");
  state_->total = std::max(totalFrames, 0);
  state_->settings = settings;
  state_->recent.assign(static_cast<size_t>(kRecentFrames) * kKeys, 0.0f);
  state_->lastKept.assign(kKeys, -1);
  state_->keys.resize(kKeys);
  for (int k = 0; k < kKeys; ++k)
    state_->keys[static_cast<size_t>(k)].threshold =
        settings.frameThreshold * (settings.refined && k >= kKeys - kWeakTopKeys ? kWeakTopKeyShare : 1.0);
}

TNetworkNoteMaker::~TNetworkNoteMaker() = default;

void TNetworkNoteMaker::Push(int first, int count, const float* note, const float* onset) {
  TState& s = *state_;
  if (first != s.next || count < 0 || first + count > s.total)
    throw std::logic_error("network frames handed over out of order");
  for (int i = 0; i < count; ++i) s.Frame(first + i, note + static_cast<size_t>(i) * kKeys, onset + static_cast<size_t>(i) * kKeys);
  s.next += count;
}

std::vector<TNetworkNote> TNetworkNoteMaker::Finish(std::vector<int>* held,
                                                    std::vector<std::vector<TNetworkJoint>>* joints,
                                                    const TNetworkOctaveHeard& octaveHeard,
                                                    std::vector<TNetworkOnsetPeak>* unmade) {
  TState& s = *state_;
  if (s.next != s.total) throw std::logic_error("network frames missing at the end");
  for (TKeyFrames& k : s.keys) k.StartSpending();
  std::vector<double> peaks;
  if (unmade) unmade->clear();
  std::vector<TNetworkNote> notes =
      s.OnsetNotes(s.settings.refined ? &peaks : nullptr, s.settings.refined ? unmade : nullptr);
  s.LoudestFrameNotes(notes);
  if (!s.settings.refined) {
    if (held) {
      held->clear();
      for (const TNetworkNote& n : notes) held->push_back(n.frames);
    }
    if (joints) joints->assign(notes.size(), {});
    return notes;
  }
  std::vector<TNetworkNoteEvidence> evidence(notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    evidence[i].onset = i < peaks.size() ? peaks[i] : 0.0;
    evidence[i].values = s.Values(notes[i].key, notes[i].start, notes[i].start + notes[i].frames);
  }
  const TNetworkKeyOutput output = [&s](int key, int frame) {
    const TKeyFrames& cells = s.keys[static_cast<size_t>(key)];
    const TKeyFrames::TAt at = cells.From(frame);
    return cells.Valid(at) && cells.FrameOf(at) == frame ? cells.Value(at) : -1.0f;
  };
  return RefineNetworkNotes(notes, evidence, s.settings, {}, output, held, joints, octaveHeard);
}

size_t TNetworkNoteMaker::KeptCells() const {
  size_t cells = state_->onsets.size();
  for (const TKeyFrames& k : state_->keys) cells += k.Size();
  return cells;
}
