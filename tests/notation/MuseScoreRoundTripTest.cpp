// Files written for a table of cases, read back by MuseScore 3 (headless, one run for all of them) and
// written by it as MIDI: its notes equal the cases' notes on the grid (pitch, onset and length in quarter
// notes), although the notes fed to the writer lie off the grid. xmllint finds each file well-formed, and
// our script finds every voice of every bar as long as the bar (tests/notation/musicxml_oracle.py).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "core/TNotes.h"
#include "documents/notation/NotationFile.h"
#include "tests/support/TestSupport.h"

using notation::NotationFormat;
using notation::NotationOptions;

namespace {

struct CaseNote {
  double onset, length;  // quarter notes, on the case's grid
  int key;               // MIDI
  int track = 1;
  int channel = 1;
};

struct Case {
  Case(std::string name_, TempoMap map_, std::vector<CaseNote> notes_)
      : name(std::move(name_)), map(std::move(map_)), notes(std::move(notes_)) {}
  std::string name;
  TempoMap map;
  std::vector<CaseNote> notes;
  std::optional<GridDivision> grid;  // none: the grid the score chooses
  NotationFormat format = NotationFormat::MusicXml;
  std::optional<int> staves;
  std::optional<notation::ScoreKey> key;  // the key expected in the file
  bool oneInstrument = false;             // written as a transcription
  std::optional<int> parts, percussionParts;
  std::vector<CaseNote> expected;         // the notes expected back, where they differ from those written
  std::vector<std::pair<double, double>> tempos;  // the tempo marks expected back: quarter, quarters a minute
  bool pickup = false;                    // the first bar is a pickup
  std::vector<TKeySignatureChange> fileKeys;      // the keys of the MIDI file the document was read from
  std::vector<std::pair<double, int>> keys;       // the key signatures expected back: quarter, sharps or flats
  std::optional<int> graces, arpeggios;           // the grace notes and arpeggiated notes written
  double onsetSlack = 0;                          // quarters more the onsets may lie off (ornaments played)
  bool lengths = true;                            // the lengths read back count
};

// Bars of a major key from a quarter on: the melody in quarters over its scale, the bass a whole bar of
// the tonic, the subdominant or the dominant with its fifth.
void AddBarsInKey(std::vector<CaseNote>& notes, int tonic, int firstBar, int bars) {
  const int scale[7] = {0, 2, 4, 5, 7, 9, 11};
  const int melody[4][4] = {{0, 2, 4, 2}, {3, 5, 4, 3}, {4, 6, 7, 6}, {2, 1, 0, 4}};
  const int roots[4] = {0, 5, 7, 0};
  for (int b = 0; b < bars; ++b) {
    const double bar = (firstBar + b) * 4.0;
    for (int q = 0; q < 4; ++q) {
      const int degree = melody[b % 4][q];
      notes.push_back({bar + q, 1, 72 + tonic + scale[degree % 7] + 12 * (degree / 7)});
    }
    notes.push_back({bar, 4, 48 + tonic + roots[b % 4]});
    notes.push_back({bar, 4, 55 + tonic + roots[b % 4]});
  }
}

std::vector<CaseNote> Run(std::initializer_list<std::tuple<double, double, int>> notes) {
  std::vector<CaseNote> out;
  for (const auto& [onset, length, key] : notes) out.push_back({onset, length, key});
  return out;
}

// A scale of the key over an octave in eighths (harmonic minor), then the tonic triad for a bar.
Case ScaleCase(int tonic, bool minor, int fifths) {
  const int major[8] = {0, 2, 4, 5, 7, 9, 11, 12};
  const int harmonicMinor[8] = {0, 2, 3, 5, 7, 8, 11, 12};
  Case c{std::string("scale_") + (minor ? "minor_" : "major_") + std::to_string(tonic), TempoMap::Steady(120), {}};
  const int base = 60 + tonic;
  for (int i = 0; i < 8; ++i) c.notes.push_back({i * 0.5, 0.5, base + (minor ? harmonicMinor[i] : major[i])});
  for (int d : {0, minor ? 3 : 4, 7}) c.notes.push_back({4, 4, base + d});
  c.key = notation::ScoreKey{fifths, minor};
  return c;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const int majorFifths[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
  const int minorFifths[12] = {-3, 4, -1, 6, 1, -4, 3, -2, 5, 0, -5, 2};
  for (int tonic = 0; tonic < 12; ++tonic) {
    cases.push_back(ScaleCase(tonic, false, majorFifths[tonic]));
    cases.push_back(ScaleCase(tonic, true, minorFifths[tonic]));
  }
  cases.push_back({"chords", TempoMap::Steady(120),
                   Run({{0, 1, 60}, {0, 1, 64}, {0, 1, 67}, {1, 2, 62}, {1, 2, 65}, {1, 2, 69}, {3, 1, 59},
                        {3, 1, 62}, {3, 1, 67}, {4, 4, 60}, {4, 4, 64}, {4, 4, 67}, {4, 4, 72}})});
  cases.push_back({"ties_over_bar_lines", TempoMap::Steady(100),
                   Run({{0, 3, 67}, {3, 2, 69}, {5, 5, 71}, {10, 0.5, 72}, {10.5, 5.5, 74}})});
  cases.push_back({"dotted_rhythms", TempoMap::Steady(120),
                   Run({{0, 1.5, 67}, {1.5, 0.5, 69}, {2, 0.75, 71}, {2.75, 0.25, 72}, {3, 1, 74}, {4, 3, 72},
                        {7, 1, 71}})});
  Case triplets{"triplets", TempoMap::Steady(100),
                Run({{0, 1.0 / 3, 60}, {1.0 / 3, 1.0 / 3, 62}, {2.0 / 3, 1.0 / 3, 64}, {1, 1, 65}, {2, 2.0 / 3, 67},
                     {2 + 2.0 / 3, 1.0 / 3, 69}, {3, 1, 71}, {4, 4, 72}})};
  triplets.grid = {8, true};
  cases.push_back(triplets);
  cases.push_back({"pickup_bar", TempoMap::Steady(120, {4, 4}, 0.5), Run({{0, 1, 67}, {1, 2, 72}, {3, 2, 71}})});
  cases.push_back({"three_four", TempoMap::Steady(132, {3, 4}),
                   Run({{0, 2, 62}, {2, 1, 66}, {3, 3, 69}, {6, 1, 67}, {7, 2, 66}})});
  cases.push_back({"six_eight", TempoMap::Steady(150, {6, 8}),
                   Run({{0, 1, 64}, {1, 0.5, 65}, {1.5, 1.5, 67}, {3, 3, 72}, {6, 0.5, 71}, {6.5, 0.5, 69},
                        {7, 0.5, 67}, {7.5, 1.5, 65}})});
  cases.push_back({"tempo_changes", TempoMap::FromTempoChanges({{0, 120}, {8, 80}, {16, 160}}, {{0, {4, 4}}}),
                   Run({{0, 4, 60}, {4, 4, 62}, {8, 2, 64}, {10, 6, 65}, {16, 8, 67}})});
  cases.push_back({"two_voices_on_one_staff", TempoMap::Steady(120),
                   Run({{0, 4, 64}, {0, 1, 72}, {1, 1, 74}, {2, 1, 76}, {3, 1, 77}, {4, 2, 65}, {4, 0.5, 79},
                        {4.5, 0.5, 77}, {5, 1, 76}, {6, 2, 67}, {6, 2, 72}})});
  // A third line on a staff of two voices: the held note of the lower chord goes on, tied into the chords
  // of the line that takes its voice (over the bar line too), and MuseScore plays it as one note.
  cases.push_back({"a_held_chord_note_under_a_moving_line", TempoMap::Steady(120),
                   Run({{0, 1, 72}, {1, 1, 74}, {2, 1, 76}, {3, 1, 77}, {4, 1, 79}, {5, 1, 77}, {6, 1, 76},
                        {7, 1, 74}, {0, 6, 60}, {0, 2, 64}, {2, 2, 62}, {4, 2, 64}, {6, 2, 65}})});
  Case piano{"piano_two_staves", TempoMap::Steady(96), {}};
  for (int i = 0; i < 8; ++i) {
    piano.notes.push_back({i * 1.0, 1, 72 + (i * 5) % 9});
    piano.notes.push_back({i * 1.0, 0.5, 48 + (i * 3) % 7});
    piano.notes.push_back({i + 0.5, 0.5, 55});
    if (i % 2 == 0) piano.notes.push_back({i * 1.0, 2.0, 36 + i % 3});  // a second voice of half notes
  }
  piano.staves = 2;
  piano.format = NotationFormat::CompressedMusicXml;
  cases.push_back(piano);
  // A transcription is one instrument: the note search's three tracks make one part on a grand staff.
  Case transcription{"transcription_one_part", TempoMap::Steady(100), {}};
  for (int i = 0; i < 8; ++i) {
    transcription.notes.push_back({i * 1.0, 1, 72 + (i * 3) % 8, 1 + i % 3});
    transcription.notes.push_back({i * 1.0, 1, 45 + (i * 5) % 7, 2 + i % 2});
  }
  transcription.oneInstrument = true;
  transcription.parts = 1;
  transcription.staves = 2;
  cases.push_back(transcription);
  // Channel 10 is the drums: a percussion part of unpitched notes, which MuseScore plays as their keys.
  Case drums{"drums_on_a_percussion_staff", TempoMap::Steady(120), Run({{0, 2, 72}, {2, 2, 74}, {4, 4, 76}})};
  for (int i = 0; i < 16; ++i) drums.notes.push_back({i * 0.5, 0.5, i % 4 == 2 ? 38 : i % 2 ? 42 : 36, 2, 10});
  drums.parts = 2;
  drums.percussionParts = 1;
  cases.push_back(drums);
  // Two instruments in one track (a format 0 file) are two parts: their unisons stay two notes.
  Case unisons{"two_channels_of_one_track", TempoMap::Steady(120),
               {{0, 1, 67}, {1, 1, 69}, {2, 2, 71}, {0, 1, 67, 1, 2}, {1, 1, 65, 1, 2}, {2, 2, 71, 1, 2}}};
  unisons.parts = 2;
  cases.push_back(unisons);
  // No grid given: triplets where the onsets sit on thirds of the beat, sixteenths elsewhere.
  cases.push_back({"triplets_found_without_a_grid", TempoMap::Steady(90),
                   Run({{0, 1.0 / 3, 67}, {1.0 / 3, 1.0 / 3, 69}, {2.0 / 3, 1.0 / 3, 71}, {1, 1, 72}, {2, 0.25, 74},
                        {2.25, 0.25, 72}, {2.5, 0.5, 71}, {3, 1, 69}})});
  // At 40 a minute the grid is of thirty-seconds.
  cases.push_back({"thirty_seconds_at_a_slow_beat", TempoMap::Steady(40),
                   Run({{0, 0.125, 67}, {0.125, 0.125, 69}, {0.25, 0.25, 71}, {0.5, 0.5, 72}, {1, 3, 74}})});
  // A transcription's notes played short are written held to the next onset (a half note that faded after
  // a beat included); a gap three times its note stays a rest.
  Case held{"values_held_to_the_next_onset", TempoMap::Steady(120),
            Run({{0, 0.75, 67}, {1, 0.75, 69}, {2, 0.5, 71}, {3, 0.75, 72}, {4, 1, 74}, {6, 0.5, 76}, {8, 1, 77}})};
  held.expected = Run({{0, 1, 67}, {1, 1, 69}, {2, 1, 71}, {3, 1, 72}, {4, 2, 74}, {6, 0.5, 76}, {8, 1, 77}});
  held.oneInstrument = true;
  cases.push_back(held);
  // A note heard for a sixteenth (a plucked sound that died away) is held to the next onset within a beat,
  // a quarter and not a sixteenth and a dotted eighth rest; a gap of a beat or more after it stays a rest.
  Case struck{"sixteenths_heard_are_held_within_a_beat", TempoMap::Steady(120),
              Run({{0, 0.25, 72}, {1, 0.25, 74}, {1.5, 0.25, 76}, {2, 0.25, 77}, {3.25, 0.25, 79}, {4.5, 1, 77}})};
  struck.expected = Run({{0, 1, 72}, {1, 0.5, 74}, {1.5, 0.5, 76}, {2, 0.25, 77}, {3.25, 0.25, 79}, {4.5, 1, 77}});
  struck.oneInstrument = true;
  cases.push_back(struck);
  // A MIDI file's tempo change in the middle of a bar is marked there, to within one per cent.
  Case change{"a_tempo_change_within_a_bar", TempoMap::FromTempoChanges({{0, 91}, {6, 96}}, {{0, {4, 4}}}),
              Run({{0, 4, 60}, {4, 2, 62}, {6, 2, 64}, {8, 4, 65}})};
  change.tempos = {{0, 91}, {6, 96}};
  cases.push_back(change);
  // A first bar of a shorter meter before the music's own is a pickup of that meter.
  Case upbeat{"a_short_first_bar_is_a_pickup", TempoMap::FromTempoChanges({{0, 120}}, {{0, {1, 4}}, {1, {4, 4}}}),
              Run({{0, 1, 67}, {1, 2, 72}, {3, 2, 71}})};
  upbeat.pickup = true;
  cases.push_back(upbeat);
  // A MIDI file that changes key: the new signature at the bar line where the file's key changes.
  Case fileKeys{"a_midi_files_key_change", TempoMap::Steady(120), {}};
  AddBarsInKey(fileKeys.notes, 5, 0, 8);
  AddBarsInKey(fileKeys.notes, 2, 8, 8);
  fileKeys.fileKeys = {{0, -1, 0}, {16 * 22050, 2, 0}};
  fileKeys.keys = {{0, -1}, {32, 2}};
  cases.push_back(fileKeys);
  // A transcription that moves from C major to E major for as long: the signature changes at the bar line
  // where the notes change key; a third one that keeps C major writes one signature.
  Case modulation{"a_modulation_found_in_the_notes", TempoMap::Steady(100), {}};
  AddBarsInKey(modulation.notes, 0, 0, 12);
  AddBarsInKey(modulation.notes, 4, 12, 12);
  modulation.oneInstrument = true;
  modulation.keys = {{0, 0}, {48, 4}};
  cases.push_back(modulation);
  Case oneKey{"one_key_with_a_chromatic_bar", TempoMap::Steady(100), {}};
  AddBarsInKey(oneKey.notes, 0, 0, 8);
  const int chromatic[4] = {73, 75, 78, 80};
  for (int q = 0; q < 4; ++q) oneKey.notes.push_back({32.0 + q, 1, chromatic[q]});
  oneKey.notes.push_back({32, 4, 52});
  AddBarsInKey(oneKey.notes, 0, 9, 11);
  oneKey.oneInstrument = true;
  oneKey.keys = {{0, 0}};
  cases.push_back(oneKey);
  // Ornaments of a MIDI file played on the beat, as MuseScore and abc2midi play them: a grace note, two
  // grace notes, and a chord rolled from its lowest note. The grid has no line for them: they are written as
  // grace notes before their main note and as an arpeggiated chord, which MuseScore plays again its way.
  Case ornaments{"grace_notes_and_a_rolled_chord", TempoMap::Steady(100),
                 Run({{0, 0.06, 74}, {0.08, 0.92, 72}, {1, 1, 76}, {2, 0.06, 79}, {2.06, 0.06, 77}, {2.12, 0.88, 76},
                      {3, 1, 60}, {3.04, 0.96, 64}, {3.08, 0.92, 67}})};
  ornaments.expected = Run({{0, 0, 74}, {0, 0, 72}, {1, 0, 76}, {2, 0, 79}, {2, 0, 77}, {2, 0, 76}, {3, 0, 60},
                            {3, 0, 64}, {3, 0, 67}});
  ornaments.lengths = false;
  ornaments.onsetSlack = 0.5;  // MuseScore plays grace notes on the beat, a group of sixteenths as written
  ornaments.graces = 3;
  ornaments.arpeggios = 3;
  cases.push_back(ornaments);
  cases.push_back({"empty_document", TempoMap::Steady(120), {}});
  cases.push_back({"one_note_of_twenty_bars", TempoMap::Steady(120), Run({{0, 80, 64}})});
  Case outside{"beyond_the_piano", TempoMap::Steady(120),
               Run({{0, 1, 12}, {1, 1, 15}, {2, 2, 20}, {4, 1, 109}, {5, 1, 115}, {6, 2, 127}})};
  outside.format = NotationFormat::CompressedMusicXml;
  cases.push_back(outside);
  return cases;
}

constexpr double kJitterSeconds = 0.011;  // each time lies this far off its grid line, to one side or the other
constexpr double kSampleRate = 22050.0;

// The case's notes as a note document: times off the grid, alternately early and late.
void FillDocument(const Case& c, TNotes& notes) {
  int i = 0;
  for (const CaseNote& n : c.notes) {
    const double early = (i++ % 2 ? -1 : 1) * kJitterSeconds;
    const double start = std::max(0.0, c.map.SecondsAt(n.onset) + early);
    const double end = c.map.SecondsAt(n.onset + n.length) - early;
    notes.NewNote(static_cast<int32_t>(std::lround(start * kSampleRate)), static_cast<int32_t>(std::lround(end * kSampleRate)),
                  static_cast<uint8_t>(n.key - 24), 0, 0, static_cast<uint8_t>(n.track), static_cast<uint8_t>(n.channel));
  }
}

std::string ExpectedJson(const Case& c) {
  std::ostringstream json;
  json.precision(17);
  const std::vector<CaseNote>& notes = c.expected.empty() ? c.notes : c.expected;
  json << "{\"notes\": [";
  for (size_t i = 0; i < notes.size(); ++i)
    json << (i ? ", " : "") << "[" << notes[i].key << ", " << notes[i].onset << ", " << notes[i].length << "]";
  json << "]";
  if (c.parts) json << ", \"parts\": " << *c.parts;
  if (c.percussionParts) json << ", \"percussion\": " << *c.percussionParts;
  if (c.pickup) json << ", \"pickup\": true";
  if (!c.lengths) json << ", \"lengths\": false";
  if (c.onsetSlack > 0) json << ", \"onset_slack\": " << c.onsetSlack;
  if (c.graces) json << ", \"graces\": " << *c.graces;
  if (c.arpeggios) json << ", \"arpeggios\": " << *c.arpeggios;
  if (!c.tempos.empty()) {
    json << ", \"tempos\": [";
    for (size_t i = 0; i < c.tempos.size(); ++i) json << (i ? ", " : "") << "[" << c.tempos[i].first << ", " << c.tempos[i].second << "]";
    json << "]";
  }
  if (c.staves) json << ", \"staves\": " << *c.staves;
  if (!c.keys.empty()) {
    json << ", \"keys\": [";
    for (size_t i = 0; i < c.keys.size(); ++i) json << (i ? ", " : "") << "[" << c.keys[i].first << ", " << c.keys[i].second << "]";
    json << "]";
  }
  if (c.key) json << ", \"fifths\": " << c.key->fifths << ", \"mode\": \"" << (c.key->minor ? "minor" : "major") << "\"";
  json << "}\n";
  return json.str();
}

}  // namespace

TEST(MuseScoreRoundTrip, MuseScoreReadsBackTheNotesOnTheGrid) {
  rztest::TempDir dir;
  const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    TNotes notes;
    FillDocument(c, notes);
    notes.keyChanges = c.fileKeys;
    if (!c.fileKeys.empty()) {
      notes.keySignature = c.fileKeys.front().fifths;
      notes.minor = c.fileKeys.front().minor;
    }
    NotationOptions options;
    options.title = c.name;
    options.grid = c.grid;
    options.oneInstrument = c.oneInstrument;
    const bool compressed = c.format == NotationFormat::CompressedMusicXml;
    rztest::WriteFileText(dir / (c.name + (compressed ? ".mxl" : ".musicxml")),
                          notation::NotationFileBytes(notes, c.map, options, c.format));
    rztest::WriteFileText(dir / (c.name + ".json"), ExpectedJson(c));
  }
  const rztest::RunResult result = rztest::Run(std::string(rztest::Python()) + " " +
                                               rztest::ShellQuote(rztest::SourcePath("tests/notation/musicxml_oracle.py")) +
                                               " cases " + rztest::ShellQuote(dir.path()));
  ASSERT_EQ(result.status, 0) << result.output;
  std::map<std::string, std::string> verdicts;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) verdicts[line.substr(0, line.find('.'))] = line.substr(space + 1);
  }
  for (const Case& c : cases) EXPECT_EQ(verdicts[c.name], "ok") << c.name;
}
