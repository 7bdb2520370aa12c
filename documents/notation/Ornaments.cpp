#include "documents/notation/Ornaments.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "documents/notation/ScoreParts.h"

namespace notation {

namespace {

constexpr double kBefore = 0.010;   // a grace note is played this long before its main note at least
constexpr double kOverlap = 0.030;  // and sounds at most this long into it
constexpr double kLongerBy = 2.0;   // the main note lasts this many times as long at least
constexpr double kRollGap = 0.050;  // a rolled chord's next note is played at most this long after the one before
constexpr double kRollEnds = 0.020;  // and ends this close to it, or within a quarter of its length

}  // namespace

void MarkOrnaments(std::vector<PlacedNote>& notes, const std::vector<std::pair<double, double>>& played) {
  std::vector<size_t> order(notes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return played[a].first < played[b].first; });
  // A note that the same key struck again cuts where both are written is one key struck twice (a unison of two
  // lines), no ornament: it is written once, at the longest length.
  std::vector<bool> restruck(notes.size(), false);
  std::map<std::pair<int64_t, int>, std::vector<size_t>> strokes;
  for (size_t i : order) strokes[{notes[i].start, notes[i].key}].push_back(i);
  for (const auto& [where, of] : strokes) {
    int64_t end = where.first;
    for (size_t i : of) end = std::max(end, notes[i].end);
    for (size_t k = 0; k + 1 < of.size(); ++k)
      if (played[of[k]].second <= played[of[k + 1]].first + kOverlap) {
        restruck[of[k]] = true;
        notes[of[k]].end = end;
      }
  }
  // From the last note back, so that a grace note before another one finds that one's main note.
  std::vector<long> mainOf(notes.size(), -1);
  for (size_t k = order.size(); k-- > 0;) {
    const size_t a = order[k];
    size_t next = k + 1;
    while (next < order.size() && played[order[next]].first - played[a].first < kBefore) ++next;
    if (next >= order.size()) continue;
    const size_t b = order[next];
    const size_t main = mainOf[b] >= 0 ? static_cast<size_t>(mainOf[b]) : b;
    const double length = played[a].second - played[a].first;
    const bool collapsed = notes[a].start == notes[b].start;
    const bool before = played[a].second <= played[b].first + kOverlap;
    const bool shorter = played[main].second - played[main].first >= kLongerBy * length;
    if (collapsed && before && shorter && !restruck[a] && notes[main].start == notes[a].start)
      mainOf[a] = static_cast<long>(main);
  }
  // The first played start of each line's notes.
  std::map<int64_t, double> first;
  for (size_t i = 0; i < notes.size(); ++i) {
    if (mainOf[i] >= 0) continue;
    auto [at, made] = first.try_emplace(notes[i].start, played[i].first);
    if (!made) at->second = std::min(at->second, played[i].first);
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    if (mainOf[i] >= 0) {
      const PlacedNote& main = notes[static_cast<size_t>(mainOf[i])];
      notes[i].end = notes[i].start = main.start;
      notes[i].grace = true;
      notes[i].mainKey = main.key;
    } else {
      notes[i].late = played[i].first - first[notes[i].start];
    }
  }
}

namespace {

// Links each note of a roll played in one direction (upwards: each note higher than the one before) to the
// roll's first note. Notes that `taken` marks are no part of such a roll, nor do they let one go on past them.
void LinkRolls(const std::vector<NotationNote>& notes, const std::vector<size_t>& order, bool oneInstrument,
               bool upwards, const std::vector<bool>& taken, std::vector<size_t>& head) {
  // The last note of each instrument's roll so far: (track, channel) -> index.
  std::map<std::pair<int, int>, size_t> last;
  for (size_t i : order) {
    const NotationNote& n = notes[i];
    const std::pair<int, int> instrument = oneInstrument ? std::make_pair(0, 0) : std::make_pair(n.track, n.channel);
    auto at = last.find(instrument);
    if (at != last.end() && !taken[i] && !taken[at->second]) {
      const NotationNote& before = notes[at->second];
      const double gap = n.start - before.start;
      const double tolerance = std::max(kRollEnds, (before.end - before.start) / 4);
      const bool onwards = upwards ? n.midiKey > before.midiKey : n.midiKey < before.midiKey;
      if (gap > 0 && gap <= kRollGap && onwards && std::abs(n.end - before.end) <= tolerance &&
          n.channel != kDrumChannel)
        head[i] = head[at->second];
    }
    last[instrument] = i;
  }
}

}  // namespace

std::vector<size_t> RolledChordStarts(const std::vector<NotationNote>& notes, bool oneInstrument) {
  std::vector<size_t> order(notes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });
  std::vector<size_t> head(notes.size());
  std::iota(head.begin(), head.end(), size_t{0});
  LinkRolls(notes, order, oneInstrument, true, std::vector<bool>(notes.size(), false), head);
  // Rolls from the top down (a guitar's upstroke) among the notes no upward roll took, so that every upward
  // roll stays as it was.
  std::vector<bool> rolledUp(notes.size(), false);
  for (size_t i = 0; i < notes.size(); ++i)
    if (head[i] != i) rolledUp[i] = rolledUp[head[i]] = true;
  LinkRolls(notes, order, oneInstrument, false, rolledUp, head);
  // Two notes downwards are as often a melody played a little ahead of its accompaniment: a roll downwards
  // takes three notes at least.
  std::map<size_t, size_t> struck;  // a downward roll's first note -> its notes
  for (size_t i = 0; i < notes.size(); ++i)
    if (!rolledUp[i] && head[i] != i) ++struck[head[i]];
  for (size_t i = 0; i < notes.size(); ++i)
    if (!rolledUp[i] && head[i] != i && struck[head[i]] < 2) head[i] = i;
  return head;
}

}  // namespace notation
