#include "documents/notation/StaffHands.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

namespace notation {

namespace {

constexpr int kMiddleC = 60;
// The split is the lowest key of the upper staff: from E3 to E5. Lower notes are always the left hand's,
// higher ones the right hand's.
constexpr int kLowestSplit = 52, kHighestSplit = 76;
constexpr int kSplits = kHighestSplit - kLowestSplit + 1;

// The costs of a split, in semitones of a hand's jump.
constexpr int kComfortableSpan = 12;      // a hand holds an octave at once without effort
constexpr int kWidestSpan = 16;           // and about a tenth at most
constexpr double kSpanCost = 2;           // a semitone over the octave
constexpr double kStretchCost = 10;       // and more over the tenth
constexpr int kCloseGap = 4;              // a chord's notes a major third or less apart
constexpr double kBrokenChordCost = 3;    // split between the hands where one hand holds them all
constexpr double kJumpCost = 0.35;        // a semitone a hand moves from where it played
constexpr int kLongestJump = 12;          // a jump further counts as an octave: the hand lifts either way
constexpr int64_t kHandMemory = 8 * 48;   // where a hand played counts for two bars of 4/4, in divisions
constexpr int kUpperHome = 67, kLowerHome = 50;  // where a hand lies that has not played for long
constexpr double kWrongSideCost = 0.15;   // a semitone on the other hand's side of middle C
constexpr double kInnerCost = 1;          // a note under the top line's note of its start in the right hand
constexpr double kLowMelodyCost = 3;      // the top line given to the left hand while the right hand plays
constexpr double kMoveCost = 0.15;        // a semitone the split moves from one onset to the next
// A lone line before the other hand has played is read by middle C alone: the right hand's from middle C up,
// the left hand's from a fourth under it down.
constexpr int kLoneHighestLower = kMiddleC - 1, kLoneLowestUpper = kMiddleC - 5;
constexpr double kLoneWrongSideCost = 1;  // a semitone across those

struct Onset {
  int64_t start = 0;
  std::vector<int> keys;  // sorted, unique
  std::vector<int64_t> ends;  // of each key, the latest
  bool topIsHighest = false;  // no note held from before sounds above its top key
};

// Where each hand played on a path of splits: the lowest and highest key of its last two onsets, and when.
// A hand that alternates (a bass, then a chord) lies over both.
struct Place {
  int low, high;
  int64_t at = std::numeric_limits<int64_t>::min() / 2, end = at;
};
struct Hand {
  Place last, before;
  bool Played() const { return last.at != Place{}.at; }
  // The keys the hand lies over at `start`, or its home when it has not played for long. A hand that has not
  // played yet lies wherever its first notes are.
  std::pair<int, int> At(int64_t start, int home) const {
    if (!Played()) return {0, 127};
    int low = 127, high = 0;
    for (const Place* p : {&last, &before})
      if (start - p->at <= kHandMemory) {
        low = std::min(low, p->low);
        high = std::max(high, p->high);
      }
    return low <= high ? std::pair{low, high} : std::pair{home, home};
  }
  void Play(int low, int high, int64_t start, int64_t end) {
    before = last;
    last = {low, high, start, end};
  }
  // The keys it still holds at `start` widen what it spans there.
  int Span(int low, int high, int64_t start) const {
    for (const Place* p : {&last, &before})
      if (p->end > start) {
        low = std::min(low, p->low);
        high = std::max(high, p->high);
      }
    return high - low;
  }
};
struct Hands {
  Hand upper, lower;
};

double StretchOf(int span) {
  return kSpanCost * std::max(0, span - kComfortableSpan) + kStretchCost * std::max(0, span - kWidestSpan);
}

std::vector<Onset> OnsetsOf(const std::vector<PlacedNote>& notes, const std::vector<size_t>& order) {
  std::vector<Onset> onsets;
  for (size_t i = 0; i < order.size();) {
    Onset onset;
    onset.start = notes[order[i]].start;
    std::vector<std::pair<int, int64_t>> sounding;
    for (; i < order.size() && notes[order[i]].start == onset.start; ++i)
      sounding.push_back({notes[order[i]].key, notes[order[i]].end});
    std::sort(sounding.begin(), sounding.end());
    for (const auto& [key, end] : sounding) {
      if (onset.keys.empty() || onset.keys.back() != key) {
        onset.keys.push_back(key);
        onset.ends.push_back(end);
      }
      onset.ends.back() = std::max(onset.ends.back(), end);
    }
    onsets.push_back(std::move(onset));
  }
  // The top line: an onset whose top key no held note lies above.
  size_t from = 0;
  for (Onset& onset : onsets) {
    while (from < order.size() && notes[order[from]].start < onset.start - kHandMemory) ++from;
    onset.topIsHighest = true;
    for (size_t k = from; k < order.size() && notes[order[k]].start < onset.start; ++k)
      if (notes[order[k]].end > onset.start && notes[order[k]].key > onset.keys.back()) onset.topIsHighest = false;
  }
  return onsets;
}

}  // namespace

std::vector<bool> OnUpperStaff(const std::vector<PlacedNote>& notes) {
  std::vector<size_t> order(notes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });
  const std::vector<Onset> onsets = OnsetsOf(notes, order);
  if (onsets.empty()) return {};

  // The best split path: for each onset and split, the least cost, the split before it, and where the hands
  // last played on that path.
  std::vector<std::array<int8_t, kSplits>> from(onsets.size());
  std::array<double, kSplits> cost{}, next{};
  std::array<Hands, kSplits> hands{}, nextHands{};
  for (size_t g = 0; g < onsets.size(); ++g) {
    const Onset& onset = onsets[g];
    const std::vector<int>& keys = onset.keys;
    for (int s = 0; s < kSplits; ++s) {
      const int split = kLowestSplit + s;
      const auto firstUpper = std::lower_bound(keys.begin(), keys.end(), split);
      const bool anyLower = firstUpper != keys.begin(), anyUpper = firstUpper != keys.end();
      // What the split costs whatever came before: a chord that one hand holds split between the hands at a
      // third or less; notes under the top line in the right hand (the left hand takes the accompaniment
      // where it reaches); notes on the other hand's side of middle C.
      double here = 0;
      if (anyLower && anyUpper && keys.back() - keys.front() <= kWidestSpan && *firstUpper - *(firstUpper - 1) <= kCloseGap)
        here += kBrokenChordCost;
      for (int key : keys) {
        if (key >= split && key != keys.back() && onset.topIsHighest) here += kInnerCost;
        if (key >= split && key < kMiddleC) here += kWrongSideCost * (kMiddleC - key);
        if (key < split && key > kMiddleC) here += kWrongSideCost * (key - kMiddleC);
      }
      // And what it costs after each split before: each hand's span with the keys it still holds, its jump
      // from where it played (a hand that has not played for long lies at its home), the top line given to
      // the left hand.
      double best = std::numeric_limits<double>::infinity();
      int bestFrom = s;
      for (int p = 0; p < (g == 0 ? 1 : kSplits); ++p) {
        const Hands& before = hands[g == 0 ? s : p];
        double c = g == 0 ? kMoveCost * std::abs(split - kMiddleC) : cost[p] + kMoveCost * std::abs(p - s);
        for (const bool upper : {false, true}) {
          if (upper ? !anyUpper : !anyLower) continue;
          const Hand& hand = upper ? before.upper : before.lower;
          c += StretchOf(upper ? hand.Span(*firstUpper, keys.back(), onset.start)
                               : hand.Span(keys.front(), *(firstUpper - 1), onset.start));
          const auto [low, high] = hand.At(onset.start, upper ? kUpperHome : kLowerHome);
          for (auto k = upper ? firstUpper : keys.begin(); k != (upper ? keys.end() : firstUpper); ++k)
            c += kJumpCost * std::min(kLongestJump, *k < low ? low - *k : *k > high ? *k - high : 0);
        }
        if (!anyUpper && onset.topIsHighest && onset.start - before.upper.last.at <= kHandMemory) c += kLowMelodyCost;
        if (anyUpper != anyLower && !(anyUpper ? before.lower : before.upper).Played())
          for (int key : keys)
            c += kLoneWrongSideCost *
                 (anyUpper ? std::max(0, kLoneLowestUpper - key) : std::max(0, key - kLoneHighestLower));
        if (c < best) {
          best = c;
          bestFrom = g == 0 ? s : p;
        }
      }
      next[s] = best + here;
      from[g][s] = static_cast<int8_t>(bestFrom);
      Hands after = hands[bestFrom];
      const size_t lowerKeys = static_cast<size_t>(firstUpper - keys.begin());
      if (anyUpper)
        after.upper.Play(*firstUpper, keys.back(), onset.start,
                         *std::max_element(onset.ends.begin() + static_cast<ptrdiff_t>(lowerKeys), onset.ends.end()));
      if (anyLower)
        after.lower.Play(keys.front(), *(firstUpper - 1), onset.start,
                         *std::max_element(onset.ends.begin(), onset.ends.begin() + static_cast<ptrdiff_t>(lowerKeys)));
      nextHands[s] = after;
    }
    cost = next;
    hands = nextHands;
  }
  std::vector<int> splits(onsets.size());
  int s = static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin());
  for (size_t g = onsets.size(); g-- > 0;) {
    splits[g] = kLowestSplit + s;
    s = from[g][s];
  }
  std::vector<bool> upper(notes.size());
  size_t g = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    while (onsets[g].start != notes[order[i]].start) ++g;
    upper[order[i]] = notes[order[i]].key >= splits[g];
  }
  return upper;
}

}  // namespace notation
