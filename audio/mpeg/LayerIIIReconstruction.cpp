// Reconstruction of layer III granules: requantisation, stereo processing, mix-down, reordering of short
// blocks, alias reduction, IMDCT with overlap-add and frequency inversion.
#include <algorithm>
#include <cstring>

#include "audio/mpeg/InverseMdct.h"
#include "audio/mpeg/LayerIIIFrameDecoder.h"
#include "audio/mpeg/LayerIIITables.h"

using namespace layer3;

namespace {

// The long part of a mixed block covers lines 0..35 (two subbands): the long bands below line 36 and the
// short bands from the first one whose lines start at or above it.
int MixedLongBands(const ScaleFactorBands& b) {
  int sfb = 0;
  while (b.longStart[sfb + 1] <= 36) ++sfb;
  return sfb;
}
int MixedFirstShortBand(const ScaleFactorBands& b) {
  int sfb = 0;
  while (3 * b.shortStart[sfb] < 36) ++sfb;
  return sfb;
}

inline void ScaleLines(const int* q, float* xr, unsigned from, unsigned to, float gain) {
  for (unsigned i = from; i < to; ++i) {
    const int v = q[i];
    const float m = kPow43[v < 0 ? -v : v] * gain;
    xr[i] = v < 0 ? -m : m;
  }
}

}  // namespace

void LayerIIIFrameDecoder::Dequantize(int gr, int ch) {
  const LayerIIIGranuleInfo& g = Info(gr, ch);
  const ScaleFactorBands& bands = kBands[format_.bandRow];
  const ScaleFactors& sf = scalefac_[ch];
  const int* q = quantised_;
  float* xr = xr_[ch];
  const unsigned n = nonzero_[ch];
  const int base = int(g.global_gain) - 210;
  const unsigned shift = g.scalefac_scale ? 1 : 0;
  std::fill(xr + n, xr + 576, 0.0f);

  auto longBands = [&](int sfbEnd) {
    for (int sfb = 0; sfb < sfbEnd; ++sfb) {
      const unsigned start = bands.longStart[sfb];
      if (start >= n) return;
      const int pre = g.preflag ? kPretab[sfb] : 0;
      const float gain = Gain(base - 2 * int(unsigned(sf.l[sfb] + pre) << shift));
      ScaleLines(q, xr, start, std::min<unsigned>(bands.longStart[sfb + 1], n), gain);
    }
  };
  if (!g.ShortBlocks()) {
    longBands(22);
    return;
  }
  int firstShort = 0;
  if (g.mixed_block_flag) {
    const int longCount = MixedLongBands(bands);
    longBands(longCount);
    firstShort = MixedFirstShortBand(bands);
    // Lines between the long part and the first short band (only where the bands do not meet at 36).
    const unsigned gapFrom = bands.longStart[longCount], gapTo = std::min(3u * bands.shortStart[firstShort], n);
    if (gapFrom < gapTo) ScaleLines(q, xr, gapFrom, gapTo, Gain(base));
  }
  for (int sfb = firstShort; sfb < 13; ++sfb) {
    const unsigned width = bands.shortStart[sfb + 1] - bands.shortStart[sfb];
    unsigned start = 3 * bands.shortStart[sfb];
    for (int w = 0; w < 3; ++w, start += width) {
      if (start >= n) return;
      const float gain = Gain(base - 8 * int(g.subblock_gain[w]) - 2 * int(unsigned(sf.s[sfb][w]) << shift));
      ScaleLines(q, xr, start, std::min(start + width, n), gain);
    }
  }
}

void LayerIIIFrameDecoder::ProcessStereo(int gr) {
  const bool ms = format_.mode == 1 && (format_.modeExtension & 2);
  const bool intensity = format_.mode == 1 && (format_.modeExtension & 1);
  if (!ms && !intensity) return;

  float* left = xr_[0];
  float* right = xr_[1];
  // Intensity position of each line, -1 where the line is not intensity coded.
  int8_t position[576];
  std::memset(position, -1, sizeof position);
  const unsigned limit = std::max(nonzero_[0], nonzero_[1]);
  unsigned processed = limit;

  if (intensity) {
    const LayerIIIGranuleInfo& g = Info(gr, 1);
    const ScaleFactorBands& bands = kBands[format_.bandRow];
    const ScaleFactors& sf = scalefac_[1];
    // Position 7 marks a band that is not intensity coded. MPEG-1 positions above 7 cannot be coded by
    // an encoder (the ratio table ends at 6) and are treated alike; the lower rates use every other value.
    const bool mpeg1 = format_.mpeg1;
    auto legal = [&](unsigned p) { return mpeg1 ? p < 7 : p != 7; };
    auto setLong = [&](int fromBand, int toBand) {  // long bands fromBand..toBand-1
      for (int sfb = fromBand; sfb < toBand; ++sfb) {
        const int src = std::min(sfb, 20);  // band 21 carries no scale factor: it follows band 20
        const unsigned p = sf.l[src];
        if (!legal(p)) continue;
        for (unsigned i = bands.longStart[sfb]; i < bands.longStart[sfb + 1]; ++i) position[i] = int8_t(p);
      }
    };
    if (!g.ShortBlocks()) {
      int sfb = 0;
      while (sfb < 22 && bands.longStart[sfb] < nonzero_[1]) ++sfb;
      setLong(sfb, 22);
    } else {
      const int firstShort = g.mixed_block_flag ? MixedFirstShortBand(bands) : 0;
      bool shortNonzero = false;
      for (int w = 0; w < 3; ++w) {
        int top = firstShort - 1;  // highest short band of this window holding a non-zero line
        for (int sfb = firstShort; sfb < 13; ++sfb) {
          const unsigned width = bands.shortStart[sfb + 1] - bands.shortStart[sfb];
          const unsigned start = 3 * bands.shortStart[sfb] + w * width;
          for (unsigned i = start; i < start + width; ++i)
            if (right[i] != 0.0f) {
              top = sfb;
              break;
            }
        }
        if (top >= firstShort) shortNonzero = true;
        for (int sfb = top + 1; sfb < 13; ++sfb) {
          const int src = std::min(sfb, 11);  // band 12 carries no scale factor: it follows band 11
          const unsigned p = sf.s[src][w];
          if (!legal(p)) continue;
          const unsigned width = bands.shortStart[sfb + 1] - bands.shortStart[sfb];
          const unsigned start = 3 * bands.shortStart[sfb] + w * width;
          for (unsigned i = start; i < start + width; ++i) position[i] = int8_t(p);
        }
      }
      if (g.mixed_block_flag && !shortNonzero) {
        const int longCount = MixedLongBands(bands);
        unsigned top = std::min(nonzero_[1], unsigned(bands.longStart[longCount]));
        int sfb = 0;
        while (sfb < longCount && bands.longStart[sfb] < top) ++sfb;
        setLong(sfb, longCount);
      }
    }
    processed = 576;  // intensity lines above both channels' data may still carry the left channel's value
  }

  constexpr float kInvSqrt2 = 0.70710677f;
  for (unsigned i = 0; i < processed; ++i) {
    const int p = position[i];
    if (p < 0) {
      if (ms) {
        const float m = left[i], s = right[i];
        left[i] = (m + s) * kInvSqrt2;
        right[i] = (m - s) * kInvSqrt2;
      }
    } else if (format_.mpeg1) {
      const float x = left[i];
      left[i] = x * kIsLeft[p];
      right[i] = x * kIsRight[p];
    } else {
      const float x = left[i];
      const float* io = kLsfIs[intensityScale_];
      float k0 = 1.0f, k1 = 1.0f;
      if (p & 1)
        k0 = io[(p + 1) / 2];
      else if (p)
        k1 = io[p / 2];
      left[i] = x * k0;
      right[i] = x * k1;
    }
  }
  nonzero_[0] = nonzero_[1] = limit;
}

void LayerIIIFrameDecoder::AverageChannels() {
  const unsigned n = std::max(nonzero_[0], nonzero_[1]);
  for (unsigned i = 0; i < n; ++i) xr_[0][i] = (xr_[0][i] + xr_[1][i]) * 0.5f;
  nonzero_[0] = n;
}

void LayerIIIFrameDecoder::Reorder(int gr, int ch) {
  const LayerIIIGranuleInfo& g = Info(gr, ch);
  const float* in = xr_[ch];
  if (!g.ShortBlocks()) {
    std::memcpy(work_, in, sizeof work_);
    return;
  }
  const ScaleFactorBands& bands = kBands[format_.bandRow];
  int firstShort = 0;
  if (g.mixed_block_flag) {
    firstShort = MixedFirstShortBand(bands);
    std::memcpy(work_, in, 3 * bands.shortStart[firstShort] * sizeof(float));
  }
  for (int sfb = firstShort; sfb < 13; ++sfb) {
    const unsigned start = bands.shortStart[sfb];
    const unsigned width = bands.shortStart[sfb + 1] - start;
    for (unsigned w = 0; w < 3; ++w)
      for (unsigned f = 0; f < width; ++f) work_[3 * (start + f) + w] = in[3 * start + w * width + f];
  }
}

void LayerIIIFrameDecoder::Antialias(int gr, int ch) {
  const LayerIIIGranuleInfo& g = Info(gr, ch);
  unsigned boundaries;  // alias reduction between subbands k - 1 and k for k = 1..boundaries
  if (g.ShortBlocks())
    boundaries = g.mixed_block_flag ? 1 : 0;
  else
    boundaries = std::min(31u, (nonzero_[ch] + 17) / 18);  // subbands above the data stay zero
  for (unsigned k = 1; k <= boundaries; ++k) {
    float* a = work_ + 18 * k - 1;
    float* b = work_ + 18 * k;
    for (int i = 0; i < 8; ++i) {
      const float lo = a[-i], hi = b[i];
      a[-i] = lo * kAntialiasCs[i] - hi * kAntialiasCa[i];
      b[i] = hi * kAntialiasCs[i] + lo * kAntialiasCa[i];
    }
  }
}

void LayerIIIFrameDecoder::Hybrid(int gr, int ch) {
  const LayerIIIGranuleInfo& g = Info(gr, ch);
  float* overlap = overlap_[ch];
  // Subbands holding data: those below the last non-zero line, one more for the alias spread.
  const unsigned active = g.ShortBlocks() ? 32u : std::min(32u, (nonzero_[ch] + 17) / 18 + 1);
  float z[36];
  for (unsigned sb = 0; sb < 32; ++sb) {
    float* ov = overlap + 18 * sb;
    if (sb < active) {
      const unsigned type = (g.mixed_block_flag && g.ShortBlocks() && sb < 2) ? 0 : g.block_type;
      InverseMdct(work_ + 18 * sb, z, type);
      for (int t = 0; t < 18; ++t) {
        rows_[t][sb] = z[t] + ov[t];
        ov[t] = z[18 + t];
      }
    } else {
      for (int t = 0; t < 18; ++t) {
        rows_[t][sb] = ov[t];
        ov[t] = 0.0f;
      }
    }
    if (sb & 1)
      for (int t = 1; t < 18; t += 2) rows_[t][sb] = -rows_[t][sb];
  }
}
