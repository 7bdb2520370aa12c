/*
 * Gives back, as notes, octaves that the network heard as a lower note's overtone, judged by the
 * partial levels of the recording. AddOctavesOfOddTones walks the unmade onset peaks and pairs
 * each with a note an octave below that sounds on long enough after it. For each pair it asks
 * IsOctaveOfOddTones, which reads the lower key's partial levels through NetworkKeyLevelsOfSpans
 * over a window past both attacks and compares their medians. An accepted peak is appended to
 * notes, held and joints together, which keeps the three vectors index-aligned.
 */
#include "recognition/network/NetworkOddTones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <map>

#include "recognition/network/NetworkSoundEnds.h"

namespace {

// Semitones from a tone's fundamental to its partials 1 to 7 (the nearest key).
constexpr int kSevenPartials[] = {0, 12, 19, 24, 28, 31, 34};
constexpr int kOctave = 12;
// The highest pitch whose level is read, a little under the Nyquist frequency of 11,025 Hz.
constexpr double kHighestReadHz = 10000.0;

// Equal temperament with MIDI 69 at 440 Hz; key 48 (MIDI 69) gives 440.
double PitchOfKey(int key) { return 440.0 * std::pow(2.0, (key + 21 - 69) / 12.0); }

// Sorts its own copy and averages the two middle values; for an odd count both indexes meet, so n
// = 5 gives values[2]. Callers pass only non-empty vectors.
double Median(std::vector<float> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return 0.5 * (static_cast<double>(values[(n - 1) / 2]) + values[n / 2]);
}

}  // namespace

bool IsOctaveOfOddTones(const TNetworkNote& upper, const TNetworkNote& lower, long long samples,
                        const TNetworkSampleReader& read, const TNetworkOddToneSettings& settings) {
  if (upper.key - lower.key != kOctave || PitchOfKey(lower.key + kSevenPartials[6]) > kHighestReadHz) return false;
  // The window begins skip frames after the later start. It holds up to settings.frames frames,
  // bounded by the upper note's end but never fewer than 2: starts 100 and 90 with skip 3 give
  // first 103, and upper frames 6 give count max(2, min(8, 3)) = 3.
  const int first = std::max(upper.start, lower.start) + settings.skip;
  const int count = std::max(2, std::min(settings.frames, upper.start + upper.frames - first));
  // The partials' levels, the 2nd and 4th first: most octaves over a tone fail there, and the others need not
  // be read.
  const auto levelsOf = [&](std::initializer_list<int> partials) {
    std::vector<TNetworkLevelSpan> spans;
    for (int p : partials) spans.push_back({lower.key + kSevenPartials[p - 1], first, count});
    return NetworkKeyLevelsOfSpans(spans, samples, read);
  };
  const std::vector<std::vector<float>> even = levelsOf({2, 4});
  if (even[0].empty() || even[1].empty()) return false;
  const double second = Median(even[0]), fourth = Median(even[1]);
  // Levels are in decibels: with the 2nd at -30, the 4th must be at or below -55.
  if (fourth > second - settings.fourthUnderSecond) return false;
  const std::vector<std::vector<float>> others = levelsOf({1, 3, 5, 6, 7});
  for (const std::vector<float>& l : others)
    if (l.empty()) return false;
  const double fundamental = Median(others[0]), third = Median(others[1]), fifth = Median(others[2]),
               sixth = Median(others[3]), seventh = Median(others[4]);
  // The fundamental's range over the window tests that the lower tone holds rather than decays.
  const auto [quietest, loudest] = std::minmax_element(others[0].begin(), others[0].end());
  return *loudest - *quietest <= settings.heldWithin && second >= fundamental - settings.secondHeard &&
         std::min({third, fifth, seventh}) >= fundamental - settings.oddHeard &&
         fourth <= sixth - settings.fourthUnderSixth;
}

void AddOctavesOfOddTones(std::vector<TNetworkNote>& notes, std::vector<int>& held,
                          std::vector<std::vector<TNetworkJoint>>& joints, const std::vector<TNetworkOnsetPeak>& unmade,
                          long long samples, const TNetworkSampleReader& read, int shortest,
                          const TNetworkOddToneSettings& settings) {
  // Only these indexes can serve as lower notes; appended notes still enter ofKey, so later peaks
  // of their key find them.
  const size_t given = std::min({notes.size(), held.size(), joints.size()});
  std::map<int, std::vector<size_t>> ofKey;  // the notes of each key (the ones given back join them)
  for (size_t i = 0; i < given; ++i) ofKey[notes[i].key].push_back(i);
  for (const TNetworkOnsetPeak& peak : unmade) {
    const auto lowers = ofKey.find(peak.key - kOctave);
    if (lowers == ofKey.end()) continue;
    // A note of its own key sounding or starting near it.
    const auto own = ofKey.find(peak.key);
    // An own-key note counts when it starts by peak.frame + shortest and ends after peak.frame -
    // shortest.
    if (own != ofKey.end() && std::any_of(own->second.begin(), own->second.end(), [&](size_t i) {
          return notes[i].start <= peak.frame + shortest && notes[i].start + notes[i].frames > peak.frame - shortest;
        }))
      continue;
    for (size_t j : lowers->second) {
      if (j >= given) continue;
      const TNetworkNote lower = notes[j];
      // A note's held frames can outlast the frames the end rule kept, and the later of the two
      // ends is used.
      const int end = lower.start + std::max(lower.frames, held[j]);
      if (lower.start > peak.frame + settings.startsAfter || end - peak.frame < shortest) continue;
      const TNetworkNote upper{peak.frame, end - peak.frame, peak.key, lower.amplitude};
      if (!IsOctaveOfOddTones(upper, lower, samples, read, settings)) continue;
      ofKey[peak.key].push_back(notes.size());
      notes.push_back(upper);
      held.push_back(upper.frames);
      joints.emplace_back();
      // The first lower note that passes wins; later ones of its key are not tried.
      break;
    }
  }
}
