// The network's notes of sounds whose notes are known, through rz-transcribe: steady tones made by sox
// keep their note to their end, the lowest and highest keys are found, trills, repeats and octaves played
// on their own stay notes of their own, and in-tune instruments bend nowhere. network_notes.py makes the
// sounds (sox, or MIDI files rendered by FluidSynth), runs the tool on all of them in one process and
// scores its MIDI files with mir_eval.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/recognition/NetworkToolReport.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::RunResult;
using rztest::ShellQuote;
using rztest::TempDir;
using network_report::ModelMissing;
using network_report::NumberAfter;

// One case's line of the script's output.
struct TCaseReport {
  std::string line;
  int found = -1, ends = -1, falseNotes = -1, bent = -1;
  std::vector<int> matched;
  std::vector<double> endErrors;  // per played note found
  std::vector<double> ownFirst, ownCover;  // per played note
};

std::vector<double> NumbersIn(const std::string& text) {
  std::vector<double> numbers;
  size_t at = 0;
  while ((at = text.find_first_of("-0123456789", at)) != std::string::npos) {
    size_t used = 0;
    numbers.push_back(std::stod(text.substr(at), &used));
    at += used;
  }
  return numbers;
}

std::string ListAfter(const std::string& text, const std::string& name) {
  const size_t at = text.find("\"" + name + "\": [");
  if (at == std::string::npos) return "";
  size_t end = at + name.size() + 4, depth = 0;
  for (; end < text.size(); ++end) {
    if (text[end] == '[') ++depth;
    if (text[end] == ']' && --depth == 0) break;
  }
  return text.substr(at + name.size() + 4, end - at - name.size() - 3);
}

std::map<std::string, TCaseReport> RunCases(const std::vector<std::string>& cases) {
  TempDir dir;
  std::string command = std::string(rztest::Python()) + " " +
                        ShellQuote(rztest::SourcePath("tests/recognition/network_notes.py")) + " " +
                        ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + ShellQuote(dir.path());
  for (const std::string& c : cases) command += " " + c;
  const RunResult r = rztest::Run(command + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  std::map<std::string, TCaseReport> reports;
  size_t from = 0;
  while (from < r.output.size()) {
    const size_t end = std::min(r.output.find('\n', from), r.output.size());
    const std::string line = r.output.substr(from, end - from);
    from = end + 1;
    const size_t name = line.find("{\"case\": \"");
    if (name == std::string::npos) continue;
    TCaseReport report;
    report.line = line;
    report.found = static_cast<int>(NumberAfter(line, "found"));
    report.ends = static_cast<int>(NumberAfter(line, "ends"));
    report.falseNotes = static_cast<int>(NumberAfter(line, "false"));
    report.bent = static_cast<int>(NumberAfter(line, "bent"));
    for (double m : NumbersIn(ListAfter(line, "matched"))) report.matched.push_back(static_cast<int>(m));
    report.endErrors = NumbersIn(ListAfter(line, "end_errors"));
    const std::vector<double> own = NumbersIn(ListAfter(line, "own"));
    for (size_t i = 0; i + 1 < own.size(); i += 2) {
      report.ownFirst.push_back(own[i]);
      report.ownCover.push_back(own[i + 1]);
    }
    const size_t start = name + 10;
    reports[line.substr(start, line.find('"', start) - start)] = report;
  }
  return reports;
}

// A steady tone keeps one note from its start to its end (within 50 ms each), whatever its partials: a
// sine over the whole file, one with silence around it, and 3 and 8 partials of equal level.
TEST(NetworkNoteCases, ASteadyToneKeepsItsNoteToItsEnd) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const std::vector<std::string> cases = {"sine", "sine-padded", "partials-3", "partials-8"};
  const auto reports = RunCases(cases);
  for (const std::string& c : cases) {
    ASSERT_TRUE(reports.count(c)) << c;
    const TCaseReport& r = reports.at(c);
    EXPECT_EQ(r.found, 1) << r.line;
    EXPECT_EQ(r.ends, 1) << r.line;
    ASSERT_EQ(r.ownCover.size(), 1u) << r.line;
    EXPECT_GE(r.ownCover[0], 0.95) << r.line;
  }
}

// A note ends where its tone stops, within 50 ms, not where the network stops hearing it: a sine that stops
// in a room (sox's reverb: its tail rings on 12 dB and more below it) and a clarinet's short notes, each
// with the release FluidSynth renders after it (the network's output lingered 150 ms into it).
TEST(NetworkNoteCases, ANoteEndsWhereItsToneStopsNotInItsReleaseOrTheRoom) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const auto reports = RunCases({"reverb", "clarinet"});
  ASSERT_EQ(reports.size(), 2u);
  const std::pair<const char*, size_t> played[] = {{"reverb", 1}, {"clarinet", 6}};
  for (const auto& [name, notes] : played) {
    const TCaseReport& r = reports.at(name);
    EXPECT_EQ(r.found, static_cast<int>(notes)) << r.line;
    ASSERT_EQ(r.endErrors.size(), static_cast<size_t>(r.found)) << r.line;
    for (double error : r.endErrors) EXPECT_LE(std::abs(error), 0.05) << r.line;
  }
}

// The lowest and highest keys: a piano's A0 and C8 and a sine tone of C8 start notes of their keys
// within 50 ms; sawtooth tones of A0 and B0, whose note output rises late, give a note of their key within
// 110 ms of their start. The package's own note making ("as basic-pitch") gives a note of each
// of these keys too, later.
TEST(NetworkNoteCases, TheLowestAndHighestKeysAreFound) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const std::vector<std::string> onTime = {"piano-21", "piano-108", "sinekey-108"};
  const std::vector<std::string> late = {"saw-21", "saw-23"};
  const std::vector<std::string> package = {"saw-21@apNetNotes=1", "piano-108@apNetNotes=1"};
  std::vector<std::string> cases = onTime;
  cases.insert(cases.end(), late.begin(), late.end());
  cases.insert(cases.end(), package.begin(), package.end());
  const auto reports = RunCases(cases);
  for (const std::string& c : onTime) {
    ASSERT_TRUE(reports.count(c)) << c;
    EXPECT_EQ(reports.at(c).found, 1) << reports.at(c).line;
  }
  for (const std::string& c : late) {
    ASSERT_TRUE(reports.count(c)) << c;
    const TCaseReport& r = reports.at(c);
    ASSERT_EQ(r.ownFirst.size(), 1u) << r.line;
    EXPECT_GE(r.ownFirst[0], 0.5 - 0.05) << r.line;
    EXPECT_LE(r.ownFirst[0], 0.5 + 0.11) << r.line;
  }
  for (const std::string& c : package) {
    ASSERT_TRUE(reports.count(c)) << c;
    const TCaseReport& r = reports.at(c);
    ASSERT_EQ(r.ownFirst.size(), 1u) << r.line;
    EXPECT_GE(r.ownFirst[0], 0) << r.line;
  }
}

// Played notes that a harmonics rule could take for overtones or a joining rule for one held note: a
// trill of 67 and 69 at 70 ms a note, one key struck every 120 ms, and octaves played on their own onset;
// in-tune reed organ chords and harp arpeggios carry no bend.
TEST(NetworkNoteCases, TrillsRepeatsAndOwnOctavesStayNotesAndInTuneNotesDoNotBend) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const auto reports = RunCases({"trill", "repeats", "octaves", "organ-chords", "harp"});
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_GE(reports.at("trill").found, 22) << reports.at("trill").line;     // of 24
  EXPECT_GE(reports.at("repeats").found, 11) << reports.at("repeats").line;  // of 12
  const TCaseReport& octaves = reports.at("octaves");
  // The octave struck 0.4 s after the note below it and held after it ends (played note 3).
  EXPECT_NE(std::find(octaves.matched.begin(), octaves.matched.end(), 3), octaves.matched.end()) << octaves.line;
  for (const char* c : {"organ-chords", "harp"}) {
    EXPECT_EQ(reports.at(c).bent, 0) << reports.at(c).line;
    EXPECT_GE(reports.at(c).found, 10) << reports.at(c).line;
  }
}

// A key struck again soon after it was let go, in a room: a reed organ's A flat 4 four times, 0.25 s with
// 30 ms between, and a fingered bass's G1 four times, 0.12 s with 0.12 s between. The network's output holds
// through the release and the room into the next strike, so the refined making joined them and the note ended
// where the first sound fell (one note of the four, and two).
TEST(NetworkNoteCases, AKeyStruckAgainAfterItWasLetGoGivesANoteForEachStrike) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const std::vector<std::string> cases = {"organ-repeats", "bass-repeats"};
  const auto reports = RunCases(cases);
  for (const std::string& c : cases) {
    ASSERT_TRUE(reports.count(c)) << c;
    EXPECT_EQ(reports.at(c).found, 4) << reports.at(c).line;
    EXPECT_EQ(reports.at(c).falseNotes, 0) << reports.at(c).line;
  }
}

// A bass's low note and its octave in turn, 0.26 s and 0.13 s, in a room (an acoustic bass on C2, a fretless one
// on C2, F2 and G2): the network's output of the octave holds through its release into the next low note,
// whose 2nd partial lifts the level at the octave's key as a strike would. Every note played is found, and no
// note of the octave begins where only the low note was struck.
TEST(NetworkNoteCases, ALowNoteStruckAfterItsOctaveDoesNotStrikeTheOctaveAgain) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const std::vector<std::string> cases = {"boogie-bass", "boogie-bass-changes"};
  const auto reports = RunCases(cases);
  for (const std::string& c : cases) {
    ASSERT_TRUE(reports.count(c)) << c;
    const TCaseReport& r = reports.at(c);
    EXPECT_EQ(r.found, 16) << r.line;
    const std::vector<double> notes = NumbersIn(ListAfter(r.line, "notes"));   // start, end, key, bent
    const std::vector<double> truth = NumbersIn(ListAfter(r.line, "truth"));  // start, end, key
    ASSERT_EQ(truth.size(), 48u) << r.line;
    int octaves = 0;
    for (size_t p = 0; p + 2 < truth.size(); p += 6)  // the low notes: every other one played
      for (size_t n = 0; n + 3 < notes.size(); n += 4)
        if (notes[n + 2] == truth[p + 2] + 12 && std::abs(notes[n] - truth[p]) < 0.05) ++octaves;
    EXPECT_EQ(octaves, 0) << r.line;
  }
}

// A synth bass's F1 (its attack reaches the network's note output of the key before its onset does): every
// note struck is found, and none begins more than 50 ms before it was struck (its octave, heard as a note
// of its own, is not asked about here).
TEST(NetworkNoteCases, ALowBassNoteStartsAtItsOnsetNotWhereItsAttackWasFirstHeard) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const auto reports = RunCases({"bass-lead-ins"});
  ASSERT_TRUE(reports.count("bass-lead-ins"));
  const TCaseReport& r = reports.at("bass-lead-ins");
  EXPECT_EQ(r.found, 6) << r.line;
  ASSERT_EQ(r.ownFirst.size(), 6u) << r.line;
  for (size_t i = 0; i < r.ownFirst.size(); ++i)
    EXPECT_GE(r.ownFirst[i], 0.5 + 0.6 * static_cast<double>(i) - 0.05 - 1e-6) << "note " << i << ": " << r.line;
}

}  // namespace

// A line bowed or blown on from note to note: each note's sound comes in slowly under the one before, and the
// network's onset of it fires when it has nearly reached its full level, 50 to 80 ms late on a French horn or
// a trombone. The notes now start where their sound came in: all twelve of the trombone's within 50 ms (11
// before), ten of the horn's (8 before).
TEST(NetworkNoteCases, ALineBlownLegatoStartsItsNotesWhereTheirSoundComesIn) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const std::vector<std::pair<std::string, int>> cases = {{"legato-57", 12}, {"legato-60", 10}};
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.first);
  const auto reports = RunCases(names);
  for (const auto& [name, found] : cases) {
    ASSERT_TRUE(reports.count(name)) << name;
    EXPECT_GE(reports.at(name).found, found) << reports.at(name).line;
    EXPECT_LE(reports.at(name).falseNotes, 12 - found) << reports.at(name).line;
  }
}

// Tones that swell in over 0.35 s (sox's half-sine fade, as a bow or a breath brings a note in): the network's
// onset fires when the swell is well under way, 50 to 70 ms after it began, where the level at the pitch lies
// still some 10 dB under its full level. The notes now start where the level's climb shows the sound came
// in: 6 of the 6 within 50 ms (4 before, with 2 written late as false notes).
TEST(NetworkNoteCases, TonesThatSwellInStartWhereTheirSoundBegan) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const auto reports = RunCases({"swells"});
  ASSERT_TRUE(reports.count("swells"));
  EXPECT_GE(reports.at("swells").found, 5) << reports.at("swells").line;
  EXPECT_LE(reports.at("swells").falseNotes, 1) << reports.at("swells").line;
}

// Notes struck with others whose key's note output the network lets fall back within a few frames, though
// their onset peaked clearly: FluidR3's piano holding three-note chords over a broken-chord bass, and
// TimGM6mb's accordion playing a low line in a room, whose notes the network hears at their octave and lets
// go at their own key. Such a strike is given back with the note struck with it: 77 of the piano's 84 notes
// are found (76 before) and all 38 of the line's (36 before), with no more notes that nobody played.
TEST(NetworkNoteCases, ANoteStruckWithOthersThatTheOutputLetsGoAtOnceIsKept) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const std::vector<std::tuple<std::string, int, int>> cases = {{"held-chords", 77, 5}, {"reed-line", 38, 12}};
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(std::get<0>(c));
  const auto reports = RunCases(names);
  for (const auto& [name, found, falseNotes] : cases) {
    ASSERT_TRUE(reports.count(name)) << name;
    EXPECT_GE(reports.at(name).found, found) << reports.at(name).line;
    EXPECT_LE(reports.at(name).falseNotes, falseNotes) << reports.at(name).line;
  }
}

// A chord's notes that the network's output lets go while the chord sounds on are held with the notes struck
// with them that it holds, while their own sound keeps up: MuseScore General's piano holding three-note
// chords for 0.83 s over a bass octave held 1.4 s, whose upper notes the output lets go after 0.2 to 0.6 s.
// Of its 32 notes 22 end within 50 ms or a fifth of their length (16 before), all 32 are found and no note is
// added.
TEST(NetworkNoteCases, AChordsNoteTheOutputLetsGoIsHeldWhileTheChordSoundsOn) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const auto reports = RunCases({"chord-over-bass"});
  ASSERT_TRUE(reports.count("chord-over-bass"));
  const TCaseReport& r = reports.at("chord-over-bass");
  EXPECT_EQ(r.found, 32) << r.line;
  EXPECT_GE(r.ends, 20) << r.line;
  EXPECT_LE(r.falseNotes, 4) << r.line;
}
