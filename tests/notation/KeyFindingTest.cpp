// The key found from notes, and pitches spelled in a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/notation/KeyChanges.h"
#include "documents/notation/KeyFinding.h"
#include "documents/notation/ScoreLayout.h"

using notation::FindKey;
using notation::ScoreKey;
using notation::SpellPitch;
using notation::SpelledPitch;

namespace {

// The signatures of the keys on each tonic from C, as a musician reads them off the circle of fifths.
constexpr int kMajorFifths[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
constexpr int kMinorFifths[12] = {-3, 4, -1, 6, 1, -4, 3, -2, 5, 0, -5, 2};

// A scale of the key (harmonic minor), each degree once, and the tonic triad held four times as long.
std::array<double, 12> ScaleWeights(int tonic, bool minor) {
  const int major[7] = {0, 2, 4, 5, 7, 9, 11};
  const int harmonicMinor[7] = {0, 2, 3, 5, 7, 8, 11};
  std::array<double, 12> w{};
  for (int d : minor ? harmonicMinor : major) w[(tonic + d) % 12] += 1;
  for (int d : {0, minor ? 3 : 4, 7}) w[(tonic + d) % 12] += 4;
  return w;
}

}  // namespace

TEST(KeyFinding, FindsEveryMajorAndMinorKeyFromItsScaleAndTriad) {
  for (int minor = 0; minor < 2; ++minor) {
    for (int tonic = 0; tonic < 12; ++tonic) {
      const ScoreKey expected{minor ? kMinorFifths[tonic] : kMajorFifths[tonic], minor != 0};
      EXPECT_EQ(FindKey(ScaleWeights(tonic, minor != 0)), expected) << "tonic " << tonic << " minor " << minor;
    }
  }
}

TEST(KeyFinding, NoNotesGiveCMajor) { EXPECT_EQ(FindKey({}), (ScoreKey{0, false})); }

TEST(KeyFinding, SpellsPitchesAsTheKeyAsks) {
  struct Case {
    int midi;
    ScoreKey key;
    SpelledPitch spelled;
  };
  const Case cases[] = {
      {66, {2, false}, {'F', 1, 4}},    // F sharp in D major
      {66, {-5, false}, {'G', -1, 4}},  // G flat in D flat major
      {61, {-5, false}, {'D', -1, 4}},
      {69, {-5, false}, {'A', 0, 4}},   // a chromatic A in D flat major, never B double flat
      {60, {7, false}, {'B', 1, 3}},    // B sharp in C sharp major: an octave below its sound's name
      {71, {-7, false}, {'C', -1, 5}},  // C flat in C flat major: an octave above
      {68, {0, true}, {'G', 1, 4}},     // the leading tone of A minor
      {70, {0, false}, {'B', -1, 4}},   // chromatic notes of C major lean to flats
      {63, {0, false}, {'E', -1, 4}},
      {61, {0, true}, {'C', 1, 4}},     // and those of A minor to sharps
      {66, {-3, true}, {'F', 1, 4}},    // the raised fourth of C minor
      {61, {-3, true}, {'D', -1, 4}},   // the Neapolitan of C minor
      {12, {0, false}, {'C', 0, 0}},
      {127, {0, false}, {'G', 0, 9}},
  };
  for (const Case& c : cases) {
    const SpelledPitch s = SpellPitch(c.midi, c.key);
    EXPECT_EQ(s, c.spelled) << c.midi << " in " << c.key.fifths << (c.key.minor ? " minor: " : " major: ") << s.step
                            << s.alter << " " << s.octave;
  }
}

TEST(KeyFinding, EveryKeysScaleTakesOnlyItsSignaturesAccidentals) {
  const int major[7] = {0, 2, 4, 5, 7, 9, 11};
  static const char kSharps[] = "FCGDAEB";
  static const char kFlats[] = "BEADGCF";
  for (int fifths = -7; fifths <= 7; ++fifths) {
    const int tonic = ((fifths * 7) % 12 + 12) % 12;
    std::string letters;
    for (int d : major) {
      const SpelledPitch s = SpellPitch(60 + tonic + d, {fifths, false});
      const std::string signed_ = fifths > 0 ? std::string(kSharps, fifths) : std::string(kFlats, -fifths);
      const int expectedAlter = signed_.find(s.step) == std::string::npos ? 0 : (fifths > 0 ? 1 : -1);
      EXPECT_EQ(s.alter, expectedAlter) << "fifths " << fifths << " degree " << d << " spelled " << s.step;
      letters += s.step;
    }
    // Seven different letters: a scale spells each letter once.
    std::string sorted = letters;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "ABCDEFG") << "fifths " << fifths << ": " << letters;
  }
}

TEST(KeyFinding, KeysNamedAsMusiciansNameThem) {
  struct Case {
    const char* name;
    std::optional<ScoreKey> key;
  };
  const Case cases[] = {
      {"C", ScoreKey{0, false}},   {"D", ScoreKey{2, false}},   {"C#", ScoreKey{7, false}},
      {"Db", ScoreKey{-5, false}}, {"Cb", ScoreKey{-7, false}}, {"F#m", ScoreKey{3, true}},
      {"ebm", ScoreKey{-6, true}}, {"am", ScoreKey{0, true}},   {"Abm", ScoreKey{-7, true}},
      {"G#", std::nullopt},  // eight sharps
      {"H", std::nullopt},         {"", std::nullopt},          {"Cm7", std::nullopt},
      {"C##", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(notation::KeyNamed(c.name), c.key) << c.name;
}

TEST(KeyFinding, AWrittenKeyOfATransposingInstrumentGivesTheConcertKey) {
  struct Case {
    const char* what;
    int tonic;        // of the notes, at concert pitch
    bool minor;
    ScoreKey named;   // what the file says
    ScoreKey expected;
  };
  const Case cases[] = {
      {"a B flat trumpet's D major over notes in C", 0, false, {2, false}, {0, false}},
      {"a B flat clarinet's B flat major over notes in A flat", 8, false, {-2, false}, {-4, false}},
      // An F horn's G major over notes in C fits them too well (six of seven notes) to be told.
      {"an F horn's G major over notes in C stays", 0, false, {1, false}, {1, false}},
      {"an E flat saxophone's E minor over notes in G minor", 7, true, {1, true}, {-2, true}},
      {"a concert key that fits stays", 2, false, {2, false}, {2, false}},
      {"a key four fifths above the notes' is the file's", 0, false, {4, false}, {4, false}},
      {"a key of the other mode is the file's", 2, false, {1, true}, {1, true}},
      {"nor is one below the notes' taken up", 7, false, {0, false}, {0, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(notation::ConcertKey(ScaleWeights(c.tonic, c.minor), c.named), c.expected) << c.what;
}

namespace {

// Bars of 4/4 (192 divisions) in major keys, as (tonic, bars) in turn: each bar a scale run in eighths
// over its key's tonic, subdominant or dominant held as a chord.
std::vector<notation::PlacedNote> BarsInKeys(std::initializer_list<std::pair<int, int>> keys,
                                             std::vector<notation::ScoreMeasure>& measures) {
  const int scale[7] = {0, 2, 4, 5, 7, 9, 11};
  const int roots[4] = {0, 5, 7, 0};
  std::vector<notation::PlacedNote> notes;
  int64_t bar = 0;
  for (const auto& [tonic, bars] : keys) {
    for (int b = 0; b < bars; ++b, ++bar) {
      const int64_t start = bar * 192;
      notation::ScoreMeasure m{};
      m.number = bar + 1;
      m.start = start;
      m.length = 192;
      m.meter = Meter{4, 4};
      measures.push_back(m);
      for (int e = 0; e < 8; ++e) notes.push_back({start + e * 24, start + e * 24 + 24, 72 + tonic + scale[(e + b) % 7]});
      for (int d : {0, 4, 7}) notes.push_back({start, start + 192, 48 + tonic + roots[b % 4] + d});
    }
  }
  return notes;
}

// The key changes found in such bars, as (first bar, sharps or flats), under the key of the whole piece
// found from its notes' lengths.
std::vector<std::pair<size_t, int>> KeyChangesOfBars(std::initializer_list<std::pair<int, int>> keys) {
  std::vector<notation::ScoreMeasure> measures;
  const std::vector<notation::PlacedNote> notes = BarsInKeys(keys, measures);
  std::array<double, 12> weights{};
  for (const notation::PlacedNote& n : notes) weights[n.key % 12] += static_cast<double>(n.end - n.start);
  std::vector<std::pair<size_t, int>> found;
  for (const auto& [bar, key] : notation::FindKeyChanges(notes, measures, FindKey(weights))) found.push_back({bar, key.fifths});
  return found;
}

}  // namespace

// A key changes where the notes move to another key for a long stretch, at the bar where they move; a few
// bars in another key, or the relative minor, keep the signature.
TEST(KeyFinding, KeyChangesWhereTheNotesMoveForALongStretch) {
  const struct {
    const char* name;
    std::initializer_list<std::pair<int, int>> keys;  // (major tonic, bars) in turn
    std::vector<std::pair<size_t, int>> expected;     // (first bar, sharps or flats)
  } cases[] = {
      {"C then E", {{0, 16}, {4, 16}}, {{0, 0}, {16, 4}}},
      {"C then G then C", {{0, 12}, {7, 12}, {0, 12}}, {{0, 0}, {12, 1}, {24, 0}}},
      {"B flat then D flat", {{10, 10}, {1, 10}}, {{0, -2}, {10, -5}}},
      {"four bars of D in C", {{0, 12}, {2, 4}, {0, 12}}, {{0, 0}}},
      {"C alone", {{0, 40}}, {{0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyChangesOfBars(c.keys), c.expected);
  }
}

// Music that ends in another key after a shorter stretch than a section's takes its signature where its
// notes clearly leave the key before (two fifths or more away) and keep the new one to the end; a move of
// one fifth, too few bars, or bars that come back keep the signature.
TEST(KeyFinding, TheMusicEndsInAKeyItClearlyMovesTo) {
  const struct {
    const char* name;
    std::initializer_list<std::pair<int, int>> keys;  // (major tonic, bars) in turn
    std::vector<std::pair<size_t, int>> expected;     // (first bar, sharps or flats)
  } cases[] = {
      {"F then four bars of D", {{5, 8}, {2, 4}}, {{0, -1}, {8, 2}}},
      {"F then four bars of D after a long F", {{5, 20}, {2, 4}}, {{0, -1}, {20, 2}}},
      {"C then five bars of E flat", {{0, 6}, {3, 5}}, {{0, 0}, {6, -3}}},
      {"C then four bars of G", {{0, 12}, {7, 4}}, {{0, 0}}},
      {"F then three bars of D", {{5, 8}, {2, 3}}, {{0, -1}}},
      {"four bars of D in C", {{0, 12}, {2, 4}, {0, 12}}, {{0, 0}}},
      {"four bars of D in C, back for one", {{0, 12}, {2, 4}, {0, 1}}, {{0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyChangesOfBars(c.keys), c.expected);
  }
}

// Bars after the music that hold nothing but a note repeated (a remnant the transcription heard in the
// silence of a recording's end) keep the key: empty bars make no stretch long and one pitch class no key.
TEST(KeyFinding, ARepeatedNoteInTheSilenceAfterTheMusicKeepsTheKey) {
  std::vector<notation::ScoreMeasure> measures;
  std::vector<notation::PlacedNote> notes = BarsInKeys({{0, 16}}, measures);
  std::array<double, 12> weights{};
  for (const notation::PlacedNote& n : notes) weights[n.key % 12] += static_cast<double>(n.end - n.start);
  for (int64_t bar = 16; bar < 30; ++bar) {
    notation::ScoreMeasure m{};
    m.number = bar + 1;
    m.start = bar * 192;
    m.length = 192;
    m.meter = Meter{4, 4};
    measures.push_back(m);
    // F sharp 6 in eighths and sixteenths in the first bars after the music and two bars near the end.
    if (bar < 22 || bar == 27 || bar == 28)
      for (int e = 0; e < 6; ++e) notes.push_back({bar * 192 + e * 32, bar * 192 + e * 32 + 12, 90});
  }
  const auto keys = notation::FindKeyChanges(notes, measures, FindKey(weights));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.front().first, 0u);
  EXPECT_EQ(keys.front().second.fifths, 0);
}

// A tune in F major in quarters (its B flats, its cadence on F) over the third and the leading tone held
// two bars each in turn, as a pedal or a note a transcription keeps sounding: a musician names F major. Weighed by
// their held lengths, the long A and E read A minor; the key counts each note's onset and its first quarter.
TEST(KeyFinding, LongHeldNotesDoNotOutweighTheTuneAroundThem) {
  const int tune[] = {65, 69, 72, 69, 70, 67, 64, 60, 65, 69, 72, 77, 74, 70, 67, 64,
                      65, 67, 69, 70, 72, 74, 76, 77, 72, 70, 69, 67, 65, 65, 65, 65};
  std::vector<notation::NotationNote> notes;
  const double quarter = 0.5;  // at 120 a minute
  for (int i = 0; i < 32; ++i) notes.push_back({i * quarter, (i + 1) * quarter, tune[i], 1, 0, 1});
  for (int i = 0; i < 4; ++i) notes.push_back({i * 8 * quarter, (i + 1) * 8 * quarter, i % 2 ? 64 : 57, 1, 0, 1});
  const notation::Score score = notation::LayOutScore(notes, TempoMap::Steady(120), {});
  EXPECT_EQ(score.key, (ScoreKey{-1, false}));
}

// Where each note stops counting for the key: a quarter (48 divisions) after its start, or after the first
// onset of the run it goes on, a note of its own key that ended a sixteenth (12) or less before it (past
// that quarter a note counts nothing).
TEST(KeyFinding, ANoteStruckAgainSoonAfterItsKeyCountsOnTheRunsFirstQuarter) {
  using Notes = std::vector<notation::PlacedNote>;
  const struct {
    const char* name;
    Notes notes;
    std::vector<int64_t> expected;
  } cases[] = {
      {"notes of their own", {{0, 96, 62}, {0, 12, 66}}, {48, 12}},
      {"a run of sixteenths of one key", {{0, 10, 66}, {12, 22, 66}, {24, 34, 66}, {36, 46, 66}, {48, 58, 66}},
       {10, 22, 34, 46, 48}},
      {"struck again after a sixteenth's gap", {{0, 12, 66}, {24, 36, 66}, {48, 60, 66}}, {12, 36, 48}},
      {"struck again after a longer gap", {{0, 12, 66}, {25, 37, 66}}, {12, 37}},
      {"staccato eighths", {{0, 12, 43}, {24, 36, 43}, {48, 60, 43}, {72, 84, 43}}, {12, 36, 48, 72}},
      {"eighths a gap of an eighth apart", {{0, 24, 43}, {48, 72, 43}}, {24, 72}},
      {"another key between", {{0, 12, 66}, {12, 24, 67}, {24, 36, 66}, {36, 48, 67}}, {12, 24, 36, 48}},
      {"the octave is another key", {{0, 12, 66}, {12, 24, 78}}, {12, 24}},
      {"in any order, overlapping", {{30, 90, 66}, {0, 40, 66}}, {48, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(notation::KeyCountedEnds(c.notes), c.expected);
  }
}

// A slow air in D major (half notes over a chord a bar, the bass held) as the network hears a recording of
// it: each melody note with its twelfth, and the held chords' upper notes as runs of short notes of one key.
// The runs had weighed four times as much as the same notes held, and their A's, E's and C sharps (with the
// twelfths of the melody's F sharps and A's) read three sharps; held whole, or each run counted as one note,
// D major.
TEST(KeyFinding, HeldChordsHeardAsRunsOfShortNotesKeepTheTunesKey) {
  const struct {
    int bass, upper[2], melody[2];
  } bars[] = {{50, {57, 66}, {78, 81}}, {43, {59, 67}, {83, 79}}, {50, {57, 66}, {81, 78}}, {45, {64, 61}, {76, 73}},
              {50, {57, 66}, {74, 78}}, {43, {59, 62}, {79, 83}}, {45, {64, 61}, {81, 76}}, {50, {57, 66}, {74, 74}}};
  const double quarter = 1.0;  // at 60 a minute
  for (const bool runs : {false, true}) {
    SCOPED_TRACE(runs ? "chords heard as runs of short notes" : "chords held");
    std::vector<notation::NotationNote> notes;
    for (int b = 0; b < 8; ++b) {
      const double bar = b * 4 * quarter;
      for (int h = 0; h < 2; ++h) {
        const double start = bar + h * 2 * quarter;
        notes.push_back({start, start + 1.9 * quarter, bars[b].melody[h], 1, 0, 1});
        notes.push_back({start, start + quarter, bars[b].melody[h] + 19, 1, 0, 1});
      }
      notes.push_back({bar, bar + 4 * quarter, bars[b].bass, 1, 0, 1});
      for (const int key : bars[b].upper) {
        if (!runs) notes.push_back({bar, bar + 4 * quarter, key, 1, 0, 1});
        // A run of sixteenths, each heard for four fifths of its length.
        for (int s = 0; runs && s < 16; ++s)
          notes.push_back({bar + s * quarter / 4, bar + (s + 0.8) * quarter / 4, key, 1, 0, 1});
      }
    }
    notation::NotationOptions transcription;
    transcription.oneInstrument = true;
    EXPECT_EQ(notation::LayOutScore(notes, TempoMap::Steady(60), transcription).key, (ScoreKey{2, false}));
  }
}

// A twelve-bar blues in C: a boogie bass in eighths on C7, F7 and G7 (its flat sevenths B flat and E flat)
// under a melody on the blue third (E flat against E). A musician writes it under C's signature, as its
// profile fits best; the notes' flat sevenths and thirds lie outside C major's scale, so a key chosen by
// the scale that holds most of the notes reads a flat signature (G minor's, or F major's).
TEST(KeyFinding, ABluesKeepsItsTonicsSignatureOverItsBlueNotes) {
  const int roots[12] = {0, 5, 0, 0, 5, 5, 0, 0, 7, 5, 0, 0};
  const int boogie[8] = {0, 4, 7, 9, 10, 9, 7, 4};
  const int melody[4][4] = {{0, 3, 4, 7}, {0, 3, 4, 7}, {10, 7, 3, 0}, {0, 3, 4, 7}};
  std::vector<notation::NotationNote> notes;
  const double quarter = 0.5;  // at 120 a minute
  for (int bar = 0; bar < 12; ++bar) {
    const double start = bar * 4 * quarter;
    for (int e = 0; e < 8; ++e)
      notes.push_back({start + e * quarter / 2, start + (e + 1) * quarter / 2, 48 + roots[bar] + boogie[e], 1, 0, 1});
    for (int q = 0; q < 4; ++q) notes.push_back({start + q * quarter, start + (q + 1) * quarter, 72 + melody[bar % 4][q], 1, 0, 1});
  }
  notation::NotationOptions transcription;
  transcription.oneInstrument = true;
  const notation::Score score = notation::LayOutScore(notes, TempoMap::Steady(120), transcription);
  EXPECT_EQ(score.key, (ScoreKey{0, false}));
}
