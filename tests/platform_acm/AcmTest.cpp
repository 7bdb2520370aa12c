// The codec layer's calls: suggestion, query, sizes, header preparation and the byte accounting of a
// conversion, on A-law (one byte per sample, every bit pattern valid) and IMA ADPCM blocks.
#include "platform/acm/Acm.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Block(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align,
                           uint16_t bits, std::vector<uint8_t> extra = {}, int cbSize = -1) {
  std::vector<uint8_t> b;
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  le(tag, 2);
  le(channels, 2);
  le(rate, 4);
  le(avg, 4);
  le(align, 2);
  le(bits, 2);
  le(cbSize < 0 ? uint32_t(extra.size()) : uint32_t(cbSize), 2);
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  WAVEFORMATEX t;
  t.wFormatTag = WAVE_FORMAT_PCM;
  t.nChannels = channels;
  t.nSamplesPerSec = rate;
  t.wBitsPerSample = bits;
  t.nBlockAlign = uint16_t(channels * bits / 8);
  t.nAvgBytesPerSec = t.nBlockAlign * rate;
  return t;
}

// The standard A-law expansion, written out from the G.711 definition.
int16_t AlawToLinear(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0) t += 8;
  else if (seg == 1) t += 0x108;
  else t = (t + 0x108) << (seg - 1);
  return int16_t((a & 0x80) ? t : -t);
}

}  // namespace

TEST(Acm, SuggestsPcmAtTheSameRateAndRefusesWhatItCannotDecode) {
  struct Case {
    std::vector<uint8_t> block;
    MMRESULT result;
    uint16_t channels, bits;
  };
  const std::vector<Case> cases = {
      {Block(6, 2, 8000, 16000, 2, 8), MMSYSERR_NOERROR, 2, 16},                  // A-law
      {Block(7, 1, 22050, 22050, 1, 8), MMSYSERR_NOERROR, 1, 16},                 // mu-law
      {Block(0x11, 1, 8000, 4055, 256, 4, {0xF9, 0x01}), MMSYSERR_NOERROR, 1, 16},  // IMA ADPCM
      {Block(0x31, 1, 8000, 1625, 65, 0, {0x40, 0x01}), MMSYSERR_NOERROR, 1, 16},   // GSM 6.10
      {Block(0x7777, 1, 8000, 1000, 1, 8), ACMERR_NOTPOSSIBLE, 0, 0},            // no such codec
      {Block(6, 0, 8000, 8000, 1, 8), ACMERR_NOTPOSSIBLE, 0, 0},                 // no channels
      {Block(0x31, 2, 8000, 1625, 65, 0), ACMERR_NOTPOSSIBLE, 0, 0},             // GSM is mono
      {Block(0x55, 2, 44100, 16000, 1, 0), MMSYSERR_NOERROR, 2, 16},             // MPEG layer III
      {Block(0x50, 1, 48000, 8000, 1, 0), MMSYSERR_NOERROR, 1, 16},              // MPEG layers I and II
      {Block(0x50, 512, 8000, 8192, 512, 4), ACMERR_NOTPOSSIBLE, 0, 0},          // MPEG has two channels at most
      {Block(0x55, 3, 44100, 16000, 1, 0), ACMERR_NOTPOSSIBLE, 0, 0},
      {Block(0x55, 2, 96000, 16000, 1, 0), ACMERR_NOTPOSSIBLE, 0, 0},            // nor any rate above 48000
  };
  for (const Case& c : cases) {
    WAVEFORMATEX t;
    t.wFormatTag = WAVE_FORMAT_PCM;
    t.nSamplesPerSec = ParseWaveFormat(c.block.data(), uint32_t(c.block.size())).nSamplesPerSec;
    const uint32_t rate = t.nSamplesPerSec;
    ASSERT_EQ(acmFormatSuggest(nullptr, c.block.data(), uint32_t(c.block.size()), &t,
                               ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NSAMPLESPERSEC),
              c.result);
    if (c.result != MMSYSERR_NOERROR) continue;
    EXPECT_EQ(t.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(t.nSamplesPerSec, rate);
    EXPECT_EQ(t.nChannels, c.channels);
    EXPECT_EQ(t.wBitsPerSample, c.bits);
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, c.block.data(), uint32_t(c.block.size()), &t, nullptr, 0, 0,
                            ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME),
              MMSYSERR_NOERROR);
    WAVEFORMATEX otherRate = t;
    otherRate.nSamplesPerSec += 1;
    otherRate.nAvgBytesPerSec = otherRate.nBlockAlign * otherRate.nSamplesPerSec;
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, c.block.data(), uint32_t(c.block.size()), &otherRate, nullptr, 0, 0,
                            ACM_STREAMOPENF_QUERY),
              ACMERR_NOTPOSSIBLE);  // no rate conversion
  }
}

TEST(Acm, ConversionAccountsForEveryByte) {
  const auto format = Block(6, 1, 8000, 8000, 1, 8);
  const WAVEFORMATEX target = Pcm(1, 8000, 16);
  HACMSTREAM s = nullptr;
  ASSERT_EQ(acmStreamOpen(&s, nullptr, format.data(), uint32_t(format.size()), &target, nullptr, 0, 0,
                          ACM_STREAMOPENF_NONREALTIME),
            MMSYSERR_NOERROR);
  uint32_t dstSize = 0;
  ASSERT_EQ(acmStreamSize(s, 256, &dstSize, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
  EXPECT_EQ(dstSize, 512u);

  std::vector<uint8_t> src(256), dst(512);
  for (int i = 0; i < 256; ++i) src[i] = uint8_t(i);
  ACMSTREAMHEADER h;
  h.pbSrc = src.data();
  h.cbSrcLength = 256;
  h.pbDst = dst.data();
  h.cbDstLength = 512;
  EXPECT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN), ACMERR_UNPREPARED);
  ASSERT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
  EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);

  ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 256u);
  ASSERT_EQ(h.cbDstLengthUsed, 512u);
  for (int i = 0; i < 256; ++i) {
    const int16_t v = int16_t(dst[2 * i] | dst[2 * i + 1] << 8);
    ASSERT_EQ(v, AlawToLinear(uint8_t(i))) << i;
  }
  EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);

  // A destination too small for the source: the rest of the output waits for the next conversion.
  h.cbSrcLength = 100;
  h.cbDstLength = 50;
  ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbDstLengthUsed, 50u);
  const uint32_t usedFirst = h.cbSrcLengthUsed;
  EXPECT_GE(usedFirst, 25u);
  uint32_t delivered = 50;
  h.cbSrcLength = 0;
  for (int i = 0; i < 10 && delivered < usedFirst * 2; ++i) {
    ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    delivered += h.cbDstLengthUsed;
  }
  EXPECT_EQ(delivered, usedFirst * 2);  // two bytes out for every byte used, nothing lost or doubled

  // Lengths beyond the prepared ones are refused; unpreparing needs the prepared lengths back.
  h.cbSrcLength = 257;
  EXPECT_EQ(acmStreamConvert(s, &h, 0), MMSYSERR_INVALPARAM);
  h.cbSrcLength = 10;
  EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), MMSYSERR_INVALPARAM);
  h.cbSrcLength = 256;
  h.cbDstLength = 512;
  EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), ACMERR_UNPREPARED);
  EXPECT_EQ(acmStreamReset(s, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(s, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(nullptr, 0), MMSYSERR_INVALHANDLE);
}

TEST(Acm, BlockCodecConsumesWholeBlocksOnly) {
  // IMA ADPCM mono, 256-byte blocks of 505 samples; the extra-size field claims far more than is there.
  const auto format = Block(0x11, 1, 8000, 4055, 256, 4, {0xF9, 0x01}, 0xFFFF);
  const WAVEFORMATEX target = Pcm(1, 8000, 16);
  HACMSTREAM s = nullptr;
  ASSERT_EQ(acmStreamOpen(&s, nullptr, format.data(), uint32_t(format.size()), &target, nullptr, 0, 0, 0),
            MMSYSERR_NOERROR);
  uint32_t dstSize = 0;
  ASSERT_EQ(acmStreamSize(s, 600, &dstSize, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
  EXPECT_EQ(dstSize, 3u * 505 * 2);
  std::vector<uint8_t> src(600, 0x19), dst(dstSize);
  for (int b = 0; b < 2; ++b) src[b * 256 + 2] = 5, src[b * 256 + 3] = 0;  // valid step indexes
  ACMSTREAMHEADER h;
  h.pbSrc = src.data();
  h.cbSrcLength = 600;
  h.pbDst = dst.data();
  h.cbDstLength = dstSize;
  ASSERT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 512u);  // the 88 bytes of a third block are given back
  EXPECT_EQ(h.cbDstLengthUsed, 2u * 505 * 2);
  // At the end the partial block is the last block cut short: its header and 21 groups of 4 bytes give
  // 1 + 21 x 8 samples.
  h.cbSrcLength = 88;
  ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_END | ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 88u);
  EXPECT_EQ(h.cbDstLengthUsed, (1u + 21 * 8) * 2);
  // A piece shorter than a block header is nothing to decode.
  ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  h.cbSrcLength = 3;
  ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_END | ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 0u);
  EXPECT_EQ(h.cbDstLengthUsed, 0u);
  h.cbSrcLength = 600;
  EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(s, 0), MMSYSERR_NOERROR);
}
