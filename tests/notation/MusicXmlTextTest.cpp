// The text of a score: what is written once for the whole score, and names made well-formed XML.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/TNotes.h"
#include "documents/notation/MusicXmlText.h"
#include "documents/notation/NotationFile.h"
#include "documents/notation/NoteValues.h"
#include "platform/base/LegacyText.h"
#include "tests/support/TestSupport.h"

using notation::LayOutScore;
using notation::MusicXmlText;
using notation::NotationNote;
using notation::NotationOptions;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(MusicXmlText, TempoMarksAreWrittenOnceForTheScore) {
  // Three tracks over a tempo change: two marks, in the first part only.
  std::vector<NotationNote> notes;
  for (int track = 1; track <= 3; ++track) notes.push_back({0.0, 10.0, 60 + track, track, 0, 1});
  const TempoMap map = TempoMap::FromTempoChanges({{0, 120}, {8, 90}}, {{0, {4, 4}}});
  const std::string text = MusicXmlText(LayOutScore(notes, map, {}), {"t", "s", ""});
  EXPECT_EQ(Count(text, "<part id="), 3u);
  EXPECT_EQ(Count(text, "<metronome>"), 2u);
  EXPECT_EQ(Count(text, "<sound tempo="), 2u);
  EXPECT_LT(text.rfind("<metronome>"), text.find("<part id=\"P2\""));
}

TEST(MusicXmlText, TempoMarksShowWholeBeatsAndSoundTheExactTempo) {
  struct Case {
    double tempo;
    Meter meter;
    const char* mark;
    const char* sound;
  };
  const Case cases[] = {
      {100.5, {4, 4}, "<beat-unit>quarter</beat-unit><per-minute>101</per-minute>", "<sound tempo=\"100.5\"/>"},
      {90, {6, 8}, "<beat-unit>quarter</beat-unit><beat-unit-dot/><per-minute>60</per-minute>", "<sound tempo=\"90\"/>"},
      {133.333, {3, 4}, "<per-minute>133</per-minute>", "<sound tempo=\"133.33\"/>"},
      // A march in cut time counts halves, an odd meter of eighths its eighths.
      {192, {2, 2}, "<beat-unit>half</beat-unit><per-minute>96</per-minute>", "<sound tempo=\"192\"/>"},
      {100, {3, 2}, "<beat-unit>half</beat-unit><per-minute>50</per-minute>", "<sound tempo=\"100\"/>"},
      {120, {7, 8}, "<beat-unit>eighth</beat-unit><per-minute>240</per-minute>", "<sound tempo=\"120\"/>"},
      {90, {12, 16}, "<beat-unit>eighth</beat-unit><beat-unit-dot/><per-minute>120</per-minute>",
       "<sound tempo=\"90\"/>"},
      {60, {4, 1}, "<beat-unit>whole</beat-unit><per-minute>15</per-minute>", "<sound tempo=\"60\"/>"},
      {200, {5, 64}, "<beat-unit>quarter</beat-unit><per-minute>200</per-minute>", "<sound tempo=\"200\"/>"},
  };
  for (const Case& c : cases) {
    const std::string text =
        MusicXmlText(LayOutScore({{0.0, 1.0, 60, 1, 0, 1}}, TempoMap::Steady(c.tempo, c.meter), {}), {"t", "s", ""});
    EXPECT_NE(text.find(c.mark), std::string::npos) << c.tempo;
    EXPECT_NE(text.find(c.sound), std::string::npos) << c.tempo;
  }
}

TEST(MusicXmlText, EachStaffNamesItsClef) {
  // A string quartet's four parts: violins, a viola around middle C, a cello.
  std::vector<NotationNote> notes;
  const int programs[] = {40, 40, 41, 42};
  const int keys[] = {76, 69, 60, 48};
  for (int track = 1; track <= 4; ++track)
    for (int i = 0; i < 8; ++i)
      notes.push_back({i * 0.5, i * 0.5 + 0.5, keys[track - 1] + i % 5, track, programs[track - 1], track});
  const std::string text = MusicXmlText(LayOutScore(notes, TempoMap::Steady(120), {}), {"t", "s", ""});
  const std::string clefs[] = {"<sign>G</sign><line>2</line>", "<sign>G</sign><line>2</line>",
                               "<sign>C</sign><line>3</line>", "<sign>F</sign><line>4</line>"};
  for (int part = 1; part <= 4; ++part) {
    const size_t at = text.find("<part id=\"P" + std::to_string(part) + "\">");
    ASSERT_NE(at, std::string::npos) << part;
    const size_t clef = text.find("<clef number=\"1\">", at);
    ASSERT_NE(clef, std::string::npos) << part;
    EXPECT_EQ(text.compare(clef + 17, clefs[part - 1].size(), clefs[part - 1]), 0) << part << ": " << text.substr(clef, 60);
  }
}

// A guitar's part is written in the treble clef with an 8 under it, its notes at the pitches they sound.
TEST(MusicXmlText, AnOctaveClefKeepsTheSoundingPitches) {
  const std::vector<NotationNote> notes = {{0.0, 0.5, 40, 1, 24, 1}, {0.5, 1.0, 64, 1, 24, 1}};
  const std::string text = MusicXmlText(LayOutScore(notes, TempoMap::Steady(120), {}), {"t", "s", ""});
  EXPECT_NE(text.find("<clef number=\"1\"><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change>"
                      "</clef>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<pitch><step>E</step><octave>2</octave></pitch>"), std::string::npos);
  EXPECT_NE(text.find("<pitch><step>E</step><octave>4</octave></pitch>"), std::string::npos);
}

// Names are written as the user's code page reads them where they are not UTF-8 (MIDI files' names often
// are not): Windows-1252 for an English user, Windows-1251 for a Russian one.
TEST(MusicXmlText, NamesAreWellFormedXmlWhateverTheirBytes) {
  const auto ru = platform::TLegacyCodePage::kWindows1251, en = platform::TLegacyCodePage::kWindows1252;
  struct Case {
    const char* what;
    platform::TLegacyCodePage page;
    std::string name;
    std::string written;  // as the part's name
  };
  const Case cases[] = {
      {"markup characters", en, "Bass <&> \"drums\"", "Bass &lt;&amp;&gt; &quot;drums&quot;"},
      {"UTF-8 kept", ru, "Скрипка", "Скрипка"},
      {"a Latin-1 name from a MIDI file", en, "Sp\xe5r 1", "Sp\xc3\xa5r 1"},
      {"a cut UTF-8 sequence", en, "A\xd0", "A\xc3\x90"},
      {"control characters left out", en, "a\x01" "b\x1f", "ab"},
      {"a Windows-1251 name for a Russian user", ru, "\xd1\xea\xf0\xe8\xef\xea\xe0 1", "Скрипка 1"},
      {"UTF-8 with one byte that is not", ru, "Скрипка\xb9" "2", "Скрипка№2"},
      {"characters XML has not", en, "a\xef\xbf\xbe" "b\xef\xbf\xbf", "ab"},
  };
  rztest::TempDir dir;
  for (const Case& c : cases) {
    platform::SetLegacyCodePage(c.page);
    NotationOptions options;
    options.trackNames = {"", c.name};
    const std::string text =
        MusicXmlText(LayOutScore({{0.0, 0.5, 60, 1, 0, 1}}, TempoMap::Steady(120), options), {c.name, "s", ""});
    EXPECT_NE(text.find("<part-name>" + c.written + "</part-name>"), std::string::npos) << c.what;
    EXPECT_NE(text.find("<work-title>" + c.written + "</work-title>"), std::string::npos) << c.what;
    rztest::WriteFileText(dir / "score.musicxml", text);
    EXPECT_EQ(rztest::Run("xmllint --noout " + rztest::ShellQuote(dir / "score.musicxml")).status, 0) << c.what;
  }
  platform::SetLegacyCodePage(ru);
}

TEST(MusicXmlText, TheKeyIsTheUsersTheDocumentsOrTheNotes) {
  // A D major scale.
  struct Case {
    const char* what;
    int documentFifths;
    bool documentMinor;
    std::optional<notation::ScoreKey> asked;
    const char* written;
  };
  const Case cases[] = {
      {"found from the notes", 0, false, std::nullopt, "<fifths>2</fifths><mode>major</mode>"},
      {"the document's key signature", -3, true, std::nullopt, "<fifths>-3</fifths><mode>minor</mode>"},
      {"A minor in the document", 0, true, std::nullopt, "<fifths>0</fifths><mode>minor</mode>"},
      {"a signature past seven flats is read as seven", -9, false, std::nullopt, "<fifths>-7</fifths><mode>major</mode>"},
      {"the key asked for first", -3, true, notation::ScoreKey{4, false}, "<fifths>4</fifths><mode>major</mode>"},
  };
  for (const Case& c : cases) {
    TNotes notes;
    const int scale[8] = {62, 64, 66, 67, 69, 71, 73, 74};
    for (int i = 0; i < 8; ++i) notes.NewNote(i * 11025, (i + 1) * 11025, static_cast<uint8_t>(scale[i] - 24), 0, 0, 1, 1);
    notes.keySignature = static_cast<int8_t>(c.documentFifths);
    notes.minor = c.documentMinor ? 1 : 0;
    NotationOptions options;
    options.key = c.asked;
    const std::string text =
        notation::NotationFileBytes(notes, notation::DocumentMapOf(notes), options, notation::NotationFormat::MusicXml);
    EXPECT_NE(text.find(c.written), std::string::npos) << c.what;
  }
}

// C major is every document's default and many sequencers' too: a MIDI file's C major signature is the key
// where its notes do not clearly lie in another (a tune in C that touches F sharp), the notes' key where they
// do (E flat major), and a document that read no signature takes the key of its notes (G major there).
TEST(MusicXmlText, AMidiFilesCMajorHoldsUnlessItsNotesClearlyLieInAnotherKey) {
  const std::vector<int> kFMajorTune = {65, 69, 72, 77, 72, 70, 67, 72, 65, 69, 72, 70, 69, 67, 65};
  struct Case {
    const char* what;
    std::vector<int> tune;  // quarters at 120 a minute
    bool signatureRead;
    const char* written;
    const char* copyright = "";
  };
  const Case cases[] = {
      {"C major read over a tune in C with F sharps", {60, 62, 64, 66, 67, 64, 62, 60, 66, 67, 71, 67}, true,
       "<fifths>0</fifths><mode>major</mode>"},
      {"C major read over E flat major", {63, 65, 67, 68, 70, 72, 74, 75}, true, "<fifths>-3</fifths><mode>major</mode>"},
      {"no signature read", {60, 62, 64, 66, 67, 64, 62, 60, 66, 67, 71, 67}, false, "<fifths>1</fifths><mode>major</mode>"},
      {"C major read from another program's file over F major", kFMajorTune, true, "<fifths>0</fifths><mode>major</mode>",
       "Sequenced elsewhere"},
      // This program writes the settings' key into its MIDI files, C major where none was set.
      {"C major read from this program's own file over F major", kFMajorTune, true, "<fifths>-1</fifths><mode>major</mode>",
       "Created with RO-ZARU Pro 4.0"},
  };
  for (const Case& c : cases) {
    TNotes notes;
    for (size_t i = 0; i < c.tune.size(); ++i)
      notes.NewNote(static_cast<int32_t>(i * 11025), static_cast<int32_t>((i + 1) * 11025), static_cast<uint8_t>(c.tune[i] - 24), 0, 0, 1, 1);
    if (c.signatureRead) notes.keySignatureAsRead = {true, {0, 0}, 0, 0};
    notes.copyright = c.copyright;
    const std::string text =
        notation::NotationFileBytes(notes, notation::DocumentMapOf(notes), {}, notation::NotationFormat::MusicXml);
    EXPECT_NE(text.find(c.written), std::string::npos) << c.what;
  }
}

// A score no notation program opens (128 keys held over 24,000 bars: three million notes, 785 MB of text)
// is refused at once from its chords, before its text is written; one whose chords look few but whose text
// grows past the most notes and rests (a short note and a rest after it in each of 300,000 steps) is
// refused as its text reaches them. The count before the text never exceeds the notes and rests written.
TEST(MusicXmlText, AScoreOfMoreNotesAndRestsThanAProgramOpensIsRefused) {
  const TempoMap map = TempoMap::Steady(120.0);
  std::vector<NotationNote> held;
  for (int key = 0; key < 128; ++key) held.push_back({0.0, 24000 * 2.0, key, 1, 0, 1});
  const notation::Score huge = LayOutScore(held, map, {});
  EXPECT_GT(notation::LeastScoreNotes(huge), 3000000u);
  rztest::TempDir dir;
  TNotes notes;
  for (int key = 0; key < 128; ++key) notes.NewNote(0, 24000 * 2 * 22050, static_cast<uint8_t>(key - 24), 0, 0, 1, 1);
  for (const char* file : {"huge.musicxml", "huge.mxl"}) {
    std::string error;
    EXPECT_FALSE(notation::SaveNotationFile(dir / file, notes, map, {}, error));
    EXPECT_NE(error.find(notation::kScoreTooLargeText.Shown()), std::string::npos) << error;
    EXPECT_FALSE(rztest::FileExists(dir / file));
  }

  // 2,000 chords of one 1/16 each, a 1/16 apart: the chords count 2,000, the text writes a rest after each,
  // past a limit of 3,000 (the text's own limit, lowered so that the test writes little).
  notation::Score sparse;
  notation::ScoreVoice voice;
  const int step = notation::kDivisionsPerQuarter / 4;
  const int64_t bar = 4 * notation::kDivisionsPerQuarter;
  for (int64_t i = 0; i < 2000; ++i) voice.chords.push_back({2 * i * step, (2 * i + 1) * step, {60}});
  for (int64_t start = 0; start < 4000 * step; start += bar) {
    notation::ScoreMeasure measure;
    measure.number = start / bar + 1;
    measure.start = start;
    measure.length = static_cast<int>(bar);
    measure.meter = {4, 4};
    sparse.measures.push_back(measure);
  }
  notation::ScorePart part;
  part.staves.push_back({notation::Clef::Treble, {voice}});
  sparse.parts.push_back(part);
  EXPECT_EQ(notation::LeastScoreNotes(sparse), 2000u);
  try {
    MusicXmlText(sparse, {"t", "s", ""}, 3000);
    ADD_FAILURE() << "no refusal";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), notation::kScoreTooLargeText.Shown());
  }
  const std::string text = MusicXmlText(sparse, {"t", "s", ""});
  EXPECT_EQ(Count(text, "<note>"), 4000u);
}

// A second voice leaves its gaps blank, but not within a group of triplets: every group it writes is
// bracketed from its first value to its last, and the group fills its quarter. A blank stretch in it left
// the bracket open, or closed one never opened (MuseScore then drew the voice's later notes into it).
TEST(MusicXmlText, ASecondVoicesTripletsAreWholeGroups) {
  const int q = notation::kDivisionsPerQuarter;
  struct Case {
    const char* what;
    std::vector<notation::ScoreChord> chords;  // the second voice's, in a bar of 4/4
  };
  const Case cases[] = {
      {"a triplet eighth on the beat", {{q, q + q / 3, {67}}}},
      {"a triplet eighth in the middle of the beat", {{q + q / 3, q + 2 * q / 3, {67}}}},
      {"a triplet eighth at the end of the beat", {{q + 2 * q / 3, 2 * q, {67}}}},
      {"a triplet quarter, then nothing", {{2 * q, 2 * q + 2 * q / 3, {64, 67}}}},
      {"the first and last of three", {{q, q + q / 3, {67}}, {q + 2 * q / 3, 2 * q, {65}}, {3 * q, 4 * q, {60}}}},
  };
  for (const Case& c : cases) {
    notation::Score score;
    notation::ScoreMeasure measure;
    measure.number = 1;
    measure.start = 0;
    measure.length = 4 * q;
    measure.meter = {4, 4};
    score.measures.push_back(measure);
    notation::ScoreVoice upper, lower;
    upper.chords.push_back({0, 4 * q, {72}});
    lower.chords = c.chords;
    lower.secondary = true;
    notation::ScorePart part;
    part.staves.push_back({notation::Clef::Treble, {upper, lower}});
    score.parts.push_back(part);
    const std::string text = MusicXmlText(score, {"t", "s", ""});

    // The second voice's notes, rests and blank stretches in order, one a line.
    int length = 0, inGroup = -1, groups = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("<voice>2</voice>") == std::string::npos || line.find("<chord/>") != std::string::npos) continue;
      const size_t at = line.find("<duration>") + 10;
      const int duration = std::stoi(line.substr(at));
      const bool opens = line.find("<tuplet type=\"start\"") != std::string::npos;
      const bool closes = line.find("<tuplet type=\"stop\"") != std::string::npos;
      const bool triplet = line.find("<time-modification>") != std::string::npos;
      if (opens) {
        EXPECT_EQ(inGroup, -1) << c.what << ": a group opened within another";
        inGroup = 0;
      }
      if (triplet) {
        EXPECT_GE(inGroup, 0) << c.what << ": a triplet value outside a bracket: " << line;
      } else {
        EXPECT_EQ(inGroup, -1) << c.what << ": a plain value within a bracket: " << line;
      }
      if (inGroup >= 0) inGroup += duration;
      if (closes) {
        EXPECT_GE(inGroup, 0) << c.what << ": a group closed that was never opened";
        EXPECT_EQ(inGroup, q) << c.what << ": the group does not fill its quarter";
        inGroup = -1;
        ++groups;
      }
      length += duration;
    }
    EXPECT_EQ(inGroup, -1) << c.what << ": a group left open";
    EXPECT_GE(groups, 1) << c.what;
    EXPECT_EQ(length, 4 * q) << c.what;
  }
}

TEST(MusicXmlText, ARolledChordsArpeggioPointsTheWayItWasPlayed) {
  // (keys in the order struck, 30 ms apart, the arpeggio signs written upwards and downwards)
  struct Case {
    std::vector<int> keys;
    size_t up, down;
  };
  const Case cases[] = {{{60, 64, 67}, 3, 0}, {{67, 64, 60}, 0, 3}, {{72, 67, 64, 60}, 0, 4}};
  for (const Case& c : cases) {
    std::vector<NotationNote> notes;
    for (size_t i = 0; i < c.keys.size(); ++i) notes.push_back({0.030 * i, 1.0, c.keys[i], 1, 0, 1});
    const std::string text = MusicXmlText(LayOutScore(notes, TempoMap::Steady(120), {}), {"t", "s", ""});
    EXPECT_EQ(Count(text, "<arpeggiate/>"), c.up) << c.keys.front();
    EXPECT_EQ(Count(text, "<arpeggiate direction=\"down\"/>"), c.down) << c.keys.front();
  }
}
