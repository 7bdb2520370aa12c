// The reader against files of independent writers (mido, csvmidi, abc2midi), with mido's tempo-aware times
// as the oracle: every event in the same merged order, with the same bytes, within one millisecond.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/MIDIParser.h"
#include "tests/midi/MidiOracle.h"
#include "tests/support/TestSupport.h"

using namespace MIDIParser;
using rztest::ShellQuote;

namespace {

// Compares the parser's timed events with the oracle's list by index. End-of-track meta events are
// skipped here, so the counts match only if the oracle's list holds none.
void ExpectSameEvents(const std::string& path, const std::vector<smftest::OracleEvent>& expected) {
  // An empty oracle list would let a file with no events pass.
  ASSERT_FALSE(expected.empty());
  TMidiParser parser;
  ASSERT_EQ(parser.LoadFile(path), mpOk) << path;
  TMidiEvent event;
  TMidiParserResult result;
  size_t i = 0;
  // The loop ends on the first result other than mpOk; the check after it requires that result to
  // be mpEndOfData.
  while ((result = parser.NextTimedEvent(event)) == mpOk) {
    if (event.IsMeta(0x2F)) continue;
    ASSERT_LT(i, expected.size()) << "more events than the oracle";
    const smftest::OracleEvent& e = expected[i];
    ASSERT_EQ(event.status, e.status) << "event " << i;
    ASSERT_EQ(event.data1, e.data1) << "event " << i;
    ASSERT_EQ(event.data2, e.data2) << "event " << i;
    ASSERT_EQ(event.length, e.length) << "event " << i;
    ASSERT_EQ(event.track, e.track) << "event " << i;
    // Whole milliseconds, truncated: never later than the exact time, never a millisecond or more early.
    const double ms = parser.CurrentMs();
    // With the oracle at 1234.7 ms the parser may report 1234; 1235 is too late and 1233.6 too
    // early. The 1e-6 absorbs float error when the times are equal.
    ASSERT_LE(ms, e.ms + 1e-6) << "event " << i;
    ASSERT_GT(ms, e.ms - 1.0) << "event " << i;
    ++i;
  }
  EXPECT_EQ(result, mpEndOfData);
  // Fails when the parser stops before the oracle's last event.
  EXPECT_EQ(i, expected.size());
}

// Takes the expected events from the oracle's reading of the same file.
void ExpectSameEvents(const std::string& path) { ExpectSameEvents(path, smftest::OracleEvents(path)); }

TEST(MidiReaderOracle, MidoFilesOfEveryFormatAndDivision) {
  struct Case {
    int format, seed, division;
    const char* smpte;  // the division bytes of an SMPTE-timed file
  } cases[] = {
      {0, 1, 96, ""},       {1, 3, 120, ""},       {1, 4, 7, ""},        {2, 6, 32767, ""},
      {1, 8, 96, "231 40"},  // -25 frames of 40 ticks
      {2, 9, 96, "227 4"},   // -29 frames count as 30
      {0, 11, 96, "232 0"},  // no ticks per frame: 100 ticks per second
  };
  rztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " seed " + std::to_string(c.seed));
    // Each case gets its own file, named by its seed.
    const std::string path = dir / ("random" + std::to_string(c.seed) + ".mid");
    ExpectSameEvents(path, smftest::RandomFileEvents(path, c.seed, c.format, c.division, c.smpte));
  }
}

// A csvmidi file of random events with absolute times: csvmidi writes running status.
std::string RandomCsv(int format, int tracks, unsigned seed) {
  // The fixed seed makes the CSV, and so the file, the same on every run.
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::ostringstream csv;
  csv << "0, 0, Header, " << format << ", " << tracks << ", " << pick(24, 960) << "\n";
  for (int t = 1; t <= tracks; ++t) {
    csv << t << ", 0, Start_track\n";
    csv << t << ", 0, Title_t, \"Part " << t << "\"\n";
    // Tempo events go only into track 1, or into every track in format 2.
    if (t == 1 || format == 2) csv << t << ", 0, Tempo, " << pick(250000, 900000) << "\n";
    long time = 0;
    const int channel = pick(0, 15);
    for (int i = 0; i < 300; ++i) {
      // One step in four adds no time, so several events share a tick.
      time += pick(0, 3) == 0 ? 0 : pick(1, 500);
      switch (pick(0, 6)) {
        case 0:
        case 1: {
          const int note = pick(0, 127);
          csv << t << ", " << time << ", Note_on_c, " << channel << ", " << note << ", " << pick(1, 127) << "\n";
          // The note off comes 0 to 200 ticks after the note on, so zero-length notes occur.
          time += pick(0, 200);
          csv << t << ", " << time << ", Note_off_c, " << channel << ", " << note << ", 0\n";
          break;
        }
        case 2: csv << t << ", " << time << ", Program_c, " << channel << ", " << pick(0, 127) << "\n"; break;
        case 3: csv << t << ", " << time << ", Control_c, " << channel << ", " << pick(0, 119) << ", " << pick(0, 127) << "\n"; break;
        case 4: csv << t << ", " << time << ", Pitch_bend_c, " << channel << ", " << pick(0, 16383) << "\n"; break;
        case 5:
          // In the other tracks of formats 0 and 1 this case writes nothing.
          if (t == 1 || format == 2) csv << t << ", " << time << ", Tempo, " << pick(100000, 2000000) << "\n";
          break;
        default: csv << t << ", " << time << ", Channel_aftertouch_c, " << channel << ", " << pick(0, 127) << "\n"; break;
      }
    }
    // End_track sits at the track's last event time.
    csv << t << ", " << time << ", End_track\n";
  }
  csv << "0, 0, End_of_file\n";
  return csv.str();
}

TEST(MidiReaderOracle, CsvmidiFilesWithRunningStatus) {
  rztest::TempDir dir;
  for (int format : {0, 1, 2}) {
    SCOPED_TRACE("format " + std::to_string(format));
    const std::string csv = dir / "in.csv";
    const std::string mid = dir / ("csv" + std::to_string(format) + ".mid");
    // Format 0 gets one track, the others four; the seed is 100 plus the format.
    rztest::WriteFileText(csv, RandomCsv(format, format == 0 ? 1 : 4, 100 + format));
    smftest::MustRun("csvmidi -z " + ShellQuote(csv) + " " + ShellQuote(mid));
    // Running status is really in the file: fewer bytes than with every status byte written.
    const std::string full = dir / "full.mid";
    smftest::MustRun("csvmidi -z -x " + ShellQuote(csv) + " " + ShellQuote(full));
    ASSERT_LT(rztest::ReadFileBytes(mid).size(), rztest::ReadFileBytes(full).size());
    const std::vector<smftest::OracleEvent> expected = smftest::OracleEvents(mid);
    ExpectSameEvents(mid, expected);
    // Both files are checked against the oracle's reading of the running-status file, so dropped
    // status bytes must not change what the parser reads.
    ExpectSameEvents(full, expected);
  }
}

TEST(MidiReaderOracle, Abc2midiTuneWithTempoChanges) {
  rztest::TempDir dir;
  const std::string abc = dir / "tune.abc";
  rztest::WriteFileText(abc,
                        "X:1\nT:Reader check\nC:Nobody\nM:3/4\nL:1/8\nQ:1/4=100\nK:G\n"
                        "V:1\n|: GAB c2d | [Q:1/4=140] e2 f gab | [GBd]4 z2 | [Q:3/8=50] d6 :|\n"
                        "V:2\n|: G,2 D2 G,2 | C2 E2 C2 | D,6 | G,6 :|\n");
  const std::string mid = dir / "tune.mid";
  // The tune has tempo changes in mid-piece, so the times test the parser's tempo map against
  // mido's.
  smftest::MustRun("abc2midi " + ShellQuote(abc) + " -o " + ShellQuote(mid) + " -silent");
  ExpectSameEvents(mid);
}

}  // namespace
