#include "recognition/network/NetworkEarlyStarts.h"

#include <algorithm>
#include <cstddef>

std::vector<TNetworkNote> StartNotesWhereTheirSoundCameIn(std::vector<TNetworkNote> notes, long long samples,
                                                         const TNetworkSampleReader& read,
                                                         const TNetworkEarlyStartSettings& early,
                                                         const TNetworkSoundEndSettings& sound) {
  const int reach = std::max(early.reach, 0), first = std::max(early.first, 1);
  if (reach == 0) return notes;
  // The end of the note before of each note's key (frame 0 for the first): no note moves back into it.
  std::vector<size_t> order(notes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return notes[a].key != notes[b].key ? notes[a].key < notes[b].key : notes[a].start < notes[b].start;
  });
  std::vector<int> earliest(notes.size(), 0);
  for (size_t o = 1; o < order.size(); ++o) {
    const TNetworkNote& before = notes[order[o - 1]];
    if (before.key == notes[order[o]].key) earliest[order[o]] = before.start + before.frames;
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    TNetworkNote& n = notes[i];
    const int back = std::min(reach, n.start - earliest[i]);
    if (back <= 0) continue;
    const int lead = std::max(early.before, 1);
    const std::vector<float> levels =
        NetworkKeyLevels(n.key, n.start - back - lead, lead + back + first, samples, read, sound);
    const auto start = levels.begin() + lead + back;
    const float loudest = *std::max_element(start, levels.end());
    auto from = start;
    while (from - 1 >= levels.begin() + lead && *(from - 1) >= loudest - early.within) --from;
    if (from == start || *std::min_element(from - lead, from) > loudest - early.below) continue;
    n.frames += static_cast<int>(start - from);
    n.start -= static_cast<int>(start - from);
  }
  return notes;
}
