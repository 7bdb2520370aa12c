#include "documents/notation/ScoreLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "core/TNotes.h"
#include "documents/notation/BeatDivision.h"
#include "documents/notation/KeyChanges.h"
#include "documents/notation/NoteValues.h"
#include "documents/notation/Ornaments.h"
#include "documents/notation/ReleasedEarly.h"
#include "documents/notation/ScoreGrid.h"
#include "documents/notation/ScoreParts.h"
#include "documents/notation/ScoreVoices.h"
#include "documents/notation/StaffHands.h"

namespace notation {

namespace {

constexpr double kSampleRate = 22050.0;  // note times are samples at the analysis rate

// A grand staff where the part has many notes above the bass staff and below the treble staff and spans
// more than an octave and a half.
bool NeedsGrandStaff(const std::vector<PlacedNote>& notes) {
  if (notes.empty()) return false;
  // A tenth of the notes above the treble staff's lowest line's E4 and a tenth below the bass staff's top
  // line's A3: a left hand alone that reaches middle C keeps its bass staff.
  constexpr int kAboveBass = 64, kBelowTreble = 57;
  size_t high = 0, low = 0;
  int lowest = 127, highest = 0;
  for (const PlacedNote& n : notes) {
    high += n.key >= kAboveBass ? 1 : 0;
    low += n.key <= kBelowTreble ? 1 : 0;
    lowest = std::min(lowest, n.key);
    highest = std::max(highest, n.key);
  }
  return highest - lowest > 19 && low * 10 >= notes.size() && high * 10 >= notes.size();
}

// Two hands where a staff's notes often sound more than a hand spans at once: a tenth of the onsets where
// the keys struck or still held lie more than a tenth apart (a bass under a tenor line, or instruments of
// the low range that one staff would join). A line alone, or chords within a hand, stay on one staff.
bool NeedsTwoHands(const std::vector<PlacedNote>& notes) {
  constexpr int kHandSpan = 16;
  std::vector<const PlacedNote*> order;
  for (const PlacedNote& n : notes)
    if (!n.grace) order.push_back(&n);
  std::stable_sort(order.begin(), order.end(),
                   [](const PlacedNote* a, const PlacedNote* b) { return a->start < b->start; });
  size_t onsets = 0, wide = 0;
  std::vector<const PlacedNote*> sounding;
  for (size_t i = 0; i < order.size();) {
    const int64_t start = order[i]->start;
    for (; i < order.size() && order[i]->start == start; ++i) sounding.push_back(order[i]);
    std::erase_if(sounding, [&](const PlacedNote* n) { return n->end <= start; });
    int low = 127, high = 0;
    for (const PlacedNote* n : sounding) {
      low = std::min(low, n->key);
      high = std::max(high, n->key);
    }
    ++onsets;
    wide += high - low > kHandSpan ? 1 : 0;
  }
  return onsets > 0 && wide * 10 >= onsets;
}

// Where two staves' hands meet: the part's median key.
int MiddleOf(const std::vector<PlacedNote>& notes) {
  std::vector<int> keys;
  for (const PlacedNote& n : notes) keys.push_back(n.key);
  if (keys.empty()) return 60;
  std::nth_element(keys.begin(), keys.begin() + keys.size() / 2, keys.end());
  return keys[keys.size() / 2];
}

Clef ClefOf(const std::vector<PlacedNote>& notes) {
  if (notes.empty()) return Clef::Treble;
  std::vector<int> keys;
  for (const PlacedNote& n : notes) keys.push_back(n.key);
  std::nth_element(keys.begin(), keys.begin() + keys.size() / 2, keys.end());
  // Middle C lies halfway between the staves, one ledger line from each.
  return keys[keys.size() / 2] >= 60 ? Clef::Treble : Clef::Bass;
}

// The viola reads the alto clef, its middle line middle C, over all its range but a high one: a part that
// lies mostly from D5 up is written in the treble clef, as violists' parts switch to it there.
constexpr int kViolaProgram = 41;
constexpr int kViolaTrebleFrom = 74;

// A guitar reads the treble clef an octave above its sound over all its range (its bass strings in the
// bass clef read as no guitarist reads them). A sung line of a tenor's range, from A3 to E flat 4 in its
// middle, is written so too, as choirs write their tenors; a lower one reads the bass clef, a higher one
// the treble clef.
constexpr int kFirstGuitarProgram = 24, kLastGuitarProgram = 31;
constexpr int kFirstVoiceProgram = 52, kLastVoiceProgram = 54;  // choir aahs, voice oohs, synth voice
constexpr int kTenorFrom = 57, kTenorTo = 63;

Clef OneStaffClef(const std::vector<PlacedNote>& notes, int program) {
  if (program == kViolaProgram && !notes.empty() && MiddleOf(notes) < kViolaTrebleFrom) return Clef::Alto;
  if (program >= kFirstGuitarProgram && program <= kLastGuitarProgram) return Clef::TrebleOctaveDown;
  if (program >= kFirstVoiceProgram && program <= kLastVoiceProgram && !notes.empty()) {
    const int middle = MiddleOf(notes);
    if (middle >= kTenorFrom && middle <= kTenorTo) return Clef::TrebleOctaveDown;
  }
  return ClefOf(notes);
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

Score LayOutScore(const std::vector<NotationNote>& notes, const TempoMap& given, const NotationOptions& options) {
  TempoMap written = given;
  if (options.beatDivisionFromNotes) {
    std::vector<double> onsets;
    onsets.reserve(notes.size());
    for (const NotationNote& n : notes)
      if (n.end > n.start) onsets.push_back(given.QuarterAt(std::max(0.0, n.start)));
    written = WithWrittenMeter(given, MeterOfBeatDivision(given, onsets));
  }
  const TempoMap& map = written;
  ScoreGrid grid(map, options.grid, options.tempoMarkChange, options.marksAtTempoChanges);
  std::vector<NotationNote> kept;
  std::vector<double> starts, ends;
  kept.reserve(notes.size());
  for (const NotationNote& n : notes) {
    if (!(n.end > n.start) || n.midiKey < 0 || n.midiKey > 127) continue;
    kept.push_back(n);
    starts.push_back(map.QuarterAt(std::max(0.0, n.start)));
    ends.push_back(map.QuarterAt(n.end));
  }
  // A rolled chord's notes are written at its first note's place.
  const std::vector<size_t> rolledFrom = RolledChordStarts(kept, options.oneInstrument);
  for (size_t i = 0; i < kept.size(); ++i) starts[i] = starts[rolledFrom[i]];
  grid.ChooseGrids(starts);
  const int step = grid.FinestStep();
  std::vector<PlacedNote> placed;
  placed.reserve(kept.size());
  int64_t last = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    const int64_t start = grid.Position(starts[i]);
    int64_t end = grid.Position(ends[i]);
    if (end <= start) end = start + step;
    placed.push_back({start, end, kept[i].midiKey});
    last = std::max(last, end);
  }
  // The notes the key counts (no drums) and the pitch classes' weights.
  std::vector<PlacedNote> pitched;
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i].channel != kDrumChannel || options.oneInstrument) pitched.push_back(placed[i]);
  std::array<double, 12> weights{};
  const std::vector<int64_t> countedEnds = KeyCountedEnds(pitched);
  for (size_t i = 0; i < pitched.size(); ++i)
    weights[pitched[i].key % 12] += static_cast<double>(countedEnds[i] - pitched[i].start);
  Score score;
  // Where a MIDI file changes key, each change goes to its nearest bar line.
  std::vector<int64_t> keyPositions;
  if (!options.key)
    for (const TimedKey& k : options.keyChanges) keyPositions.push_back(grid.Position(map.QuarterAt(std::max(0.0, k.seconds))));
  // A pickup bar that holds no note is left out: the score starts with the first whole bar.
  int64_t first = last;
  for (const PlacedNote& p : placed) first = std::min(first, p.start);
  score.measures = grid.Measures(placed.empty() ? 0 : first, last);
  std::vector<std::pair<size_t, ScoreKey>> keys;
  if (options.key) {
    keys.push_back({0, *options.key});
  } else if (!options.keyChanges.empty()) {
    // A transposing instrument's written keys move to concert pitch together, as its first one does.
    const ScoreKey named = options.keyChanges.front().key;
    const int shift = ConcertKey(weights, named).fifths - named.fifths;
    for (size_t i = 0; i < options.keyChanges.size(); ++i) {
      ScoreKey k = options.keyChanges[i].key;
      k.fifths = std::clamp(k.fifths + shift, -7, 7);
      const size_t bar = i == 0 ? 0 : NearestBarLine(score.measures, keyPositions[i]);
      if (!keys.empty() && keys.back().first == bar) keys.back().second = k;
      else keys.push_back({bar, k});
    }
  } else if (options.namedKey && !(*options.namedKey == ScoreKey{} && ClearlyAnotherThanCMajor(weights))) {
    keys.push_back({0, ConcertKey(weights, *options.namedKey)});
  } else {
    keys = FindKeyChanges(pitched, score.measures, FindKey(weights));
  }
  score.key = keys.front().second;
  for (size_t i = 1; i < keys.size(); ++i)
    if (!(keys[i].second == keys[i - 1].second)) score.measures[keys[i].first].key = keys[i].second;

  for (const PartNotes& group : GroupIntoParts(kept, options)) {
    ScorePart part;
    part.track = group.track;
    part.name = group.name;
    part.program = group.program;
    part.channel = group.channel;
    part.percussion = group.percussion;
    std::vector<PlacedNote> all;
    std::vector<std::pair<double, double>> played, playedQuarters;
    for (size_t i : group.notes) {
      all.push_back(placed[i]);
      played.push_back({kept[i].start, kept[i].end});
      playedQuarters.push_back({starts[i], ends[i]});
    }
    if (!group.percussion) MarkOrnaments(all, played);
    // A MIDI file's note let go a little early is written at its value (a recording's notes and a drum's
    // strokes are held by their voices' rule below).
    if (!group.percussion && !options.oneInstrument)
      HoldNotesReleasedEarly(all, playedQuarters, score.measures, [&grid](double q) { return grid.Position(q); });
    VoiceSettings settings;
    settings.step = step;
    settings.beat = static_cast<int>(score.measures.front().meter.BeatQuarters() * kDivisionsPerQuarter + 0.5);
    // A recording's notes end before their written values do; a MIDI file's lengths are the values meant,
    // but for a drum's strokes, whose lengths say nothing: a drummer reads hi-hat eighths, not sixteenths
    // and rests.
    settings.holdValues = options.oneInstrument || part.percussion;
    // A recording's notes ring on into the next note of their line (a string, a room, a synthesizer's
    // release): one line still, written in one voice.
    settings.ringsOn = options.oneInstrument;
    settings.lineCrossesVoices = options.oneInstrument;
    // A held note of a MIDI file goes on tied where another line cuts its chord. Not a drum's stroke, and
    // not a recording's note, whose end is where its sound died away (a string or a room rings on past
    // the next chords: tied, it would hold notes the music has left).
    settings.tieHeldKeys = !part.percussion && !options.oneInstrument;
    if (part.percussion) {
      part.staves.push_back({Clef::Percussion, MakeStaffVoices(all, settings)});
    } else if (!group.staffOf.empty()) {
      // The hands as the file gives them, a staff each.
      std::vector<PlacedNote> upper, lower;
      for (size_t k = 0; k < all.size(); ++k) (group.staffOf[k] == 0 ? upper : lower).push_back(all[k]);
      part.staves.push_back({ClefOf(upper), MakeStaffVoices(upper, settings)});
      part.staves.push_back({ClefOf(lower), MakeStaffVoices(lower, settings)});
    } else if ((options.oneInstrument || KeyboardProgram(part.program)) &&
               (NeedsGrandStaff(all) || (ClefOf(all) == Clef::Bass && NeedsTwoHands(all)))) {
      // The hands split the notes of the grid; a grace note goes with its main note's hand. A part that a
      // bass staff would hold but one hand cannot play has two staves: the hands meet in its middle and
      // each staff takes its clef. (A treble staff's part keeps its staff: a melody over a note it holds.)
      const bool grand = NeedsGrandStaff(all);
      std::vector<PlacedNote> sounding;
      for (const PlacedNote& n : all)
        if (!n.grace) sounding.push_back(n);
      const std::vector<bool> soundingUpper = OnUpperStaff(sounding, grand ? 60 : MiddleOf(sounding));
      std::map<std::pair<int64_t, int>, bool> upperOf;
      for (size_t i = 0; i < sounding.size(); ++i) upperOf[{sounding[i].start, sounding[i].key}] = soundingUpper[i];
      std::vector<PlacedNote> upper, lower;
      for (const PlacedNote& n : all) (upperOf[{n.start, n.grace ? n.mainKey : n.key}] ? upper : lower).push_back(n);
      part.staves.push_back({grand ? Clef::Treble : ClefOf(upper), MakeStaffVoices(upper, settings)});
      part.staves.push_back({grand ? Clef::Bass : ClefOf(lower), MakeStaffVoices(lower, settings)});
    } else {
      part.staves.push_back({OneStaffClef(all, part.program), MakeStaffVoices(all, settings)});
    }
    score.parts.push_back(std::move(part));
  }
  // The bars lie on the map given, whatever meter they are written in.
  if (!(written == given))
    for (ScoreMeasure& m : score.measures) {
      const double end = given.QuarterAt(written.SecondsAt(m.startQuarter + m.lengthQuarters));
      m.startQuarter = given.QuarterAt(written.SecondsAt(m.startQuarter));
      m.lengthQuarters = end - m.startQuarter;
    }
  return score;
}

}  // namespace notation
