#include "recognition/network/NetworkEarlyStarts.h"

#include <algorithm>
#include <cstddef>

std::vector<TNetworkNote> StartNotesWhereTheirSoundCameIn(std::vector<TNetworkNote> notes, long long samples,
                                                         const TNetworkSampleReader& read,
                                                         const TNetworkEarlyStartSettings& early,
                                                         const TNetworkSoundEndSettings& sound) {
  const int reach = std::max(early.reach, 0), first = std::max(early.first, 1);
  if (reach == 0 && early.climbReach <= 0) return notes;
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
  const int climbReach = std::max(early.climbReach, 0), spread = std::max(early.spread, 0);
  const int lead = std::max(early.before, 1);
  for (size_t i = 0; i < notes.size(); ++i) {
    TNetworkNote& n = notes[i];
    const int room = n.start - earliest[i];
    const int back = std::min(reach, room);
    const int climbBack = std::min(climbReach + spread, room);
    if (back <= 0 && climbBack <= 0) continue;
    // Levels from `ahead` frames before the start on (frames before the signal read as silence).
    const int ahead = std::max(back > 0 ? back + lead : 0, climbBack);
    const std::vector<float> levels = NetworkKeyLevels(n.key, n.start - ahead, ahead + first, samples, read, sound);
    const auto start = levels.begin() + ahead;
    const float loudest = *std::max_element(start, levels.end());
    int moved = 0;
    // Back through the frames near the note's full level, when the sound came in from well below there.
    if (back > 0) {
      auto from = start;
      while (from - start > -back && *(from - 1) >= loudest - early.within) --from;
      if (from != start && *std::min_element(from - lead, from) <= loudest - early.below)
        moved = static_cast<int>(start - from);
    }
    if (climbBack > 0) {
      // Back along the climb to its foot; a sudden onset's own climb is `spread` frames long, so only a longer
      // one moves the note.
      auto foot = start;
      while (foot - start > -climbBack && *(foot - 1) <= *foot - early.climb && *(foot - 1) >= loudest - early.depth)
        --foot;
      moved = std::max(moved, std::min(static_cast<int>(start - foot) - spread, climbReach));
    }
    if (moved <= 0) continue;
    n.frames += moved;
    n.start -= moved;
  }
  return notes;
}
