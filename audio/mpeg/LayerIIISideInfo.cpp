/*
 * Reads the side information bit by bit, most significant bit first: first the frame-level fields,
 * then one LayerIIIGranuleInfo per granule and channel.
 */
#include "audio/mpeg/LayerIIISideInfo.h"

namespace {

class ByteBits {
public:
  explicit ByteBits(const uint8_t* p) : p_(p) {}
  unsigned Get(unsigned n) {
    unsigned v = 0;
    while (n--) {
      // bit_ & 7 counts from the top of its byte, so bit_ 3 reads bit 4 of byte 0.
      v = (v << 1) | ((p_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1);
      ++bit_;
    }
    return v;
  }

private:
  const uint8_t* p_;
  size_t bit_ = 0;
};

bool ReadGranule(ByteBits& b, bool mpeg1, LayerIIIGranuleInfo& g) {
  g.part2_3_length = b.Get(12);
  g.big_values = b.Get(9);
  g.global_gain = b.Get(8);
  g.scalefac_compress = b.Get(mpeg1 ? 4 : 9);
  g.window_switching_flag = b.Get(1);
  if (g.window_switching_flag) {
    g.block_type = b.Get(2);
    g.mixed_block_flag = b.Get(1);
    // Returns with the rest of this granule unread and unset, and the caller then abandons the
    // whole side information.
    if (g.block_type == 0) return false;
    g.table_select[0] = b.Get(5);
    g.table_select[1] = b.Get(5);
    g.table_select[2] = 0;
    for (unsigned& s : g.subblock_gain) s = b.Get(3);
    // Short blocks without a mixed part give region 0 a count of 8, and all other cases give it 7;
    // region1 then gets 12 or 13.
    g.region0_count = (g.block_type == 2 && !g.mixed_block_flag) ? 8 : 7;
    g.region1_count = 20 - g.region0_count;
  } else {
    g.block_type = 0;
    g.mixed_block_flag = false;
    for (unsigned& t : g.table_select) t = b.Get(5);
    for (unsigned& s : g.subblock_gain) s = 0;
    g.region0_count = b.Get(4);
    g.region1_count = b.Get(3);
  }
  g.preflag = mpeg1 ? b.Get(1) : false;
  g.scalefac_scale = b.Get(1);
  g.count1table_select = b.Get(1);
  return true;
}

}  // namespace

size_t LayerIIISideInfoBytes(bool mpeg1, int channels) {
  // Each granule takes 59 bits, or 63 at the lower rates (9-bit scalefac_compress, no preflag).
  // For example, MPEG-1 stereo is 9 + 3 + 8 + 4 x 59 = 256 bits, which is 32 bytes.
  if (mpeg1) return channels == 1 ? 17 : 32;
  return channels == 1 ? 9 : 17;
}

bool ParseLayerIIISideInfo(const uint8_t* bytes, bool mpeg1, int channels, LayerIIISideInfo& info) {
  ByteBits b(bytes);
  if (mpeg1) {
    info.main_data_begin = b.Get(9);
    info.private_bits = b.Get(channels == 1 ? 5 : 3);
    for (int ch = 0; ch < channels; ++ch)
      for (uint8_t& s : info.scfsi[ch]) s = uint8_t(b.Get(1));
  } else {
    info.main_data_begin = b.Get(8);
    info.private_bits = b.Get(channels == 1 ? 1 : 2);
  }
  const int granules = mpeg1 ? 2 : 1;
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < channels; ++ch)
      if (!ReadGranule(b, mpeg1, info.gr[gr][ch])) return false;
  return true;
}
