// MIDI files as real writers make them: running status that goes on after a meta or system-exclusive
// event, and chunks of other kinds among the tracks, read as mido and midicsv read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <tuple>

#include "core/MIDIParser.h"
#include "core/MidiImport.h"
#include "core/TNotes.h"
#include "tests/midi/MidiOracle.h"
#include "tests/midi/SmfBytes.h"
#include "tests/support/TestSupport.h"

using namespace MIDIParser;
using rztest::Hex;
using rztest::ShellQuote;

namespace {

// Every event of the file as (track, tick, status, data1, data2), in the parser's merged order.
using ParsedEvent = std::tuple<int, uint32_t, int, int, int>;
std::vector<ParsedEvent> ParserEvents(const std::vector<uint8_t>& file, TMidiParserResult* code = nullptr) {
  TMidiParser parser;
  const TMidiParserResult loaded = parser.LoadImage(file.data(), file.size());
  if (code) *code = loaded;
  std::vector<ParsedEvent> seen;
  if (loaded != mpOk) return seen;
  TMidiEvent e;
  while (parser.NextEvent(e) == mpOk) seen.emplace_back(e.track, parser.CurrentTick(), e.status, e.data1, e.data2);
  return seen;
}

// The same as mido reads the file.
std::vector<ParsedEvent> MidoEvents(const std::string& path) {
  std::vector<ParsedEvent> seen;
  for (const std::string& line : smftest::Oracle("dump " + ShellQuote(path))) {
    std::istringstream in(line);
    int track = 0, status = 0, d1 = 0, d2 = 0;
    uint32_t tick = 0;
    in >> track >> tick >> status >> d1 >> d2;
    seen.emplace_back(track, tick, status, d1, d2);
  }
  return seen;
}

std::vector<ParsedEvent> Sorted(std::vector<ParsedEvent> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(MidiRealFiles, RunningStatusGoesOnAfterMetaAndSystemExclusiveEvents) {
  // A note on, a text event, then data bytes under the note-on status; a system-exclusive event, more data
  // bytes; a program change and data bytes after an end-of-sequence-number meta event.
  const std::vector<uint8_t> file = smftest::File(
      0, 96, {"00 91 3C 40 05 FF 01 02 68 69 05 3C 00 00 3E 50 00 F0 03 7E 01 F7 0A 3E 00 00 C2 05 00 FF 06 00 00 07 "
              "00 FF 2F 00"});
  TMidiParserResult code;
  const std::vector<ParsedEvent> ours = ParserEvents(file, &code);
  ASSERT_EQ(code, mpOk);
  const std::vector<ParsedEvent> expected = {
      {0, 0, 0x91, 0x3C, 0x40}, {0, 5, 0xFF, 0x01, 0},  {0, 10, 0x91, 0x3C, 0x00}, {0, 10, 0x91, 0x3E, 0x50},
      {0, 10, 0xF0, 0, 0},      {0, 20, 0x91, 0x3E, 0}, {0, 20, 0xC2, 0x05, 0},    {0, 20, 0xFF, 0x06, 0},
      {0, 20, 0xC2, 0x07, 0},   {0, 20, 0xFF, 0x2F, 0},
  };
  EXPECT_EQ(ours, expected);
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "running.mid", file);
  // midicsv reads the file so; mido agrees after the meta events (it reads the data bytes after a system-
  // exclusive event as more system-exclusive data).
  const std::string csv = smftest::MustRun("midicsv " + ShellQuote(dir / "running.mid"));
  EXPECT_NE(csv.find("1, 10, Note_on_c, 1, 60, 0\n1, 10, Note_on_c, 1, 62, 80\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("1, 20, Note_on_c, 1, 62, 0\n1, 20, Program_c, 2, 5\n1, 20, Marker_t, \"\"\n1, 20, Program_c, 2, 7\n"),
            std::string::npos)
      << csv;
  const std::vector<uint8_t> metaOnly =
      smftest::File(0, 96, {"00 91 3C 40 05 FF 01 02 68 69 05 3C 00 00 3E 50 0A 3E 00 00 FF 2F 00"});
  rztest::WriteFileBytes(dir / "meta.mid", metaOnly);
  std::vector<ParsedEvent> mido = MidoEvents(dir / "meta.mid");
  for (ParsedEvent& s : mido)
    if (std::get<2>(s) == 0xFF) std::get<4>(s) = 0;  // mido gives a meta event's length there
  EXPECT_EQ(ParserEvents(metaOnly), mido);

  // The notes come out of the import as mido pairs them.
  TNotes notes;
  TMidiParser parser;
  ASSERT_EQ(parser.LoadImage(file.data(), file.size()), mpOk);
  ASSERT_EQ(ImportMidiNotes(notes, parser), mpOk);
  EXPECT_EQ(notes.notes.size(), 2u);

  // A data byte with no channel status before it, meta event or not, is still refused.
  for (const char* track : {"00 3C 40 00 FF 2F 00", "00 FF 01 00 00 3C 40 00 FF 2F 00", "00 F0 01 F7 00 3C 40 00 FF 2F 00"}) {
    SCOPED_TRACE(track);
    ParserEvents(smftest::File(0, 96, {track}), &code);
    EXPECT_EQ(code, mpBadFormat);
  }
}

TEST(MidiRealFiles, ChunksOfOtherKindsAmongTheTracksAreSkipped) {
  using smftest::Concat;
  using smftest::Header;
  using smftest::Track;
  const std::vector<uint8_t> junk = Hex("58 46 49 48 00 00 00 03 01 02 03");  // "XFIH", 3 bytes
  const std::vector<uint8_t> empty = Hex("4A 55 4E 4B 00 00 00 00");         // "JUNK", empty
  const std::vector<uint8_t> file =
      Concat({Header(1, 2, 96), junk, Track("00 FF 03 01 41 00 FF 2F 00"), empty, junk,
              Track("00 90 40 40 60 80 40 00 00 FF 2F 00"), junk});
  TMidiParserResult code;
  const std::vector<ParsedEvent> ours = ParserEvents(file, &code);
  ASSERT_EQ(code, mpOk);
  const std::vector<ParsedEvent> expected = {{0, 0, 0xFF, 0x03, 0},
                                             {1, 0, 0x90, 0x40, 0x40},
                                             {0, 0, 0xFF, 0x2F, 0},
                                             {1, 96, 0x80, 0x40, 0},
                                             {1, 96, 0xFF, 0x2F, 0}};
  EXPECT_EQ(Sorted(ours), Sorted(expected));
  // The oracle reads the same file without the other chunks (mido 1.2 and midicsv refuse them).
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "tracks.mid", Concat({Header(1, 2, 96), Track("00 FF 03 01 41 00 FF 2F 00"),
                                                     Track("00 90 40 40 60 80 40 00 00 FF 2F 00")}));
  std::vector<ParsedEvent> mido = MidoEvents(dir / "tracks.mid");
  for (ParsedEvent& s : mido)
    if (std::get<2>(s) == 0xFF) std::get<4>(s) = 0;
  EXPECT_EQ(Sorted(ours), Sorted(mido));

  // The other structure checks stay: a skipped chunk must fit the file, and the tracks must be there.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"chunk longer than the file", Concat({Header(0, 1, 96), Hex("58 46 49 48 00 00 01 00 01 02"), Track("00 FF 2F 00")})},
      {"a track missing behind other chunks", Concat({Header(1, 2, 96), Track("00 FF 2F 00"), junk, empty})},
      {"a chunk head cut short", Concat({Header(0, 1, 96), Hex("58 46 49 48 00 00")})},
  };
  for (const Case& c : cases) {
    ParserEvents(c.bytes, &code);
    EXPECT_EQ(code, mpBadFormat) << c.what;
  }
}
