#include "recognition/network/NetworkChordNotes.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>

namespace {

// Semitones from a note to its 2nd, 3rd and 4th harmonics, whose onset a lower note's attack lends them. A
// chord's upper notes often lie on a bass note's 5th or 6th (a held A2 under C sharp 5, E5, A5): those
// partials are too weak to peak an onset of their own.
constexpr int kChordHarmonicIntervals[] = {12, 19, 24};

bool IsHarmonicInterval(int semitones) {
  return std::find(std::begin(kChordHarmonicIntervals), std::end(kChordHarmonicIntervals), semitones) !=
         std::end(kChordHarmonicIntervals);
}

}  // namespace

void AddChordNotesCutShort(std::vector<TNetworkNote>& notes, std::vector<int>& held,
                           std::vector<std::vector<TNetworkJoint>>& joints,
                           const std::vector<TNetworkOnsetPeak>& unmade, int shortest,
                           const TNetworkChordNoteSettings& settings) {
  const size_t given = std::min({notes.size(), held.size(), joints.size()});
  std::map<int, std::vector<size_t>> ofKey;  // the notes of each key (the ones given back join them)
  for (size_t i = 0; i < given; ++i) ofKey[notes[i].key].push_back(i);
  // The notes given, by start: those struck near a peak are found without a pass over them all.
  std::vector<size_t> byStart(given);
  for (size_t i = 0; i < given; ++i) byStart[i] = i;
  std::sort(byStart.begin(), byStart.end(), [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });
  const int near = std::max(settings.together, settings.harmonicFrames);
  for (const TNetworkOnsetPeak& peak : unmade) {
    if (peak.onset < settings.onset || peak.loudest < settings.output) continue;
    const auto own = ofKey.find(peak.key);
    if (own != ofKey.end() && std::any_of(own->second.begin(), own->second.end(), [&](size_t i) {
          return notes[i].start <= peak.frame + settings.ownFrames && notes[i].start + notes[i].frames > peak.frame;
        }))
      continue;
    int end = -1;
    bool overtone = false;
    const auto from = std::lower_bound(byStart.begin(), byStart.end(), peak.frame - near,
                                       [&](size_t i, int start) { return notes[i].start < start; });
    for (auto at = from; at != byStart.end() && notes[*at].start <= peak.frame + near; ++at) {
      const TNetworkNote& other = notes[*at];
      if (other.key == peak.key) continue;
      const int apart = std::abs(other.start - peak.frame);
      if (apart <= settings.harmonicFrames && IsHarmonicInterval(peak.key - other.key)) {
        overtone = true;
        break;
      }
      if (apart <= settings.together) end = std::max(end, other.start + std::max(other.frames, held[*at]));
    }
    if (overtone || end < 0) continue;
    end = std::max(end, peak.frame + shortest);
    if (own != ofKey.end())
      for (size_t i : own->second)
        if (notes[i].start > peak.frame) end = std::min(end, notes[i].start);
    if (end - peak.frame < shortest) continue;
    ofKey[peak.key].push_back(notes.size());
    notes.push_back({peak.frame, end - peak.frame, peak.key, peak.loudest});
    held.push_back(end - peak.frame);
    joints.emplace_back();
  }
}
