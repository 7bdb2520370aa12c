#include <gtest/gtest.h>

#include <cstring>

#include "audio/mpeg/MpegFrameHeader.h"
#include "tests/audio_mpeg/MpegTestFrames.h"

using mpeg::MpegFrameHeader;
using mpegtest::HeaderFields;
using mpegtest::MakeHeaderWord;

namespace {

struct LengthCase {
  HeaderFields fields;
  uint32_t rate, bitRate;
  unsigned frameLength, samples, subbands, channels;
};

// Lengths as the frame-length formulas of the layers give them, checked by hand:
// layer I 12 r / f * 4, layers II and III 144 r / f (layer III at the lower rates 72 r / f), plus padding.
TEST(FrameHeader, DerivesRateLengthAndSubbands) {
  const LengthCase cases[] = {
      // MPEG-1 layer III, 128 kbit/s at 44.1 kHz: 417 bytes, 418 with padding.
      {{1, 1, 3, 1, 9, 0, 0, 0}, 44100, 128000, 417, 1152, 0, 2},
      {{1, 1, 3, 1, 9, 0, 1, 1}, 44100, 128000, 418, 1152, 0, 2},
      // MPEG-1 layer II at 48 kHz, 192 kbit/s stereo: 576 bytes; 96 kbit/s per channel selects 27 subbands.
      {{1, 1, 2, 1, 10, 1, 0, 0}, 48000, 192000, 576, 1152, 27, 2},
      // 44.1 kHz, 192 kbit/s stereo (96 per channel): 30 subbands; 626 bytes.
      {{1, 1, 2, 1, 10, 0, 0, 0}, 44100, 192000, 626, 1152, 30, 2},
      // 32 kHz, 32 kbit/s mono: 12 subbands; 144 bytes.
      {{1, 1, 2, 1, 1, 2, 0, 3}, 32000, 32000, 144, 1152, 12, 1},
      // 44.1 kHz, 64 kbit/s stereo (32 per channel): 8 subbands; 208 bytes, 209 with padding.
      {{1, 1, 2, 1, 4, 0, 1, 1}, 44100, 64000, 209, 1152, 8, 2},
      // 44.1 kHz, 56 kbit/s mono: 27 subbands.
      {{1, 1, 2, 1, 3, 0, 0, 3}, 44100, 56000, 182, 1152, 27, 1},
      // Layer I, 384 kbit/s at 44.1 kHz: (12 * 384000 / 44100) * 4 = 104 * 4 = 416; padding adds 4 bytes.
      {{1, 1, 1, 1, 12, 0, 0, 0}, 44100, 384000, 416, 384, 32, 2},
      {{1, 1, 1, 1, 12, 0, 1, 0}, 44100, 384000, 420, 384, 32, 2},
      // Layer II at 24 kHz, 64 kbit/s: 144 * 64000 / 24000 = 384 bytes, 30 subbands.
      {{1, 0, 2, 1, 8, 1, 0, 0}, 24000, 64000, 384, 1152, 30, 2},
      // Layer III at 22.05 kHz, 64 kbit/s: 72 * 64000 / 22050 = 208, 576 samples.
      {{1, 0, 3, 1, 8, 0, 0, 0}, 22050, 64000, 208, 576, 0, 2},
      // Layer III at 8 kHz (bit 20 clear), 8 kbit/s: 72 bytes.
      {{0, 0, 3, 1, 1, 2, 0, 3}, 8000, 8000, 72, 576, 0, 1},
      // Layer I at 16 kHz, 32 kbit/s: (12 * 32000 / 16000) * 4 = 96.
      {{1, 0, 1, 1, 1, 2, 0, 3}, 16000, 32000, 96, 384, 32, 1},
  };
  for (const LengthCase& c : cases) {
    MpegFrameHeader h;
    const uint32_t word = MakeHeaderWord(c.fields);
    SCOPED_TRACE(testing::Message() << std::hex << word);
    ASSERT_TRUE(mpeg::ParseFrameHeader(word, h));
    EXPECT_EQ(h.samplingRate, c.rate);
    EXPECT_EQ(h.bitRate, c.bitRate);
    EXPECT_EQ(h.frameLength, c.frameLength);
    EXPECT_EQ(h.SamplesPerFrame(), c.samples);
    EXPECT_EQ(h.subbandsInUse, c.subbands);
    EXPECT_EQ(h.channels, c.channels);
  }
}

TEST(FrameHeader, IntensityBoundFollowsModeExtensionWithinSubbands) {
  const struct {
    unsigned layer, bitRateIndex, mode, modeExtension, bound;
  } cases[] = {
      {1, 12, 1, 0, 4},  {1, 12, 1, 3, 16}, {2, 10, 1, 1, 8},  {2, 10, 1, 3, 16},
      {2, 4, 1, 3, 8},  // only 8 subbands in use
      {2, 10, 0, 3, 0}, {2, 10, 2, 2, 0},
  };
  for (const auto& c : cases) {
    HeaderFields f;
    f.layer = c.layer;
    f.bitRateIndex = c.bitRateIndex;
    f.mode = c.mode;
    f.modeExtension = c.modeExtension;
    MpegFrameHeader h;
    ASSERT_TRUE(mpeg::ParseFrameHeader(MakeHeaderWord(f), h));
    EXPECT_EQ(h.intensityBound, c.bound) << c.layer << " " << c.mode << " " << c.modeExtension;
  }
}

TEST(FrameHeader, Layer3MainDataExcludesSideInformationAndCrc) {
  const struct {
    unsigned version, protection, mode, mainData;
  } cases[] = {
      {1, 1, 0, 417 - 4 - 32}, {1, 0, 0, 417 - 4 - 32 - 2}, {1, 1, 3, 417 - 4 - 17},
  };
  for (const auto& c : cases) {
    HeaderFields f{1, c.version, 3, c.protection, 9, 0, 0, c.mode, 0};
    MpegFrameHeader h;
    ASSERT_TRUE(mpeg::ParseFrameHeader(MakeHeaderWord(f), h));
    EXPECT_EQ(h.mainDataBytes, c.mainData);
  }
  HeaderFields lsf{1, 0, 3, 1, 8, 0, 0, 0, 0};  // 208 bytes at 22.05 kHz
  MpegFrameHeader h;
  ASSERT_TRUE(mpeg::ParseFrameHeader(MakeHeaderWord(lsf), h));
  EXPECT_EQ(h.mainDataBytes, 208u - 4 - 17);
}

TEST(FrameHeader, RefusesWordsThatAreNoUsableHeader) {
  HeaderFields good;
  MpegFrameHeader h;
  ASSERT_TRUE(mpeg::ParseFrameHeader(MakeHeaderWord(good), h));
  const uint32_t base = MakeHeaderWord(good);
  const struct {
    const char* what;
    uint32_t word;
  } cases[] = {
      {"no sync", base & ~0x00200000u},
      {"reserved rate index", base | (3u << 10)},
      {"free format", base & ~(0xFu << 12)},
      {"forbidden bit rate", base | (0xFu << 12)},
      {"reserved layer", base & ~(3u << 17)},
      {"reserved version code", (base & ~(1u << 20)) | (1u << 19)},
  };
  for (const auto& c : cases) EXPECT_FALSE(mpeg::ParseFrameHeader(c.word, h)) << c.what;
}

TEST(FrameHeader, SyncPatternIgnoresLayerRateAndStereoKind) {
  HeaderFields a, b;
  b.layer = 3;
  b.bitRateIndex = 5;
  b.padding = 1;
  b.protection = 0;
  b.mode = 2;
  EXPECT_EQ(mpeg::SyncPattern(MakeHeaderWord(a)), mpeg::SyncPattern(MakeHeaderWord(b)));
  HeaderFields mono = a;
  mono.mode = 3;
  HeaderFields otherRate = a;
  otherRate.rateIndex = 1;
  HeaderFields lsf = a;
  lsf.version = 0;
  for (const HeaderFields& f : {mono, otherRate, lsf})
    EXPECT_NE(mpeg::SyncPattern(MakeHeaderWord(a)), mpeg::SyncPattern(MakeHeaderWord(f)));
}

// CRC-16 with polynomial 0x8005, start 0xFFFF, no reflection and no final inversion is the catalogued
// CRC-16/CMS, whose check value for "123456789" is 0xAEE7.
TEST(FrameHeader, CrcIsCrc16Cms) {
  uint16_t crc = 0xFFFF;
  for (const char* p = "123456789"; *p; ++p) mpeg::UpdateCRC(crc, static_cast<unsigned char>(*p), 8);
  EXPECT_EQ(crc, 0xAEE7);

  // Fields of any width feed the same register as their bits one by one.
  uint16_t byFields = 0xFFFF, byBits = 0xFFFF;
  const unsigned values[] = {0x5, 0x3F, 0x1, 0x2A5, 0xBEEF};
  const unsigned widths[] = {3, 6, 1, 10, 16};
  for (int i = 0; i < 5; ++i) {
    mpeg::UpdateCRC(byFields, values[i], widths[i]);
    for (int b = static_cast<int>(widths[i]) - 1; b >= 0; --b) mpeg::UpdateCRC(byBits, (values[i] >> b) & 1u, 1);
  }
  EXPECT_EQ(byFields, byBits);
}

}  // namespace
