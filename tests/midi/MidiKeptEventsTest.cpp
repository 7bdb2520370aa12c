// What the reader cannot represent is kept byte for byte or refused, never turned into another value: the
// time and key signature events of a file opened and saved (also malformed ones), notes past the last
// sample a document holds, and track chunks beyond the header's count. midicsv and mido are the oracles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "core/hmid.h"
#include "tests/midi/ExportedBytes.h"
#include "tests/midi/MidiOracle.h"
#include "tests/midi/SmfBytes.h"
#include "tests/support/TestSupport.h"

namespace {

using smftest::Exported;

using rztest::ShellQuote;

// The lines of midicsv's reading that hold time and key signatures.
std::vector<std::string> SignatureLines(const std::string& path) {
  std::istringstream csv(smftest::MustRun("midicsv " + ShellQuote(path)));
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);)
    if (line.find("Time_signature") != std::string::npos || line.find("Key_signature") != std::string::npos)
      lines.push_back(line.substr(line.find(", ", line.find(", ") + 2) + 2));  // without track and tick
  return lines;
}

rztest::RunResult RzMidi(const std::string& in, const std::string& out) {
  return rztest::Run(ShellQuote(rztest::ToolPath("rz-midi")) + " " + ShellQuote(in) + " " + ShellQuote(out));
}

constexpr const char* kNote = "00 90 3C 40 60 80 3C 00 00 FF 2F 00";

}  // namespace

// A file opened and saved keeps its first time and key signature as they were, whatever the program
// can show of them: a key of 127 or 8 sharps, a mode byte of 5 or 2, clocks per click and 32nd notes
// other than 24 and 8, and events of another length than the usual (which midicsv reads as a meter).
TEST(MidiKeptEvents, SignatureEventsGoBackByteForByte) {
  rztest::TempDir dir;
  const char* events[] = {
      "FF 59 02 7F 05", "FF 59 02 08 00", "FF 59 02 02 02",          "FF 59 02 FD 01",
      "FF 58 04 06 03 0C 04", "FF 58 04 03 02 18 08", "FF 58 03 03 02 18", "FF 58 05 03 02 18 08 00",
      "FF 59 03 01 00 00",    "FF 59 01 03",
  };
  for (const char* event : events) {
    SCOPED_TRACE(event);
    const std::string in = dir / "in.mid", out = dir / "out.mid";
    rztest::WriteFileBytes(in, smftest::File(0, 96, {std::string("00 ") + event + " " + kNote}));
    const rztest::RunResult run = RzMidi(in, out);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string written = rztest::ToHex(rztest::ReadFileBytes(out));
    EXPECT_NE(written.find(std::string("00 ") + event + " 00 FF"), std::string::npos) << written;
    // Every signature midicsv sees in the file it sees in the copy.
    const std::vector<std::string> before = SignatureLines(in), after = SignatureLines(out);
    for (const std::string& line : before)
      EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << line;
  }
}

// Once the meter or the key has changed in the document, the events are the program's own; a copy of the
// document keeps the file's; a document loaded from its stored record has no file's events.
TEST(MidiKeptEvents, AChangedMeterOrKeyIsWrittenAsTheProgramWritesIt) {
  const std::vector<uint8_t> file =
      smftest::File(0, 96, {std::string("00 FF 58 04 06 03 0C 04 00 FF 59 02 7F 05 ") + kNote});
  MIDIParser::TMidiParser parser;
  ASSERT_EQ(parser.LoadImage(file.data(), file.size()), MIDIParser::mpOk);
  TNotes notes;
  ASSERT_EQ(ImportMidiNotes(notes, parser), MIDIParser::mpOk);
  EXPECT_EQ(notes.meterNumerator, 6);
  EXPECT_EQ(notes.meterDenominator, 3);
  EXPECT_EQ(notes.keySignature, 127);
  EXPECT_EQ(notes.minor, 1);

  const TNotes copy(notes);
  std::string hex = rztest::ToHex(Exported(copy));
  EXPECT_NE(hex.find("FF 58 04 06 03 0C 04 00 FF 59 02 7F 05"), std::string::npos) << hex;

  notes.meterNumerator = 3;
  notes.keySignature = 2;
  hex = rztest::ToHex(Exported(notes));
  EXPECT_NE(hex.find("FF 58 04 03 03 18 08 00 FF 59 02 02 01"), std::string::npos) << hex;

  TNotes stored(copy);
  std::vector<char> record = SaveToBytes(stored);
  TMemStream reading(record);
  TNotes loaded;
  loaded.Load(reading);
  hex = rztest::ToHex(Exported(loaded));
  EXPECT_NE(hex.find("FF 58 04 06 03 18 08 00 FF 59 02 07 01"), std::string::npos) << hex;
}

// A note past the last sample a document holds (2^31 - 1 samples, 97,391.55 s at 22,050 Hz) would be moved
// and shortened: the file is refused with the reader's text. A note before it keeps its time, and a file
// that only ends later (its last event far away, its notes early) is read.
TEST(MidiKeptEvents, NotesPastTheLastSampleRefuseTheFile) {
  rztest::TempDir dir;
  // 96 ticks a quarter note at 120 a minute: 192 ticks a second.
  const auto ticks = [](double seconds) {
    std::vector<uint8_t> v;
    for (uint8_t b : hmid::VarLen(uint32_t(seconds * 192))) v.push_back(b);
    return rztest::ToHex(v);
  };
  const struct {
    std::string track;
    bool refused;
  } cases[] = {
      // Three notes at 139,810 s and after, half a second each: they collapsed onto one instant.
      {ticks(139810) + " 90 3C 40 60 80 3C 00 " + ticks(10) + " 90 3E 40 60 80 3E 00 " + ticks(10) +
           " 90 40 40 60 80 40 00 00 FF 2F 00",
       true},
      // Begins before the last sample and ends after it.
      {ticks(97391) + " 90 3C 40 " + ticks(2) + " 80 3C 00 00 FF 2F 00", true},
      // Sounds to the end of a track that ends past the last sample.
      {"00 90 3C 40 " + ticks(139810) + " FF 2F 00", true},
      {ticks(97000) + " 90 3C 40 60 80 3C 00 00 FF 2F 00", false},
      {"00 90 3C 40 60 80 3C 00 " + ticks(139810) + " FF 01 01 41 00 FF 2F 00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    const std::string in = dir / "in.mid", out = dir / "out.mid";
    std::remove(out.c_str());
    rztest::WriteFileBytes(in, smftest::File(0, 96, {c.track}));
    const std::vector<smftest::OracleNote> oracle = smftest::OracleNotes(in);
    ASSERT_FALSE(oracle.empty());
    TNotes notes;
    const MIDIParser::TMidiParserResult code = ImportMidiFile(notes, in);
    const rztest::RunResult run = RzMidi(in, out);
    if (c.refused) {
      EXPECT_EQ(code, MIDIParser::mpBadFormat);
      EXPECT_EQ(run.status, 1) << run.output;
      EXPECT_NE(run.output.find("Ошибка чтения MIDI-файла"), std::string::npos) << run.output;
      EXPECT_FALSE(rztest::FileExists(out));
      continue;
    }
    ASSERT_EQ(code, MIDIParser::mpOk);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(notes.notes.size(), oracle.size());
    const TNote& n = *notes.notes[0];
    EXPECT_NEAR(n.StartTime(), oracle[0].startMs * 22.05, 0.51);
    EXPECT_NEAR(n.EndTime(), oracle[0].endMs * 22.05, 0.51);
  }
}

// One rule for a header whose track count differs from the track chunks: every track chunk is read (a
// chunk past the count holds notes as the others do), and a counted track that is missing is a file cut
// short, refused as such. mido reads the file whose header counts right.
TEST(MidiKeptEvents, EveryTrackChunkIsReadAndAMissingOneRefusesTheFile) {
  rztest::TempDir dir;
  const std::string first = "00 90 3C 40 60 80 3C 00 00 FF 2F 00", second = "30 91 40 50 60 81 40 00 00 FF 2F 00";
  const struct {
    const char* what;
    uint16_t counted;
    std::vector<std::string> tracks;
    bool refused;
  } cases[] = {
      {"one counted, two there", 1, {first, second}, false},
      {"none counted, one there", 0, {first}, false},
      {"three counted, two there", 3, {first, second}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<uint8_t>> parts = {smftest::Header(1, c.counted, 96)};
    for (const std::string& t : c.tracks) parts.push_back(smftest::Track(t));
    const std::string in = dir / "in.mid", right = dir / "right.mid";
    rztest::WriteFileBytes(in, smftest::Concat(parts));
    rztest::WriteFileBytes(right, smftest::File(1, 96, c.tracks));
    TNotes notes;
    const MIDIParser::TMidiParserResult code = ImportMidiFile(notes, in);
    const rztest::RunResult run = RzMidi(in, dir / "out.mid");
    if (c.refused) {
      EXPECT_EQ(code, MIDIParser::mpBadFormat);
      EXPECT_EQ(run.status, 1) << run.output;
      EXPECT_NE(run.output.find("Ошибка чтения MIDI-файла"), std::string::npos) << run.output;
      continue;
    }
    ASSERT_EQ(code, MIDIParser::mpOk);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<smftest::OracleNote> oracle = smftest::OracleNotes(right);
    ASSERT_EQ(notes.notes.size(), oracle.size());
    ASSERT_EQ(oracle.size(), c.tracks.size());
    TNotes rightNotes;
    ASSERT_EQ(ImportMidiFile(rightNotes, right), MIDIParser::mpOk);
    for (size_t i = 0; i < oracle.size(); ++i) {
      EXPECT_EQ(notes.notes[i]->StartTime(), rightNotes.notes[i]->StartTime());
      EXPECT_EQ(notes.notes[i]->EndTime(), rightNotes.notes[i]->EndTime());
      EXPECT_EQ(notes.notes[i]->key, rightNotes.notes[i]->key);
      EXPECT_EQ(notes.notes[i]->track, rightNotes.notes[i]->track);
      EXPECT_EQ(notes.notes[i]->channel, rightNotes.notes[i]->channel);
    }
  }
}
