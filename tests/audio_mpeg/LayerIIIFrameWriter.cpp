/*
 * Builds and serialises layer III frames for tests. RandomFrame fills a Frame with random
 * block-type sequences, quantised lines, scale factors and scfsi sharing, as allowed by the
 * Features it is given. WriteFrame turns a Frame into a header, an optional CRC, side information
 * and main data, zero-padded to the frame length. The main data is written first into its own
 * BitWriter because its size sets part2_3_length. WriteFrame returns false and leaves the output
 * unchanged when a length field would overflow or the data does not fit. CodeUsage records which
 * Huffman entries and linbits escapes were written, so callers can check coverage over many
 * frames.
 */
#include "tests/audio_mpeg/LayerIIIFrameWriter.h"

#include <algorithm>
#include <cmath>

#include "audio/mpeg/LayerIIIHuffmanCodes.h"
#include "audio/mpeg/LayerIIITables.h"

namespace l3test {
namespace {

// Packs bits most significant first. bit_ is the position within the last byte, and 0 means the
// next bit starts a new byte. count_ is the total number of bits written.
class BitWriter {
public:
  void Put(uint32_t value, unsigned bits) {
    // Writes the low `bits` bits of value, highest first, so Put(5, 3) appends 1, 0, 1.
    for (unsigned i = bits; i-- > 0;) {
      if (bit_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> bit_);
      bit_ = (bit_ + 1) & 7;
    }
    count_ += bits;
  }
  size_t Bits() const { return count_; }
  // Cuts the stream back to `bits` bits. Truncate(13) keeps 2 bytes and masks the second with the
  // low byte of 0xFF00 >> 5, which is 0xF8. That clears stale bits, so a later Put can OR onto
  // zeros.
  void Truncate(size_t bits) {
    count_ = bits;
    bytes_.resize((bits + 7) / 8);
    bit_ = bits & 7;
    if (bit_) bytes_.back() &= uint8_t(0xFF00 >> bit_);
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
  unsigned bit_ = 0;
  size_t count_ = 0;
};

// Bit rates in kbit/s by bit-rate index. Row 1 is for MPEG-1 and row 0 is for the other streams.
// Index 0 gives 0.
const int kBitrates[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                              {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
// Sample rates by rate index. Row 1 is for MPEG-1, row 0 for the other streams, and row 2 for
// lowFamily, which RateOf checks first.
const int kRates[3][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}, {11025, 12000, 8000}};

int RateOf(const Frame& f) { return kRates[f.lowFamily ? 2 : f.mpeg1 ? 1 : 0][f.rateIndex]; }
int BandRow(const Frame& f) { return layer3::BandRowOf(f.mpeg1, !f.lowFamily, f.rateIndex); }

// Packs the four partition lengths into the 9-bit non-MPEG-1 scalefac_compress, with a separate
// range for each lsfBlock. Blocks 3 to 5 double the value and put intensityScale in the low bit.
// Block 0 with slen {2, 1, 3, 0} gives 160 + 16 + 12 = 188. Block 3 with {1, 2, 3} and
// intensityScale 1 gives 2 × 51 + 1 = 103.
unsigned LsfCompress(const GranuleChannel& g) {
  const unsigned* s = g.slen;
  switch (g.lsfBlock) {
    case 0: return s[0] * 80 + s[1] * 16 + s[2] * 4 + s[3];
    case 1: return 400 + (s[0] * 5 + s[1]) * 4 + s[2];
    case 2: return 500 + s[0] * 3 + s[1];
    case 3: return 2 * (s[0] * 36 + s[1] * 6 + s[2]) + g.intensityScale;
    case 4: return 2 * (180 + s[0] * 16 + s[1] * 4 + s[2]) + g.intensityScale;
    default: return 2 * (244 + s[0] * 3 + s[1]) + g.intensityScale;
  }
}

// In MPEG-1, the slen1 and slen2 widths come from kSlen and are split by band group. Other streams
// gather the values in coding order and write each partition's count from kPartitions at that
// partition's slen.
void WriteScaleFactors(const Frame& f, int gr, int ch, BitWriter& w) {
  const GranuleChannel& g = f.gr[gr][ch];
  const LayerIIIGranuleInfo& i = g.info;
  if (f.mpeg1) {
    const unsigned slen1 = layer3::kSlen[0][i.scalefac_compress], slen2 = layer3::kSlen[1][i.scalefac_compress];
    if (i.ShortBlocks()) {
      int sfb = 0;
      if (i.mixed_block_flag) {
        for (; sfb < 8; ++sfb) w.Put(g.scalefacL[sfb], slen1);
        // A mixed block writes long bands 0 to 7, then continues with short bands from band 3.
        sfb = 3;
      }
      for (; sfb < 12; ++sfb)
        for (int win = 0; win < 3; ++win) w.Put(g.scalefacS[sfb][win], sfb < 6 ? slen1 : slen2);
    } else {
      const int groups[5] = {0, 6, 11, 16, 21};
      for (int k = 0; k < 4; ++k) {
        // In granule 1, a group whose scfsi bit is set is not written, because it reuses granule
        // 0's values.
        if (gr == 1 && f.scfsi[ch][k]) continue;
        for (int sfb = groups[k]; sfb < groups[k + 1]; ++sfb) w.Put(g.scalefacL[sfb], k < 2 ? slen1 : slen2);
      }
    }
    return;
  }
  // kind is 0 for long blocks, 1 for short and 2 for mixed. It selects the partition counts in
  // kPartitions.
  const int kind = !i.ShortBlocks() ? 0 : i.mixed_block_flag ? 2 : 1;
  std::vector<unsigned> values;
  if (kind == 0) {
    for (int sfb = 0; sfb < 21; ++sfb) values.push_back(g.scalefacL[sfb]);
  } else {
    int first = 0;
    if (kind == 2) {
      // Mixed blocks here take 6 long bands, not the 8 that MPEG-1 uses.
      for (int sfb = 0; sfb < 6; ++sfb) values.push_back(g.scalefacL[sfb]);
      first = 3;
    }
    for (int sfb = first; sfb < 12; ++sfb)
      for (int win = 0; win < 3; ++win) values.push_back(g.scalefacS[sfb][win]);
  }
  size_t n = 0;
  for (int part = 0; part < 4; ++part)
    for (int k = 0; k < layer3::kPartitions[g.lsfBlock][kind][part]; ++k) w.Put(values[n++], g.slen[part]);
}

// Tables 16 to 23 share one code tree counted under 16, and tables 24 to 31 share one under 24.
// Every other table stands alone, so TreeOf(20) is 16.
int TreeOf(unsigned table) { return table >= 32 ? int(table) : table >= 24 ? 24 : table >= 16 ? 16 : int(table); }

// Magnitudes above 15 are clipped to 15 for the code index, and the excess goes in linbits. The
// order is: code, x excess, x sign, y excess, y sign. With linbits, x = -20 and y = 3, it writes
// the code for (15, 3), then 5, then sign 1, then sign 0. A table without codes writes nothing.
void PutPair(unsigned table, int x, int y, BitWriter& w, CodeUsage* usage) {
  const layer3::HuffmanCode& code = layer3::kPairCodes[table];
  if (!code.codes) return;
  const unsigned linbits = layer3::kLinbits[table];
  const int ax = std::abs(x), ay = std::abs(y);
  const int cx = std::min(ax, 15), cy = std::min(ay, 15);
  const int index = cx * code.ylen + cy;
  if (usage) {
    usage->used[TreeOf(table)][index] = true;
    // Escapes are recorded per table, not per tree, because tables that share a tree differ in
    // linbits.
    if (linbits && (ax > 15 || ay > 15)) usage->escaped[table] = true;
  }
  w.Put(code.codes[index], code.lengths[index]);
  if (linbits && cx == 15) w.Put(ax - 15, linbits);
  if (ax) w.Put(x < 0, 1);
  if (linbits && cy == 15) w.Put(ay - 15, linbits);
  if (ay) w.Put(y < 0, 1);
}

struct Regions {
  unsigned end[3];
};
// Returns the end line of each of the three big-value regions, clipped to 2 × big_values. When
// ShortBlocks() holds, region 0 ends at 3 × shortStart[3] and region 1 takes the rest. Otherwise
// the ends come from longStart, with the index capped at 22. max(r1, r2) keeps the ends in order,
// so big = 200, r1 = 36 and r2 = 300 give {36, 200, 200}.
Regions RegionsOf(const Frame& f, const LayerIIIGranuleInfo& i) {
  const layer3::ScaleFactorBands& b = layer3::kBands[BandRow(f)];
  const unsigned big = 2 * i.big_values;
  unsigned r1, r2;
  if (i.ShortBlocks()) {
    r1 = 3 * b.shortStart[3], r2 = 576;
  } else {
    r1 = b.longStart[std::min(i.region0_count + 1, 22u)];
    r2 = b.longStart[std::min(i.region0_count + i.region1_count + 2, 22u)];
  }
  return {{std::min(r1, big), std::min(std::max(r1, r2), big), big}};
}

// Writes the big-value pairs region by region, each with its own table. Then it writes count1
// quadruples with the selected quad table, each followed by the sign bits of its nonzero values.
// {1, 0, -1, 1} has quad index 8 + 2 + 1 = 11.
void WriteHuffman(const Frame& f, const GranuleChannel& g, BitWriter& w, CodeUsage* usage) {
  const LayerIIIGranuleInfo& i = g.info;
  const Regions r = RegionsOf(f, i);
  unsigned line = 0;
  for (int region = 0; region < 3; ++region)
    for (; line < r.end[region]; line += 2) PutPair(i.table_select[region], g.q[line], g.q[line + 1], w, usage);
  const layer3::HuffmanCode& quad = layer3::kQuadCodes[i.count1table_select];
  for (unsigned k = 0; k < g.count1; k += 4, line += 4) {
    const int* v = g.q + line;
    const int index = std::abs(v[0]) * 8 + std::abs(v[1]) * 4 + std::abs(v[2]) * 2 + std::abs(v[3]);
    w.Put(quad.codes[index], quad.lengths[index]);
    if (usage) usage->used[32 + i.count1table_select][index] = true;
    for (int j = 0; j < 4; ++j)
      if (v[j]) w.Put(v[j] < 0, 1);
  }
}

// Shifts the `bits` low bits of value into a CRC-16 with polynomial 0x8005, most significant bit
// first.
uint16_t Crc16(uint16_t crc, uint32_t value, unsigned bits) {
  for (unsigned i = bits; i-- > 0;) {
    const bool top = crc & 0x8000;
    crc = uint16_t(crc << 1);
    if (top != bool((value >> i) & 1)) crc ^= 0x8005;
  }
  return crc;
}

}  // namespace

// Returns the largest magnitude a table can code. With linbits 4 that is 15 + 15 = 30. Without
// linbits it is xlen - 1, and a table without codes gives 0.
int TableMax(unsigned table) {
  const layer3::HuffmanCode& code = layer3::kPairCodes[table];
  if (!code.codes) return 0;
  const unsigned linbits = layer3::kLinbits[table];
  return linbits ? 15 + (1 << linbits) - 1 : code.xlen - 1;
}

// Flags are sized only for tables that have codes and are their own tree, so each shared tree is
// checked once. The vectors for the other tables stay empty.
CodeUsage::CodeUsage() {
  for (int t = 0; t < 34; ++t) {
    const layer3::HuffmanCode& code = t < 32 ? layer3::kPairCodes[t] : layer3::kQuadCodes[t - 32];
    if (code.codes && TreeOf(t) == t) used[t].assign(size_t(code.xlen) * code.ylen, false);
  }
}

// Complete requires every sized entry to be used and every table from 16 to 31 to have coded an
// escape.
bool CodeUsage::Complete() const {
  for (const std::vector<bool>& table : used)
    for (bool u : table)
      if (!u) return false;
  for (int t = 16; t < 32; ++t)
    if (!escaped[t]) return false;
  return true;
}

// Lists each unused entry and each missing escape, checked against the same conditions as
// Complete.
std::string CodeUsage::Missing() const {
  std::string text;
  for (int t = 0; t < 34; ++t)
    for (size_t i = 0; i < used[t].size(); ++i)
      if (!used[t][i]) text += "table " + std::to_string(t) + " entry " + std::to_string(i) + "; ";
  for (int t = 16; t < 32; ++t)
    if (!escaped[t]) text += "escape of table " + std::to_string(t) + "; ";
  return text;
}

// Works on a copy, because scalefac_compress and part2_3_length are filled in here.
bool WriteFrame(const Frame& frameIn, std::vector<uint8_t>& out, CodeUsage* usage) {
  Frame f = frameIn;
  const int channels = f.mode == 3 ? 1 : 2;
  const int granules = f.mpeg1 ? 2 : 1;

  // Main data first: it decides part2_3_length and scalefac_compress of the side information. Code usage
  // is noted in a copy and kept only when the frame fits.
  CodeUsage noted = usage ? *usage : CodeUsage();
  BitWriter main;
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < channels; ++ch) {
      GranuleChannel& g = f.gr[gr][ch];
      // In streams other than MPEG-1, scalefac_compress comes from the partition lengths and
      // lsfBlock, not from the random fields.
      if (!f.mpeg1) g.info.scalefac_compress = LsfCompress(g);
      const size_t start = main.Bits();
      WriteScaleFactors(f, gr, ch, main);
      WriteHuffman(f, g, main, usage ? &noted : nullptr);
      // Dropping the last truncateBits bits happens before part2_3_length is measured, so the side
      // information describes the shortened data.
      if (g.truncateBits) main.Truncate(main.Bits() - g.truncateBits);
      g.info.part2_3_length = unsigned(main.Bits() - start);
      // part2_3_length is a 12-bit field. The frame is rejected before out or usage is touched.
      if (g.info.part2_3_length >= 4096) return false;
    }

  BitWriter side;
  // main_data_begin is taken from the Frame as given: 9 bits in MPEG-1, 8 otherwise. It is
  // followed by private bits written as 0.
  side.Put(f.mainDataBegin, f.mpeg1 ? 9 : 8);
  side.Put(0, f.mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
  if (f.mpeg1)
    for (int ch = 0; ch < channels; ++ch)
      for (int k = 0; k < 4; ++k) side.Put(f.scfsi[ch][k], 1);
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < channels; ++ch) {
      const LayerIIIGranuleInfo& i = f.gr[gr][ch].info;
      side.Put(i.part2_3_length, 12);
      side.Put(i.big_values, 9);
      side.Put(i.global_gain, 8);
      side.Put(i.scalefac_compress, f.mpeg1 ? 4 : 9);
      side.Put(i.window_switching_flag, 1);
      // A window-switched granule carries the block type, the mixed flag, two tables and three
      // subblock gains instead of three tables and the region counts.
      if (i.window_switching_flag) {
        side.Put(i.block_type, 2);
        side.Put(i.mixed_block_flag, 1);
        side.Put(i.table_select[0], 5);
        side.Put(i.table_select[1], 5);
        for (int k = 0; k < 3; ++k) side.Put(i.subblock_gain[k], 3);
      } else {
        for (int k = 0; k < 3; ++k) side.Put(i.table_select[k], 5);
        side.Put(i.region0_count, 4);
        side.Put(i.region1_count, 3);
      }
      // preflag exists only in MPEG-1 side information.
      if (f.mpeg1) side.Put(i.preflag, 1);
      side.Put(i.scalefac_scale, 1);
      side.Put(i.count1table_select, 1);
    }

  const int bitrate = kBitrates[f.mpeg1 ? 1 : 0][f.bitrateIndex] * 1000;
  // The length is truncated and the padding bit is never set. MPEG-1 at index 14 and 44100 Hz
  // gives 144 × 320000 / 44100 = 1044 bytes. A 22050 Hz stream at index 14 gives 72 × 160000 /
  // 22050 = 522.
  const size_t length = size_t((f.mpeg1 ? 144 : 72) * bitrate / RateOf(f));
  const size_t header = 4 + (f.crc ? 2 : 0);
  // The side information and all main data must fit in this one frame, or WriteFrame returns
  // false.
  if (header + side.Bytes().size() + main.Bytes().size() > length) return false;

  // The header is built from: sync bits, bit 20 set unless lowFamily, bit 19 for MPEG-1, layer
  // bits 01, the protection bit set when there is no CRC, then the bit-rate, rate, mode and
  // mode-extension fields. Padding and the flag bits are 0.
  uint32_t h = 0xFFE00000u | (uint32_t(!f.lowFamily) << 20) | (uint32_t(f.mpeg1) << 19) | (1u << 17) |
               (uint32_t(!f.crc) << 16) | (uint32_t(f.bitrateIndex) << 12) | (uint32_t(f.rateIndex) << 10) |
               (uint32_t(f.mode) << 6) | (uint32_t(f.modeExtension) << 4);
  const size_t at = out.size();
  for (int k = 3; k >= 0; --k) out.push_back(uint8_t(h >> (8 * k)));
  if (f.crc) {
    // The CRC covers the header's last two bytes and then the side information. It is stored right
    // after the header.
    uint16_t crc = Crc16(0xFFFF, h & 0xFFFF, 16);
    for (uint8_t b : side.Bytes()) crc = Crc16(crc, b, 8);
    out.push_back(uint8_t(crc >> 8));
    out.push_back(uint8_t(crc));
  }
  out.insert(out.end(), side.Bytes().begin(), side.Bytes().end());
  out.insert(out.end(), main.Bytes().begin(), main.Bytes().end());
  // out grows only here, after every check has passed, and the zero padding brings the frame to
  // its exact length.
  out.resize(at + length, 0);
  if (usage) *usage = noted;
  return true;
}

namespace {

// Tables 4 and 14 are never picked.
const unsigned kUsableTables[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17,
                                  18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// Returns 0 for half the calls, and always when max is 0. Otherwise the magnitude is 1 to m with a
// random sign, where m is 1, at most 4, at most 15, or in the last case 15 plus 0 to 63 (or max
// itself), never above max. With max = 30 and a pick of 55, m is 30.
int RandomValue(std::mt19937& rng, int max) {
  if (max == 0 || rng() % 2) return 0;
  int m;
  switch (rng() % 4) {  // mostly small values, sometimes anything the table can code
    case 0: m = 1; break;
    case 1: m = std::min(max, 4); break;
    case 2: m = std::min(max, 15); break;
    default: m = std::min(max, int(rng() % 2 ? 15 + rng() % 64 : max)); break;
  }
  const int v = 1 + int(rng() % unsigned(m));
  return rng() % 2 ? -v : v;
}

// After a long or stop block: long or start; after a start or short block: short (maybe mixed) or stop.
void RandomBlock(const Features& ft, std::mt19937& rng, unsigned& last, LayerIIIGranuleInfo& i) {
  // Without block switching every granule stays a default long block, and last is left unchanged.
  i = LayerIIIGranuleInfo{};
  if (!ft.blockSwitching) return;
  // From long or stop, the next block is a start with chance 1/3, else long. From start or short,
  // it is a stop with chance 1/3, else short.
  const bool inShort = last == 1 || last == 2;
  const unsigned coin = rng() % 3;
  if (!inShort) {
    last = coin == 0 ? 1 : 0;
  } else {
    last = coin == 0 ? 3 : 2;
  }
  if (last == 0) return;
  i.window_switching_flag = true;
  i.block_type = last;
  i.mixed_block_flag = last == 2 && ft.mixedBlocks && rng() % 2;
  // WriteFrame writes no region counts for window-switched granules, so these fixed values, 7 or 8
  // plus the remainder to 20, decide how RegionsOf splits them.
  i.region0_count = (i.block_type == 2 && !i.mixed_block_flag) ? 8 : 7;
  i.region1_count = 20 - i.region0_count;
}

void RandomValues(const Features& ft, const Frame& f, std::mt19937& rng, GranuleChannel& g) {
  LayerIIIGranuleInfo& i = g.info;
  // Below 289, 2 × big_values stays within the 576 lines.
  i.big_values = rng() % 289;
  if (!i.window_switching_flag) {
    i.region0_count = rng() % 16;
    i.region1_count = rng() % 8;
  }
  for (unsigned& t : i.table_select) t = kUsableTables[rng() % (sizeof kUsableTables / sizeof *kUsableTables)];
  // Side information carries only two tables for window-switched granules, so the third is held at
  // 0.
  if (i.window_switching_flag) i.table_select[2] = 0;
  const Regions r = RegionsOf(f, i);
  unsigned line = 0;
  for (int region = 0; region < 3; ++region) {
    const unsigned table = i.table_select[region];
    const layer3::HuffmanCode& code = layer3::kPairCodes[table];
    if (ft.everyPair && code.codes) {  // the table's pairs in turn from a random one, escapes included
      const unsigned pairs = unsigned(code.xlen) * code.ylen;
      unsigned pair = rng() % pairs;
      const unsigned linbits = layer3::kLinbits[table];
      auto value = [&](unsigned v) {
        int m = int(v);
        // A value of 15 in a table with linbits gets a random excess below 2^linbits, so escapes
        // are coded.
        if (linbits && v == 15) m += int(rng() % (1u << linbits));
        return rng() % 2 ? -m : m;
      };
      for (; line < r.end[region]; line += 2, pair = (pair + 1) % pairs) {
        g.q[line] = value(pair / code.ylen);
        g.q[line + 1] = value(pair % code.ylen);
      }
      continue;
    }
    // A table without codes has TableMax 0, so its lines stay zero, matching PutPair writing
    // nothing for it.
    for (; line < r.end[region]; ++line) g.q[line] = RandomValue(rng, TableMax(table));
  }
  g.count1 = std::min<unsigned>(4 * (rng() % 40), (576 - line) & ~3u);
  for (unsigned k = 0; k < g.count1; ++k, ++line) g.q[line] = RandomValue(rng, 1);
  i.count1table_select = rng() % 2;
  i.scalefac_scale = rng() % 2;
  for (unsigned& s : i.subblock_gain) s = i.ShortBlocks() ? rng() % 8 : 0;

  // Loudest line about 2^-7 of full scale before the scale factors attenuate.
  double loudest = 1.0;
  for (int v : g.q) loudest = std::max(loudest, std::pow(std::abs(v), 4.0 / 3.0));
  // If the largest |v| is 8, loudest is 16 and the gain is 210 + 4 × floor(log2(1/2048)) = 166.
  // All-zero lines give 182.
  i.global_gain = unsigned(std::clamp(210.0 + 4.0 * std::floor(std::log2(1.0 / 128.0 / loudest)), 0.0, 255.0));
}

// MPEG-1 draws scalefac_compress and then the values within slen1 or slen2 for each band range.
// Other streams pick lsfBlock and partition lengths, then draw the values in the order
// WriteScaleFactors writes them.
void RandomScaleFactors(const Frame& f, std::mt19937& rng, GranuleChannel& g, bool intensityChannel) {
  if (f.mpeg1) {
    // The intensity channel needs three bits for positions 0..7.
    g.info.scalefac_compress = intensityChannel ? (rng() % 2 ? 13 : 15) : rng() % 16;
    g.info.preflag = rng() % 2;
    const unsigned slen1 = layer3::kSlen[0][g.info.scalefac_compress], slen2 = layer3::kSlen[1][g.info.scalefac_compress];
    for (int sfb = 0; sfb < 21; ++sfb) g.scalefacL[sfb] = uint8_t(rng() % (1u << (sfb < 11 ? slen1 : slen2)));
    for (int sfb = 0; sfb < 12; ++sfb)
      for (int w = 0; w < 3; ++w) g.scalefacS[sfb][w] = uint8_t(rng() % (1u << (sfb < 6 ? slen1 : slen2)));
    if (intensityChannel) {  // positions 0..6, 7 marking bands that are not intensity coded
      // Masking to three bits keeps each position within 0 to 7.
      for (auto& v : g.scalefacL) v = uint8_t(v & 7);
      for (auto& band : g.scalefacS)
        for (auto& v : band) v = uint8_t(v & 7);
    }
    return;
  }
  // Lengths within the ranges scalefac_compress can express for the chosen block number.
  static const unsigned kMaxSlen[6][4] = {{4, 4, 3, 3}, {4, 4, 3, 0}, {3, 2, 0, 0},
                                          {4, 5, 5, 0}, {3, 3, 3, 0}, {3, 2, 0, 0}};
  // The intensity channel uses blocks 3 to 5, which LsfCompress encodes together with
  // intensityScale.
  g.lsfBlock = intensityChannel ? 3 + int(rng() % 3) : int(rng() % 3);
  g.intensityScale = rng() % 2;
  for (int p = 0; p < 4; ++p) g.slen[p] = rng() % (kMaxSlen[g.lsfBlock][p] + 1);
  const int kind = !g.info.ShortBlocks() ? 0 : g.info.mixed_block_flag ? 2 : 1;
  // Values in coding order, each within its partition's length.
  std::vector<unsigned> lengths;
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < layer3::kPartitions[g.lsfBlock][kind][p]; ++k) lengths.push_back(g.slen[p]);
  size_t n = 0;
  // Each call consumes the next partition length. A length of 0 gives rng() % 1, which is 0.
  auto next = [&]() { return uint8_t(rng() % (1u << lengths[n++])); };
  if (kind == 0) {
    for (int sfb = 0; sfb < 21; ++sfb) g.scalefacL[sfb] = next();
  } else {
    int first = 0;
    if (kind == 2) {
      for (int sfb = 0; sfb < 6; ++sfb) g.scalefacL[sfb] = next();
      first = 3;
    }
    for (int sfb = first; sfb < 12; ++sfb)
      for (int w = 0; w < 3; ++w) g.scalefacS[sfb][w] = next();
  }
}

}  // namespace

// The bit-rate index is fixed at 14 and the CRC is chosen at random. lastBlock carries each
// channel's block state across calls, so the block sequences stay valid from frame to frame.
Frame RandomFrame(const Features& ft, std::mt19937& rng, unsigned (&lastBlock)[2]) {
  Frame f;
  f.mpeg1 = ft.mpeg1;
  f.lowFamily = ft.lowFamily;
  f.rateIndex = ft.rateIndex;
  f.mode = ft.mode;
  f.modeExtension = ft.mode == 1 ? ft.modeExtension : 0;
  f.bitrateIndex = 14;
  f.crc = rng() % 2;
  const int channels = f.mode == 3 ? 1 : 2;
  const int granules = f.mpeg1 ? 2 : 1;
  // Intensity stereo applies when the mode is joint stereo and bit 0 of the mode extension is set.
  const bool intensity = f.mode == 1 && (f.modeExtension & 1);
  for (int gr = 0; gr < granules; ++gr) {
    LayerIIIGranuleInfo block;
    RandomBlock(ft, rng, lastBlock[0], block);
    for (int ch = 0; ch < channels; ++ch) {
      GranuleChannel& g = f.gr[gr][ch];
      if (ch == 0 || f.mode == 1) {
        g.info = block;  // joint stereo: both channels switch together
        // Channel 1's state follows channel 0's, so both channels keep a valid sequence if a later
        // frame stops sharing.
        lastBlock[ch] = lastBlock[0];
      } else {
        RandomBlock(ft, rng, lastBlock[1], g.info);
      }
      RandomValues(ft, f, rng, g);
      RandomScaleFactors(f, rng, g, intensity && ch == 1);
    }
    if (intensity) {  // the second channel carries data only below a random line (sometimes none)
      // A quarter of the time the cut is 0, which zeroes all of channel 1. Otherwise it falls
      // anywhere from 0 to 576.
      const unsigned cut = rng() % 4 == 0 ? 0 : rng() % 577;
      for (unsigned i = cut; i < 576; ++i) f.gr[gr][1].q[i] = 0;
    }
  }
  // scfsi is drawn only where both granules are long. Copying granule 0's values makes granule 1's
  // data match what a decoder reuses.
  if (f.mpeg1)  // reuse granule 0's long-block scale factors where both granules have long blocks
    for (int ch = 0; ch < channels; ++ch) {
      if (f.gr[0][ch].info.ShortBlocks() || f.gr[1][ch].info.ShortBlocks()) continue;
      const int groups[5] = {0, 6, 11, 16, 21};
      for (int k = 0; k < 4; ++k) {
        f.scfsi[ch][k] = rng() % 2;
        if (!f.scfsi[ch][k]) continue;
        // Granule 1 keeps granule 0's values; they are not written again.
        for (int sfb = groups[k]; sfb < groups[k + 1]; ++sfb) f.gr[1][ch].scalefacL[sfb] = f.gr[0][ch].scalefacL[sfb];
      }
    }
  return f;
}

}  // namespace l3test
