#include "audio/mpeg/Layer12Tables.h"

#include <array>
#include <cmath>

namespace mpeg {

namespace {

std::array<float, 64> MakeScaleFactors() {
  std::array<float, 64> t{};
  for (int i = 0; i < 63; ++i) t[i] = static_cast<float>(2.0 * std::pow(2.0, -i / 3.0));
  t[63] = 0.0f;
  return t;
}

std::array<Layer1Quantiser, 16> MakeLayer1Quantisers() {
  std::array<Layer1Quantiser, 16> t{};
  for (int a = 1; a <= 14; ++a) {
    const double levels = std::ldexp(1.0, a + 1);  // 2^n with n = a + 1 bits
    t[a] = {static_cast<float>(2.0 / (levels - 1.0)), static_cast<float>((2.0 - levels) / (levels - 1.0))};
  }
  return t;
}

// The grouped classes pack three samples into one code word c = v0 + n v1 + n^2 v2. Code words past the
// last valid triplet appear only in damaged frames; their digits are held at n - 1.
template <unsigned Steps, unsigned Bits>
struct Grouping {
  float values[(1u << Bits) * 3];
  Grouping() {
    for (unsigned c = 0; c < (1u << Bits); ++c) {
      unsigned rest = c;
      for (unsigned i = 0; i < 3; ++i) {
        unsigned v = i < 2 ? rest % Steps : rest;
        if (v >= Steps) v = Steps - 1;
        rest /= Steps;
        values[3 * c + i] = static_cast<float>((2.0 * v + 1.0 - Steps) / Steps);
      }
    }
  }
};

const Grouping<3, 5> kGroup3;
const Grouping<5, 7> kGroup5;
const Grouping<9, 10> kGroup9;

// The quantisation classes of layer II: steps, bits per code word, grouping, 2^(1 - bits), C, D.
const Layer2Class kClasses[17] = {
    {3, 5, kGroup3.values, 0.0f, 4.0f / 3.0f, 0.5f},
    {5, 7, kGroup5.values, 0.0f, 8.0f / 5.0f, 0.5f},
    {7, 3, nullptr, 1.0f / 4, 8.0f / 7.0f, 0.25f},
    {9, 10, kGroup9.values, 0.0f, 16.0f / 9.0f, 0.5f},
    {15, 4, nullptr, 1.0f / 8, 16.0f / 15.0f, 0.125f},
    {31, 5, nullptr, 1.0f / 16, 32.0f / 31.0f, 0.0625f},
    {63, 6, nullptr, 1.0f / 32, 64.0f / 63.0f, 0.03125f},
    {127, 7, nullptr, 1.0f / 64, 128.0f / 127.0f, 0.015625f},
    {255, 8, nullptr, 1.0f / 128, 256.0f / 255.0f, 0.0078125f},
    {511, 9, nullptr, 1.0f / 256, 512.0f / 511.0f, 0.00390625f},
    {1023, 10, nullptr, 1.0f / 512, 1024.0f / 1023.0f, 0.001953125f},
    {2047, 11, nullptr, 1.0f / 1024, 2048.0f / 2047.0f, 0.0009765625f},
    {4095, 12, nullptr, 1.0f / 2048, 4096.0f / 4095.0f, 0.00048828125f},
    {8191, 13, nullptr, 1.0f / 4096, 8192.0f / 8191.0f, 0.000244140625f},
    {16383, 14, nullptr, 1.0f / 8192, 16384.0f / 16383.0f, 0.0001220703125f},
    {32767, 15, nullptr, 1.0f / 16384, 32768.0f / 32767.0f, 0.00006103515625f},
    {65535, 16, nullptr, 1.0f / 32768, 65536.0f / 65535.0f, 0.000030517578125f},
};

constexpr int8_t X = -1;  // allocation 0: no samples

// Class index by allocation value, for each group of subbands of the allocation tables.
// MPEG-1 tables a and b (ISO/IEC 11172-3, Table 3-B.2a/b): subbands 0-2, 3-10, 11-22, 23-29.
constexpr int8_t kHigh0[16] = {X, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int8_t kHigh1[16] = {X, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16};
constexpr int8_t kHigh2[8] = {X, 0, 1, 2, 3, 4, 5, 16};
constexpr int8_t kHigh3[4] = {X, 0, 1, 16};
// MPEG-1 tables c and d (low bit rates), every subband; subbands from 2 on use the first eight entries.
constexpr int8_t kLow[16] = {X, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The lower sampling rates (ISO/IEC 13818-3, Table B.1): subbands 0-3, 4-10, 11-29.
constexpr int8_t kLsf0[16] = {X, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr int8_t kLsf1[8] = {X, 0, 1, 3, 4, 5, 6, 7};
constexpr int8_t kLsf2[4] = {X, 0, 1, 3};

}  // namespace

const std::array<float, 64> kScaleFactors = MakeScaleFactors();
const std::array<Layer1Quantiser, 16> kLayer1Quantisers = MakeLayer1Quantisers();

unsigned Layer2AllocationBits(Layer2Table table, unsigned subband) {
  switch (table) {
    case Layer2Table::kLowSamplingRate:
      return subband <= 3 ? 4 : subband <= 10 ? 3 : 2;
    case Layer2Table::kLowRate:
      return subband < 2 ? 4 : 3;
    case Layer2Table::kHighRate:
      break;
  }
  return subband <= 10 ? 4 : subband <= 22 ? 3 : 2;
}

const Layer2Class* Layer2ClassFor(Layer2Table table, unsigned subband, unsigned allocation) {
  const int8_t* row;
  switch (table) {
    case Layer2Table::kLowSamplingRate:
      row = subband <= 3 ? kLsf0 : subband <= 10 ? kLsf1 : kLsf2;
      break;
    case Layer2Table::kLowRate:
      row = kLow;
      break;
    default:
      row = subband <= 2 ? kHigh0 : subband <= 10 ? kHigh1 : subband <= 22 ? kHigh2 : kHigh3;
      break;
  }
  const int index = row[allocation & ((1u << Layer2AllocationBits(table, subband)) - 1u)];
  return index < 0 ? nullptr : &kClasses[index];
}

}  // namespace mpeg
