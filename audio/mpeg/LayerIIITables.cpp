/*
 * Holds the constant tables of layer III: scale-factor band edges per sampling rate, small
 * bit-allocation tables, and arithmetic tables computed during static initialisation. The computed
 * tables are |q|^(4/3), powers of 2^(1/4), the alias-reduction butterflies and the
 * intensity-stereo ratios. Gain() clamps its exponent into the precomputed range, so any int is a
 * valid argument.
 */
#include "audio/mpeg/LayerIIITables.h"

#include <cmath>
#include <vector>

namespace layer3 {

int BandRowOf(bool versionBit, bool extensionBit, int rateIndex) {
  // BandRow keeps each triple of sampling rates together, so the header bits choose a base row and
  // rateIndex is added to it. For example, versionBit set with rateIndex 2 gives kRow44100 + 2,
  // which is kRow32000.
  if (!extensionBit && !versionBit) return kRow11025 + rateIndex;
  return (versionBit ? kRow44100 : kRow22050) + rateIndex;
}

// The half-rate rows are those that encoders of these rates use: 11025 and 12000 Hz share the long bands
// of 22050/16000 Hz and the short bands of 16000 Hz; 8000 Hz has bands twice as wide as 16000 Hz.
const ScaleFactorBands kBands[kBandRowCount] = {
    // 22050 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    // 24000 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    // 16000 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // 44100 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    // 48000 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    // 32000 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    // 11025 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // 12000 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // 8000 Hz
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

const uint8_t kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                              {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// Indexed by long band; when preflag is set, Dequantize adds the entry to the band's scale factor
// before the scalefac_scale shift.
const uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

const uint8_t kPartitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},        {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},  {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},      {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

namespace {

std::vector<float> MakePow43() {
  std::vector<float> t(kMaxMagnitude + 1);
  // Computed in double and narrowed to float, giving kMaxMagnitude + 1 = 8207 entries, one for
  // each magnitude 0..8206.
  for (int i = 0; i <= kMaxMagnitude; ++i) t[i] = static_cast<float>(std::pow(double(i), 4.0 / 3.0));
  return t;
}
const std::vector<float> gPow43 = MakePow43();

// 2^(i/4) for |i| <= kGainRange covers every exponent the side information can produce: global_gain - 210
// (-210..45) less twice the scale-factor exponent (at most 4 * 7 + 2 * (15 + 3)), so -338..45.
constexpr int kGainRange = 512;
std::vector<float> MakeGains() {
  std::vector<float> t(2 * kGainRange + 1);
  // Entry i + 512 holds 2^(i/4), so entry 0 is 2^-128, entry 512 is 1 and entry 520 is 4.
  for (int i = -kGainRange; i <= kGainRange; ++i) t[i + kGainRange] = static_cast<float>(std::exp2(i / 4.0));
  return t;
}
const std::vector<float> gGains = MakeGains();

const double kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

}  // namespace

// gPow43 is defined earlier in this file, and definitions within one file are initialised in
// order, so this pointer sees the filled vector.
const float* const kPow43 = gPow43.data();

float Gain(int quarterSteps) {
  // For example, Gain(-8) reads entry 504, which is 2^-2 = 0.25. Gain(-600) returns 0, and
  // Gain(600) reads the same entry as Gain(512).
  if (quarterSteps < -kGainRange) return 0.0f;  // below 2^-128: nothing audible survives
  if (quarterSteps > kGainRange) quarterSteps = kGainRange;
  return gGains[quarterSteps + kGainRange];
}

// cs = 1 / sqrt(1 + c^2) and ca = c / sqrt(1 + c^2), so cs^2 + ca^2 = 1. Each butterfly in
// Antialias is therefore a rotation that keeps the energy of its pair of lines.
#define RZ_CS(i) static_cast<float>(1.0 / std::sqrt(1.0 + kAliasC[i] * kAliasC[i]))
#define RZ_CA(i) static_cast<float>(kAliasC[i] / std::sqrt(1.0 + kAliasC[i] * kAliasC[i]))
const float kAntialiasCs[8] = {RZ_CS(0), RZ_CS(1), RZ_CS(2), RZ_CS(3), RZ_CS(4), RZ_CS(5), RZ_CS(6), RZ_CS(7)};
const float kAntialiasCa[8] = {RZ_CA(0), RZ_CA(1), RZ_CA(2), RZ_CA(3), RZ_CA(4), RZ_CA(5), RZ_CA(6), RZ_CA(7)};
#undef RZ_CS
#undef RZ_CA

// r = tan(p * pi / 12); left = r / (1 + r), right = 1 / (1 + r). Position 6 (r infinite) is all left.
#define RZ_ISR(p) (std::tan((p) * M_PI / 12.0))
// For example, p 3 gives r 1, so both channels take 0.5, while p 0 gives r 0 and sends everything
// right. At every position, left + right is 1.
#define RZ_ISL(p) static_cast<float>(RZ_ISR(p) / (1.0 + RZ_ISR(p)))
#define RZ_ISRR(p) static_cast<float>(1.0 / (1.0 + RZ_ISR(p)))
const float kIsLeft[7] = {RZ_ISL(0), RZ_ISL(1), RZ_ISL(2), RZ_ISL(3), RZ_ISL(4), RZ_ISL(5), 1.0f};
const float kIsRight[7] = {RZ_ISRR(0), RZ_ISRR(1), RZ_ISRR(2), RZ_ISRR(3), RZ_ISRR(4), RZ_ISRR(5), 0.0f};
#undef RZ_ISR
#undef RZ_ISL
#undef RZ_ISRR


// Entry i is 2^(-i/4) in row 0 and 2^(-i/2) in row 1, so entry 2 is about 0.7071 or 0.5, and entry
// 0 is 1 in both rows. ProcessStereo picks the row by intensityScale_ and the entry by (p + 1) / 2
// or p / 2.
const float kLsfIs[2][32] = {
#define RZ_ROW(s)                                                                                       \
  {                                                                                                     \
    RZ_E(s, 0), RZ_E(s, 1), RZ_E(s, 2), RZ_E(s, 3), RZ_E(s, 4), RZ_E(s, 5), RZ_E(s, 6), RZ_E(s, 7),    \
    RZ_E(s, 8), RZ_E(s, 9), RZ_E(s, 10), RZ_E(s, 11), RZ_E(s, 12), RZ_E(s, 13), RZ_E(s, 14),           \
    RZ_E(s, 15), RZ_E(s, 16), RZ_E(s, 17), RZ_E(s, 18), RZ_E(s, 19), RZ_E(s, 20), RZ_E(s, 21),         \
    RZ_E(s, 22), RZ_E(s, 23), RZ_E(s, 24), RZ_E(s, 25), RZ_E(s, 26), RZ_E(s, 27), RZ_E(s, 28),         \
    RZ_E(s, 29), RZ_E(s, 30), RZ_E(s, 31)                                                               \
  }
#define RZ_E(s, i) static_cast<float>(std::exp2(-(i) / ((s) ? 2.0 : 4.0)))
    RZ_ROW(0), RZ_ROW(1)
#undef RZ_E
#undef RZ_ROW
};

}  // namespace layer3
