// The Standard MIDI File writer: golden bytes for the header, the conductor track and the encodings, and
// mido and midicsv reading what it writes.
#include "core/hmid.h"

#include <gtest/gtest.h>

#include "core/TMemStream.h"
#include "tests/midi/MidiOracle.h"
#include "tests/support/TestSupport.h"

using rztest::Hex;
using rztest::ToHex;

namespace {

// Runs Write into a memory stream and returns the bytes as uint8_t, so they compare with Hex and
// ToHex output. Each call writes a whole image from the builder's current state.
std::vector<uint8_t> Written(hmid& builder) {
  std::vector<char> bytes;
  TMemStream stream(bytes);
  builder.Write(stream);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Four events at delta 0, of 8 + 6 + 7 + 4 = 25 bytes; that sum is the 0x19 chunk length expected
// for an empty builder.
const char* kDefaultConductorEvents =
    "00 FF 58 04 04 02 18 08 00 FF 59 02 00 00 00 FF 51 03 07 A1 20 00 FF 2F 00";

// An empty builder yields a 14-byte header (format 1, one track, division 0x78 = 120), then a
// single MTrk chunk of 0x19 = 25 bytes holding the default conductor events. The second Written
// call checks that writing twice gives 14 + 8 + 25 = 47 bytes again.
TEST(Hmid, EmptyBuilderWritesHeaderAndConductorTrack) {
  hmid builder;
  EXPECT_EQ(ToHex(Written(builder)),
            ToHex(Hex(std::string("4D 54 68 64 00 00 00 06 00 01 00 01 00 78 4D 54 72 6B 00 00 00 19 ") +
                      kDefaultConductorEvents)));
  // Writing again rebuilds the conductor track instead of adding to it.
  EXPECT_EQ(Written(builder).size(), 14u + 8u + 25u);
}

TEST(Hmid, ConductorTrackCarriesCopyrightMeterKeyAndTempo) {
  hmid builder;
  builder.copyright = "abc";
  builder.meterNumerator = 6;
  builder.meterDenominator = 3;
  builder.key = -3;
  builder.minor = 1;
  builder.tempo = 0x0A2C2B;
  builder.SetTrackName(0, "Tempo");
  const std::vector<uint8_t> bytes = Written(builder);
  EXPECT_EQ(ToHex(bytes), ToHex(Hex("4D 54 68 64 00 00 00 06 00 01 00 01 00 78 4D 54 72 6B 00 00 00 29"
                                    " 00 FF 03 05 54 65 6D 70 6F"
                                    " 00 FF 02 03 61 62 63"
                                    " 00 FF 58 04 06 03 18 08 00 FF 59 02 FD 01 00 FF 51 03 0A 2C 2B 00 FF 2F 00")));
}

// Each case is checked two ways: through PutDelta into track 1, and through the static VarLen.
// Both use 7 bits per byte, with the high bit set on every byte but the last. Example: 128 = 1 *
// 128 + 0 gives 81 00. 0xFFFFFFFF needs five bytes, whose top group 0xF gives the lead byte 8F.
TEST(Hmid, DeltaTimesAreVariableLengthQuantities) {
  struct Case {
    uint32_t ticks;
    const char* hex;
  } cases[] = {
      {0, "00"},          {127, "7F"},          {128, "81 00"},          {16383, "FF 7F"},
      {16384, "81 80 00"}, {0x0FFFFFFF, "FF FF FF 7F"}, {0x10000000, "81 80 80 80 00"}, {0xFFFFFFFF, "8F FF FF FF 7F"},
  };
  for (const Case& c : cases) {
    hmid builder;
    builder.PutDelta(1, c.ticks);
    EXPECT_EQ(ToHex(builder.tracks[1].events), ToHex(Hex(c.hex))) << c.ticks;
    EXPECT_EQ(ToHex(hmid::VarLen(c.ticks)), ToHex(Hex(c.hex)));
  }
}

// Both note ons carry 99 again rather than relying on running status. The channel is 1-based and
// goes to the low nibble as channel - 1: channel 10 gives 9, and channel 16 gives F. kTrackChannel
// takes the track number, so track 2 gives 91. NoteOff writes a velocity of 0.
TEST(Hmid, EventsCarryTheirStatusByteEveryTime) {
  hmid builder;
  builder.PutDelta(1, 0);
  builder.ProgramChange(1, 5, 10);
  builder.PutDelta(1, 0);
  builder.NoteOn(1, 69, 100, 10);
  builder.PutDelta(1, 10);
  builder.NoteOn(1, 70, 100, 10);
  builder.PutDelta(1, 5);
  builder.NoteOff(1, 69, 10);
  builder.PutDelta(2, 0);
  builder.NoteOn(2, 60, 1, hmid::kTrackChannel);  // the track number as the channel
  builder.PutDelta(3, 0);
  builder.NoteOff(3, 60, 16);
  EXPECT_EQ(ToHex(builder.tracks[1].events), ToHex(Hex("00 C9 05 00 99 45 64 0A 99 46 64 05 89 45 00")));
  EXPECT_EQ(ToHex(builder.tracks[2].events), ToHex(Hex("00 91 3C 01")));
  EXPECT_EQ(ToHex(builder.tracks[3].events), ToHex(Hex("00 8F 3C 00")));
}

// Only track 3 holds events, yet the header counts 4 tracks, and tracks 1 and 2 are written as
// 12-byte chunks holding just the end of track. The size adds up as 14 (header), 33 (conductor, 8
// + 25), 12, 12, and 16 (track 3: 8 head bytes and 8 event bytes).
TEST(Hmid, UnusedTracksBetweenUsedOnesAreWrittenEmpty) {
  hmid builder;
  builder.PutDelta(3, 0);
  builder.NoteOn(3, 60, 64, 1);
  builder.SetTrackName(2, "");      // an existing track keeps an empty name
  builder.SetTrackName(7, "");      // an empty name creates no track
  const std::vector<uint8_t> bytes = Written(builder);
  EXPECT_EQ(ToHex(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 12)), "00 04");
  const std::string hex = ToHex(bytes);
  const std::string emptyTrack = "4D 54 72 6B 00 00 00 04 00 FF 2F 00";
  const std::string track3 = "4D 54 72 6B 00 00 00 08 00 90 3C 40 00 FF 2F 00";
  EXPECT_NE(hex.find(emptyTrack + " " + emptyTrack + " " + track3), std::string::npos) << hex;
  EXPECT_EQ(bytes.size(), 14u + 33u + 12u + 12u + 16u);
}

// The highest track number that fits the uint8_t index (255) still gives a count of 256 in the
// 16-bit header field. The same holds for 254, which gives 255.
TEST(Hmid, TrackCountReachesTheFullEightBitRange) {
  for (unsigned last : {254u, 255u}) {
    hmid builder;
    builder.PutDelta(static_cast<uint8_t>(last), 0);
    builder.NoteOn(static_cast<uint8_t>(last), 60, 64, 1);
    const std::vector<uint8_t> bytes = Written(builder);
    EXPECT_EQ((bytes[10] << 8) | bytes[11], int(last + 1));
    // Count the chunks by walking them.
    size_t offset = 14, chunks = 0;
    // Walks the chunks: each has a 4-byte id and a 4-byte big-endian length, followed by that many
    // bytes. Ending exactly at bytes.size() shows that no chunk is short and nothing trails the
    // last one.
    while (offset + 8 <= bytes.size()) {
      ASSERT_EQ(std::string(bytes.begin() + offset, bytes.begin() + offset + 4), "MTrk");
      const uint32_t length = (bytes[offset + 4] << 24) | (bytes[offset + 5] << 16) | (bytes[offset + 6] << 8) |
                              bytes[offset + 7];
      offset += 8 + length;
      ++chunks;
    }
    EXPECT_EQ(offset, bytes.size());
    EXPECT_EQ(chunks, last + 1);
  }
}

// Lengths over 127 take two VarLen bytes: 200 = 1 * 128 + 72 gives 81 48, and 300 = 2 * 128 + 44
// gives 82 2C. Each text event therefore costs 3 bytes (delta, FF, type), plus 2 length bytes,
// plus the text.
TEST(Hmid, LongNamesAndCopyrightHaveMultiByteLengths) {
  hmid builder;
  builder.SetTrackName(1, std::string(200, 'n'));
  builder.copyright = std::string(300, 'c');
  const std::vector<uint8_t> bytes = Written(builder);
  const std::string hex = ToHex(bytes);
  EXPECT_NE(hex.find("00 FF 03 81 48 6E 6E"), std::string::npos);
  EXPECT_NE(hex.find("00 FF 02 82 2C 63 63"), std::string::npos);
  // The conductor grows by 3 + 2 + 300 bytes; track 1 holds only its name: 3 + 2 + 200 bytes and the end.
  size_t offset = 14;
  const uint32_t conductorLength = (bytes[offset + 4] << 24) | (bytes[offset + 5] << 16) | (bytes[offset + 6] << 8) |
                                   bytes[offset + 7];
  EXPECT_EQ(conductorLength, 25u + 3u + 2u + 300u);
  offset += 8 + conductorLength;
  const uint32_t nameTrackLength = (bytes[offset + 4] << 24) | (bytes[offset + 5] << 16) | (bytes[offset + 6] << 8) |
                                   bytes[offset + 7];
  EXPECT_EQ(nameTrackLength, 4u + 3u + 2u + 200u);
  EXPECT_EQ(offset + 8 + nameTrackLength, bytes.size());
}

// Writes a file with deltas up to 200000 and channel 16, then reads it back with mido (through the
// oracle) and with midicsv. midicsv numbers tracks from 1 and channels from 0. So the conductor is
// track 1, and channel 16 shows as 15, or as status 159 and 143 in the dump.
TEST(Hmid, MidoAndMidicsvReadWhatItWrites) {
  hmid builder;
  builder.copyright = "(c) writer";
  builder.meterNumerator = 3;
  builder.meterDenominator = 3;
  builder.key = -2;
  builder.minor = 1;
  builder.tempo = 666667;
  builder.SetTrackName(1, "Piano");
  builder.PutDelta(1, 0);
  builder.ProgramChange(1, 0, 1);
  builder.PutDelta(1, 0);
  builder.NoteOn(1, 60, 90, 1);
  builder.PutDelta(1, 120);
  builder.NoteOff(1, 60, 1);
  builder.PutDelta(2, 200000);
  builder.NoteOn(2, 127, 127, 16);
  builder.PutDelta(2, 1);
  builder.NoteOff(2, 127, 16);

  rztest::TempDir dir;
  const std::string path = dir / "written.mid";
  rztest::WriteFileBytes(path, Written(builder));
  EXPECT_EQ(smftest::Oracle("header " + rztest::ShellQuote(path)), std::vector<std::string>{"1 120 3"});
  const std::vector<std::string> expected = {
      "0 0 255 2 0 (c) writer",     "0 0 255 88 0 3/8/24/8",   "0 0 255 89 0 Gm",
      "0 0 255 81 0 666667",        "0 0 255 47 0",            "1 0 255 3 0 Piano",
      "1 0 192 0 0",                "1 0 144 60 90",           "1 120 128 60 0",
      "1 120 255 47 0",             "2 200000 159 127 127",    "2 200001 143 127 0",
      "2 200001 255 47 0",
  };
  std::vector<std::string> dumped = smftest::Oracle("dump " + rztest::ShellQuote(path));
  // Trailing spaces are removed from each dumped line before the exact comparison.
  for (std::string& line : dumped) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  EXPECT_EQ(dumped, expected);

  // midicsv accepts the file without a warning and sees the same events.
  const rztest::RunResult csv = rztest::Run("midicsv " + rztest::ShellQuote(path));
  // A nonzero exit status would mean midicsv rejected the file. Its output is printed on failure.
  EXPECT_EQ(csv.status, 0) << csv.output;
  EXPECT_EQ(csv.output,
            "0, 0, Header, 1, 3, 120\n"
            "1, 0, Start_track\n"
            "1, 0, Copyright_t, \"(c) writer\"\n"
            "1, 0, Time_signature, 3, 3, 24, 8\n"
            "1, 0, Key_signature, -2, \"minor\"\n"
            "1, 0, Tempo, 666667\n"
            "1, 0, End_track\n"
            "2, 0, Start_track\n"
            "2, 0, Title_t, \"Piano\"\n"
            "2, 0, Program_c, 0, 0\n"
            "2, 0, Note_on_c, 0, 60, 90\n"
            "2, 120, Note_off_c, 0, 60, 0\n"
            "2, 120, End_track\n"
            "3, 0, Start_track\n"
            "3, 200000, Note_on_c, 15, 127, 127\n"
            "3, 200001, Note_off_c, 15, 127, 0\n"
            "3, 200001, End_track\n"
            "0, 0, End_of_file\n");
}

}  // namespace
