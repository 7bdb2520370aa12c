#include "documents/notation/KeyChanges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

#include "documents/notation/NoteValues.h"

namespace notation {

namespace {

using Weights = std::array<double, 12>;

// A note of the key that sounded before, struck again within this gap (a sixteenth), goes on its run: the
// key counts a run's first quarter, as it counts a note's.
constexpr int64_t kRunGap = kDivisionsPerQuarter / 4;
// A key is kept for this long at least: a signature changes for a section, not for a phrase.
constexpr double kLeastQuarters = 24.0;
constexpr size_t kLeastBars = 8;  // bars that sound
constexpr long kLeastPitchClasses = 5;
// The window each bar's keys are weighed in: this many quarters before and after it.
constexpr double kWindowQuarters = 8.0;
// What a change of signature costs, in summed correlation over the bars: a new key must fit clearly better
// over many bars.
constexpr double kChangeCost = 1.0;
// A stretch takes a key of its own only where that key fits it better than the key before by this much.
constexpr double kClearlyBetter = 0.1;
// The music may end in another key after a shorter stretch where its notes clearly leave the key before:
// both stretches this long at least, the new key at least two fifths away, this share of the last stretch's
// notes outside the scale before and nearly all of them inside the new key's.
constexpr size_t kLeastEndingBars = 4;
constexpr double kLeastEndingQuarters = 8.0;
constexpr double kLeastForeignShare = 0.2;
constexpr double kLeastOwnShare = 0.9;
// And each of its bars keeps to the new key's scale this much: the music does not come back.
constexpr double kLeastBarOwnShare = 0.75;

void Add(Weights& to, const Weights& w) {
  for (int i = 0; i < 12; ++i) to[i] += w[i];
}

// The signature's best fit of its two modes: the twelve major tonics stand for the signatures.
double SignatureFit(const Weights& w, int majorTonic) {
  return std::max(KeyFit(w, KeyOfTonic(majorTonic, false)), KeyFit(w, KeyOfTonic((majorTonic + 9) % 12, true)));
}

int MajorTonicOf(ScoreKey key) { return ((key.fifths * 7) % 12 + 12) % 12; }

// The pitch classes of the key's scale (the harmonic minor's raised seventh with a minor key).
std::array<bool, 12> ScaleOf(ScoreKey key) {
  std::array<bool, 12> in{};
  const int tonic = MajorTonicOf(key);
  for (int d : {0, 2, 4, 5, 7, 9, 11}) in[(tonic + d) % 12] = true;
  if (key.minor) in[(tonic + 8) % 12] = true;
  return in;
}

// The share of the weights that lies in the scale.
double ShareIn(const Weights& w, const std::array<bool, 12>& scale) {
  double in = 0, all = 0;
  for (int pc = 0; pc < 12; ++pc) {
    all += w[pc];
    if (scale[pc]) in += w[pc];
  }
  return all > 0 ? in / all : 0.0;
}

bool Empty(const Weights& w) {
  return std::all_of(w.begin(), w.end(), [](double x) { return x <= 0; });
}

struct Stretch {
  size_t first, end;  // bars [first, end)
  ScoreKey key;
};

Weights WeightsOf(const std::vector<Weights>& bars, size_t first, size_t end) {
  Weights w{};
  for (size_t b = first; b < end; ++b) Add(w, bars[b]);
  return w;
}

}  // namespace

std::vector<int64_t> KeyCountedEnds(const std::vector<PlacedNote>& notes) {
  std::vector<size_t> order(notes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });
  // Each key's run so far: its first onset and where its notes have sounded to.
  std::map<int, std::pair<int64_t, int64_t>> runs;
  std::vector<int64_t> ends(notes.size());
  for (size_t i : order) {
    const PlacedNote& n = notes[i];
    auto run = runs.find(n.key);
    if (run == runs.end() || n.start - run->second.second > kRunGap) {
      run = runs.insert_or_assign(n.key, std::pair<int64_t, int64_t>{n.start, n.end}).first;
    } else {
      run->second.second = std::max(run->second.second, n.end);
    }
    ends[i] = std::max(n.start, std::min(n.end, run->second.first + kDivisionsPerQuarter));
  }
  return ends;
}

size_t NearestBarLine(const std::vector<ScoreMeasure>& measures, int64_t position) {
  size_t best = 0;
  for (size_t i = 1; i < measures.size(); ++i)
    if (std::llabs(measures[i].start - position) < std::llabs(measures[best].start - position)) best = i;
  return best;
}

std::vector<std::pair<size_t, ScoreKey>> FindKeyChanges(const std::vector<PlacedNote>& notes,
                                                        const std::vector<ScoreMeasure>& measures, ScoreKey whole) {
  const size_t count = measures.size();
  const std::vector<std::pair<size_t, ScoreKey>> one{{0, whole}};
  double quarters = 0;
  for (const ScoreMeasure& m : measures) quarters += static_cast<double>(m.length) / kDivisionsPerQuarter;
  if (count < 2 * kLeastEndingBars || quarters < 2 * kLeastEndingQuarters) return one;
  // Long enough for a change between stretches of the least length; shorter music may only end in another key.
  const bool sections = count >= 2 * kLeastBars && quarters >= 2 * kLeastQuarters;

  // Each bar's pitch classes, weighted by how long they count in it.
  std::vector<Weights> bars(count, Weights{});
  const std::vector<int64_t> countedEnds = KeyCountedEnds(notes);
  for (size_t i = 0; i < notes.size(); ++i) {
    const PlacedNote& n = notes[i];
    const int64_t counted = countedEnds[i];
    size_t b = NearestBarLine(measures, n.start);
    if (measures[b].start > n.start && b > 0) --b;
    for (; b < count && measures[b].start < counted; ++b) {
      const int64_t from = std::max(n.start, measures[b].start);
      const int64_t to = std::min(counted, measures[b].start + measures[b].length);
      if (to > from) bars[b][n.key % 12] += static_cast<double>(to - from);
    }
  }
  // The window in bars (of the first whole bar's length).
  const size_t reachBars = static_cast<size_t>(std::max(
      1.0, std::round(kWindowQuarters * kDivisionsPerQuarter / std::max(1, measures[count > 1 ? 1 : 0].length))));
  // Each bar's fit of every signature, over the bars around it.
  std::vector<std::array<double, 12>> fit(count);
  for (size_t b = 0; b < count; ++b) {
    const int64_t centre = measures[b].start + measures[b].length / 2;
    const int64_t reach = static_cast<int64_t>(kWindowQuarters * kDivisionsPerQuarter);
    Weights w{};
    for (size_t c = 0; c < count; ++c)
      if (measures[c].start + measures[c].length > centre - reach && measures[c].start < centre + reach) Add(w, bars[c]);
    for (int s = 0; s < 12; ++s) fit[b][s] = Empty(w) ? 0.0 : SignatureFit(w, s);
  }
  // The best path of signatures through the bars, each change at its cost.
  std::vector<std::array<double, 12>> score(count);
  std::vector<std::array<int, 12>> from(count);
  for (int s = 0; s < 12; ++s) score[0][s] = fit[0][s] + (s == MajorTonicOf(whole) ? 1e-9 : 0.0);
  for (size_t b = 1; b < count; ++b) {
    int bestBefore = 0;
    for (int s = 1; s < 12; ++s)
      if (score[b - 1][s] > score[b - 1][bestBefore]) bestBefore = s;
    for (int s = 0; s < 12; ++s) {
      const bool stay = score[b - 1][s] >= score[b - 1][bestBefore] - kChangeCost;
      from[b][s] = stay ? s : bestBefore;
      score[b][s] = fit[b][s] + (stay ? score[b - 1][s] : score[b - 1][bestBefore] - kChangeCost);
    }
  }
  std::vector<int> path(count);
  path[count - 1] = static_cast<int>(std::max_element(score[count - 1].begin(), score[count - 1].end()) - score[count - 1].begin());
  for (size_t b = count - 1; b > 0; --b) path[b - 1] = from[b][path[b]];

  std::vector<Stretch> stretches;
  for (size_t b = 0; b < count; ++b)
    if (stretches.empty() || path[b] != path[b - 1]) stretches.push_back({b, b + 1, {}});
    else stretches.back().end = b + 1;
  // A stretch is as long as its bars that sound: empty bars (the silence after the music) show no key.
  auto longEnough = [&](const Stretch& s) {
    size_t sounding = 0;
    double heard = 0;
    for (size_t b = s.first; b < s.end; ++b) {
      if (Empty(bars[b])) continue;
      ++sounding;
      heard += static_cast<double>(measures[b].length) / kDivisionsPerQuarter;
    }
    return sounding >= kLeastBars && heard >= kLeastQuarters;
  };
  // A key shows in a scale's worth of pitch classes: a note repeated alone (a remnant in the silence after
  // the music) is no key.
  auto scaleHeard = [&](const Stretch& s) {
    const Weights w = WeightsOf(bars, s.first, s.end);
    return std::count_if(w.begin(), w.end(), [](double x) { return x > 0; }) >= kLeastPitchClasses;
  };
  // Short stretches join the one before (the first joins the one after), until every stretch is long.
  if (!sections) stretches = {{0, count, {}}};
  for (bool merged = true; merged && stretches.size() > 1;) {
    merged = false;
    for (size_t i = 0; i < stretches.size(); ++i) {
      const Stretch& s = stretches[i];
      if (longEnough(s)) continue;
      if (i == 0) stretches[1].first = s.first;
      else stretches[i - 1].end = s.end;
      stretches.erase(stretches.begin() + static_cast<std::ptrdiff_t>(i));
      merged = true;
      break;
    }
  }
  // Each stretch's key from its own notes; a stretch whose key fits it no clearly better than the key
  // before, or of the same signature, goes on in that key.
  for (Stretch& s : stretches) s.key = FindKey(WeightsOf(bars, s.first, s.end));
  for (size_t i = 1; i < stretches.size();) {
    const Weights w = WeightsOf(bars, stretches[i].first, stretches[i].end);
    const bool clear = stretches[i].key.fifths != stretches[i - 1].key.fifths && scaleHeard(stretches[i]) &&
                       KeyFit(w, stretches[i].key) > KeyFit(w, stretches[i - 1].key) + kClearlyBetter;
    if (clear) {
      ++i;
      continue;
    }
    stretches[i - 1].end = stretches[i].end;
    stretches.erase(stretches.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // One key throughout: the music may still end in another, after a shorter stretch than a section's,
  // where its notes clearly leave the key before for one at least two fifths away (a modulation that stays,
  // not a passing one that comes back), from the whole's key (not a dominant's reading of the bars before a
  // cadence in the tonic). The earliest bar after which they do.
  // Sums over the bars up to each bar (weights, bars that sound, their quarters), and for each key tried the
  // last bar that strays from its scale: each bar is then tried as the ending's first in constant time.
  std::vector<Weights> upTo(count + 1, Weights{});
  std::vector<size_t> soundingUpTo(count + 1, 0);
  std::vector<double> heardUpTo(count + 1, 0.0);
  for (size_t b = 0; b < count; ++b) {
    upTo[b + 1] = upTo[b];
    Add(upTo[b + 1], bars[b]);
    const bool sounds = !Empty(bars[b]);
    soundingUpTo[b + 1] = soundingUpTo[b] + (sounds ? 1 : 0);
    heardUpTo[b + 1] = heardUpTo[b] + (sounds ? static_cast<double>(measures[b].length) / kDivisionsPerQuarter : 0.0);
  }
  const auto between = [&](size_t first, size_t end) {
    Weights w = upTo[end];
    for (int pc = 0; pc < 12; ++pc) w[pc] -= upTo[first][pc];
    return w;
  };
  const auto endingLength = [&](size_t first, size_t end) {
    return soundingUpTo[end] - soundingUpTo[first] >= kLeastEndingBars &&
           heardUpTo[end] - heardUpTo[first] >= kLeastEndingQuarters;
  };
  std::map<std::pair<int, bool>, size_t> strayEnd;  // one past the last bar that strays from the key's scale
  const auto strayEndOf = [&](ScoreKey key) {
    const auto [at, fresh] = strayEnd.try_emplace({key.fifths, key.minor}, 0);
    if (fresh) {
      const std::array<bool, 12> in = ScaleOf(key);
      for (size_t b = count; b > 0 && at->second == 0; --b)
        if (!Empty(bars[b - 1]) && ShareIn(bars[b - 1], in) < kLeastBarOwnShare) at->second = b;
    }
    return at->second;
  };
  for (size_t t = 1; stretches.size() < 2 && t < count; ++t) {
    if (!endingLength(0, t)) continue;
    if (!endingLength(t, count)) break;
    const Weights early = between(0, t), late = between(t, count);
    if (std::count_if(late.begin(), late.end(), [](double x) { return x > 0; }) < kLeastPitchClasses) break;
    const Stretch before{0, t, FindKey(early)}, last{t, count, FindKey(late)};
    const bool clear = before.key.fifths == whole.fifths && std::abs(last.key.fifths - before.key.fifths) >= 2 &&
                       1.0 - ShareIn(late, ScaleOf(before.key)) >= kLeastForeignShare &&
                       ShareIn(late, ScaleOf(last.key)) >= kLeastOwnShare &&
                       KeyFit(late, last.key) > KeyFit(late, before.key) + kClearlyBetter && strayEndOf(last.key) <= t;
    if (clear) stretches = {before, last};
  }
  if (stretches.size() < 2) return one;
  // Each change goes to the bar where the new key's own notes begin: within the window around it, the bar
  // line with the fewest notes of the new key's scale only before it and of the old key's scale only after.
  for (size_t i = 1; i < stretches.size(); ++i) {
    const std::array<bool, 12> before = ScaleOf(stretches[i - 1].key), after = ScaleOf(stretches[i].key);
    auto distinct = [&](size_t bar, bool newKey) {
      double sum = 0;
      for (int pc = 0; pc < 12; ++pc)
        if ((newKey ? after[pc] && !before[pc] : before[pc] && !after[pc])) sum += bars[bar][pc];
      return sum;
    };
    const size_t low = std::max(stretches[i - 1].first + 1, stretches[i].first > reachBars ? stretches[i].first - reachBars : 0);
    const size_t high = std::min(stretches[i].end - 1, stretches[i].first + reachBars);
    size_t best = stretches[i].first;
    double bestCost = -1;
    for (size_t t = low; t <= high; ++t) {
      double cost = 0;
      for (size_t b = low > reachBars ? low - reachBars : 0; b < t; ++b) cost += distinct(b, true);
      for (size_t b = t; b <= std::min(high + reachBars, count - 1); ++b) cost += distinct(b, false);
      if (bestCost < 0 || cost < bestCost - 1e-9) {
        bestCost = cost;
        best = t;
      }
    }
    stretches[i - 1].end = best;
    stretches[i].first = best;
  }
  std::vector<std::pair<size_t, ScoreKey>> keys;
  for (const Stretch& s : stretches) keys.push_back({s.first, s.key});
  return keys;
}

}  // namespace notation
