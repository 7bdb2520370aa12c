#include "documents/notation/StaffHands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace notation {

namespace {

constexpr int kSplitMiddleC = 60;
constexpr int kLowestSplit = 55, kHighestSplit = 74;  // the upper note of a split lies from G3 to D5
constexpr int kClearGap = 7;                          // a gap of a fifth or more parts the hands by itself
constexpr int64_t kHeldLookBack = 8 * 48;              // two bars of 4/4, in divisions

// The upper note of the widest gap (over `least` semitones) between the keys (sorted, unique) whose upper
// note lies from G3 to D5; -1 when there is none, with its width in `width`.
int WidestGap(const std::vector<int>& keys, int least, int& width) {
  int best = -1;
  width = least;
  for (size_t k = 1; k < keys.size(); ++k) {
    const int gap = keys[k] - keys[k - 1];
    if (keys[k] >= kLowestSplit && keys[k] <= kHighestSplit && gap > width) {
      width = gap;
      best = keys[k];
    }
  }
  return best;
}

void SortUnique(std::vector<int>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

size_t BarOf(int64_t position, const std::vector<ScoreMeasure>& measures) {
  const auto at = std::upper_bound(measures.begin(), measures.end(), position,
                                   [](int64_t p, const ScoreMeasure& m) { return p < m.start; });
  return static_cast<size_t>(std::max<ptrdiff_t>(0, at - measures.begin() - 1));
}

// The split of each bar: the widest gap of three semitones or more between the keys that start in it, else
// middle C for a bar whose notes all lie on one side of it, else the bar before's.
std::vector<int> BarSplits(const std::vector<PlacedNote>& notes, const std::vector<ScoreMeasure>& measures) {
  std::vector<std::vector<int>> keysOfBar(measures.size());
  for (const PlacedNote& n : notes) keysOfBar[BarOf(n.start, measures)].push_back(n.key);
  std::vector<int> points(measures.size(), kSplitMiddleC);
  int previous = kSplitMiddleC;
  for (size_t i = 0; i < measures.size(); ++i) {
    std::vector<int>& keys = keysOfBar[i];
    SortUnique(keys);
    int width = 0;
    int best = WidestGap(keys, 2, width);
    if (best < 0 && !keys.empty() && (keys.front() >= kSplitMiddleC || keys.back() < kSplitMiddleC)) best = kSplitMiddleC;
    points[i] = previous = best >= 0 ? best : previous;
  }
  return points;
}

}  // namespace

std::vector<bool> OnUpperStaff(const std::vector<PlacedNote>& notes, const std::vector<ScoreMeasure>& measures,
                               int window) {
  const std::vector<int> barSplits = BarSplits(notes, measures);
  std::vector<size_t> order(notes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });
  std::vector<bool> upper(notes.size());
  size_t from = 0, to = 0;
  for (size_t i = 0; i < order.size();) {
    const int64_t start = notes[order[i]].start;
    // Notes that sound less than a beat from the onset: those that start near it and those still held
    // (notes that began up to two bars before).
    while (notes[order[from]].start <= start - window - kHeldLookBack) ++from;
    while (to < order.size() && notes[order[to]].start < start + window) ++to;
    std::vector<int> keys;
    for (size_t k = from; k < to; ++k)
      if (notes[order[k]].end > start - window) keys.push_back(notes[order[k]].key);
    SortUnique(keys);
    int width = 0;
    int split = WidestGap(keys, kClearGap - 1, width);
    if (split < 0) split = barSplits[BarOf(start, measures)];
    for (; i < order.size() && notes[order[i]].start == start; ++i) upper[order[i]] = notes[order[i]].key >= split;
  }
  return upper;
}

}  // namespace notation
