// Scores laid out from notes: voices, staves, bars and tempo marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "documents/notation/ScoreLayout.h"

using notation::Clef;
using notation::LayOutScore;
using notation::NotationNote;
using notation::NotationOptions;
using notation::Score;
using notation::ScoreChord;

namespace {

// A note of `quarters` at 120 quarter notes a minute (half a second a quarter).
NotationNote At(double onset, double length, int key, int track = 1) {
  return {onset * 0.5, (onset + length) * 0.5, key, track, 0, 1};
}

// Every (key, start, end) of a staff's voices, sorted.
std::vector<std::tuple<int, int64_t, int64_t>> NotesOf(const Score& score, size_t part, size_t staff) {
  std::vector<std::tuple<int, int64_t, int64_t>> out;
  for (const auto& voice : score.parts[part].staves[staff].voices)
    for (const ScoreChord& c : voice.chords)
      for (int k : c.keys) out.emplace_back(k, c.start, c.end);
  std::sort(out.begin(), out.end());
  return out;
}

// The chords of a fast run of eight notes a sixteenth apart at 300 a minute, each held `held` seconds, from
// `firstKey` by `step` semitones a note.
size_t ChordsOfAFastRun(int firstKey, int step, double held) {
  std::vector<NotationNote> run;
  for (int i = 0; i < 8; ++i) run.push_back({i * 0.050, i * 0.050 + held, firstKey + step * i, 1, 0, 1});
  const Score score = LayOutScore(run, TempoMap::Steady(300), {});
  size_t chords = 0;
  for (const auto& voice : score.parts.at(0).staves.at(0).voices) chords += voice.chords.size();
  return chords;
}

}  // namespace

TEST(ScoreLayout, ChordsVoicesAndTheThirdOverlappingNote) {
  struct Case {
    const char* what;
    std::vector<NotationNote> notes;
    size_t voices;
    size_t chordsInFirstVoice;
  };
  const Case cases[] = {
      {"notes that start and end together make one chord", {At(0, 1, 60), At(0, 1, 64), At(0, 1, 67)}, 1, 1},
      {"a held note under moving notes: two voices",
       {At(0, 4, 60), At(0, 1, 72), At(1, 1, 74), At(2, 1, 76), At(3, 1, 77)}, 2, 4},
      {"a legato overlap of a sixteenth stays in one voice", {At(0, 1.25, 60), At(1, 1, 62)}, 1, 2},
      // At most two voices a staff: the third and later notes join the voice nearest in pitch (the upper
      // one), each cutting the note before it short.
      {"five notes of different lengths over each other: two voices",
       {At(0, 8, 60), At(0.25, 7, 64), At(0.5, 6, 67), At(0.75, 5, 71), At(1, 4, 74)}, 2, 4},
      // After a held note opened the second voice, a line much nearer the second voice's last note than
      // the main one's goes on there though the main voice is free.
      {"a bass that takes turns with the melody goes on in the second voice",
       {At(0, 1, 67), At(0, 1.5, 52), At(1, 1, 67), At(2, 0.5, 52), At(3, 1, 69)}, 2, 3},
  };
  for (const Case& c : cases) {
    const Score score = LayOutScore(c.notes, TempoMap::Steady(120), {});
    ASSERT_EQ(score.parts.size(), 1u) << c.what;
    const auto& voices = score.parts[0].staves[0].voices;
    EXPECT_EQ(voices.size(), c.voices) << c.what;
    EXPECT_EQ(voices[0].chords.size(), c.chordsInFirstVoice) << c.what;
    // No voice holds overlapping chords, and no note is lost (a key tied in from the chord before goes on
    // sounding there: it is no note of its own).
    size_t keys = 0;
    for (const auto& voice : voices) {
      for (size_t i = 0; i < voice.chords.size(); ++i) {
        keys += voice.chords[i].keys.size() - voice.chords[i].tiedIn.size();
        if (i > 0) {
          EXPECT_LE(voice.chords[i - 1].end, voice.chords[i].start) << c.what;
        }
      }
    }
    EXPECT_EQ(keys, c.notes.size()) << c.what;
  }
  // The higher voice comes first.
  const Score two = LayOutScore(cases[1].notes, TempoMap::Steady(120), {});
  EXPECT_EQ(two.parts[0].staves[0].voices[0].chords[0].keys, std::vector<int>{72});
}

TEST(ScoreLayout, ARecordedNoteThatRingsIntoTheNextNoteOfItsLineStaysInItsVoice) {
  // A recording's note ends where its sound died away, often after the next note of its line began.
  struct Case {
    const char* what;
    std::vector<NotationNote> notes;
    bool transcription;
    size_t voices;
    std::vector<std::tuple<int, int64_t, int64_t>> written;  // (key, start, end) in 48ths of a quarter
  };
  const Case cases[] = {
      {"a line whose notes ring half a beat into the next: one voice of quarters",
       {At(0, 1.5, 67), At(1, 1.5, 69), At(2, 1.5, 71), At(3, 1, 72)},
       true,
       1,
       {{67, 0, 48}, {69, 48, 96}, {71, 96, 144}, {72, 144, 192}}},
      {"a step of a fourth rings on as well", {At(0, 1.75, 72), At(1, 1, 67)}, true, 1, {{67, 48, 96}, {72, 0, 48}}},
      // A leap wider than a line's step, a ring longer than a beat, or a held note under which another
      // line has moved keep their second voice.
      {"a sixth away: two voices", {At(0, 1.5, 64), At(1, 1, 72)}, true, 2, {{64, 0, 72}, {72, 48, 96}}},
      {"sounding on for more than a beat: two voices",
       {At(0, 2.5, 67), At(1, 1, 69)},
       true,
       2,
       {{67, 0, 120}, {69, 48, 96}}},
      {"a held note over a line moving under it stays held",
       {At(0, 3, 72), At(1, 1, 69), At(2, 1, 68)},
       true,
       2,
       {{68, 96, 144}, {69, 48, 96}, {72, 0, 144}}},
      {"chords are not a line's notes",
       {At(0, 1.5, 67), At(0, 1.5, 64), At(1, 1, 69), At(1, 1, 65)},
       true,
       2,
       {{64, 0, 72}, {65, 48, 96}, {67, 0, 72}, {69, 48, 96}}},
      // A MIDI file's lengths are the values meant: an overlap there is two voices.
      {"the same line from a MIDI file: two voices",
       {At(0, 1.5, 67), At(1, 1.5, 69), At(2, 1, 71)},
       false,
       2,
       {{67, 0, 72}, {69, 48, 120}, {71, 96, 144}}},
  };
  for (const Case& c : cases) {
    NotationOptions options;
    options.oneInstrument = c.transcription;
    const Score score = LayOutScore(c.notes, TempoMap::Steady(120), options);
    ASSERT_EQ(score.parts.size(), 1u) << c.what;
    ASSERT_EQ(score.parts[0].staves.size(), 1u) << c.what;
    EXPECT_EQ(score.parts[0].staves[0].voices.size(), c.voices) << c.what;
    EXPECT_EQ(NotesOf(score, 0, 0), c.written) << c.what;
  }
}

TEST(ScoreLayout, ARecordedLineThatPassesToTheOtherVoiceEndsItsNoteThere) {
  // A recording's note that died away before its written value is held to the next chord of its voice, unless
  // its line went on in the other voice first, while that voice had fallen silent: a note there as near as
  // its own voice's next, or nearer it than to the other voice's note before, or after the note sounded alone.
  struct Case {
    const char* what;
    std::vector<NotationNote> notes;
    std::vector<std::tuple<int, int64_t, int64_t>> written;  // (key, start, end) in 48ths of a quarter
  };
  const Case cases[] = {
      {"the A's line goes on to the B of the other voice: the A ends there",
       {At(0, 1.5, 76), At(1, 0.75, 69), At(2, 1.5, 71), At(3, 1, 65)},
       {{65, 144, 192}, {69, 48, 96}, {71, 96, 168}, {76, 0, 96}}},
      {"its own voice's next note lies nearer: the A is held to it",
       {At(0, 1.5, 76), At(1, 0.75, 69), At(2, 1.5, 73), At(3, 1, 66)},
       {{66, 144, 192}, {69, 48, 144}, {73, 96, 168}, {76, 0, 96}}},
      {"the other voice still sounded when the A died away: the A is held",
       {At(0, 2, 76), At(1, 0.75, 69), At(2, 1.5, 71), At(3, 1, 65)},
       {{65, 144, 192}, {69, 48, 144}, {71, 96, 168}, {76, 0, 96}}},
      {"the C of the other voice lies as near as the A's own next note and comes first: the A ends there",
       {At(0, 1.5, 76), At(1, 0.75, 69), At(2, 1.5, 72), At(3, 1, 66)},
       {{66, 144, 192}, {69, 48, 96}, {72, 96, 168}, {76, 0, 96}}},
      {"the C lies nearer the A than the F before it in its own voice: the A ends there",
       {At(0, 1.5, 77), At(1, 0.75, 69), At(2, 2.5, 72), At(3, 1, 68)},
       {{68, 144, 192}, {69, 48, 96}, {72, 96, 216}, {77, 0, 96}}},
      // A bass leaping by octaves, its high notes in one voice and its low ones in the other: a note that
      // sounded alone on the staff ends where the other voice goes on.
      {"an octave bass: each note that sounded alone ends at the other voice's next",
       {At(0, 1.5, 55), At(1, 0.75, 43), At(2, 0.5, 58), At(2.5, 0.5, 46), At(3, 0.5, 55), At(3.5, 0.5, 43)},
       {{43, 48, 120}, {43, 168, 192}, {46, 120, 144}, {55, 0, 96}, {55, 144, 168}, {58, 96, 120}}},
      {"where the other voice strikes its own key again, the note alone is held over it",
       {At(0, 1.5, 55), At(1, 0.75, 43), At(2, 0.5, 58), At(2.5, 0.5, 43), At(3, 0.5, 55), At(3.5, 0.5, 43)},
       {{43, 48, 120}, {43, 120, 144}, {43, 168, 192}, {55, 0, 96}, {55, 144, 168}, {58, 96, 144}}},
  };
  for (const Case& c : cases) {
    NotationOptions options;
    options.oneInstrument = true;
    const Score score = LayOutScore(c.notes, TempoMap::Steady(120), options);
    ASSERT_EQ(score.parts.size(), 1u) << c.what;
    ASSERT_EQ(score.parts[0].staves.size(), 1u) << c.what;
    EXPECT_EQ(score.parts[0].staves[0].voices.size(), 2u) << c.what;
    EXPECT_EQ(NotesOf(score, 0, 0), c.written) << c.what;
  }
}

TEST(ScoreLayout, AChordNoteThatAnotherLineWouldCutGoesOnTied) {
  // (notes, the key watched, where it sounds as written: each stretch from a stroke through the chords it
  // is tied into, in quarters). A third line on a staff of two voices makes a voice take notes of another
  // line: a held note of a chord there goes on into the voice's next chords, tied, as long as it sounds.
  struct Case {
    const char* what;
    std::vector<NotationNote> notes;
    int key;
    std::vector<std::pair<double, double>> sounds;
  };
  const Case cases[] = {
      {"a chord's held note under a moving line and over a line of its own",
       {At(0, 1, 72), At(1, 1, 74), At(2, 1, 76), At(3, 1, 77), At(0, 4, 60), At(0, 2, 64), At(2, 2, 62)},
       60,
       {{0, 4}}},
      {"held on over a bar line, through two chords of the line below it",
       {At(0, 1, 72), At(1, 1, 74), At(2, 1, 76), At(3, 1, 77), At(4, 1, 79), At(5, 1, 77), At(6, 1, 76),
        At(7, 1, 74), At(0, 6, 60), At(0, 2, 64), At(2, 2, 62), At(4, 2, 64), At(6, 2, 65)},
       60,
       {{0, 6}}},
      {"a note that overlaps the next one of its line by less than half of it is cut",
       {At(0, 4, 60), At(0, 1.5, 67), At(1, 2, 69)},
       67,
       {{0, 1}}},
  };
  for (const Case& c : cases) {
    const Score score = LayOutScore(c.notes, TempoMap::Steady(120), {});
    ASSERT_EQ(score.parts.size(), 1u) << c.what;
    std::vector<std::pair<double, double>> sounds;
    for (const auto& staff : score.parts[0].staves)
      for (const auto& voice : staff.voices)
        for (size_t i = 0; i < voice.chords.size(); ++i) {
          const ScoreChord& chord = voice.chords[i];
          // A tie joins a key of one chord to the same key of the next chord of its voice, where it starts.
          for (int k : chord.tiedIn) {
            ASSERT_GT(i, 0u) << c.what;
            const ScoreChord& before = voice.chords[i - 1];
            EXPECT_EQ(before.end, chord.start) << c.what;
            EXPECT_NE(std::find(before.tiedOut.begin(), before.tiedOut.end(), k), before.tiedOut.end()) << c.what;
            EXPECT_NE(std::find(before.keys.begin(), before.keys.end(), k), before.keys.end()) << c.what;
            EXPECT_NE(std::find(chord.keys.begin(), chord.keys.end(), k), chord.keys.end()) << c.what;
          }
          if (std::find(chord.keys.begin(), chord.keys.end(), c.key) == chord.keys.end()) continue;
          const double start = chord.start / 48.0, end = chord.end / 48.0;
          const bool tied = std::find(chord.tiedIn.begin(), chord.tiedIn.end(), c.key) != chord.tiedIn.end();
          if (tied && !sounds.empty()) {
            sounds.back().second = end;
          } else {
            sounds.emplace_back(start, end);
          }
        }
    EXPECT_EQ(sounds, c.sounds) << c.what;
  }
}

TEST(ScoreLayout, AChordIsRolledOnlyWhereItsNotesComeOneAfterAnother) {
  // (notes, seconds from one to the next, rolled): abc2midi plays a chord's notes 10 ms apart, which makes
  // 40 ms from the lowest of five to the highest; a harp's or a pianist's roll takes 25 ms a note or more.
  struct Case {
    int notes;
    double apart;
    bool rolled;
  };
  const Case cases[] = {{5, 0.010, false}, {6, 0.011, false}, {3, 0.010, false},
                        {3, 0.025, true},  {5, 0.030, true},  {4, 0.022, true}};
  for (const Case& c : cases) {
    std::vector<NotationNote> notes;
    for (int i = 0; i < c.notes; ++i) notes.push_back({i * c.apart, 1.0, 60 + 3 * i, 1, 0, 1});
    const Score score = LayOutScore(notes, TempoMap::Steady(120), {});
    std::vector<const ScoreChord*> chords;
    for (const auto& staff : score.parts.at(0).staves)
      for (const auto& voice : staff.voices)
        for (const ScoreChord& chord : voice.chords) chords.push_back(&chord);
    ASSERT_EQ(chords.size(), 1u) << c.notes << " notes " << c.apart << " s apart";
    EXPECT_EQ(chords[0]->keys.size(), static_cast<size_t>(c.notes));
    EXPECT_EQ(chords[0]->arpeggio, c.rolled) << c.notes << " notes " << c.apart << " s apart";
  }
  // A fast run upwards, a sixteenth a note at 300 a minute, each note ending before the next one starts or
  // with it, stays a run of notes on its grid lines.
  for (const double held : {0.045, 0.050}) EXPECT_EQ(ChordsOfAFastRun(60, 2, held), 8u) << held;
}

TEST(ScoreLayout, ANoteStruckAheadOfTheRestOfItsChordIsNoRoll) {
  // A pianist's bass struck ahead of the chord, or a low note heard early in a recording: the rest of the
  // chord is struck together, no roll, though from the lowest note to the highest it spans more than a roll
  // must. A roll's notes come one after another all the way.
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> struck;  // key and start, in seconds from the first
    bool arpeggio, rolledDown;
  };
  const Case cases[] = {
      {"a bass 40 ms ahead of two notes 9 ms apart", {{43, 0.0}, {55, 0.040}, {59, 0.049}}, false, false},
      {"a bass 50 ms ahead of three notes struck together", {{45, 0.0}, {57, 0.050}, {61, 0.056}, {64, 0.062}},
       false, false},
      {"a melody note 50 ms ahead of a chord under it", {{76, 0.0}, {67, 0.050}, {64, 0.056}, {60, 0.062}}, false,
       false},
      {"three notes rolled 25 ms apart", {{43, 0.0}, {55, 0.025}, {59, 0.050}}, true, false},
      {"three notes rolled unevenly, 30 ms then 15 ms", {{43, 0.0}, {55, 0.030}, {59, 0.045}}, true, false},
      {"four notes rolled downwards, 35, 20 and 25 ms apart", {{72, 0.0}, {67, 0.035}, {64, 0.055}, {60, 0.080}},
       true, true},
  };
  for (const Case& c : cases) {
    std::vector<NotationNote> notes;
    for (const auto& [key, start] : c.struck) notes.push_back({0.5 + start, 1.5, key, 1, 0, 1});
    const Score score = LayOutScore(notes, TempoMap::Steady(120), {});
    std::vector<const ScoreChord*> chords;
    for (const auto& staff : score.parts.at(0).staves)
      for (const auto& voice : staff.voices)
        for (const ScoreChord& chord : voice.chords) chords.push_back(&chord);
    ASSERT_FALSE(chords.empty()) << c.what;
    size_t keys = 0;
    for (const ScoreChord* chord : chords) {
      keys += chord->keys.size();
      EXPECT_EQ(chord->start, 48) << c.what;
      if (chord->keys.size() < 3) continue;
      EXPECT_EQ(chord->arpeggio, c.arpeggio) << c.what;
      EXPECT_EQ(chord->rolledDown, c.rolledDown) << c.what;
    }
    EXPECT_EQ(keys, c.struck.size()) << c.what;
  }
}

TEST(ScoreLayout, AChordStruckFromTheTopDownIsRolledDownwards) {
  // A guitar's upstroke strikes its strings from the highest down: written at its first-struck note's place,
  // as one chord, with a downward arpeggio where it is rolled as slowly as an upward roll must be.
  struct Case {
    const char* what;
    bool downwards;
    int notes;
    double apart;
    bool arpeggio, rolledDown;
  };
  const Case cases[] = {
      {"four notes struck downwards 25 ms apart", true, 4, 0.025, true, true},
      {"three notes struck downwards over 40 ms", true, 3, 0.020, true, true},
      {"abc2midi's stagger of 10 ms a note, downwards", true, 5, 0.010, false, false},
      {"four notes rolled upwards 25 ms apart", false, 4, 0.025, true, false},
      {"abc2midi's stagger of 10 ms a note, upwards", false, 5, 0.010, false, false},
  };
  for (const Case& c : cases) {
    std::vector<NotationNote> notes;
    for (int i = 0; i < c.notes; ++i) {
      const int key = c.downwards ? 72 - 3 * i : 60 + 3 * i;
      notes.push_back({0.5 + i * c.apart, 1.5, key, 1, 0, 1});
    }
    const Score score = LayOutScore(notes, TempoMap::Steady(120), {});
    std::vector<const ScoreChord*> chords;
    for (const auto& staff : score.parts.at(0).staves)
      for (const auto& voice : staff.voices)
        for (const ScoreChord& chord : voice.chords) chords.push_back(&chord);
    ASSERT_EQ(chords.size(), 1u) << c.what;
    EXPECT_EQ(chords[0]->keys.size(), static_cast<size_t>(c.notes)) << c.what;
    EXPECT_TRUE(chords[0]->graces.empty()) << c.what;
    EXPECT_EQ(chords[0]->start, 48) << c.what;  // on the second beat, where its first note was struck
    EXPECT_EQ(chords[0]->arpeggio, c.arpeggio) << c.what;
    EXPECT_EQ(chords[0]->rolledDown, c.rolledDown) << c.what;
  }
  // A fast run downwards, a sixteenth a note at 300 a minute, each note ending before the next one starts or
  // with it, stays a run of notes on its grid lines.
  for (const double held : {0.045, 0.050}) EXPECT_EQ(ChordsOfAFastRun(76, -2, held), 8u) << held;
}

TEST(ScoreLayout, AShortNoteBeforeItsChordIsAGraceNoteUnlessItsKeyIsStruckAgainThere) {
  // (notes, the grace keys written, the keys of the chord on the third beat): a grace note is played 40 ms
  // before its main note; the same key struck twice within a few ms (two lines in unison on one channel, whose
  // first note the second one cuts) is a unison, written once in the chord, not an ornament before it.
  struct Case {
    const char* what;
    std::vector<NotationNote> notes;
    std::vector<int> graces, chord;
  };
  const Case cases[] = {
      {"a grace note a step above its main note", {At(0, 2, 67), At(1.92, 0.06, 74), At(2, 2, 72)}, {74}, {72}},
      {"a unison struck 10 ms apart in a chord",
       {At(0, 2, 67), At(2, 0.02, 60), At(2.02, 1.98, 60), At(2.02, 1.98, 64), At(2.02, 1.98, 67)}, {}, {60, 64, 67}},
      {"three strokes of one key",
       {At(0, 2, 60), At(2, 0.02, 60), At(2.02, 0.02, 60), At(2.04, 1.96, 60), At(2.04, 1.96, 64)}, {}, {60, 64}},
  };
  for (const Case& c : cases) {
    const Score score = LayOutScore(c.notes, TempoMap::Steady(120), {});
    ASSERT_EQ(score.parts.size(), 1u) << c.what;
    std::vector<int> graces, chord;
    for (const auto& staff : score.parts[0].staves)
      for (const auto& voice : staff.voices)
        for (const ScoreChord& ch : voice.chords) {
          graces.insert(graces.end(), ch.graces.begin(), ch.graces.end());
          if (ch.start > 0) chord.insert(chord.end(), ch.keys.begin(), ch.keys.end());
        }
    std::sort(chord.begin(), chord.end());
    EXPECT_EQ(graces, c.graces) << c.what;
    EXPECT_EQ(chord, c.chord) << c.what;
  }
}

TEST(ScoreLayout, PartsStavesAndClefsFollowTheRange) {
  // Track 1: a piano piece over both hands; track 2: a bass line; track 3: a melody.
  std::vector<NotationNote> notes;
  for (int i = 0; i < 16; ++i) {
    notes.push_back(At(i, 1, 72 + i % 5, 1));
    notes.push_back(At(i, 1, 43 + i % 4, 1));
    notes.push_back(At(i, 1, 36 + i % 7, 2));
    notes.push_back(At(i, 1, 67 + i % 9, 3));
  }
  NotationOptions options;
  options.trackNames = {"", "Piano", ""};
  const Score score = LayOutScore(notes, TempoMap::Steady(120), options);
  ASSERT_EQ(score.parts.size(), 3u);
  EXPECT_EQ(score.parts[0].name, "Piano");
  EXPECT_EQ(score.parts[1].name, "Acoustic Grand Piano 1");  // no name: the instrument's, numbered
  ASSERT_EQ(score.parts[0].staves.size(), 2u);
  EXPECT_EQ(score.parts[0].staves[0].clef, Clef::Treble);
  EXPECT_EQ(score.parts[0].staves[1].clef, Clef::Bass);
  for (const auto& [key, start, end] : NotesOf(score, 0, 0)) EXPECT_GE(key, 60);
  for (const auto& [key, start, end] : NotesOf(score, 0, 1)) EXPECT_LT(key, 60);
  EXPECT_EQ(NotesOf(score, 0, 0).size() + NotesOf(score, 0, 1).size(), 32u);
  ASSERT_EQ(score.parts[1].staves.size(), 1u);
  EXPECT_EQ(score.parts[1].staves[0].clef, Clef::Bass);
  ASSERT_EQ(score.parts[2].staves.size(), 1u);
  EXPECT_EQ(score.parts[2].staves[0].clef, Clef::Treble);
}

TEST(ScoreLayout, PartsOfOneNameAreNumbered) {
  std::vector<NotationNote> notes;
  for (int track = 1; track <= 4; ++track) notes.push_back({0.0, 1.0, 60 + track, track, track == 4 ? 40 : 0, 1});
  NotationOptions options;
  options.trackNames = {"", "", "", "", "Violin"};
  const Score score = LayOutScore(notes, TempoMap::Steady(120), options);
  std::vector<std::string> names;
  for (const auto& part : score.parts) names.push_back(part.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Acoustic Grand Piano 1", "Acoustic Grand Piano 2", "Acoustic Grand Piano 3",
                                             "Violin"}));
}

TEST(ScoreLayout, TheGrandStaffSplitFollowsTheHands) {
  // Bar 1: the left hand up to G2, the right hand from A3; bar 2: the left hand up to D4, the right hand
  // from D5. A split fixed at middle C would put A3 and D4 on the wrong staves.
  std::vector<NotationNote> notes;
  for (int i = 0; i < 4; ++i) {
    for (int key : {36, 40, 43, 57, 60, 64}) notes.push_back(At(i, 1, key, 1));
    for (int key : {45, 52, 62, 74, 77, 81}) notes.push_back(At(4 + i, 1, key, 1));
  }
  const Score score = LayOutScore(notes, TempoMap::Steady(120), {});
  ASSERT_EQ(score.parts[0].staves.size(), 2u);
  for (const auto& [key, start, end] : NotesOf(score, 0, 0))
    EXPECT_TRUE(start < 192 ? key >= 57 : key >= 74) << key << " at " << start << " on the treble staff";
  for (const auto& [key, start, end] : NotesOf(score, 0, 1))
    EXPECT_TRUE(start < 192 ? key <= 43 : key <= 62) << key << " at " << start << " on the bass staff";
}

TEST(ScoreLayout, BarsPickupsAndTempoMarks) {
  struct Case {
    const char* what;
    TempoMap map;
    std::vector<NotationNote> notes;
    std::vector<int> lengths;           // of the bars, in divisions
    std::vector<double> tempoMarks;     // of the bars that carry one, in order
  };
  const Case cases[] = {
      {"no notes: one empty bar", TempoMap::Steady(120), {}, {192}, {120}},
      {"a pickup of one beat", TempoMap::Steady(120, {4, 4}, 1.5), {At(0, 1, 60), At(3, 4, 62)}, {144, 192}, {120}},
      {"6/8", TempoMap::Steady(90, {6, 8}), {At(0, 6, 60)}, {144, 144}, {90}},
      {"a pickup that holds no note is left out", TempoMap::Steady(120, {4, 4}, 1.5), {At(3, 4, 62)}, {192}, {120}},
      // A tracker's first beat 20 ms after the start lies at the start, and the downbeat after it: a pickup
      // of one beat, whose tempo mark is the first whole bar's.
      {"a first beat a few milliseconds in", TempoMap::FromBeats({0.02, 0.62, 1.22, 1.82, 2.42, 3.02}, {4, 4}, 1),
       {{0.0, 1.5, 60, 1, 0, 1}}, {48, 192}, {100}},
      {"a tempo change marked, a small drift not",
       TempoMap::FromTempoChanges({{0, 120}, {4, 122}, {8, 90}}, {{0, {4, 4}}}), {At(0, 12, 60)}, {192, 192, 192},
       {120, 90}},
  };
  for (const Case& c : cases) {
    const Score score = LayOutScore(c.notes, c.map, {});
    std::vector<int> lengths;
    std::vector<double> marks;
    for (const auto& m : score.measures) {
      lengths.push_back(m.length);
      if (m.tempo) marks.push_back(std::round(*m.tempo * 100) / 100);
    }
    EXPECT_EQ(lengths, c.lengths) << c.what;
    EXPECT_EQ(marks, c.tempoMarks) << c.what;
  }
}

namespace {

// A map found in a recording, bar by bar: four beats at each bar's tempo (quarters a minute), the last
// downbeat closing the last bar.
TempoMap FoundMap(const std::vector<double>& barTempi) {
  std::vector<double> beats{0.0};
  for (double tempo : barTempi)
    for (int beat = 0; beat < 4; ++beat) beats.push_back(beats.back() + 60.0 / tempo);
  return TempoMap::FromBeats(beats, {4, 4}, 0);
}

// `bars` bar tempi around `tempo`, wobbling by up to 6 % as a played beat does.
std::vector<double> Wobbling(double tempo, int bars, std::vector<double> after = {}) {
  const double wobble[] = {1.06, 0.94, 1.04, 0.95, 1.06, 0.98, 0.94, 1.05};
  std::vector<double> tempi;
  for (int i = 0; i < bars; ++i) tempi.push_back(tempo * wobble[i % 8]);
  tempi.insert(tempi.end(), after.begin(), after.end());
  return tempi;
}

}  // namespace

TEST(ScoreLayout, TempoMarksWhereTheMusicMovesToAnotherTempo) {
  struct Case {
    const char* what;
    TempoMap map;
    int bars;
    bool marksAtChanges;                           // a MIDI file's map, as its notation file is marked
    std::vector<std::pair<size_t, double>> marks;  // bar and tempo
  };
  const Case cases[] = {
      {"a steady 120 wobbling bar to bar: one mark", FoundMap(Wobbling(120, 16)), 16, false, {{0, 120}}},
      {"a hurried first bar does not set the mark",
       FoundMap({137, 120, 120, 116, 120, 128, 128, 122, 127, 118, 120, 120}), 12, false, {{0, 120}}},
      {"120, then 90 for eight bars: a mark at the change", FoundMap(Wobbling(120, 8, Wobbling(90, 8))), 16,
       false, {{0, 120}, {8, 90}}},
      {"a ritardando at the end: one mark", FoundMap(Wobbling(120, 12, {108, 100, 90, 80})), 16, false,
       {{0, 120}, {12, 95}}},
      {"a MIDI file's change of a little over one per cent is marked",
       TempoMap::FromTempoChanges({{0, 120}, {8, 121.5}}, {{0, {4, 4}}}), 3, true, {{0, 120}, {2, 121.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotationOptions options;
    if (c.marksAtChanges) {
      options.marksAtTempoChanges = true;
      options.tempoMarkChange = 0.01;
    }
    // One note to the middle of the last bar.
    const Score score = LayOutScore({{0.0, c.map.SecondsAt(4.0 * c.bars - 2), 60, 1, 0, 1}}, c.map, options);
    EXPECT_EQ(score.measures.size(), static_cast<size_t>(c.bars));
    std::vector<std::pair<size_t, double>> marks;
    for (size_t i = 0; i < score.measures.size(); ++i)
      if (score.measures[i].tempo) marks.emplace_back(i, *score.measures[i].tempo);
    std::string shown;
    for (const auto& [bar, tempo] : marks) shown += " " + std::to_string(bar) + ":" + std::to_string(tempo);
    EXPECT_EQ(marks.size(), c.marks.size()) << shown;
    if (marks.size() != c.marks.size()) continue;
    for (size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(marks[i].first, c.marks[i].first);
      EXPECT_NEAR(marks[i].second, c.marks[i].second, c.marks[i].second * 0.015);
    }
  }
}

TEST(ScoreLayout, NotesPastTheMostBarsRefuseTheScore) {
  // At a million quarter notes a minute (a MIDI file's tempo event of 60 microseconds), ten and a half
  // seconds hold 43,750 bars of 4/4 and a hundred seconds 416,667: more than a score holds.
  EXPECT_EQ(LayOutScore({At(0, 1, 60), {10.0, 10.5, 62, 1, 0, 1}}, TempoMap::Steady(1e6), {}).measures.size(), 43750u);
  try {
    LayOutScore({At(0, 1, 60), {100.0, 100.5, 62, 1, 0, 1}}, TempoMap::Steady(1e6), {});
    ADD_FAILURE() << "no refusal";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), notation::kScoreTooLongText.Shown());
  }
}

TEST(ScoreLayout, PartsFollowInstruments) {
  // (track, channel, program) of each note stream: a note at every beat of four bars, from key `low`.
  struct Stream {
    int track, channel, program, low;
  };
  struct Case {
    const char* what;
    std::vector<Stream> streams;
    bool oneInstrument;
    std::vector<std::string> names;  // of the parts, in order
    std::vector<size_t> staves;      // of each part
    std::vector<bool> percussion;
  };
  const Case cases[] = {
      {"a transcription's three tracks are one instrument on a grand staff",
       {{1, 1, 0, 72}, {2, 1, 0, 40}, {3, 1, 0, 55}}, true, {"Acoustic Grand Piano"}, {2}, {false}},
      {"a transcription of a melody alone is one part on one staff", {{1, 1, 73, 70}, {2, 1, 73, 74}}, true,
       {"Flute"}, {1}, {false}},
      {"a format 0 file: the channels of its one track are its instruments",
       {{1, 1, 40, 67}, {1, 2, 42, 40}, {1, 3, 40, 67}}, false, {"Violin 1", "Cello", "Violin 2"}, {1, 1, 1},
       {false, false, false}},
      {"channel 10 is a percussion part", {{1, 1, 0, 60}, {2, 10, 0, 36}}, false, {"Acoustic Grand Piano", "Drums"},
       {1, 1}, {false, true}},
      {"a violin of a wide range keeps one staff, a piano takes two", {{1, 1, 40, 50}, {2, 2, 0, 40}}, false,
       {"Violin", "Acoustic Grand Piano"}, {1, 2}, {false, false}},
      {"a piano's left hand alone that reaches middle C keeps one staff", {{1, 1, 0, 36}}, false,
       {"Acoustic Grand Piano"}, {1}, {false}},
  };
  for (const Case& c : cases) {
    std::vector<NotationNote> notes;
    for (const Stream& s : c.streams)
      for (int i = 0; i < 16; ++i)
        notes.push_back({i * 0.5, (i + 1) * 0.5, s.low + (i * 7) % 30, s.track, s.program, s.channel});
    NotationOptions options;
    options.oneInstrument = c.oneInstrument;
    const Score score = LayOutScore(notes, TempoMap::Steady(120), options);
    std::vector<std::string> names;
    std::vector<size_t> staves;
    std::vector<bool> percussion;
    size_t keys = 0;
    for (const auto& part : score.parts) {
      names.push_back(part.name);
      staves.push_back(part.staves.size());
      percussion.push_back(part.percussion);
      for (const auto& staff : part.staves) {
        EXPECT_LE(staff.voices.size(), 2u) << c.what;
        EXPECT_EQ(staff.clef == Clef::Percussion, part.percussion) << c.what;
        for (const auto& voice : staff.voices)
          for (const ScoreChord& chord : voice.chords) keys += chord.keys.size();
      }
    }
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(staves, c.staves) << c.what;
    EXPECT_EQ(percussion, c.percussion) << c.what;
    EXPECT_EQ(keys, notes.size()) << c.what << ": every note written, unisons of two instruments twice";
  }
}

// A piano's hands as a notation program writes them into a MIDI file: two tracks of one channel and program.
// They are one part, a staff a track (the higher track's on top, whatever keys either reaches), as MuseScore's
// import makes them; on two channels, of two programs, or of an instrument that is no keyboard, two parts.
TEST(ScoreLayout, TwoTracksOfOnePianoOnOneChannelAreItsHands) {
  struct Track {
    int track, channel, program;
    std::vector<int> keys;  // a note a beat
  };
  const std::vector<int> right = {72, 74, 59, 79, 76, 60, 62, 64}, left = {48, 43, 62, 40, 45, 55, 50, 61};
  struct Case {
    const char* what;
    std::vector<Track> tracks;
    std::vector<std::string> names;
    std::vector<size_t> staves;  // of each part
  };
  const Case cases[] = {
      {"right hand, left hand", {{1, 1, 0, right}, {2, 1, 0, left}}, {"Acoustic Grand Piano"}, {2}},
      {"left hand first", {{1, 3, 4, left}, {2, 3, 4, right}}, {"Electric Piano 1"}, {2}},
      {"two channels", {{1, 1, 0, right}, {2, 2, 0, left}}, {"Acoustic Grand Piano 1", "Acoustic Grand Piano 2"}, {1, 1}},
      {"two programs", {{1, 1, 0, right}, {2, 1, 48, left}}, {"Acoustic Grand Piano", "String Ensemble 1"}, {1, 1}},
      {"two flutes", {{1, 1, 73, right}, {2, 1, 73, left}}, {"Flute 1", "Flute 2"}, {1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<NotationNote> notes;
    for (const Track& t : c.tracks)
      for (size_t i = 0; i < t.keys.size(); ++i) notes.push_back({i * 0.5, (i + 1) * 0.5, t.keys[i], t.track, t.program, t.channel});
    const Score score = LayOutScore(notes, TempoMap::Steady(120), {});
    std::vector<std::string> names;
    std::vector<size_t> staves;
    for (const auto& part : score.parts) {
      names.push_back(part.name);
      staves.push_back(part.staves.size());
    }
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(staves, c.staves) << c.what;
    if (c.staves == std::vector<size_t>{2}) {
      const auto keysOf = [&](size_t staff) {
        std::vector<int> keys;
        for (const auto& [key, start, end] : NotesOf(score, 0, staff)) keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        return keys;
      };
      std::vector<int> upper = right, lower = left;
      std::sort(upper.begin(), upper.end());
      std::sort(lower.begin(), lower.end());
      EXPECT_EQ(keysOf(0), upper) << c.what;
      EXPECT_EQ(keysOf(1), lower) << c.what;
      EXPECT_EQ(score.parts[0].staves[0].clef, Clef::Treble) << c.what;
      EXPECT_EQ(score.parts[0].staves[1].clef, Clef::Bass) << c.what;
    }
  }
}

// A drum's stroke has no length a reader needs: a MIDI file's strokes of a thirty-second are written to the
// next stroke of their voice (hi-hat eighths, kick and snare on the beats), not as sixteenths and rests; the
// short notes of a pitched part of the same file keep the lengths the file gives them.
TEST(ScoreLayout, DrumStrokesAreWrittenToTheNextStroke) {
  struct Case {
    const char* what;
    int channel;
    bool held;
  };
  const Case cases[] = {{"channel 10", 10, true}, {"a pitched part", 2, false}};
  for (const Case& c : cases) {
    std::vector<NotationNote> notes;
    for (int e = 0; e < 16; ++e) {  // two bars of eighths, a kick or a snare on every beat
      const double q = e * 0.5;
      notes.push_back({q * 0.5, (q + 0.125) * 0.5, 42, 1, 0, c.channel});
      if (e % 2 == 0) notes.push_back({q * 0.5, (q + 0.125) * 0.5, e % 4 == 0 ? 36 : 38, 1, 0, c.channel});
    }
    const Score score = LayOutScore(notes, TempoMap::Steady(120), {});
    ASSERT_EQ(score.parts.size(), 1u) << c.what;
    EXPECT_EQ(score.parts[0].percussion, c.channel == 10) << c.what;
    size_t chords = 0;
    for (const auto& staff : score.parts[0].staves)
      for (const auto& voice : staff.voices)
        for (const ScoreChord& chord : voice.chords) {
          ++chords;
          // An eighth or a sixteenth of 48 divisions a quarter; the last stroke has none to be held to.
          const bool last = &chord == &voice.chords.back();
          const int64_t expected = c.held && !last ? 24 : 12;
          EXPECT_EQ(chord.end - chord.start, expected) << c.what << " at " << chord.start;
        }
    EXPECT_EQ(chords, 16u) << c.what;
  }
}

// A MIDI file's note let go a little before the next onset or beat (a player's or a sequencer's gate of 80
// to 99 %) is written at its value, as MuseScore's import writes it, not as a shorter value and a rest; a rest
// of a quarter of the note's value or more is the file's own.
TEST(ScoreLayout, AMidiFilesNoteLetGoALittleEarlyIsWrittenAtItsValue) {
  struct Case {
    const char* what;
    std::vector<NotationNote> notes;
    std::vector<std::tuple<int, int64_t, int64_t>> written;  // (key, start, end) in 48ths of a quarter
  };
  const Case cases[] = {
      {"a whole note held 95 %", {At(0, 3.8, 72)}, {{72, 0, 192}}},
      {"a half held 85 % before the next note", {At(0, 1.7, 72), At(2, 2, 74)}, {{72, 0, 96}, {74, 96, 192}}},
      {"a dotted quarter and an eighth held 90 %",
       {At(0, 1.35, 72), At(1.5, 0.45, 74), At(2, 1.9, 76)},
       {{72, 0, 72}, {74, 72, 96}, {76, 96, 192}}},
      {"a half held 90 % before a rest: to its beat", {At(0, 1.8, 72), At(3, 1, 74)}, {{72, 0, 96}, {74, 144, 192}}},
      {"a chord held 90 % under a note that goes on",
       {At(0, 1.8, 60), At(0, 1.8, 64), At(0, 4, 72), At(2, 1.8, 62), At(2, 1.8, 65)},
       {{60, 0, 96}, {62, 96, 192}, {64, 0, 96}, {65, 96, 192}, {72, 0, 192}}},
      {"a dotted eighth and a sixteenth rest stay", {At(0, 0.75, 72), At(1, 0.75, 74)}, {{72, 0, 36}, {74, 48, 84}}},
      {"a half and an eighth rest stay", {At(0, 2, 72), At(2.5, 1.5, 74)}, {{72, 0, 96}, {74, 120, 192}}},
      // Ending on a line of the grid, the rest is written, however short beside the note.
      {"seven eighths and an eighth rest stay", {At(0, 3.5, 72), At(4, 1, 74)}, {{72, 0, 168}, {74, 192, 240}}},
      {"staccato quarters stay short", {At(0, 0.5, 72), At(1, 0.5, 74)}, {{72, 0, 24}, {74, 48, 72}}},
  };
  for (const Case& c : cases) {
    const Score score = LayOutScore(c.notes, TempoMap::Steady(120), {});
    ASSERT_EQ(score.parts.size(), 1u) << c.what;
    ASSERT_EQ(score.parts[0].staves.size(), 1u) << c.what;
    auto written = c.written;
    std::sort(written.begin(), written.end());
    EXPECT_EQ(NotesOf(score, 0, 0), written) << c.what;
  }
}

namespace {

// A clef case: a part of one staff playing every key from `low` to `high`, a note each, a beat apart, on
// `program` (0 a piano).
struct OneStaffClefCase {
  const char* what;
  int program;
  int low, high;
  Clef clef;
};

void ExpectOneStaffClefs(std::initializer_list<OneStaffClefCase> cases) {
  for (const OneStaffClefCase& c : cases) {
    std::vector<NotationNote> notes;
    for (int key = c.low, i = 0; key <= c.high; ++key, ++i) notes.push_back({i * 0.5, i * 0.5 + 0.5, key, 1, c.program, 1});
    const Score score = LayOutScore(notes, TempoMap::Steady(120), {});
    ASSERT_EQ(score.parts.size(), 1u) << c.what;
    ASSERT_EQ(score.parts[0].staves.size(), 1u) << c.what;
    EXPECT_EQ(score.parts[0].staves[0].clef, c.clef) << c.what;
  }
}

}  // namespace

TEST(ScoreLayout, OneStaffTakesTheClefOfFewerLedgerLines) {
  ExpectOneStaffClefs({
      {"a left hand from G3 to B3 under middle C", 0, 55, 59, Clef::Bass},
      {"a line from middle C to G4", 0, 60, 67, Clef::Treble},
      {"a bass line", 0, 36, 50, Clef::Bass},
  });
}

TEST(ScoreLayout, TheViolaReadsTheAltoClefButForAHighPart) {
  ExpectOneStaffClefs({
      {"a viola's inner part around middle C", 41, 53, 67, Clef::Alto},
      {"a viola's line on its lowest string", 41, 48, 55, Clef::Alto},
      {"a viola's tune up to A4", 41, 62, 69, Clef::Alto},
      {"a viola's passage high on its top string", 41, 72, 81, Clef::Treble},
      {"a violin's line around middle C", 40, 58, 67, Clef::Treble},
      {"a cello's line under middle C", 42, 50, 57, Clef::Bass},
  });
}

TEST(ScoreLayout, NotesThatOneHandCannotSpanTakeTwoStavesInTheirOwnClefs) {
  struct Case {
    const char* what;
    std::vector<NotationNote> notes;
    bool oneInstrument;
    std::vector<Clef> clefs;  // of the part's staves
    int lowerHighest;         // where two: the highest key of the lower staff, the upper one's all above
  };
  // A bass of half notes from C2 to D#2 under a tenor line of quarters from G#3 to B3: the two lines lie
  // more than a tenth apart at once, all within the bass staff's range.
  std::vector<NotationNote> bassAndTenor;
  for (int i = 0; i < 8; ++i) {
    bassAndTenor.push_back(At(2 * i, 2, 36 + i % 4));
    bassAndTenor.push_back(At(2 * i, 1, 56 + i % 4));
    bassAndTenor.push_back(At(2 * i + 1, 1, 59 - i % 4));
  }
  std::vector<NotationNote> violin = bassAndTenor;
  for (NotationNote& n : violin) n.program = 40;
  // The same span but a line alone, each note ending where the next starts; and chords of one hand.
  std::vector<NotationNote> leaps, chords;
  for (int i = 0; i < 16; ++i) leaps.push_back(At(i, 1, i % 2 ? 57 : 36 + i % 5));
  for (int i = 0; i < 8; ++i)
    for (int key : {40, 43, 47, 52}) chords.push_back(At(i, 1, key + i % 3));
  // A melody over a held accompaniment more than a tenth under it, around middle C: a grand staff.
  std::vector<NotationNote> melody;
  for (int i = 0; i < 8; ++i) {
    melody.push_back(At(2 * i, 2, 45 + i % 3));
    for (int j = 0; j < 2; ++j) melody.push_back(At(2 * i + j, 1, 64 + (i + j) % 4));
  }
  const Case cases[] = {
      {"a transcription's bass and tenor: two bass staves, the bass below", bassAndTenor, true,
       {Clef::Bass, Clef::Bass}, 39},
      {"a piano part's bass and tenor in a MIDI file", bassAndTenor, false, {Clef::Bass, Clef::Bass}, 39},
      {"a violin's lines keep one staff", violin, false, {Clef::Bass}, 0},
      {"a line that leaps alone keeps one staff", leaps, true, {Clef::Bass}, 0},
      {"chords one hand spans keep one staff", chords, true, {Clef::Bass}, 0},
      {"a melody over a held accompaniment: treble over bass", melody, true, {Clef::Treble, Clef::Bass}, 47},
  };
  for (const Case& c : cases) {
    NotationOptions options;
    options.oneInstrument = c.oneInstrument;
    const Score score = LayOutScore(c.notes, TempoMap::Steady(120), options);
    ASSERT_EQ(score.parts.size(), 1u) << c.what;
    std::vector<Clef> clefs;
    size_t keys = 0;
    for (size_t s = 0; s < score.parts[0].staves.size(); ++s) {
      clefs.push_back(score.parts[0].staves[s].clef);
      for (const auto& [key, start, end] : NotesOf(score, 0, s)) {
        ++keys;
        if (c.clefs.size() == 2) {
          EXPECT_EQ(key > c.lowerHighest, s == 0) << c.what << ": " << key << " at " << start << " on staff " << s;
        }
      }
    }
    EXPECT_EQ(clefs, c.clefs) << c.what;
    EXPECT_EQ(keys, c.notes.size()) << c.what;
  }
}

TEST(ScoreLayout, AGuitarAndATenorReadTheTrebleClefAnOctaveDown) {
  ExpectOneStaffClefs({
      {"a guitar's chords from its low E", 24, 40, 64, Clef::TrebleOctaveDown},
      {"a guitar's melody high on its neck", 25, 64, 79, Clef::TrebleOctaveDown},
      {"a choir's tenor around middle C", 52, 55, 65, Clef::TrebleOctaveDown},
      {"a tenor's oohs from A3", 53, 57, 62, Clef::TrebleOctaveDown},
      {"a choir's bass", 52, 41, 55, Clef::Bass},
      {"a choir's alto", 52, 60, 72, Clef::Treble},
      {"a piano's line around middle C", 0, 55, 65, Clef::Treble},
      {"a bass guitar", 33, 28, 48, Clef::Bass},
  });
}
