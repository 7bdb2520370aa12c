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
constexpr int kHeldOverGap = 5;           // or a fourth, under a note the other hand holds over them
constexpr double kBrokenChordCost = 3;    // split between the hands where one hand holds them all
constexpr double kJumpCost = 0.35;        // a semitone a hand moves from where it played
constexpr int kLongestJump = 12;          // a jump further counts as an octave: the hand lifts either way
constexpr int64_t kHandMemory = 8 * 48;   // where a hand played counts for two bars of 4/4, in divisions
constexpr int kUpperHome = 67, kLowerHome = 50;  // where a hand lies that has not played for long
constexpr double kWrongSideCost = 0.15;   // a semitone on the other hand's side of middle C
constexpr double kInnerCost = 1;          // a note under the top line's note of its start in the right hand
constexpr double kLowMelodyCost = 3;      // the top line given to the left hand while the right hand plays
// unless it is a lone note this far under the right hand's highest key (an octave and a fifth) that goes on
// from a key the left hand struck alone: a broken chord in the bass between melody notes heard short
constexpr int kLeftLineDepth = 19;
constexpr double kMoveCost = 0.15;        // a semitone the split moves from one onset to the next
// A lone line before the other hand has played is read by middle C alone: the right hand's from middle C up,
// the left hand's from a fourth under it down.
constexpr int kLoneHighestLower = kMiddleC - 1, kLoneLowestUpper = kMiddleC - 5;
constexpr double kLoneWrongSideCost = 1;  // a semitone across those
// A line keeps its hand: a note that goes on from a note just ended a fifth or less away (the nearest such)
// costs this in the other hand. A line goes on over a gap of a quarter at most, or from a note still
// sounding for an eighth at most (a legato, a ring).
constexpr double kLineHandCost = 0.5;
constexpr int kLineHandStep = 7;
constexpr int64_t kLineHandGap = 48, kLineHandOverlap = 24;
constexpr int kLineHandHistory = 16;  // onsets back that a line's note may follow

struct Onset {
  int64_t start = 0;
  std::vector<int> keys;  // sorted, unique
  std::vector<int64_t> ends;  // of each key, the latest
  bool topIsHighest = false;  // no note held from before sounds above its top key
  // Of each key, the note its line goes on from: onsets back (1 for the onset before; 0 where none) and key.
  std::vector<std::pair<int, int>> lineFrom;
  // A lone key under a note held over it, or going on from a key that was (or that an octave or more over it
  // was struck with): a line heard under a melody, as an accompaniment's figure is.
  bool accompanies = false;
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
  // The splits of the path's last onsets, the latest first.
  std::array<int8_t, kLineHandHistory> splits{};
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
  // The lines: each key's nearest key of the onsets before that ends near its start, one key of those
  // for one key of the onset, the nearest pairs first.
  for (size_t g = 0; g < onsets.size(); ++g) {
    Onset& onset = onsets[g];
    onset.lineFrom.assign(onset.keys.size(), {0, 0});
    struct Pair {
      int distance, back;
      size_t key, fromKey;
    };
    std::vector<Pair> pairs;
    for (int back = 1; back <= kLineHandHistory && static_cast<size_t>(back) <= g; ++back) {
      const Onset& before = onsets[g - static_cast<size_t>(back)];
      for (size_t j = 0; j < before.keys.size(); ++j) {
        if (onset.start - before.ends[j] > kLineHandGap || before.ends[j] - onset.start > kLineHandOverlap) continue;
        const auto nearest = std::lower_bound(onset.keys.begin(), onset.keys.end(), before.keys[j] - kLineHandStep);
        for (auto k = static_cast<size_t>(nearest - onset.keys.begin());
             k < onset.keys.size() && onset.keys[k] <= before.keys[j] + kLineHandStep; ++k)
          pairs.push_back({std::abs(onset.keys[k] - before.keys[j]), back, k, j});
      }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
      return a.distance != b.distance ? a.distance < b.distance : a.back < b.back;
    });
    std::vector<std::pair<int, size_t>> taken;
    for (const Pair& pair : pairs) {
      if (onset.lineFrom[pair.key].first != 0) continue;
      if (std::find(taken.begin(), taken.end(), std::pair{pair.back, pair.fromKey}) != taken.end()) continue;
      taken.push_back({pair.back, pair.fromKey});
      onset.lineFrom[pair.key] = {pair.back, onsets[g - static_cast<size_t>(pair.back)].keys[pair.fromKey]};
    }
    if (onset.keys.size() == 1) {
      onset.accompanies = !onset.topIsHighest;
      if (const auto [back, fromKey] = onset.lineFrom[0]; back != 0 && !onset.accompanies) {
        const Onset& source = onsets[g - static_cast<size_t>(back)];
        onset.accompanies = !source.topIsHighest || source.accompanies ||
                            source.keys.back() - fromKey >= kComfortableSpan;
      }
    }
  }
  return onsets;
}

// The split before keys[upper] breaks a chord that one hand holds: the keys on either side of it lie a third or
// less apart (a fourth where a note held from before sounds over them: an oom-pah's chord under a melody held
// over it), and the chord spans a tenth at most; or the close chord they belong to (each key a third or less
// from the next) spans a tenth at most and is the top or the bottom of what is struck. A close chord from
// middle C up over the left hand's C3 is the right hand's; the left hand's octave a third under the right
// hand's chord is still its own. A fourth under a melody note struck with it is not close: the melody's note
// may lie a fourth over the accompaniment.
bool BreaksChord(const std::vector<int>& keys, size_t upper, bool heldOver) {
  if (keys[upper] - keys[upper - 1] > (heldOver ? kHeldOverGap : kCloseGap)) return false;
  if (keys.back() - keys.front() <= kWidestSpan) return true;
  size_t low = upper - 1, high = upper;
  while (low > 0 && keys[low] - keys[low - 1] <= kCloseGap) --low;
  while (high + 1 < keys.size() && keys[high + 1] - keys[high] <= kCloseGap) ++high;
  return (low == 0 || high + 1 == keys.size()) && keys[high] - keys[low] <= kWidestSpan;
}

// A lone note that goes on from a key the left hand struck alone on the path `hands`: the left hand's broken
// chord or bass line going on between melody notes heard short, not the melody come down. So it is where it
// lies far under the right hand's highest key (`upperHigh`), and where, from G3 up, its line was heard under
// the melody and runs on: the key it goes on from ended less than a quarter before, the left hand played at
// every onset since, and the note, no key struck again, lies within an octave over where the left hand plays
// (an Alberti bass whose top reaches over middle C; a melody that leaps down to the bass's register comes from
// notes of its own, struck without the left hand). A line from a chord of the left hand may be the melody's
// leap from the accompaniment's top.
bool GoesOnInLeftHand(const std::vector<Onset>& onsets, size_t g, const Hands& hands, int upperHigh) {
  const Onset& onset = onsets[g];
  const auto [back, fromKey] = onset.lineFrom.back();
  if (onset.keys.size() != 1 || back == 0) return false;
  const Onset& from = onsets[g - static_cast<size_t>(back)];
  const int fromSplit = kLowestSplit + hands.splits[static_cast<size_t>(back - 1)];
  if (fromKey >= fromSplit || std::lower_bound(from.keys.begin(), from.keys.end(), fromSplit) - from.keys.begin() != 1)
    return false;
  const int key = onset.keys.back();
  if (key <= upperHigh - kLeftLineDepth) return true;
  const int64_t fromEnd =
      from.ends[static_cast<size_t>(std::lower_bound(from.keys.begin(), from.keys.end(), fromKey) - from.keys.begin())];
  if (key < kLoneLowestUpper || !onset.accompanies || (back == 1 && fromKey == key) ||
      onset.start - fromEnd >= kLineHandGap || key > hands.lower.At(onset.start, kLowerHome).first + kComfortableSpan)
    return false;
  for (size_t b = 1; b < static_cast<size_t>(back); ++b)
    if (onsets[g - b].keys.front() >= kLowestSplit + hands.splits[b - 1]) return false;
  return true;
}

}  // namespace

std::vector<bool> OnUpperStaff(const std::vector<PlacedNote>& notes, int middle) {
  if (middle != kMiddleC) {
    std::vector<PlacedNote> moved = notes;
    for (PlacedNote& n : moved) n.key += kMiddleC - middle;
    return OnUpperStaff(moved);
  }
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
      if (anyLower && anyUpper &&
          BreaksChord(keys, static_cast<size_t>(firstUpper - keys.begin()), !onset.topIsHighest))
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
        if (!anyUpper && onset.topIsHighest && onset.start - before.upper.last.at <= kHandMemory &&
            !GoesOnInLeftHand(onsets, g, before, before.upper.At(onset.start, kUpperHome).second))
          c += kLowMelodyCost;
        // A line's note in the other hand from the note it goes on from.
        for (size_t k = 0; k < keys.size(); ++k) {
          const auto [back, fromKey] = onset.lineFrom[k];
          if (back == 0) continue;
          const int fromSplit = kLowestSplit + before.splits[static_cast<size_t>(back - 1)];
          if ((fromKey >= fromSplit) != (keys[k] >= split)) c += kLineHandCost;
        }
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
      std::copy_backward(after.splits.begin(), after.splits.end() - 1, after.splits.end());
      after.splits[0] = static_cast<int8_t>(s);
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
