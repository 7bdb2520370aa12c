#include "recognition/network/NetworkChordHolds.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <map>

std::vector<TNetworkNote> HoldChordNotesWhileTheySound(std::vector<TNetworkNote> notes, const std::vector<int>& held,
                                                       const std::vector<bool>& byHold, long long samples,
                                                       const TNetworkSampleReader& read,
                                                       const TNetworkChordHoldSettings& settings,
                                                       const TNetworkSoundEndSettings& ends) {
  const size_t count = std::min({notes.size(), held.size(), byHold.size()});
  // Each candidate's frames to read up to (from its start) and how far it may go.
  struct TCandidate {
    size_t note;
    int from, limit;
  };
  std::vector<TCandidate> candidates;
  std::vector<TNetworkLevelSpan> spans;
  // The notes by start, and each key's starts in order.
  std::vector<size_t> byStart(notes.size());
  for (size_t i = 0; i < notes.size(); ++i) byStart[i] = i;
  std::sort(byStart.begin(), byStart.end(), [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });
  std::map<int, std::vector<int>> startsOf;
  for (size_t i : byStart) startsOf[notes[i].key].push_back(notes[i].start);
  // The first start of the key at `from` or later, or `none`.
  const auto firstStart = [&](int key, int from, int none) {
    const auto it = startsOf.find(key);
    if (it == startsOf.end()) return none;
    const auto at = std::lower_bound(it->second.begin(), it->second.end(), from);
    return at == it->second.end() ? none : *at;
  };
  for (size_t i = 0; i < count; ++i) {
    if (!byHold[i]) continue;
    const TNetworkNote& n = notes[i];
    const int from = std::max(held[i], n.frames);
    if (from < 1) continue;
    // Of the notes struck with it (as the notes are given) that go on past its hold, the one that ends first:
    // voices held longer than the chord (a bass, a pedal) do not carry it.
    int limit = -1;
    const auto first = std::lower_bound(byStart.begin(), byStart.end(), n.start - settings.together,
                                        [&](size_t a, int start) { return notes[a].start < start; });
    for (auto at = first; at != byStart.end() && notes[*at].start <= n.start + settings.together; ++at) {
      const TNetworkNote& o = notes[*at];
      if (o.key == n.key) continue;
      const int end = o.start + o.frames - n.start;
      if (end > from + settings.margin) limit = limit < 0 ? end : std::min(limit, end);
    }
    if (limit < 0) continue;
    // Nothing is held into a note of its own key, nor past a note struck a key or two beside it.
    const int none = n.start + limit;
    limit = std::min(limit, firstStart(n.key, n.start + 1, none) - n.start);
    for (int gap : {-2, -1, 1, 2})
      limit = std::min(limit, firstStart(n.key + gap, n.start + from - settings.besideBefore, none) - n.start);
    if (limit <= from) continue;
    candidates.push_back({i, from, limit});
    spans.push_back({n.key, n.start, limit + ends.deepWithin});
  }
  if (candidates.empty()) return notes;
  const std::vector<std::vector<float>> levels = NetworkKeyLevelsOfSpans(spans, samples, read, ends);
  for (size_t c = 0; c < candidates.size(); ++c) {
    const TCandidate& k = candidates[c];
    const std::vector<float>& lv = levels[c];
    const float loudest = *std::max_element(lv.begin(), lv.begin() + std::min(settings.attack, k.from));
    int end = k.limit;
    for (int t = k.from; t < k.limit; ++t) {
      if (lv[static_cast<size_t>(t)] < loudest - settings.floor) {
        end = t - ends.endsBefore;
        break;
      }
      const float before = *std::max_element(lv.begin() + std::max(0, t - ends.reach), lv.begin() + t);
      if (lv[static_cast<size_t>(t)] >= before - ends.fall) continue;
      // A release goes deep within a few frames; a dip the level climbs back from is passed over.
      const float lowest = *std::min_element(lv.begin() + t, lv.begin() + t + ends.deepWithin);
      if (lowest <= before - ends.deep) {
        end = t - ends.endsBefore;
        break;
      }
    }
    TNetworkNote& n = notes[k.note];
    n.frames = std::max(n.frames, end);
  }
  return notes;
}
