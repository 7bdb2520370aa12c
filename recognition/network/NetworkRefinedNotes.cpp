#include "recognition/network/NetworkRefinedNotes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Intervals in semitones from a note to its 2nd, 3rd, 4th, 5th and 6th harmonics.
constexpr int kHarmonicIntervals[] = {12, 19, 24, 28, 31};
// The keys (A0 to G#1) whose note output rises too late for an onset: how long before such a note's first
// loud frame its harmonics' onset may lie (0.5 s), or after it (0.1 s); and a note grown there is kept from
// this amplitude when it lasts this long (0.35 s).
constexpr int kLowKeys = 12;
constexpr int kLowAttackFrames = 43;
constexpr int kLowAttackLate = 8;
constexpr double kLowGrownAmplitude = 0.4;
constexpr int kLowGrownFrames = 30;
// The network hears the lowest keys through long spectral windows, which spread a struck note's attack
// some 70 ms back: their note output rises before the onset that starts the note. A note of such a key that
// no onset started, this short (0.09 s) and touching the next note of its key, which an onset started, is
// that note's lead-in.
constexpr int kLowLeadFrames = 8;

// The weights of PlayedOdds (per unit of each piece of evidence; frames for lengths).
constexpr double kPlayedBias = -2.036;
constexpr double kPlayedShare = 1.997;    // per unit of the log of its level over the lower note's
constexpr double kPlayedOnset = 4.56;     // per unit of its onset peak (0 when grown)
constexpr double kPlayedOutlast = 0.029;  // per frame it ends after the lower note (-30 to 30)
constexpr double kPlayedSpread = 2.299;   // per unit of ShareSpread
constexpr double kPlayedLevel = 0.735;    // per unit of the log of its own level
constexpr double kPlayedTwelfth = 1.368;  // a twelfth rather than an octave
constexpr double kPlayedHigher = 1.934;   // two octaves or more rather than an octave
constexpr double kPlayedLength = -0.394;  // per unit of the log of its frames

// The frames a note keeps: up to the last frame before its output falls below a share of the level it held
// over the frames just before, and stays there (a fall, not a slow fade or a wavering steady tone).
int EndFrames(const TNetworkNoteEvidence& e, int frames, int shortest, const TNetworkRefineSettings& refine) {
  const int n = std::min(frames, static_cast<int>(e.values.size()));
  if (n <= 0) return frames;
  const auto value = [&](int i) { return e.values[static_cast<size_t>(i)]; };
  // The level before a frame is taken before the fall began: the frames below the share do not lower it.
  int quiet = 0;
  for (int i = 1; i < n; ++i) {
    float level = 0;
    for (int j = std::max(0, i - quiet - refine.endReach); j < i - quiet; ++j) level = std::max(level, value(j));
    if (value(i) < refine.endShare * level) {
      if (++quiet >= refine.endFrames) return std::max(i + 1 - quiet, std::min(shortest, frames));
    } else {
      quiet = 0;
    }
  }
  return frames;
}

// How unsteady the share is that the upper note's output takes of the lower's over their common frames:
// the spread of its logarithm (0 for a steady share, and where they have under 3 frames in common). Each
// evidence's values begin at frame uFrom, lFrom.
double ShareSpread(const TNetworkNote& upper, const TNetworkNoteEvidence& u, int uFrom, const TNetworkNote& lower,
                   const TNetworkNoteEvidence& l, int lFrom) {
  const int from = std::max({upper.start, lower.start, uFrom, lFrom});
  const int to = std::min({upper.start + upper.frames, lower.start + lower.frames,
                           uFrom + static_cast<int>(u.values.size()), lFrom + static_cast<int>(l.values.size())});
  if (to - from < 3) return 0.0;
  double sum = 0, square = 0;
  for (int t = from; t < to; ++t) {
    const double ratio = std::log(std::max(u.values[static_cast<size_t>(t - uFrom)], 1e-4f) /
                                  std::max(l.values[static_cast<size_t>(t - lFrom)], 1e-4f));
    sum += ratio;
    square += ratio * ratio;
  }
  const double mean = sum / (to - from);
  return std::sqrt(std::max(0.0, square / (to - from) - mean * mean));
}

// The odds, as a logarithm, that a note a harmonic above another which passed the rules' gates is a note
// played with it rather than its harmonic: the evidence weighed as a logistic fit on the tuning half's
// pairs weighed it (its own onset most, then its level against the lower note's, how unsteady that share
// is, its own level, how long it outlasts the lower note, and the interval: an octave is most often an
// overtone; longer notes a little more often). Above 0 it is kept.
double PlayedOdds(const TNetworkNote& upper, double upperOnset, const TNetworkNote& lower, double spread) {
  const int interval = upper.key - lower.key;
  const double outlast = std::clamp((upper.start + upper.frames) - (lower.start + lower.frames), -30, 30);
  return kPlayedBias + kPlayedShare * std::log(std::max(upper.amplitude, 1e-4) / std::max(lower.amplitude, 1e-4)) +
         kPlayedOnset * upperOnset + kPlayedOutlast * outlast + kPlayedSpread * spread +
         kPlayedLevel * std::log(std::max(upper.amplitude, 1e-4)) + (interval == 19 ? kPlayedTwelfth : 0.0) +
         (interval >= 24 ? kPlayedHigher : 0.0) + kPlayedLength * std::log(std::max(upper.frames, 1));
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
                                             const TNetworkRefineSettings& refine,
                                             const TNetworkKeyOutput& output, std::vector<int>* held,
                                             std::vector<std::vector<TNetworkJoint>>* joints,
                                             const TNetworkOctaveHeard& octaveHeard) {
  // Notes of a key that touch, joined where the later one's onset is not strong and the output holds.
  std::vector<size_t> order(notes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return notes[a].key != notes[b].key ? notes[a].key < notes[b].key : notes[a].start < notes[b].start;
  });
  std::vector<TNetworkNote> joined;
  std::vector<TNetworkNoteEvidence> joinedEvidence;
  std::vector<size_t> firstOf;  // the given note each joined note begins with (its place in the order)
  std::vector<std::vector<TNetworkJoint>> joinedAt;  // the notes each joined note took in
  for (size_t i : order) {
    const TNetworkNote& n = notes[i];
    TNetworkNoteEvidence e = i < evidence.size() ? evidence[i] : TNetworkNoteEvidence{};
    if (!joined.empty()) {
      TNetworkNote& before = joined.back();
      TNetworkNoteEvidence& was = joinedEvidence.back();
      const int gap = n.start - (before.start + before.frames);
      if (before.key == n.key && n.key < kLowKeys && joinedAt.back().empty() && before.frames <= kLowLeadFrames &&
          gap >= 0 && gap <= 1 && was.onset <= 0 && e.onset > 0) {
        // The lead-in gives way: the note starts at its onset.
        before = n;
        was = std::move(e);
        firstOf.back() = i;
        continue;
      }
      if (before.key == n.key && gap >= 0 && gap <= (output ? refine.mergeGap : 0) && e.onset < refine.mergeOnset &&
          !was.values.empty() && !e.values.empty()) {
        const float peak = std::min(*std::max_element(was.values.begin(), was.values.end()),
                                    *std::max_element(e.values.begin(), e.values.end()));
        const size_t tail = std::min<size_t>(3, was.values.size()), head = std::min<size_t>(2, e.values.size());
        float joint = std::min(*std::min_element(was.values.end() - static_cast<std::ptrdiff_t>(tail), was.values.end()),
                               *std::min_element(e.values.begin(), e.values.begin() + static_cast<std::ptrdiff_t>(head)));
        std::vector<float> between;
        for (int t = before.start + before.frames; t < n.start; ++t) {
          between.push_back(output(n.key, t));
          joint = std::min(joint, between.back());
        }
        if (joint >= refine.mergeLevel * peak) {
          before.frames += gap + n.frames;
          was.values.insert(was.values.end(), between.begin(), between.end());
          was.values.insert(was.values.end(), e.values.begin(), e.values.end());
          joinedAt.back().push_back({n.start, n.amplitude});
          continue;
        }
      }
    }
    joined.push_back(n);
    joinedEvidence.push_back(std::move(e));
    firstOf.push_back(i);
    joinedAt.emplace_back();
  }
  // Back in the order given.
  std::vector<size_t> back(joined.size());
  for (size_t j = 0; j < back.size(); ++j) back[j] = j;
  std::sort(back.begin(), back.end(), [&](size_t a, size_t b) { return firstOf[a] < firstOf[b]; });

  const size_t count = joined.size();
  std::vector<TNetworkNote> shaped(count);
  std::vector<double> onset(count, 0.0);
  std::vector<const TNetworkNoteEvidence*> evidenceOf(count);
  std::vector<int> heldFrames(count);
  for (size_t i = 0; i < count; ++i) {
    const TNetworkNote& n = joined[back[i]];
    const TNetworkNoteEvidence& e = joinedEvidence[back[i]];
    evidenceOf[i] = &e;
    shaped[i] = n;
    onset[i] = e.onset;
    // Shorter notes than the shortest one the settings keep are never made: an end moved earlier keeps
    // at least that length.
    shaped[i].frames = EndFrames(e, n.frames, settings.minNoteFrames + 1, refine);
    heldFrames[i] = n.frames;
    shaped[i].amplitude = MeanOf(e.values, shaped[i].frames, n.amplitude);
  }
  std::vector<bool> dropped(count, false);

  // The lowest keys: the network hears their attack in the keys of their harmonics while their own note
  // output rises late, so that no onset starts them. Such a note takes the onset and start of a note of its
  // octave, twelfth or double octave that began with its sound, which then follows it as its harmonic.
  std::vector<int> valuesFrom(count);
  for (size_t i = 0; i < count; ++i) valuesFrom[i] = shaped[i].start;
  for (size_t i = 0; i < count; ++i) {
    if (onset[i] > 0 || shaped[i].key >= kLowKeys) continue;
    size_t attack = count;
    for (size_t j = 0; j < count; ++j) {
      const int interval = shaped[j].key - shaped[i].key;
      if (onset[j] <= 0 || (interval != 12 && interval != 19 && interval != 24)) continue;
      if (shaped[j].start < shaped[i].start - kLowAttackFrames || shaped[j].start > shaped[i].start + kLowAttackLate ||
          shaped[j].start + shaped[j].frames < shaped[i].start - kLowAttackLate)
        continue;
      if (attack == count || shaped[j].start < shaped[attack].start) attack = j;
    }
    if (attack == count) continue;
    const int start = std::min(shaped[i].start, shaped[attack].start);
    shaped[i].frames += shaped[i].start - start;
    heldFrames[i] += shaped[i].start - start;
    shaped[i].start = start;
    onset[i] = onset[attack];
  }

  // Grown notes that are not loud. The network's onsets never start the lowest keys, whose note output rises
  // late and stays moderate: there a long note need not be loud.
  for (size_t i = 0; i < count; ++i) {
    const bool low = shaped[i].key < kLowKeys && shaped[i].frames >= kLowGrownFrames;
    if (onset[i] <= 0 && shaped[i].amplitude < (low ? kLowGrownAmplitude : refine.grownAmplitude)) dropped[i] = true;
  }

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
      const TNetworkNote& lower = shaped[j];
      if (!(n.amplitude < refine.harmonicShare * lower.amplitude && onset[i] < refine.harmonicOnset * onset[j] + 1e-12 &&
            n.start + n.frames <= lower.start + lower.frames + refine.harmonicOutlast))
        continue;
      const double spread = ShareSpread(n, *evidenceOf[i], valuesFrom[i], lower, *evidenceOf[j], valuesFrom[j]);
      if (spread <= refine.harmonicSpread && (!refine.harmonicWeighed || PlayedOdds(n, onset[i], lower, spread) < 0)) {
        if (interval == 12 && octaveHeard && octaveHeard(n, lower)) continue;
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
  if (held) held->clear();
  if (joints) joints->clear();
  for (size_t i = 0; i < count; ++i) {
    if (dropped[i]) continue;
    const TNetworkNote& n = shaped[i];
    float around = 0;
    for (int t = n.start; t < n.start + n.frames; ++t) around = std::max(around, loudest[static_cast<size_t>(t)]);
    if (n.amplitude < refine.quietShare * around) continue;
    kept.push_back(n);
    if (held) held->push_back(heldFrames[i]);
    if (joints) joints->push_back(joinedAt[back[i]]);
  }
  return kept;
}
