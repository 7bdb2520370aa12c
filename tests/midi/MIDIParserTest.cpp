// The Standard MIDI File reader on hand-made images: every structural rule and every refusal, spelled out as
// the bytes that show it.
#include "core/MIDIParser.h"

#include <gtest/gtest.h>

#include "tests/midi/SmfBytes.h"
#include "tests/support/TestSupport.h"

using namespace MIDIParser;
using rztest::Hex;
using smftest::File;

namespace {

// One event as ReadAll records it: track, status, both data bytes, and the parser's tick and ms
// after that event. The defaulted == lets whole vectors compare, and operator<< prints them on a
// mismatch.
struct Seen {
  int track;
  uint8_t status, data1, data2;
  uint32_t tick, ms;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& e) {
  return os << "{track " << e.track << " status " << int(e.status) << " " << int(e.data1) << " " << int(e.data2)
            << " tick " << e.tick << " ms " << e.ms << "}";
}

// Every event of a loaded parser, with its time, and the code that ended the read.
std::vector<Seen> ReadAll(TMidiParser& parser, TMidiParserResult* end = nullptr) {
  // Calls NextTimedEvent until it returns something other than mpOk. CurrentTick and CurrentMs are
  // read after each call, so they are the times of the event just returned. The stopping code goes
  // to *end when a pointer is given.
  std::vector<Seen> seen;
  TMidiEvent event;
  TMidiParserResult result;
  while ((result = parser.NextTimedEvent(event)) == mpOk) {
    seen.push_back({event.track, event.status, event.data1, event.data2, parser.CurrentTick(), parser.CurrentMs()});
  }
  if (end) *end = result;
  return seen;
}

TMidiParserResult Load(TMidiParser& parser, const std::vector<uint8_t>& bytes) {
  return parser.LoadImage(bytes.data(), bytes.size());
}

// An end-of-track meta event at delta 0, the smallest valid track body.
const char* kEnd = "00 FF 2F 00";

// Edits of a RIFF image made by smftest::Rmid whose first chunk starts at offset 12.
std::vector<uint8_t> WithLittleEndian(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
  // Stores value least significant byte first: RIFF sizes are little-endian, unlike SMF lengths.
  // Offset 4 holds the RIFF size, and offset 16 (the chunk start at 12 plus the 4-byte id) holds
  // the first chunk's size.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}
std::vector<uint8_t> WithFirstChunkSize(std::vector<uint8_t> bytes, uint32_t size) {
  return WithLittleEndian(std::move(bytes), 16, size);
}
std::vector<uint8_t> WithRiffSize(std::vector<uint8_t> bytes, uint32_t size) {
  return WithLittleEndian(std::move(bytes), 4, size);
}
std::vector<uint8_t> WithForm(std::vector<uint8_t> bytes, const std::string& form) {
  // Overwrites the four bytes at offset 8, where the RIFF form id sits.
  std::copy(form.begin(), form.end(), bytes.begin() + 8);
  return bytes;
}
// A chunk head that claims a size with none of its data behind it.
std::vector<uint8_t> ChunkHead(const std::string& id, uint32_t size) {
  std::vector<uint8_t> out(id.begin(), id.end());
  smftest::AppendLittleEndian32(out, size);
  return out;
}

// ReadVarLen returns the number of bytes consumed, or 0 when no value can be read. The value is
// only checked on success. Decoding stops at the first byte below 0x80 even if more bytes are
// available: C0 80 80 00 gives 0x40 * 2^21 = 0x08000000 from 4 bytes. Leading 80 bytes add only
// zeros, so six bytes can still decode to 5. 0x90 followed by four more groups would be 0x10 *
// 2^28 = 2^32, which does not fit in 32 bits.
TEST(MIDIParser, ReadVarLenDecodesAndRefusesUnterminatedQuantities) {
  struct Case {
    const char* hex;
    uint32_t available;
    uint32_t used;
    uint32_t value;
  } cases[] = {
      {"00", 1, 1, 0},
      {"7F", 1, 1, 127},
      {"81 00", 2, 2, 128},
      {"FF 7F", 2, 2, 16383},
      {"81 80 00", 3, 3, 16384},
      {"FF FF FF 7F", 4, 4, 0x0FFFFFFF},
      {"C0 80 80 00 7F", 5, 4, 0x08000000},  // stops at the first byte below 0x80
      {"8F FF FF FF 7F", 5, 5, 0xFFFFFFFF},  // five bytes, as the writer makes deltas of 2^28 and more
      {"80 80 80 80 80 05", 6, 6, 5},
      {"90 80 80 80 00", 5, 0, 0},           // 2^32: beyond 32 bits
      {"FF FF FF FF 7F", 5, 0, 0},
      {"81 00", 1, 0, 0},                    // the end lies beyond the available byte
      {"80 80 80", 3, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Hex(c.hex);
    // Seeds value with 12345, so a result is never taken from an untouched variable; value is only
    // compared when used is nonzero.
    uint32_t value = 12345;
    const uint32_t used = TMidiParser::ReadVarLen(bytes.data(), c.available, value);
    EXPECT_EQ(used, c.used) << c.hex;
    if (c.used) {
      EXPECT_EQ(value, c.value) << c.hex;
    }
  }
}

// MsDivisor is division * 1000 = 96000. Tick 192 lies at 500 ms plus 96 ticks at 250000 us per
// quarter, that is 250 ms more, giving 750. Tick 144 works out to 500 + 48 * 250000 / 96 / 1000 =
// 625. The tempo event at tick 96 comes after the note on of that tick, so the note on is timed at
// 500 ms.
TEST(MIDIParser, MetricalTimeFollowsTheTempoMap) {
  // Division 96: a note on at tick 96 under 500000 us per quarter lies at 500 ms (sample 11025); the tempo
  // halves at tick 96, so tick 192 lies at 750 ms.
  TMidiParser parser;
  ASSERT_EQ(Load(parser, File(0, 96, {"00 FF 51 03 07 A1 20  60 90 3C 40  00 FF 51 03 03 D0 90  60 80 3C 00 00 FF 2F 00"})),
            mpOk);
  EXPECT_EQ(parser.Format(), 0u);
  EXPECT_EQ(parser.Division(), 96u);
  EXPECT_FALSE(parser.IsSmpte());
  EXPECT_EQ(parser.MsDivisor(), 96000u);
  const std::vector<Seen> expected = {
      {0, 0xFF, 0x51, 0, 0, 0},   {0, 0x90, 0x3C, 0x40, 96, 500}, {0, 0xFF, 0x51, 0, 96, 500},
      {0, 0x80, 0x3C, 0x00, 192, 750}, {0, 0xFF, 0x2F, 0, 192, 750},
  };
  EXPECT_EQ(ReadAll(parser), expected);
  EXPECT_EQ(parser.TotalTicks(), 192u);
  EXPECT_EQ(parser.TotalMs(), 750u);
  EXPECT_EQ(parser.TicksToMs(96), 500u);
  EXPECT_EQ(parser.TicksToMs(144), 625u);
  ASSERT_EQ(parser.TempoMap().size(), 2u);
  EXPECT_EQ(parser.TempoMap()[1].tick, 96u);
  EXPECT_EQ(parser.TempoMap()[1].ms, 500u);
  EXPECT_EQ(parser.TempoMap()[1].tempo, 250000u);
}

// Delta 81 70 is 240 ticks. At the default 500000 us per quarter and division 120 that is 1000 ms.
// 240 more ticks at 1000000 us per quarter add 2000 ms, for 3000 in all.
TEST(MIDIParser, TempoMapStartsAtTheDefaultWhenTheFirstChangeComesLater) {
  // Division 120, no tempo until tick 240 (1000 ms at 120 per minute), then 1000000 us per quarter.
  TMidiParser parser;
  ASSERT_EQ(Load(parser, File(1, 120, {"81 70 FF 51 03 0F 42 40 81 70 FF 2F 00"})), mpOk);
  ASSERT_EQ(parser.TempoMap().size(), 2u);
  EXPECT_EQ(parser.TempoMap()[0].tick, 0u);
  EXPECT_EQ(parser.TempoMap()[0].tempo, 500000u);
  EXPECT_EQ(parser.TempoMap()[1].ms, 1000u);
  EXPECT_EQ(parser.TotalMs(), 3000u);
  // Two tempo events at one tick: both are points and the later one wins.
  ASSERT_EQ(Load(parser, File(1, 100, {"00 FF 51 03 0F 42 40 00 FF 51 03 07 A1 20 64 FF 2F 00"})), mpOk);
  ASSERT_EQ(parser.TempoMap().size(), 2u);
  // Division 100: 100 ticks are one quarter. 500 ms means the second tempo (500000) applies from
  // tick 0, not the first one of 1000000.
  EXPECT_EQ(parser.TicksToMs(100), 500u);
  // No tempo at all: one default point.
  ASSERT_EQ(Load(parser, File(1, 0, {"83 60 FF 2F 00"})), mpOk);
  ASSERT_EQ(parser.TempoMap().size(), 1u);
  // Delta 83 60 = 3 * 128 + 96 = 480 ticks, which is four quarters at 500 ms each, giving 2000 ms.
  EXPECT_EQ(parser.MsDivisor(), 120000u);  // division 0 reads as 120
  EXPECT_EQ(parser.TotalMs(), 2000u);
}

// A division whose high byte has its top bit set is SMPTE. The high byte, read as signed, gives
// minus the frame rate, and the low byte gives ticks per frame. For example 0xE7 = -25, and 25 *
// 40 = 1000. 0x80 = -128, and 128 * 1 = 128.
TEST(MIDIParser, SmpteDivisionGivesTicksPerSecond) {
  struct Case {
    uint8_t high, low;
    uint32_t ticksPerSecond;
  } cases[] = {
      {0xE7, 40, 1000},  // -25 frames of 40 ticks
      {0xE3, 10, 300},   // -29 is counted as 30 frames
      {0xE2, 4, 120},    // -30
      {0xE8, 0, 100},    // no ticks per frame: 100 per second
      {0x80, 1, 128},
  };
  for (const Case& c : cases) {
    TMidiParser parser;
    // Reassembles the 16-bit division from the two bytes of each case.
    const uint16_t division = static_cast<uint16_t>(c.high << 8 | c.low);
    // The note on sits at delta 87 68 = 7 * 128 + 104 = 1000 ticks. Its ms is 1000 * 1000 /
    // ticksPerSecond, using integer division.
    ASSERT_EQ(Load(parser, File(0, division, {"00 FF 51 03 0F 42 40 87 68 90 3C 40 00 FF 2F 00"})), mpOk);
    EXPECT_TRUE(parser.IsSmpte());
    EXPECT_EQ(parser.TicksPerSecond(), c.ticksPerSecond) << int(c.high);
    // Tick 1000: the tempo event does not matter in SMPTE time.
    const std::vector<Seen> seen = ReadAll(parser);
    // The three events are the tempo, the note on and the end of track.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].ms, 1000u * 1000u / c.ticksPerSecond);
    EXPECT_EQ(parser.TicksToMs(1000), 1000u * 1000u / c.ticksPerSecond);
  }
}

// After 90, the bare data bytes 3C 00 form another note on. A program change takes one data byte,
// so in C5 07 0A 08 the 0A is a delta of 10 and 08 is a second program change under C5. Ten ticks
// at division 120 and 500000 us is 41.67 ms, reported as 41.
TEST(MIDIParser, RunningStatusCarriesChannelMessagesAcrossMetaEvents) {
  TMidiParser parser;
  ASSERT_EQ(Load(parser, File(0, 120, {"00 90 3C 40 00 3C 00 00 C5 07 0A 08 00 FF 01 01 41 00 FF 2F 00"})), mpOk);
  const std::vector<Seen> expected = {
      {0, 0x90, 0x3C, 0x40, 0, 0}, {0, 0x90, 0x3C, 0x00, 0, 0}, {0, 0xC5, 0x07, 0, 0, 0},
      {0, 0xC5, 0x08, 0, 10, 41},  {0, 0xFF, 0x01, 0, 10, 41},  {0, 0xFF, 0x2F, 0, 10, 41},
  };
  EXPECT_EQ(ReadAll(parser), expected);

  // After a meta event a data byte goes on under the last channel status, as other readers take it.
  ASSERT_EQ(Load(parser, File(0, 120, {"00 90 3C 40 00 FF 01 00 00 3C 00 00 FF 2F 00"})), mpOk);
  const std::vector<Seen> afterMeta = {{0, 0x90, 0x3C, 0x40, 0, 0}, {0, 0xFF, 0x01, 0, 0, 0},
                                       {0, 0x90, 0x3C, 0x00, 0, 0}, {0, 0xFF, 0x2F, 0, 0, 0}};
  EXPECT_EQ(ReadAll(parser), afterMeta);
}

// NextEvent exposes sysex and meta payloads through data and length. The F0 event's 5 bytes
// include its closing F7. An F7 event carries its 1 byte as data. Once the data ends, further
// calls keep returning mpEndOfData.
TEST(MIDIParser, SystemExclusiveAndMetaEventsCarryTheirData) {
  TMidiParser parser;
  ASSERT_EQ(Load(parser, File(0, 120, {"00 F0 05 7E 7F 09 01 F7 00 FF 03 04 4C 65 61 64 00 F7 01 F8 00 FF 2F 00"})), mpOk);
  TMidiEvent event;
  ASSERT_EQ(parser.NextEvent(event), mpOk);
  EXPECT_EQ(event.status, 0xF0);
  ASSERT_EQ(event.length, 5u);
  EXPECT_EQ(std::vector<uint8_t>(event.data, event.data + 5), Hex("7E 7F 09 01 F7"));
  ASSERT_EQ(parser.NextEvent(event), mpOk);
  EXPECT_TRUE(event.IsMeta(0x03));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(event.data), event.length), "Lead");
  ASSERT_EQ(parser.NextEvent(event), mpOk);
  EXPECT_EQ(event.status, 0xF7);
  EXPECT_EQ(event.length, 1u);
  ASSERT_EQ(parser.NextEvent(event), mpOk);
  EXPECT_TRUE(event.IsMeta(0x2F));
  EXPECT_EQ(parser.NextEvent(event), mpEndOfData);
  EXPECT_EQ(parser.NextEvent(event), mpEndOfData);
}

// Track 0 has an event at tick 10, track 1 at ticks 0 and 10, and track 2 at ticks 5 and 10. At
// tick 10 the three tracks come out in track order. Meta events are filtered out before comparing.
TEST(MIDIParser, TracksMergeInTimeOrderWithTheLowestTrackFirstOnTies) {
  TMidiParser parser;
  ASSERT_EQ(Load(parser, File(2, 120,
                              {"0A 91 40 40 00 FF 2F 00", "00 92 41 40 0A 92 42 40 00 FF 2F 00",
                               "05 93 43 40 05 93 44 40 00 FF 2F 00"})),
            mpOk);
  std::vector<std::pair<int, uint32_t>> order;
  for (const Seen& e : ReadAll(parser)) {
    if (e.status != 0xFF) order.emplace_back(e.track, e.tick);
  }
  const std::vector<std::pair<int, uint32_t>> expected = {{1, 0}, {2, 5}, {0, 10}, {1, 10}, {2, 10}};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(parser.TotalTicks(), 10u);
}

// The note off lies at tick 120 (delta 78). A limit of 120 holds it back, so only events before
// the limit are returned. A refused event stays next in line: the call with limit 121 then returns
// it, and Rewind goes back to the first event at tick 0.
TEST(MIDIParser, TimeLimitStopsBeforeTheEventWithoutConsumingIt) {
  TMidiParser parser;
  ASSERT_EQ(Load(parser, File(0, 120, {"00 90 3C 40 78 80 3C 00 00 FF 2F 00"})), mpOk);
  TMidiEvent event;
  ASSERT_EQ(parser.NextEvent(event, 120), mpOk);
  EXPECT_EQ(parser.NextEvent(event, 120), mpTimeLimit);
  EXPECT_EQ(parser.NextEvent(event, 119), mpTimeLimit);
  ASSERT_EQ(parser.NextEvent(event, 121), mpOk);
  EXPECT_EQ(event.status, 0x80);
  EXPECT_EQ(parser.CurrentTick(), 120u);
  parser.Rewind();
  ASSERT_EQ(parser.NextEvent(event), mpOk);
  EXPECT_EQ(event.status, 0x90);
  EXPECT_EQ(parser.CurrentTick(), 0u);
}

// Each image goes through LoadImage alone. The cases show these rules: a header length of 6 or
// more is accepted, with extra bytes skipped. The track count in the header must match the chunks
// present, and zero tracks are accepted. Each track must be an MTrk chunk that ends with end of
// track. A tempo must have exactly 3 bytes. F1 and FE are refused. Bytes after the last track are
// ignored. A track whose ticks reach 0xFFFFFFFF is refused, while 0xFFFFFFFE is accepted.
TEST(MIDIParser, MalformedFilesAreRefused) {
  using smftest::Concat;
  using smftest::Header;
  using smftest::Track;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    TMidiParserResult code;
  } cases[] = {
      {"empty", {}, mpBadFormat},
      {"short header", Hex("4D 54 68 64 00 00 00"), mpBadFormat},
      {"not a header", Concat({Hex("4D 54 68 65 00 00 00 06 00 00 00 00 00 78")}), mpBadFormat},
      {"header length 5", Hex("4D 54 68 64 00 00 00 05 00 00 00 00 00"), mpBadFormat},
      {"header longer than the file", Hex("4D 54 68 64 00 00 00 08 00 00 00 00 00 78"), mpBadFormat},
      {"no tracks", Header(1, 0, 120), mpOk},
      {"a track missing", Concat({Header(1, 2, 120), Track(kEnd)}), mpBadFormat},
      {"65535 tracks claimed", Concat({Header(1, 0xFFFF, 120), Track(kEnd)}), mpBadFormat},
      {"other chunk where a track belongs", Concat({Header(0, 1, 120), Hex("58 58 58 58 00 00 00 00")}), mpBadFormat},
      {"chunk longer than the data", Concat({Header(0, 1, 120), Hex("4D 54 72 6B 00 00 00 05 00 FF 2F 00")}),
       mpBadFormat},
      {"bare data byte first", File(0, 120, {"00 3C 40 00 FF 2F 00"}), mpBadFormat},
      {"status F1", File(0, 120, {"00 F1 00 00 00 FF 2F 00"}), mpBadFormat},
      {"status FE", File(0, 120, {"00 FE 00 00 00 FF 2F 00"}), mpBadFormat},
      {"tempo of 2 bytes", File(0, 120, {"00 FF 51 02 07 A1 00 FF 2F 00"}), mpBadFormat},
      {"tempo of 4 bytes", File(0, 120, {"00 FF 51 04 07 A1 20 00 00 FF 2F 00"}), mpBadFormat},
      {"no end of track", File(0, 120, {"00 90 3C 40"}), mpBadFormat},
      {"empty track", File(0, 120, {""}), mpBadFormat},
      {"delta runs off the chunk", File(0, 120, {"00 90 3C 40 81 80"}), mpBadFormat},
      {"two bytes after a delta", File(0, 120, {"00 90 3C 40 00 C0 05"}), mpBadFormat},
      {"meta longer than the chunk", File(0, 120, {"00 FF 01 05 41 42 00 FF 2F 00"}), mpBadFormat},
      {"meta length unterminated", File(0, 120, {"00 FF 01 FF FF FF"}), mpBadFormat},
      {"sysex longer than the chunk", File(0, 120, {"00 F0 7F 00 00 FF 2F 00"}), mpBadFormat},
      {"huge meta length", File(0, 120, {"00 FF 01 8F FF FF FF 7F 00 FF 2F 00"}), mpBadFormat},
      {"broken second track", File(1, 120, {kEnd, "00 90 3C"}), mpBadFormat},
      // Ticks are 32-bit, and a read without a limit stops before the last one: a track whose event lies
      // there or beyond would lose it, and the rest of the file, without a word.
      {"delta beyond 32 bits", File(0, 120, {"FF FF FF FF 7F 90 3C 40 00 80 3C 00 00 FF 2F 00"}), mpBadFormat},
      {"event on the last tick", File(0, 120, {"8F FF FF FF 7F 90 3C 40 00 FF 2F 00"}), mpBadFormat},
      {"deltas adding up to the last tick", File(0, 120, {"8F FF FF FF 7E 90 3C 40 01 80 3C 00 00 FF 2F 00"}),
       mpBadFormat},
      {"deltas adding up past 32 bits",
       File(1, 120, {"00 90 3C 40 8F FF FF FF 7E 80 3C 00 00 FF 2F 00", "8F FF FF FF 00 90 3D 40 8F FF FF FF 00 80 3D 00 00 FF 2F 00"}),
       mpBadFormat},
      {"event on the tick before the last", File(0, 120, {"8F FF FF FF 7E 90 3C 40 00 FF 2F 00"}), mpOk},
      {"bytes after the last track", Concat({File(0, 120, {kEnd}), Hex("01 02 03")}), mpOk},
      {"header of 8 bytes", Concat({Hex("4D 54 68 64 00 00 00 08 00 00 00 01 00 78 AA BB"), Track(kEnd)}), mpOk},
  };
  for (const Case& c : cases) {
    TMidiParser parser;
    EXPECT_EQ(Load(parser, c.bytes), c.code) << c.what;
  }
}

// Load succeeds, but the note on with delta 5 after the end of track is never returned. The
// track's length stays at tick 0.
TEST(MIDIParser, EventsAfterTheEndOfTrackAreNotRead) {
  TMidiParser parser;
  ASSERT_EQ(Load(parser, File(0, 120, {"00 FF 2F 00 05 90 3C 40"})), mpOk);
  EXPECT_EQ(ReadAll(parser).size(), 1u);
  EXPECT_EQ(parser.TotalTicks(), 0u);
}

// The SMF inside the RIFF data chunk is what gets parsed. An odd-sized chunk is followed by a pad
// byte. A second data chunk wins: division 96, not the 48 of the first. A data size past the file
// end still loads, but a RIFF size that cuts the data short does not. A chunk size that would wrap
// the 32-bit offset is refused. A RIFF size below 4, or a form other than the expected one, gives
// mpBadFormat.
TEST(MIDIParser, RmidFilesReadTheirDataChunk) {
  using smftest::Rmid;
  using smftest::RiffChunk;
  const std::vector<uint8_t> smf = File(0, 96, {"00 90 3C 40 60 80 3C 00 00 FF 2F 00"});
  const std::vector<uint8_t> other = File(0, 48, {"00 90 3C 40 60 80 3C 00 00 FF 2F 00"});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    TMidiParserResult code;
    uint32_t division;
  } cases[] = {
      {"data chunk", Rmid({RiffChunk("data", smf)}), mpOk, 96},
      {"odd chunk before data, padded", Rmid({RiffChunk("INFO", Hex("01 02 03")), RiffChunk("data", smf)}), mpOk, 96},
      {"later data replaces earlier", Rmid({RiffChunk("data", other), RiffChunk("data", smf)}), mpOk, 96},
      {"no data chunk", Rmid({RiffChunk("INFO", Hex("01 02"))}), mpBadFormat, 0},
      {"data cut by the RIFF size", Rmid({RiffChunk("data", smf)}, 4 + 8 + 20), mpBadFormat, 0},
      {"data size beyond the file", WithFirstChunkSize(Rmid({RiffChunk("data", smf)}), 0xFFFFFFF0u), mpOk, 96},
      {"chunk size wrapping 32 bits", Rmid({ChunkHead("JUNK", 0xFFFFFFF8u), RiffChunk("data", smf)}, 0xFFFFFFF0u),
       mpBadFormat, 0},
      {"RIFF size below 4 is a plain file", WithRiffSize(Rmid({RiffChunk("data", smf)}), 3), mpBadFormat, 0},
      {"RIFF of another form", WithForm(Rmid({RiffChunk("data", smf)}), "WAVE"), mpBadFormat, 0},
  };
  for (const Case& c : cases) {
    TMidiParser parser;
    ASSERT_EQ(Load(parser, c.bytes), c.code) << c.what;
    if (c.code == mpOk) {
      EXPECT_EQ(parser.Division(), c.division) << c.what;
      EXPECT_EQ(ReadAll(parser).size(), 3u) << c.what;
    }
  }
}

// A missing file and a directory both give mpCannotOpen. A failed load of either kind leaves the
// loaded image, its division and its read position as they were. So the next event is the note off
// at 500 ms: 96 ticks at division 96 and the default tempo.
TEST(MIDIParser, FailedLoadKeepsWhatTheParserHeld) {
  rztest::TempDir dir;
  const std::string good = dir / "good.mid";
  const std::string bad = dir / "bad.mid";
  rztest::WriteFileBytes(good, File(0, 96, {"00 90 3C 40 60 80 3C 00 00 FF 2F 00"}));
  rztest::WriteFileBytes(bad, File(0, 96, {"00 3C 40 00 FF 2F 00"}));

  TMidiParser parser;
  EXPECT_EQ(parser.LoadFile(dir / "missing.mid"), mpCannotOpen);
  EXPECT_EQ(parser.LoadFile(dir.path()), mpCannotOpen);
  ASSERT_EQ(parser.LoadFile(good), mpOk);
  TMidiEvent event;
  ASSERT_EQ(parser.NextTimedEvent(event), mpOk);
  EXPECT_EQ(event.status, 0x90);

  EXPECT_EQ(parser.LoadFile(bad), mpBadFormat);
  EXPECT_EQ(parser.LoadFile(dir / "missing.mid"), mpCannotOpen);
  // Still the good file, at the same place.
  EXPECT_EQ(parser.Division(), 96u);
  ASSERT_EQ(parser.NextTimedEvent(event), mpOk);
  EXPECT_EQ(event.status, 0x80);
  EXPECT_EQ(parser.CurrentMs(), 500u);

  TMidiParser other;
  // MoveTo hands the loaded image and read position to other and leaves this parser empty. other's
  // next event is then the end of track, which follows the note off already read.
  parser.MoveTo(other);
  EXPECT_EQ(parser.ImageSize(), 0u);
  EXPECT_EQ(parser.TrackCount(), 0u);
  EXPECT_EQ(parser.NextEvent(event), mpEndOfData);
  ASSERT_EQ(other.NextTimedEvent(event), mpOk);
  EXPECT_TRUE(event.IsMeta(0x2F));
  other.Clear();
  // Clear resets the parser to an SMPTE state with 100 ticks per second and an MsDivisor of
  // 120000.
  EXPECT_TRUE(other.IsSmpte());  // the cleared state
  EXPECT_EQ(other.TicksPerSecond(), 100u);
  EXPECT_EQ(other.MsDivisor(), 120000u);
}

}  // namespace
