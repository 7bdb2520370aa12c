#include "recognition/network/NetworkLineEnds.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <set>
#include <tuple>

std::vector<TNetworkNote> EndNotesWhereTheirLineMovesOn(std::vector<TNetworkNote> notes, int shortest,
                                                        const std::vector<bool>& bent,
                                                        const TNetworkLineEndSettings& settings) {
  if (settings.reach <= 0) return notes;
  const auto bends = [&](size_t i) { return i < bent.size() && bent[i]; };
  std::vector<size_t> order(notes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });
  constexpr int kNone = std::numeric_limits<int>::max();
  std::vector<int> endAt(notes.size(), kNone);  // the frame each note now ends at
  std::set<std::tuple<int, int, int>> ends;     // (key, frame where it ends, first frame) of every note
  for (const TNetworkNote& n : notes) ends.insert({n.key, n.start + n.frames, n.start});
  // Whether a note of the key that started before `frame` ends within a frame of it: a note struck there goes
  // on with its own key.
  const auto keyEndsNear = [&](int key, int frame) {
    for (auto at = ends.lower_bound({key, frame - 1, std::numeric_limits<int>::min()});
         at != ends.end() && std::get<0>(*at) == key && std::get<1>(*at) <= frame + 1; ++at)
      if (std::get<2>(*at) < frame) return true;
    return false;
  };
  // Notes started so far that may still sound: those that have ended are dropped as the starts pass them.
  std::vector<size_t> sounding;
  size_t next = 0;  // the first note of `order` not yet in `sounding`
  for (const size_t f : order) {
    const TNetworkNote& struck = notes[f];
    const int t = struck.start;
    while (next < order.size() && notes[order[next]].start + settings.after <= t) sounding.push_back(order[next++]);
    std::erase_if(sounding, [&](size_t g) { return notes[g].start + notes[g].frames <= t; });
    if (bends(f) || keyEndsNear(struck.key, t)) continue;
    int nearest = kNone;
    for (const size_t g : sounding)
      if (notes[g].key != struck.key) nearest = std::min(nearest, std::abs(notes[g].key - struck.key));
    if (nearest > settings.reach) continue;
    for (const size_t g : sounding)
      if (notes[g].key != struck.key && std::abs(notes[g].key - struck.key) == nearest && !bends(g))
        endAt[g] = std::min(endAt[g], t - settings.endsBefore);
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    if (endAt[i] == kNone) continue;
    TNetworkNote& n = notes[i];
    n.frames = std::min(n.frames, std::max(endAt[i] - n.start, std::min(shortest, n.frames)));
  }
  return notes;
}
