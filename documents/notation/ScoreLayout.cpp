#include "documents/notation/ScoreLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "core/TNotes.h"
#include "documents/notation/GeneralMidiNames.h"
#include "documents/notation/NoteValues.h"

namespace notation {

namespace {

constexpr double kSampleRate = 22050.0;  // note times are samples at the analysis rate
constexpr int kMiddleC = 60;
constexpr size_t kVoicesPerStaff = 4;

// The bars of the map, laid out in whole divisions: a whole bar keeps its meter's length, a pickup or cut
// bar is rounded to the grid's step (a bar rounded to nothing is left out).
class BarGrid {
public:
  BarGrid(const TempoMap& map, int step) : map_(map), step_(step) { Add(); }

  // The grid position of a quarter: the nearest line of its bar, counted from the bar's start; the end of
  // the bar is the next bar's start.
  int64_t Position(double quarter) {
    while (quarter >= startQuarters_.back() + lengthQuarters_.back()) Add();
    size_t i = std::upper_bound(startQuarters_.begin(), startQuarters_.end(), quarter) - startQuarters_.begin();
    i = i == 0 ? 0 : i - 1;
    const double offset = std::max(0.0, quarter - startQuarters_[i]) * kDivisionsPerQuarter;
    const int64_t snapped = static_cast<int64_t>(std::llround(offset / step_)) * step_;
    if (snapped < measures_[i].length) return measures_[i].start + snapped;
    while (i + 1 >= measures_.size()) Add();
    return measures_[i + 1].start;
  }

  // The bars up to the one that holds the position before `end` (one bar at least), but those
  // rounded to nothing and a pickup bar that ends by `first`, with a tempo mark on the first and on each whose tempo differs from the last mark by
  // more than `change`. A pickup bar is marked with the tempo of the bar after it: its few beats (a beat
  // tracker's first one may be a few milliseconds long) say little of the music's tempo.
  std::vector<ScoreMeasure> Measures(int64_t first, int64_t end, double change) {
    while (measures_.back().start + measures_.back().length < end) Add();
    if (measures_.size() < 2) Add();
    std::vector<ScoreMeasure> kept;
    double marked = 0;
    for (size_t i = 0; i < measures_.size(); ++i) {
      ScoreMeasure m = measures_[i];
      if (m.length <= 0 || (m.pickup && m.start + m.length <= first)) continue;
      if (!kept.empty() && m.start >= end) break;
      const size_t timed = m.pickup && i + 1 < measures_.size() ? i + 1 : i;
      const double from = startQuarters_[timed], to = from + lengthQuarters_[timed];
      const double seconds = map_.SecondsAt(to) - map_.SecondsAt(from);
      const double tempo = seconds > 0 ? (to - from) * 60.0 / seconds : 0.0;
      if (tempo > 0 && std::isfinite(tempo) && (marked == 0 || std::abs(tempo / marked - 1.0) > change)) {
        m.tempo = tempo;
        marked = tempo;
      }
      kept.push_back(m);
    }
    return kept;
  }

private:
  void Add() {
    if (measures_.size() >= kMostScoreBars) throw std::length_error(kScoreTooLongText.Shown());
    double from = startQuarters_.empty() ? 0.0 : startQuarters_.back() + lengthQuarters_.back();
    // A start a rounding error before its bar's start belongs to that bar.
    const BarSpan bar = map_.BarAtQuarter(from + 1e-7);
    if (std::abs(from - bar.startQuarter) < 1e-6) from = bar.startQuarter;
    ScoreMeasure m;
    m.number = bar.number;
    m.start = measures_.empty() ? 0 : measures_.back().start + measures_.back().length;
    m.meter = bar.meter;
    m.pickup = bar.number == 0;
    const int whole = bar.meter.numerator * 4 * kDivisionsPerQuarter / bar.meter.denominator;
    const double length = bar.startQuarter + bar.lengthQuarters - from;
    if (std::abs(length - bar.meter.BarQuarters()) < 1e-6) {
      m.length = whole;
    } else {
      m.length = static_cast<int>(std::llround(length * kDivisionsPerQuarter / step_)) * step_;
      m.length = std::min(m.length, whole);
    }
    startQuarters_.push_back(from);
    lengthQuarters_.push_back(length);
    measures_.push_back(m);
  }

  const TempoMap& map_;
  int step_;
  std::vector<ScoreMeasure> measures_;
  std::vector<double> startQuarters_, lengthQuarters_;
};

struct PlacedNote {
  int64_t start, end;
  int key;
};

// The point that splits a grand staff in each bar: the widest gap between the pitches that start in the
// bar whose upper side lies from G3 to D5; the bar before's point where no gap of three semitones is there.
std::vector<int> SplitPoints(const std::vector<PlacedNote>& notes, const std::vector<ScoreMeasure>& measures) {
  std::vector<std::vector<int>> keysOfBar(measures.size());
  for (const PlacedNote& n : notes) {
    const auto at = std::upper_bound(measures.begin(), measures.end(), n.start,
                                     [](int64_t p, const ScoreMeasure& m) { return p < m.start; });
    keysOfBar[std::max<ptrdiff_t>(0, at - measures.begin() - 1)].push_back(n.key);
  }
  std::vector<int> points(measures.size(), kMiddleC);
  int previous = kMiddleC;
  for (size_t i = 0; i < measures.size(); ++i) {
    std::vector<int>& keys = keysOfBar[i];
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    int best = -1, bestGap = 2;
    for (size_t k = 1; k < keys.size(); ++k) {
      const int gap = keys[k] - keys[k - 1];
      if (keys[k] >= 55 && keys[k] <= 74 && gap > bestGap) {
        bestGap = gap;
        best = keys[k];
      }
    }
    if (best < 0 && !keys.empty() && (keys.front() >= kMiddleC || keys.back() < kMiddleC)) best = kMiddleC;
    points[i] = previous = best >= 0 ? best : previous;
  }
  return points;
}

double MeanKey(const std::vector<ScoreChord>& chords) {
  double sum = 0;
  size_t count = 0;
  for (const ScoreChord& c : chords)
    for (int k : c.keys) {
      sum += k;
      ++count;
    }
  return count ? sum / count : 0.0;
}

// Voices of one staff: chords of notes that start and end together, each in the first free voice (the
// voice made first), a new voice while there are fewer than four, or else the voice nearest in pitch.
std::vector<ScoreVoice> MakeVoices(std::vector<PlacedNote> notes, int step) {
  std::sort(notes.begin(), notes.end(), [](const PlacedNote& a, const PlacedNote& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.key > b.key;
  });
  std::vector<ScoreChord> chords;
  for (const PlacedNote& n : notes) {
    if (!chords.empty() && chords.back().start == n.start && chords.back().end == n.end) {
      if (std::find(chords.back().keys.begin(), chords.back().keys.end(), n.key) == chords.back().keys.end())
        chords.back().keys.push_back(n.key);  // a unison of one key in one voice is written once
    } else {
      chords.push_back({n.start, n.end, {n.key}});
    }
  }
  std::vector<ScoreVoice> voices;
  auto pitchOf = [](const ScoreChord& c) {
    double sum = 0;
    for (int k : c.keys) sum += k;
    return sum / c.keys.size();
  };
  for (ScoreChord& chord : chords) {
    std::sort(chord.keys.begin(), chord.keys.end());
    const double pitch = pitchOf(chord);
    int chosen = -1;
    double nearest = 1e9;
    // A free voice, or one whose last chord overlaps this start by a legato step at most.
    for (size_t v = 0; v < voices.size(); ++v) {
      const ScoreChord& last = voices[v].chords.back();
      const int64_t overlap = last.end - chord.start;
      const bool free = overlap <= 0 || (overlap <= step && last.start < chord.start && overlap * 2 < last.end - last.start);
      if (free) {
        chosen = static_cast<int>(v);
        break;
      }
    }
    if (chosen < 0 && voices.size() < kVoicesPerStaff) {
      voices.push_back({{chord}});
      continue;
    }
    if (chosen < 0) {
      for (size_t v = 0; v < voices.size(); ++v) {
        const double distance = std::abs(pitchOf(voices[v].chords.back()) - pitch);
        if (distance < nearest) {
          nearest = distance;
          chosen = static_cast<int>(v);
        }
      }
    }
    ScoreVoice& voice = voices[chosen];
    ScoreChord& last = voice.chords.back();
    if (last.start == chord.start) {
      // Joins the chord that starts with it, at that chord's length.
      for (int k : chord.keys)
        if (std::find(last.keys.begin(), last.keys.end(), k) == last.keys.end()) last.keys.push_back(k);
      std::sort(last.keys.begin(), last.keys.end());
      continue;
    }
    last.end = std::min(last.end, chord.start);
    voice.chords.push_back(chord);
  }
  // The voice of the most chords comes first (a notation program shows a lone voice best as its first),
  // then the higher.
  std::stable_sort(voices.begin(), voices.end(), [](const ScoreVoice& a, const ScoreVoice& b) {
    if (a.chords.size() != b.chords.size()) return a.chords.size() > b.chords.size();
    return MeanKey(a.chords) > MeanKey(b.chords);
  });
  if (voices.empty()) voices.emplace_back();
  return voices;
}

// A grand staff where the part has many notes on both sides of middle C and spans more than an octave
// and a half.
bool NeedsGrandStaff(const std::vector<PlacedNote>& notes) {
  if (notes.empty()) return false;
  size_t below = 0;
  int lowest = 127, highest = 0;
  for (const PlacedNote& n : notes) {
    below += n.key < kMiddleC ? 1 : 0;
    lowest = std::min(lowest, n.key);
    highest = std::max(highest, n.key);
  }
  const size_t above = notes.size() - below;
  return highest - lowest > 19 && below * 10 >= notes.size() && above * 10 >= notes.size();
}

Clef ClefOf(const std::vector<PlacedNote>& notes) {
  if (notes.empty()) return Clef::Treble;
  std::vector<int> keys;
  for (const PlacedNote& n : notes) keys.push_back(n.key);
  std::nth_element(keys.begin(), keys.begin() + keys.size() / 2, keys.end());
  return keys[keys.size() / 2] >= 55 ? Clef::Treble : Clef::Bass;
}

}  // namespace

int GridStep(GridDivision grid) {
  if (!grid.Valid()) grid = GridDivision{};
  const int step = 4 * kDivisionsPerQuarter / grid.noteValue;
  return grid.triplet ? step * 2 / 3 : step;
}

std::vector<NotationNote> NotationNotesOf(const TNotes& notes) {
  std::vector<NotationNote> out;
  out.reserve(notes.notes.size());
  for (const TNote* n : notes.notes) {
    if (!n->IsPlayable() || n->channel < 1 || n->channel > 16) continue;
    const int midiKey = static_cast<uint8_t>(n->key + 24);
    if (midiKey > 127 || n->end.time <= n->start.time) continue;
    out.push_back({n->start.time / kSampleRate, n->end.time / kSampleRate, midiKey, n->track, n->program, n->channel});
  }
  return out;
}

Score LayOutScore(const std::vector<NotationNote>& notes, const TempoMap& map, const NotationOptions& options) {
  const int step = GridStep(options.grid);
  BarGrid bars(map, step);
  struct Placed {
    PlacedNote note;
    const NotationNote* source;
  };
  std::vector<Placed> placed;
  placed.reserve(notes.size());
  std::array<double, 12> weights{};
  int64_t last = 0;
  for (const NotationNote& n : notes) {
    if (!(n.end > n.start) || n.midiKey < 0 || n.midiKey > 127) continue;
    const int64_t start = bars.Position(map.QuarterAt(std::max(0.0, n.start)));
    int64_t end = bars.Position(map.QuarterAt(n.end));
    if (end <= start) end = start + step;
    placed.push_back({{start, end, n.midiKey}, &n});
    weights[n.midiKey % 12] += static_cast<double>(end - start);
    last = std::max(last, end);
  }
  Score score;
  score.key = options.key ? *options.key : FindKey(weights);
  // A pickup bar that holds no note is left out: the score starts with the first whole bar.
  int64_t first = last;
  for (const Placed& p : placed) first = std::min(first, p.note.start);
  score.measures = bars.Measures(placed.empty() ? 0 : first, last, options.tempoMarkChange);

  std::map<int, std::vector<Placed>> byTrack;
  for (const Placed& p : placed) byTrack[p.source->track].push_back(p);
  if (byTrack.empty()) byTrack[1];
  for (auto& [track, list] : byTrack) {
    ScorePart part;
    part.track = track;
    for (const Placed& p : list)
      if (p.source->program >= 0) {
        part.program = std::min(p.source->program, 127);
        break;
      }
    if (!list.empty()) part.channel = list.front().source->channel;
    if (track >= 0 && static_cast<size_t>(track) < options.trackNames.size()) part.name = options.trackNames[track];
    if (part.name.empty()) part.name = GeneralMidiName(part.program);
    std::vector<PlacedNote> all;
    for (const Placed& p : list) all.push_back(p.note);
    if (NeedsGrandStaff(all)) {
      const std::vector<int> points = SplitPoints(all, score.measures);
      std::vector<PlacedNote> upper, lower;
      for (const PlacedNote& n : all) {
        const auto at = std::upper_bound(score.measures.begin(), score.measures.end(), n.start,
                                         [](int64_t p, const ScoreMeasure& m) { return p < m.start; });
        const size_t bar = std::max<ptrdiff_t>(0, at - score.measures.begin() - 1);
        (n.key >= points[bar] ? upper : lower).push_back(n);
      }
      part.staves.push_back({Clef::Treble, MakeVoices(upper, step)});
      part.staves.push_back({Clef::Bass, MakeVoices(lower, step)});
    } else {
      part.staves.push_back({ClefOf(all), MakeVoices(all, step)});
    }
    score.parts.push_back(std::move(part));
  }
  // Parts of one name (tracks of one instrument) are told apart by their numbers: "Violin 1", "Violin 2".
  std::map<std::string, int> named, numbered;
  for (const ScorePart& part : score.parts) ++named[part.name];
  for (ScorePart& part : score.parts)
    if (named[part.name] > 1) part.name += " " + std::to_string(++numbered[part.name]);
  return score;
}

}  // namespace notation
