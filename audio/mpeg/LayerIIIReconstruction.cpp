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

}  // namespace

// Requantisation: line = sign(q) |q|^(4/3) 2^((global_gain - 210) / 4) 2^(-e / 2), where e comes from
// the scale factor of the line's band (long bands: plus pre-emphasis; short bands: plus 4 x subblock gain
// of the window), shifted left by scalefac_scale. The gain is constant over each band (and window), so
// it is computed once per stretch of lines, in coded order; DecodeHuffman applies it.
void LayerIIIFrameDecoder::Dequantize(int gr, int ch, GainSegment* segments) const {
  const LayerIIIGranuleInfo& g = Info(gr, ch);
  const ScaleFactorBands& bands = kBands[format_.bandRow];
  const ScaleFactors& sf = scalefac_[ch];
  const int base = int(g.global_gain) - 210;
  const unsigned shift = g.scalefac_scale ? 1 : 0;
  int n = 0;

  auto longBands = [&](int sfbEnd) {
    for (int sfb = 0; sfb < sfbEnd; ++sfb) {
      const int pre = g.preflag ? kPretab[sfb] : 0;
      segments[n++] = {bands.longStart[sfb + 1], Gain(base - 2 * int(unsigned(sf.l[sfb] + pre) << shift))};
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
    if (3u * bands.shortStart[firstShort] > bands.longStart[longCount])
      segments[n++] = {3u * bands.shortStart[firstShort], Gain(base)};
  }
  for (int sfb = firstShort; sfb < 13; ++sfb) {
    const unsigned width = bands.shortStart[sfb + 1] - bands.shortStart[sfb];
    unsigned start = 3 * bands.shortStart[sfb];
    for (int w = 0; w < 3; ++w) {
      start += width;
      segments[n++] = {start, Gain(base - 8 * int(g.subblock_gain[w]) - 2 * int(unsigned(sf.s[sfb][w]) << shift))};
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
  float (&overlap)[18][32] = overlap_[ch];
  if (!g.ShortBlocks()) {
    // Long blocks: one window for all subbands; the IMDCT runs across the subbands side by side.
    // Subbands above the data hold zeros (their IMDCT only hands on the overlap).
    const unsigned active = std::min(32u, (nonzero_[ch] + 17) / 18 + 1);
    for (unsigned sb = 0; sb < active; ++sb) {
      const float* lines = work_ + 18 * sb;
      for (int k = 0; k < 18; ++k) lanes_[k][sb] = lines[k];
    }
    if (active < 32)
      for (float(&row)[32] : lanes_) std::fill(row + active, row + 32, 0.0f);
    // The mixed-block flag on a start or stop block (types 1 and 3) puts the two lowest subbands under the
    // normal window, as it does for short blocks; the others take the granule's window.
    const bool mixedLow = g.window_switching_flag && g.mixed_block_flag && g.block_type != 0;
    float lowOverlap[18][2];
    if (mixedLow)
      for (int t = 0; t < 18; ++t) lowOverlap[t][0] = overlap[t][0], lowOverlap[t][1] = overlap[t][1];
    InverseMdctLongLanes(lanes_, rows_, overlap, g.block_type);
    if (mixedLow) {
      float z[36];
      for (unsigned sb = 0; sb < 2; ++sb) {
        InverseMdctLong(work_ + 18 * sb, z, 0);
        for (int t = 0; t < 18; ++t) {
          const float v = z[t] + lowOverlap[t][sb];
          rows_[t][sb] = (sb & 1) && (t & 1) ? -v : v;  // the lanes come frequency-inverted
          overlap[t][sb] = z[18 + t];
        }
      }
    }
    return;
  }
  float z[36];
  for (unsigned sb = 0; sb < 32; ++sb) {
    const unsigned type = (g.mixed_block_flag && sb < 2) ? 0 : 2;
    InverseMdct(work_ + 18 * sb, z, type);
    for (int t = 0; t < 18; ++t) {
      rows_[t][sb] = z[t] + overlap[t][sb];
      overlap[t][sb] = z[18 + t];
    }
  }
  // Frequency inversion: odd time samples of odd subbands change sign.
  for (int t = 1; t < 18; t += 2)
    for (unsigned sb = 1; sb < 32; sb += 2) rows_[t][sb] = -rows_[t][sb];
}
