#include "audio/mpeg/MpegFrameTables.h"

namespace mpeg {

namespace {

// kbit/s; rows: layer I, II, III.
constexpr uint16_t kMpeg1Rates[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};

// The lower sampling rates: layer I has its own row, layers II and III share one.
constexpr uint16_t kLowRateRates[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

// Rows by (extension bit, version bit): 11, 10, 00, 01.
constexpr uint32_t kSamplingRates[2][2][3] = {
    {{11025, 12000, 8000}, {22050, 24000, 16000}},   // bit 20 clear
    {{22050, 24000, 16000}, {44100, 48000, 32000}},  // bit 20 set
};

}  // namespace

uint32_t BitRate(unsigned versionBit, unsigned layer, unsigned bitRateIndex) {
  if (layer < 1 || layer > 3 || bitRateIndex > 15) return 0;
  const unsigned kbps = versionBit ? kMpeg1Rates[layer - 1][bitRateIndex]
                                   : kLowRateRates[layer == 1 ? 0 : 1][bitRateIndex];
  return kbps * 1000u;
}

uint32_t SamplingRate(unsigned extensionBit, unsigned versionBit, unsigned rateIndex) {
  if (rateIndex > 2) return 0;
  return kSamplingRates[extensionBit & 1][versionBit & 1][rateIndex];
}

}  // namespace mpeg
