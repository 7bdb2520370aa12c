#include "recognition/network/NetworkRefinedNotes.h"

#include <algorithm>
#include <cstddef>

namespace {

// Intervals in semitones from a note to its 2nd, 3rd, 4th, 5th and 6th harmonics.
constexpr int kHarmonicIntervals[] = {12, 19, 24, 28, 31};

// The frames a note keeps once its output has fallen well below its peak for good.
int EndFrames(const TNetworkNoteEvidence& e, int frames, int shortest, const TNetworkRefineSettings& refine) {
  const int n = std::min(frames, static_cast<int>(e.values.size()));
  if (n <= 0) return frames;
  const auto peakAt = std::max_element(e.values.begin(), e.values.begin() + n);
  const double low = refine.endShare * *peakAt;
  int quiet = 0;
  for (int i = static_cast<int>(peakAt - e.values.begin()) + 1; i < n; ++i) {
    if (e.values[static_cast<size_t>(i)] < low) {
      if (++quiet >= refine.endFrames) return std::max(i + 1 - quiet, std::min(shortest, frames));
    } else {
      quiet = 0;
    }
  }
  return frames;
}

double MeanOf(const std::vector<float>& values, int frames, double otherwise) {
  const int n = std::min(frames, static_cast<int>(values.size()));
  if (n <= 0) return otherwise;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += values[static_cast<size_t>(i)];
  return sum / n;
}

}  // namespace

std::vector<TNetworkNote> RefineNetworkNotes(const std::vector<TNetworkNote>& notes,
                                             const std::vector<TNetworkNoteEvidence>& evidence,
                                             const TNetworkNoteSettings& settings,
                                             const TNetworkRefineSettings& refine) {
  // Notes of a key that touch, joined where the later one's onset is not strong and the output holds.
  std::vector<size_t> order(notes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return notes[a].key != notes[b].key ? notes[a].key < notes[b].key : notes[a].start < notes[b].start;
  });
  std::vector<TNetworkNote> joined;
  std::vector<TNetworkNoteEvidence> joinedEvidence;
  std::vector<size_t> firstOf;  // the given note each joined note begins with (its place in the order)
  for (size_t i : order) {
    const TNetworkNote& n = notes[i];
    TNetworkNoteEvidence e = i < evidence.size() ? evidence[i] : TNetworkNoteEvidence{};
    if (!joined.empty()) {
      TNetworkNote& before = joined.back();
      TNetworkNoteEvidence& was = joinedEvidence.back();
      if (before.key == n.key && before.start + before.frames == n.start && e.onset < refine.mergeOnset &&
          !was.values.empty() && !e.values.empty()) {
        const float peak = std::min(*std::max_element(was.values.begin(), was.values.end()),
                                    *std::max_element(e.values.begin(), e.values.end()));
        const size_t tail = std::min<size_t>(3, was.values.size()), head = std::min<size_t>(2, e.values.size());
        const float joint = std::min(*std::min_element(was.values.end() - static_cast<std::ptrdiff_t>(tail), was.values.end()),
                                     *std::min_element(e.values.begin(), e.values.begin() + static_cast<std::ptrdiff_t>(head)));
        if (joint >= refine.mergeLevel * peak) {
          before.frames += n.frames;
          was.values.insert(was.values.end(), e.values.begin(), e.values.end());
          continue;
        }
      }
    }
    joined.push_back(n);
    joinedEvidence.push_back(std::move(e));
    firstOf.push_back(i);
  }
  // Back in the order given.
  std::vector<size_t> back(joined.size());
  for (size_t j = 0; j < back.size(); ++j) back[j] = j;
  std::sort(back.begin(), back.end(), [&](size_t a, size_t b) { return firstOf[a] < firstOf[b]; });

  const size_t count = joined.size();
  std::vector<TNetworkNote> shaped(count);
  std::vector<double> onset(count, 0.0);
  for (size_t i = 0; i < count; ++i) {
    const TNetworkNote& n = joined[back[i]];
    const TNetworkNoteEvidence& e = joinedEvidence[back[i]];
    shaped[i] = n;
    onset[i] = e.onset;
    // Shorter notes than the shortest one the settings keep are never made: an end moved earlier keeps
    // at least that length.
    shaped[i].frames = EndFrames(e, n.frames, settings.minNoteFrames + 1, refine);
    shaped[i].amplitude = MeanOf(e.values, shaped[i].frames, n.amplitude);
  }
  std::vector<bool> dropped(count, false);

  // Grown notes that are not loud.
  for (size_t i = 0; i < count; ++i)
    if (onset[i] <= 0 && shaped[i].amplitude < refine.grownAmplitude) dropped[i] = true;

  // Harmonics: lower notes decide first, so that a harmonic of a harmonic does not keep a note.
  std::vector<size_t> byStart(count);
  for (size_t i = 0; i < count; ++i) byStart[i] = i;
  std::sort(byStart.begin(), byStart.end(), [&](size_t a, size_t b) { return shaped[a].start < shaped[b].start; });
  std::vector<size_t> byKey(byStart);
  std::stable_sort(byKey.begin(), byKey.end(), [&](size_t a, size_t b) { return shaped[a].key < shaped[b].key; });
  for (size_t i : byKey) {
    if (dropped[i]) continue;
    const TNetworkNote& n = shaped[i];
    // The notes starting within the window around this one's start.
    const auto from = std::lower_bound(byStart.begin(), byStart.end(), n.start - refine.harmonicFrames,
                                       [&](size_t a, int start) { return shaped[a].start < start; });
    for (auto at = from; at != byStart.end() && shaped[*at].start <= n.start + refine.harmonicFrames; ++at) {
      const size_t j = *at;
      if (j == i || dropped[j]) continue;
      const int interval = n.key - shaped[j].key;
      if (std::find(std::begin(kHarmonicIntervals), std::end(kHarmonicIntervals), interval) ==
          std::end(kHarmonicIntervals))
        continue;
      if (n.amplitude < refine.harmonicShare * shaped[j].amplitude && onset[i] < refine.harmonicOnset * onset[j] + 1e-12) {
        dropped[i] = true;
        break;
      }
    }
  }

  // Notes far quieter than the loudest one sounding with them.
  int lastFrame = 0;
  for (const TNetworkNote& n : shaped) lastFrame = std::max(lastFrame, n.start + n.frames);
  std::vector<float> loudest(static_cast<size_t>(lastFrame) + 1, 0.0f);
  for (size_t i = 0; i < count; ++i) {
    if (dropped[i]) continue;
    for (int t = shaped[i].start; t < shaped[i].start + shaped[i].frames; ++t)
      loudest[static_cast<size_t>(t)] = std::max(loudest[static_cast<size_t>(t)], static_cast<float>(shaped[i].amplitude));
  }
  std::vector<TNetworkNote> kept;
  kept.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (dropped[i]) continue;
    const TNetworkNote& n = shaped[i];
    float around = 0;
    for (int t = n.start; t < n.start + n.frames; ++t) around = std::max(around, loudest[static_cast<size_t>(t)]);
    if (n.amplitude < refine.quietShare * around) continue;
    kept.push_back(n);
  }
  return kept;
}
