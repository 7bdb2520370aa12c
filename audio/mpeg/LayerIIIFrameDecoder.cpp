// Frame procedure of the layer III engine: side information, reservoir, scale factors and Huffman decoding.
// The reconstruction of the lines and samples is in LayerIIIReconstruction.cpp.
#include "audio/mpeg/LayerIIIFrameDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "audio/mpeg/LayerIIIHuffman.h"
#include "audio/mpeg/LayerIIIHuffmanCodes.h"
#include "audio/mpeg/LayerIIITables.h"

using namespace layer3;

namespace {

// The four values -1, 0 or 1 of a count1 quadruple, by its code value v (bit 3 the first value) and its
// sign bits (one per non-zero value, the first value's sign most significant).
struct QuadSigns {
  uint8_t count[16];
  int8_t values[16][16][4];
  QuadSigns() {
    for (unsigned v = 0; v < 16; ++v) {
      count[v] = uint8_t(std::popcount(v));
      for (unsigned signs = 0; signs < (1u << count[v]); ++signs) {
        unsigned next = count[v];
        for (unsigned k = 0; k < 4; ++k) {
          if (!((v >> (3 - k)) & 1)) {
            values[v][signs][k] = 0;
            continue;
          }
          --next;
          values[v][signs][k] = ((signs >> next) & 1) ? -1 : 1;
        }
      }
    }
  }
};
const QuadSigns kQuadSigns;

}  // namespace

LayerIIIFrameDecoder::LayerIIIFrameDecoder(int selector) : selector_(selector) { Reset(); }

void LayerIIIFrameDecoder::Reset() {
  reserve_.Clear();
  std::memset(overlap_, 0, sizeof overlap_);
  std::memset(xr_, 0, sizeof xr_);
  nonzero_[0] = nonzero_[1] = 576;
}

int LayerIIIFrameDecoder::OutputChannels(const LayerIIIFrameFormat& format) const {
  return format.channels() == 2 && selector_ == 0 ? 2 : 1;
}

bool LayerIIIFrameDecoder::DecodeFrame(const LayerIIIFrameFormat& format, const uint8_t* sideInfo,
                                       const uint8_t* mainData, size_t mainDataBytes,
                                       ILayerIIISubbandSink& sink) {
  format_ = format;
  format_.bandRow = std::clamp(format.bandRow, 0, int(kBandRowCount) - 1);
  const int channels = format_.channels();
  if (!ParseLayerIIISideInfo(sideInfo, format_.mpeg1, channels, side_)) return false;

  // The frame's main data begins main_data_begin bytes before its own; those bytes must still be unread.
  const uint64_t storedBefore = reserve_.Stored();
  reserve_.PutBytes(mainData, mainDataBytes);
  const uint64_t consumed = (reserve_.Position() + 7) / 8;  // a started byte counts as read
  if (consumed > storedBefore || storedBefore - consumed < side_.main_data_begin) return false;
  reserve_.SetPosition((storedBefore - side_.main_data_begin) * 8);

  int first = 0, last = channels - 1;
  if (channels == 2 && (selector_ == 1 || selector_ == 3)) last = 0;
  if (channels == 2 && selector_ == 2) first = 1;

  const int granules = format_.mpeg1 ? 2 : 1;
  for (int gr = 0; gr < granules; ++gr) {
    for (int ch = 0; ch < channels; ++ch) {
      const uint64_t part2Start = reserve_.Position();
      if (format_.mpeg1)
        ReadScaleFactors(gr, ch);
      else
        ReadLsfScaleFactors(ch);
      DecodeHuffman(gr, ch, part2Start);  // requantises as it decodes
    }
    if (channels == 2) {
      ProcessStereo(gr);
      if (selector_ == 3) AverageChannels();
    }
    for (int ch = first; ch <= last; ++ch) {
      Reorder(gr, ch);
      Antialias(gr, ch);
      Hybrid(gr, ch);
      sink.PutGranule(ch == 1 && selector_ != 2 ? 1 : 0, rows_);
    }
  }
  return true;
}

void LayerIIIFrameDecoder::ReadScaleFactors(int gr, int ch) {
  const LayerIIIGranuleInfo& g = Info(gr, ch);
  ScaleFactors& sf = scalefac_[ch];
  const unsigned slen1 = kSlen[0][g.scalefac_compress & 15];
  const unsigned slen2 = kSlen[1][g.scalefac_compress & 15];
  if (g.ShortBlocks()) {
    int sfb = 0;
    if (g.mixed_block_flag) {
      for (; sfb < 8; ++sfb) sf.l[sfb] = uint8_t(reserve_.GetBits(slen1));
      sfb = 3;
    }
    for (; sfb < 12; ++sfb) {
      const unsigned slen = sfb < 6 ? slen1 : slen2;
      for (int w = 0; w < 3; ++w) sf.s[sfb][w] = uint8_t(reserve_.GetBits(slen));
    }
    sf.s[12][0] = sf.s[12][1] = sf.s[12][2] = 0;
  } else {
    static const int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
      if (gr != 0 && side_.scfsi[ch][group]) continue;  // granule 1 keeps granule 0's values
      const unsigned slen = group < 2 ? slen1 : slen2;
      for (int sfb = kGroupStart[group]; sfb < kGroupStart[group + 1]; ++sfb)
        sf.l[sfb] = uint8_t(reserve_.GetBits(slen));
    }
    sf.l[21] = sf.l[22] = 0;
  }
}

void LayerIIIFrameDecoder::ReadLsfScaleFactors(int ch) {
  LayerIIIGranuleInfo& g = side_.gr[0][ch];
  const unsigned sfc = g.scalefac_compress;
  const int kind = !g.ShortBlocks() ? 0 : g.mixed_block_flag ? 2 : 1;
  unsigned slen[4] = {0, 0, 0, 0};
  int block = 0;
  bool preflag = false;
  const bool intensityChannel = ch == 1 && format_.mode == 1 && (format_.modeExtension & 1);
  if (intensityChannel) {
    intensityScale_ = sfc & 1;
    const unsigned i = sfc >> 1;
    if (i < 180) {
      slen[0] = i / 36, slen[1] = (i % 36) / 6, slen[2] = i % 6, block = 3;
    } else if (i < 244) {
      const unsigned j = i - 180;
      slen[0] = j / 16, slen[1] = (j % 16) / 4, slen[2] = j % 4, block = 4;
    } else {  // 244..255; 255 has no row of its own and continues the last one
      const unsigned j = i - 244;
      slen[0] = j / 3, slen[1] = j % 3, block = 5;
    }
  } else if (sfc < 400) {
    slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc >> 2) & 3, slen[3] = sfc & 3;
    block = 0;
  } else if (sfc < 500) {
    const unsigned j = sfc - 400;
    slen[0] = (j >> 2) / 5, slen[1] = (j >> 2) % 5, slen[2] = j & 3, block = 1;
  } else {
    const unsigned j = sfc - 500;
    slen[0] = j / 3, slen[1] = j % 3, block = 2, preflag = true;
  }
  g.preflag = preflag;

  uint8_t values[45] = {};
  int n = 0;
  for (int part = 0; part < 4; ++part)
    for (int k = 0; k < kPartitions[block][kind][part]; ++k) values[n++] = uint8_t(reserve_.GetBits(slen[part]));

  ScaleFactors& sf = scalefac_[ch];
  std::memset(&sf, 0, sizeof sf);
  n = 0;
  int firstShort = 0;
  if (kind == 0) {
    for (int sfb = 0; sfb < 21; ++sfb, ++n) sf.l[sfb] = values[n];
  } else {
    if (kind == 2) {  // the long part of a mixed block is six bands at these rates
      for (int sfb = 0; sfb < 6; ++sfb, ++n) sf.l[sfb] = values[n];
      firstShort = 3;
    }
    for (int sfb = firstShort; sfb < 12; ++sfb)
      for (int w = 0; w < 3; ++w, ++n) sf.s[sfb][w] = values[n];
  }
}

// Huffman decoding and requantisation in one pass: each decoded value becomes its line
// sign(q) |q|^(4/3) x gain at once. The stream bits are kept in a register window that is refilled from the
// reservoir only when the next code could run past its valid bits.
void LayerIIIFrameDecoder::DecodeHuffman(int gr, int ch, uint64_t part2Start) {
  const LayerIIIGranuleInfo& g = Info(gr, ch);
  const ScaleFactorBands& bands = kBands[format_.bandRow];
  const uint64_t end = part2Start + g.part2_3_length;
  float* xr = xr_[ch];
  GainSegment segments[kMaxSegments];
  Dequantize(gr, ch, segments);
  const float* pow43 = kPow43;

  const unsigned bigEnd = std::min(g.big_values * 2, 576u);
  unsigned region1, region2;
  if (g.ShortBlocks()) {
    // Region 0 holds the first three short bands of all windows: line 36, but 72 at 8000 Hz.
    region1 = 3 * bands.shortStart[3], region2 = 576;
  } else {
    region1 = bands.longStart[std::min(g.region0_count + 1, 22u)];
    region2 = bands.longStart[std::min(g.region0_count + g.region1_count + 2, 22u)];
  }
  const unsigned regionEnd[3] = {std::min(region1, bigEnd), std::min(std::max(region1, region2), bigEnd), bigEnd};

  uint64_t position = reserve_.Position();  // after the scale factors
  uint64_t window = reserve_.PeekAt(position);
  unsigned valid = 57;  // bits of the window that are stream bits
  auto refill = [&](unsigned need) {
    if (valid < need) {
      window = reserve_.PeekAt(position);
      valid = 57;
    }
  };
  auto consume = [&](unsigned n) {
    window <<= n;
    valid -= n;
    position += n;
  };

  // A value's sign bit follows it when it is not zero: taken without a branch, the sign is put into the
  // float's sign bit (the same bits as a negation).
  auto withSign = [&](unsigned magnitude, float gain) {
    const unsigned present = magnitude != 0;
    const uint32_t sign = uint32_t(window >> 63) & present;
    consume(present);
    return std::bit_cast<float>(std::bit_cast<uint32_t>(pow43[magnitude] * gain) ^ (sign << 31));
  };

  unsigned i = 0;
  const GainSegment* segment = segments;
  for (int region = 0; region < 3; ++region) {
    const unsigned table = g.table_select[region];
    const HuffmanLookup& lookup = PairLookup(table);
    const unsigned stop = regionEnd[region];
    if (lookup.empty()) {
      for (; i < stop; ++i) xr[i] = 0.0f;
      continue;
    }
    const unsigned linbits = kLinbits[table & 31];
    const unsigned need = lookup.MaxLength() + 2 + 2 * linbits;  // code, two escapes, two signs
    while (i < stop) {
      while (i >= segment->end) ++segment;  // stretches end on even lines: a pair never straddles one
      const unsigned stretchEnd = std::min(segment->end, stop);
      const float gain = segment->gain;
      for (; i < stretchEnd; i += 2) {
        refill(need);
        unsigned used;
        const unsigned v = lookup.Decode(window, used);
        unsigned x = v >> 4, y = v & 15;
        if (linbits && (x == 15 || y == 15)) {
          consume(used);
          if (x == 15) x += unsigned(window >> (64 - linbits)), consume(linbits);
          xr[i] = withSign(x, gain);
          if (y == 15) y += unsigned(window >> (64 - linbits)), consume(linbits);
          xr[i + 1] = withSign(y, gain);
          continue;
        }
        // Without escapes the two sign bits stand right after the code word: both are taken from the
        // window as it is, and the window moves once for the code and the signs.
        const unsigned nx = x != 0, ny = y != 0;
        const uint64_t after = window << used;
        const uint32_t signX = uint32_t(after >> 63) & nx, signY = uint32_t((after << nx) >> 63) & ny;
        consume(used + nx + ny);
        xr[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(pow43[x] * gain) ^ (signX << 31));
        xr[i + 1] = std::bit_cast<float>(std::bit_cast<uint32_t>(pow43[y] * gain) ^ (signY << 31));
      }
    }
  }

  // count1 region: quadruples of values -1..1 until part2_3_length is used up.
  const HuffmanLookup& quad = QuadLookup(g.count1table_select);
  bool anyQuad = false;
  while (i < 576 && position < end) {
    refill(10);
    unsigned used;
    const unsigned v = quad.Decode(window, used);
    consume(used);
    // The sign bits of the non-zero values follow the code word, in order.
    const unsigned count = kQuadSigns.count[v];
    const unsigned signs = count ? unsigned(window >> (64 - count)) : 0;
    consume(count);
    const int8_t* values = kQuadSigns.values[v][signs];
    if (i + 4 <= segment->end) {  // the common case: all four lines in one stretch
      const float gain = segment->gain;
      for (unsigned k = 0; k < 4; ++k) xr[i + k] = values[k] * gain;
    } else {
      for (unsigned k = 0; k < 4 && i + k < 576; ++k) {
        while (i + k >= segment->end) ++segment;
        xr[i + k] = values[k] * segment->gain;
      }
    }
    i += 4;
    anyQuad = true;
  }
  if (position > end && anyQuad) i -= 4;  // the last quadruple ran past the part: not coded
  if (position != end) ++misaligned_;
  reserve_.SetPosition(end);

  const unsigned count = std::min(i, 576u);
  std::fill(xr + count, xr + 576, 0.0f);
  unsigned last = count;  // one past the last non-zero line
  while (last > 0 && xr[last - 1] == 0.0f) --last;
  nonzero_[ch] = last;
}
