// The 36-point IMDCT  x[i] = sum_k X[k] cos(pi/72 (2i + 19)(2k + 1))  is a DCT-IV of 18 points,
// y[n] = sum_k X[k] cos(pi/72 (2n + 1)(2k + 1)), read out with folds:
//   x[i] = y[i + 9] (i < 9),  x[i] = -y[26 - i] (9 <= i < 27),  x[i] = -y[i - 27] (27 <= i).
// The DCT-IV is turned into a DCT-III by  2 cos((2n+1)t) y[n] = sum_m (X[m] + X[m-1]) cos((2n+1) 2m t),
// which splits into a 9-point DCT-III of the even terms and a 9-point DCT-IV of the odd ones; the latter
// takes the same turn again. The 12-point IMDCT of short blocks is small enough to compute directly.
#include "audio/mpeg/InverseMdct.h"

#include <cmath>
#include <cstring>

#include "audio/mpeg/CpuDispatch.h"

namespace {

struct Constants {
  float dct3[5][9];   // cos(pi (2n + 1) m / 18), n = 0..4
  float post9[9];     // 1 / (2 cos(pi (2n + 1) / 36))
  float post18[18];   // 1 / (2 cos(pi (2n + 1) / 72))
  float shortCos[6][6];  // cos(pi/24 (2n + 1)(2k + 1))
  float window[4][36];
  float shortWindow[12];

  Constants() {
    for (int n = 0; n < 5; ++n)
      for (int m = 0; m < 9; ++m) dct3[n][m] = float(std::cos(M_PI * (2 * n + 1) * m / 18.0));
    for (int n = 0; n < 9; ++n) post9[n] = float(0.5 / std::cos(M_PI * (2 * n + 1) / 36.0));
    for (int n = 0; n < 18; ++n) post18[n] = float(0.5 / std::cos(M_PI * (2 * n + 1) / 72.0));
    for (int n = 0; n < 6; ++n)
      for (int k = 0; k < 6; ++k) shortCos[n][k] = float(std::cos(M_PI / 24.0 * (2 * n + 1) * (2 * k + 1)));
    for (int i = 0; i < 36; ++i) {
      const double longSin = std::sin(M_PI / 36.0 * (i + 0.5));
      window[0][i] = float(longSin);
      // Start window: long rise, flat, short fall, zero.
      window[1][i] = float(i < 18 ? longSin : i < 24 ? 1.0 : i < 30 ? std::sin(M_PI / 12.0 * (i - 18 + 0.5)) : 0.0);
      // Stop window: zero, short rise, flat, long fall.
      window[3][i] = float(i < 6 ? 0.0 : i < 12 ? std::sin(M_PI / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : longSin);
      window[2][i] = 0.0f;  // short blocks use shortWindow
    }
    for (int i = 0; i < 12; ++i) shortWindow[i] = float(std::sin(M_PI / 12.0 * (i + 0.5)));
  }
};
const Constants kC;

// out[n] = sum_m in[m] cos(pi (2n + 1) m / 18), n = 0..8; outputs n and 8 - n share the products.
inline void Dct3_9(const float* in, float* out) {
  for (int n = 0; n < 5; ++n) {
    const float* c = kC.dct3[n];
    const float even = in[0] + in[2] * c[2] + in[4] * c[4] + in[6] * c[6] + in[8] * c[8];
    const float odd = in[1] * c[1] + in[3] * c[3] + in[5] * c[5] + in[7] * c[7];
    out[n] = even + odd;
    out[8 - n] = even - odd;
  }
}

// y[n] = sum_k in[k] cos(pi/72 (2n + 1)(2k + 1)), n = 0..17.
inline void Dct4_18(const float* in, float* y) {
  float even[9], odd[9];
  even[0] = in[0];
  odd[0] = in[1] + in[0];
  for (int j = 1; j < 9; ++j) {
    even[j] = in[2 * j] + in[2 * j - 1];
    odd[j] = in[2 * j + 1] + in[2 * j];
  }
  // The odd half is a DCT-IV of 9 points: turn it once more.
  float turned[9];
  turned[0] = odd[0];
  for (int j = 1; j < 9; ++j) turned[j] = odd[j] + odd[j - 1];
  float e[9], o[9];
  Dct3_9(even, e);
  Dct3_9(turned, o);
  for (int n = 0; n < 9; ++n) {
    const float on = o[n] * kC.post9[n];
    y[n] = (e[n] + on) * kC.post18[n];
    y[17 - n] = (e[n] - on) * kC.post18[17 - n];
  }
}

}  // namespace

void InverseMdctLong(const float* in, float* out, unsigned blockType) {
  float y[18];
  Dct4_18(in, y);
  const float* w = kC.window[blockType & 3];
  for (int i = 0; i < 9; ++i) out[i] = y[i + 9] * w[i];
  for (int i = 9; i < 27; ++i) out[i] = -y[26 - i] * w[i];
  for (int i = 27; i < 36; ++i) out[i] = -y[i - 27] * w[i];
}

namespace {

// Eight subbands side by side: the same arithmetic as above on vectors (two SSE halves on plain x86-64,
// one AVX register in the AVX2 build chosen at run time, NEON pairs on ARM).
typedef float V4 __attribute__((vector_size(32)));

inline void Dct3_9Lanes(const V4* in, V4* out) {
  for (int n = 0; n < 5; ++n) {
    const float* c = kC.dct3[n];
    const V4 even = in[0] + in[2] * c[2] + in[4] * c[4] + in[6] * c[6] + in[8] * c[8];
    const V4 odd = in[1] * c[1] + in[3] * c[3] + in[5] * c[5] + in[7] * c[7];
    out[n] = even + odd;
    out[8 - n] = even - odd;
  }
}

}  // namespace

RZ_AVX2_CLONES
void InverseMdctLongLanes(const float (&in)[18][32], float (&out)[18][32], float (&overlap)[18][32],
                          unsigned blockType) {
  const float* w = kC.window[blockType & 3];
  for (int group = 0; group < 32; group += 8) {
    V4 x[18];
    for (int k = 0; k < 18; ++k) std::memcpy(&x[k], &in[k][group], sizeof x[k]);
    V4 even[9], turned[9], odd[9], e[9], o[9], y[18];
    even[0] = x[0];
    odd[0] = x[1] + x[0];
    for (int j = 1; j < 9; ++j) {
      even[j] = x[2 * j] + x[2 * j - 1];
      odd[j] = x[2 * j + 1] + x[2 * j];
    }
    turned[0] = odd[0];
    for (int j = 1; j < 9; ++j) turned[j] = odd[j] + odd[j - 1];
    Dct3_9Lanes(even, e);
    Dct3_9Lanes(turned, o);
    for (int n = 0; n < 9; ++n) {
      const V4 on = o[n] * kC.post9[n];
      y[n] = (e[n] + on) * kC.post18[n];
      y[17 - n] = (e[n] - on) * kC.post18[17 - n];
    }
    const V4 inversion = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};  // odd subbands
    for (int t = 0; t < 18; ++t) {
      // Outputs t (first half) and 18 + t (second half) of the folded IMDCT.
      const V4 first = t < 9 ? y[t + 9] * w[t] : y[26 - t] * -w[t];
      const V4 second = (t < 9 ? y[8 - t] : y[t - 9]) * -w[18 + t];
      V4 previous;
      std::memcpy(&previous, &overlap[t][group], sizeof previous);
      const V4 sum = first + previous;
      const V4 result = t & 1 ? sum * inversion : sum;
      std::memcpy(&out[t][group], &result, sizeof result);
      std::memcpy(&overlap[t][group], &second, sizeof second);
    }
  }
}

void InverseMdctShort(const float* in, float* out) {
  for (int i = 0; i < 36; ++i) out[i] = 0.0f;
  for (int w = 0; w < 3; ++w) {
    float y[6];
    for (int n = 0; n < 6; ++n) {
      float s = 0.0f;
      for (int k = 0; k < 6; ++k) s += in[w + 3 * k] * kC.shortCos[n][k];
      y[n] = s;
    }
    // 12-point fold: x[i] = y[i + 3] (i < 3), -y[8 - i] (3 <= i < 9), -y[i - 9] (9 <= i).
    float* o = out + 6 + 6 * w;
    const float* win = kC.shortWindow;
    for (int i = 0; i < 3; ++i) o[i] += y[i + 3] * win[i];
    for (int i = 3; i < 9; ++i) o[i] += -y[8 - i] * win[i];
    for (int i = 9; i < 12; ++i) o[i] += -y[i - 9] * win[i];
  }
}

void InverseMdct(const float* in, float* out, unsigned blockType) {
  if (blockType == 2)
    InverseMdctShort(in, out);
  else
    InverseMdctLong(in, out, blockType);
}
