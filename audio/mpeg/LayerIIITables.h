// Constant tables of layer III other than the Huffman codes: scale-factor bands, scale-factor lengths,
// pre-emphasis, the lower-rate partitions, and the arithmetic tables built once at start-up.
#pragma once

#include <cstdint>

namespace layer3 {

// Rows of the scale-factor band tables, by sampling rate.
enum BandRow : int {
  kRow22050 = 0, kRow24000, kRow16000,  // ISO/IEC 13818-3
  kRow44100, kRow48000, kRow32000,      // ISO/IEC 11172-3
  kRow11025, kRow12000, kRow8000,       // the half-rate extension ("MPEG-2.5")
  kBandRowCount
};

// Band-table row of a frame: versionBit is header bit 19, extensionBit header bit 20, rateIndex 0..2.
int BandRowOf(bool versionBit, bool extensionBit, int rateIndex);

struct ScaleFactorBands {
  uint16_t longStart[23];   // first line of long bands 0..21, then 576
  uint16_t shortStart[14];  // first line (per window) of short bands 0..12, then 192
};
extern const ScaleFactorBands kBands[kBandRowCount];

extern const uint8_t kSlen[2][16];           // MPEG-1 slen1, slen2 by scalefac_compress
extern const uint8_t kPretab[22];            // pre-emphasis of long bands 0..21
extern const uint8_t kPartitions[6][3][4];   // lower-rate scale factors per partition [block number][kind]

// |q|^(4/3) for every magnitude the big-values region can carry (15 + 2^13 - 1 with 13 linbits).
constexpr int kMaxMagnitude = 15 + 8191;
extern const float* const kPow43;            // kMaxMagnitude + 1 entries

// 2^(x/4) for the exponent range of requantisation; see Gain().
float Gain(int quarterSteps);                // 2^(quarterSteps / 4), any int

extern const float kAntialiasCs[8];
extern const float kAntialiasCa[8];

// Intensity stereo of MPEG-1: for position p < 7, left = x * kIsLeft[p], right = x * kIsRight[p].
extern const float kIsLeft[7];
extern const float kIsRight[7];
// Intensity stereo of the lower rates: 2^(-p/4) or 2^(-p/2) [intensity scale][ (p + 1) / 2 ].
extern const float kLsfIs[2][32];

}  // namespace layer3
