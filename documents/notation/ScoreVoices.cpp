#include "documents/notation/ScoreVoices.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace notation {

namespace {

constexpr size_t kVoices = 2;
constexpr int kLineStep = 5;           // semitones: the widest step from note to note of one line that rings on
constexpr double kRolled = 0.040;      // seconds from a rolled chord's lowest note to its highest at least
constexpr double kRolledStep = 0.020;  // and from note to note on average: a chord played 10 ms a note apart
                                       // (abc2midi's chord attack, a hand's unevenness) is struck, not rolled
constexpr double kStruckStep = 0.010;  // notes this close a note after a roll's first are struck together

double MeanKey(const ScoreChord& c) {
  double sum = 0;
  for (int k : c.keys) sum += k;
  return c.keys.empty() ? 0.0 : sum / c.keys.size();
}

double MeanKey(const ScoreVoice& v) {
  double sum = 0;
  size_t count = 0;
  for (const ScoreChord& c : v.chords)
    for (int k : c.keys) {
      sum += k;
      ++count;
    }
  return count ? sum / count : 0.0;
}

// The nearest two keys of two chords lie this many semitones apart.
int Distance(const ScoreChord& a, const ScoreChord& b) {
  int nearest = 128;
  for (int x : a.keys)
    for (int y : b.keys) nearest = std::min(nearest, std::abs(x - y));
  return nearest;
}

void AddKey(ScoreChord& chord, int key) {
  if (std::find(chord.keys.begin(), chord.keys.end(), key) == chord.keys.end()) chord.keys.push_back(key);
}

// The chords of the notes: of one start, those whose ends lie within a step (or a quarter of the chord's
// length) of the longest one's, at its end. A unison of one key in a chord is written once.
std::vector<ScoreChord> ChordsOf(std::vector<PlacedNote> notes, int step) {
  std::sort(notes.begin(), notes.end(), [](const PlacedNote& a, const PlacedNote& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.key > b.key;
  });
  std::vector<ScoreChord> chords;
  size_t groupStart = 0;
  for (const PlacedNote& n : notes) {
    if (!chords.empty() && chords.back().start == n.start) {
      // Joins a chord of this start whose end is near its own.
      bool joined = false;
      for (size_t c = groupStart; c < chords.size() && !joined; ++c) {
        const int64_t tolerance = std::max<int64_t>(step, (chords[c].end - chords[c].start) / 4);
        if (chords[c].end - n.end <= tolerance) {
          AddKey(chords[c], n.key);
          joined = true;
        }
      }
      if (!joined) chords.push_back({n.start, n.end, {n.key}});
    } else {
      groupStart = chords.size();
      chords.push_back({n.start, n.end, {n.key}});
    }
  }
  for (ScoreChord& c : chords) std::sort(c.keys.begin(), c.keys.end());
  // A chord of three notes or more played one after another from the lowest up, or from the highest down,
  // is rolled.
  std::map<std::pair<int64_t, int>, double> lateOf;
  for (const PlacedNote& n : notes) {
    auto [at, made] = lateOf.try_emplace({n.start, n.key}, n.late);
    if (!made) at->second = std::min(at->second, n.late);
  }
  for (ScoreChord& c : chords) {
    if (c.keys.size() < 3) continue;
    std::vector<double> lates;
    for (int k : c.keys) lates.push_back(lateOf[{c.start, k}]);
    const auto rolled = [](const std::vector<double>& played) {
      const double spread = played.back() - played.front();
      // A roll goes on after its first note: one note struck ahead of the rest, which come together (a
      // pianist's bass before the beat, a low note heard early, a melody note ahead), is no roll.
      const double after = played.back() - played[1];
      return std::is_sorted(played.begin(), played.end()) && spread >= kRolled &&
             spread >= kRolledStep * static_cast<double>(played.size() - 1) &&
             after >= kStruckStep * static_cast<double>(played.size() - 2) &&
             std::adjacent_find(played.begin(), played.end()) == played.end();
    };
    c.arpeggio = rolled(lates);
    if (!c.arpeggio) {
      std::reverse(lates.begin(), lates.end());
      c.arpeggio = c.rolledDown = rolled(lates);
    }
  }
  // Of one start, the higher chord first: it takes the main voice.
  std::stable_sort(chords.begin(), chords.end(), [](const ScoreChord& a, const ScoreChord& b) {
    if (a.start != b.start) return a.start < b.start;
    return MeanKey(a) > MeanKey(b);
  });
  return chords;
}

// A key of a chord that another line cut short (or that joined a shorter chord of its start) sounds on: it
// goes on into the next chord of its voice, tied, while it still sounds for half of that chord at least and
// for more than a legato step past its start (or the next chord strikes one of its keys again); a note cut
// where it only overlapped the next one stays cut.
// `endOf` holds each note's own end by its start and key.
void TieHeldKeys(ScoreVoice& voice, const std::map<std::pair<int64_t, int>, int64_t>& endOf, int step) {
  std::map<int, int64_t> sounding;  // key -> end, of the keys the chord before held on into this one
  for (size_t i = 0; i + 1 < voice.chords.size(); ++i) {
    ScoreChord& chord = voice.chords[i];
    ScoreChord& next = voice.chords[i + 1];
    std::map<int, int64_t> held;
    for (int k : chord.keys) {
      auto inherited = sounding.find(k);
      auto own = endOf.find({chord.start, k});
      held[k] = inherited != sounding.end() ? inherited->second : own != endOf.end() ? own->second : chord.end;
    }
    sounding.clear();
    if (chord.end != next.start) continue;
    // Where the next chord strikes a key of this one again, the keys that sound on are held notes, however
    // briefly they outlast it; elsewhere a step past it is a legato overlap.
    const bool struckAgain = std::any_of(chord.keys.begin(), chord.keys.end(), [&](int k) {
      return std::find(next.keys.begin(), next.keys.end(), k) != next.keys.end();
    });
    for (const auto& [k, end] : held) {
      const int64_t on = end - next.start;
      if (on <= 0 || (on <= step && !struckAgain) || on * 2 < next.end - next.start) continue;
      if (std::find(next.keys.begin(), next.keys.end(), k) != next.keys.end()) continue;  // struck again
      chord.tiedOut.push_back(k);
      next.tiedIn.push_back(k);
      AddKey(next, k);
      sounding[k] = end;
    }
    std::sort(next.keys.begin(), next.keys.end());
  }
}

// Where a recording's line passes to the other voice: the other voice's first chord after `chord` died away,
// before the chord's own voice goes on with `ownNext`, where that voice had fallen silent by then and the line
// plainly goes on there (a melody or a bass leaping back and forth, whose notes the voices took by turns).
// Held over it, the chord would be read as leading past it. The line goes on there where that chord lies no
// further than the own voice's next (the first to come, of two as near), where it lies nearer the chord than
// the other voice's own chord before it, or where the chord sounded alone on the staff and the other voice
// does not strike its last key again (a repeated key goes on with its own voice, an echo or a pedal). Null
// where the chord is held on.
const ScoreChord* LineGoesOnInOtherVoice(const ScoreChord& chord, const ScoreChord& ownNext,
                                         const std::vector<ScoreChord>& other, const std::vector<int64_t>& otherEnds) {
  const auto next = std::lower_bound(other.begin(), other.end(), chord.end,
                                     [](const ScoreChord& o, int64_t at) { return o.start < at; });
  if (next == other.end() || next->start >= ownNext.start) return nullptr;
  const size_t k = static_cast<size_t>(next - other.begin());
  const ScoreChord* before = k > 0 ? &other[k - 1] : nullptr;
  if (before && otherEnds[k - 1] > chord.end) return nullptr;  // the other voice still sounded
  if (Distance(chord, *next) <= Distance(chord, ownNext)) return &*next;
  if (!before) return &*next;
  if (Distance(chord, *next) < Distance(*before, *next)) return &*next;
  const bool alone = otherEnds[k - 1] <= chord.start;
  const bool repeats = std::any_of(before->keys.begin(), before->keys.end(), [&](int key) {
    return std::find(next->keys.begin(), next->keys.end(), key) != next->keys.end();
  });
  return alone && !repeats ? &*next : nullptr;
}

}  // namespace

std::vector<ScoreVoice> MakeStaffVoices(std::vector<PlacedNote> notes, const VoiceSettings& settings) {
  const int step = std::max(1, settings.step);
  std::vector<PlacedNote> graces;
  for (const PlacedNote& n : notes)
    if (n.grace) graces.push_back(n);
  notes.erase(std::remove_if(notes.begin(), notes.end(), [](const PlacedNote& n) { return n.grace; }), notes.end());
  std::map<std::pair<int64_t, int>, int64_t> endOf;
  for (const PlacedNote& n : notes) {
    auto [at, made] = endOf.try_emplace({n.start, n.key}, n.end);
    if (!made) at->second = std::max(at->second, n.end);
  }
  std::vector<ScoreVoice> voices(kVoices);
  int64_t lastOnset = -1, onset = -1;  // the start of the chords before this chord's start, and of this one
  for (ScoreChord& chord : ChordsOf(std::move(notes), step)) {
    if (chord.start != onset) {
      lastOnset = onset;
      onset = chord.start;
    }
    // A voice is free when its last chord has ended, or overlaps this start by a legato step at most.
    auto freeVoice = [&](const ScoreVoice& v) {
      if (v.chords.empty()) return true;
      const ScoreChord& last = v.chords.back();
      const int64_t overlap = last.end - chord.start;
      if (overlap <= 0) return true;
      if (last.start == chord.start) return false;
      // A recorded note rings on after the next note of its line has started: a single note followed
      // within a beat by a single note a fourth or less away, with no onset between them, is the line
      // going on, not a second voice (a note held while another line moves under it has an onset between).
      if (settings.ringsOn && overlap <= settings.beat && last.start == lastOnset && last.keys.size() == 1 &&
          chord.keys.size() == 1 && std::abs(last.keys[0] - chord.keys[0]) <= kLineStep)
        return true;
      return overlap <= step && overlap * 2 < last.end - last.start;
    };
    const double pitch = MeanKey(chord);
    int chosen = -1;
    if (freeVoice(voices[0])) {
      chosen = 0;
      // The second voice goes on where it has just sounded and lies much nearer.
      if (freeVoice(voices[1]) && !voices[1].chords.empty() && !voices[0].chords.empty()) {
        const ScoreChord& second = voices[1].chords.back();
        const bool recent = chord.start - second.end < settings.beat;
        if (recent && std::abs(MeanKey(second) - pitch) + 5 < std::abs(MeanKey(voices[0].chords.back()) - pitch))
          chosen = 1;
      }
    } else if (freeVoice(voices[1])) {
      chosen = 1;
    }
    if (chosen >= 0) {
      ScoreVoice& v = voices[chosen];
      if (!v.chords.empty() && v.chords.back().end > chord.start) v.chords.back().end = chord.start;
      v.chords.push_back(chord);
      continue;
    }
    // No voice is free: the one nearest in pitch takes the chord, joining a chord of the same start (at
    // that chord's length) or cutting the chord before it short.
    chosen = std::abs(MeanKey(voices[0].chords.back()) - pitch) <= std::abs(MeanKey(voices[1].chords.back()) - pitch) ? 0 : 1;
    ScoreChord& last = voices[chosen].chords.back();
    if (last.start == chord.start) {
      for (int k : chord.keys) AddKey(last, k);
      std::sort(last.keys.begin(), last.keys.end());
      continue;
    }
    last.end = chord.start;
    voices[chosen].chords.push_back(chord);
  }
  if (settings.tieHeldKeys)
    for (ScoreVoice& v : voices) TieHeldKeys(v, endOf, step);
  if (settings.holdValues) {
    // A chord is held to the next chord of its voice over a gap of a step, or of up to two beats that is at
    // most twice as long as the chord itself (a piano's long notes fade before their ends). A chord heard
    // for a step at most tells nothing of its value (a plucked or struck sound that died away, a staccato):
    // it is held over any gap shorter than a beat, a quarter rather than a sixteenth and a dotted eighth rest.
    // Each voice's ends before any is held: where its chords died away (or were cut).
    std::vector<std::vector<int64_t>> heardEnds(voices.size());
    for (size_t v = 0; v < voices.size(); ++v)
      for (const ScoreChord& c : voices[v].chords) heardEnds[v].push_back(c.end);
    for (size_t vi = 0; vi < voices.size(); ++vi) {
      ScoreVoice& v = voices[vi];
      for (size_t i = 0; i + 1 < v.chords.size(); ++i) {
        ScoreChord& c = v.chords[i];
        const int64_t gap = v.chords[i + 1].start - c.end;
        const bool faded = gap <= 2 * settings.beat && gap <= (c.end - c.start) * 2;
        const bool struck = gap < settings.beat && c.end - c.start <= step;
        if (gap <= 0 || !(gap <= step || faded || struck)) continue;
        int64_t until = v.chords[i + 1].start;
        if (settings.lineCrossesVoices && voices.size() == 2) {
          if (const ScoreChord* crossed =
                  LineGoesOnInOtherVoice(c, v.chords[i + 1], voices[1 - vi].chords, heardEnds[1 - vi]))
            until = crossed->start;
        }
        c.end = until;
      }
    }
  }
  // Each grace note goes before the chord that holds its main note (or, failing that, the first chord from
  // its place on), in the order played.
  for (const PlacedNote& g : graces) {
    ScoreChord *holding = nullptr, *sameStart = nullptr, *after = nullptr;
    for (ScoreVoice& v : voices)
      for (ScoreChord& c : v.chords) {
        if (c.start == g.start) {
          const bool holds = std::find(c.keys.begin(), c.keys.end(), g.mainKey) != c.keys.end();
          if (holds && !holding) holding = &c;
          if (!sameStart) sameStart = &c;
        } else if (c.start > g.start && (!after || c.start < after->start)) {
          after = &c;
        }
      }
    ScoreChord* target = holding ? holding : sameStart ? sameStart : after;
    if (target) target->graces.push_back(g.key);
  }
  voices.erase(std::remove_if(voices.begin(), voices.end(), [](const ScoreVoice& v) { return v.chords.empty(); }),
               voices.end());
  // The higher voice first: a notation program stems it up.
  std::stable_sort(voices.begin(), voices.end(),
                   [](const ScoreVoice& a, const ScoreVoice& b) { return MeanKey(a) > MeanKey(b); });
  if (voices.empty()) voices.emplace_back();
  if (voices.size() > 1) voices[1].secondary = true;
  return voices;
}

}  // namespace notation
