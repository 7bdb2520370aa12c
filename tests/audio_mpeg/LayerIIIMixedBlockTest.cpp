// The mixed-block flag on start, short and stop blocks (block types 1, 2 and 3), as the block-switching
// compliance stream sets it: a short mono stream from lame with short blocks, its side information patched
// to set the flag, decoded by us and by mpg123. The flag puts the two lowest subbands of a start or stop
// block under the normal window; a wrong window there shows in that granule and, through the overlap, in
// the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "audio/mpeg/FileMPEG.h"
#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

using namespace mpegtest;

namespace {

// A quiet high tone with bursts of high-passed noise every 60 ms, so that lame starts and stops short
// blocks often, and the low bands often need no scale factors.
void WriteBurstWav(const std::string& path, double seconds) {
  const unsigned rate = 44100;
  std::vector<uint8_t> bytes;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  double previous = 0.0;
  for (size_t i = 0; i < size_t(rate * seconds); ++i) {
    const double t = double(i) / rate;
    double v = 0.1 * std::sin(2 * M_PI * 3000.0 * t);
    if (std::fmod(t, 0.06) < 0.004) {
      const double n = noise(rng);
      v += 0.4 * (n - previous);
      previous = n;
    }
    const auto s = uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)));
    bytes.push_back(uint8_t(s));
    bytes.push_back(uint8_t(s >> 8));
  }
  const std::string raw = path + ".raw";
  rztest::WriteFileBytes(raw, bytes);
  const rztest::RunResult r = rztest::Run("sox -t raw -r 44100 -e signed -b 16 -c 1 " + rztest::ShellQuote(raw) +
                                          " " + rztest::ShellQuote(path));
  ASSERT_EQ(r.status, 0) << r.output;
}

// Bit access to a frame's side information.
unsigned GetBits(const uint8_t* p, unsigned at, unsigned n) {
  unsigned v = 0;
  for (unsigned i = 0; i < n; ++i) v = v << 1 | ((p[(at + i) / 8] >> (7 - (at + i) % 8)) & 1);
  return v;
}
void SetBit(uint8_t* p, unsigned at) { p[at / 8] |= uint8_t(0x80 >> (at % 8)); }

struct PatchCount {
  unsigned frames = 0;
  unsigned flagged[4] = {};  // granules given the flag, by block type
};

// Sets the mixed-block flag in every window-switching granule whose block type is in `types` (a bit per
// type), in an MPEG-1 mono layer III stream without CRC. On a start or stop block the flag changes only
// the reconstruction. On a short block it also changes which scale factors are read; only short blocks
// whose first scale factors take no bits (slen1 = 0) keep their data aligned and are flagged.
PatchCount SetMixedFlags(std::vector<uint8_t>& mp3, unsigned types) {
  static const unsigned kBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const unsigned kRates[4] = {44100, 48000, 32000, 0};
  PatchCount count;
  size_t pos = 0;
  while (pos + 4 + 17 <= mp3.size()) {
    const uint8_t* h = &mp3[pos];
    if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA) {  // MPEG-1 layer III, no CRC
      ++pos;
      continue;
    }
    const unsigned bitrate = kBitrates[h[2] >> 4], rate = kRates[(h[2] >> 2) & 3];
    if (bitrate == 0 || rate == 0 || (h[3] >> 6) != 3) {  // mono only
      ++pos;
      continue;
    }
    const size_t length = 144000 * bitrate / rate + ((h[2] >> 1) & 1);
    uint8_t* side = &mp3[pos + 4];
    ++count.frames;
    for (unsigned gr = 0; gr < 2; ++gr) {
      const unsigned g = 18 + 59 * gr;  // main_data_begin 9, private 5, scfsi 4; 59 bits per granule
      if (GetBits(side, g + 33, 1) == 0) continue;  // no window switching
      const unsigned type = GetBits(side, g + 34, 2);
      if (!(types & (1u << type))) continue;
      if (type == 2 && GetBits(side, g + 29, 4) >= 4) continue;  // scalefac_compress 0..3: slen1 = 0
      SetBit(side, g + 36);
      ++count.flagged[type];
    }
    pos += length;
  }
  return count;
}

}  // namespace

TEST(LayerIIIMixedBlocks, StartShortAndStopBlocksWithTheMixedFlagDecodeAsMpg123DecodesThem) {
  rztest::TempDir dir;
  const std::string wav = dir / "in.wav", mp3 = dir / "lame.mp3";
  WriteBurstWav(wav, 1.5);
  const rztest::RunResult r =
      rztest::Run("lame --quiet -m m -b 128 " + rztest::ShellQuote(wav) + " " + rztest::ShellQuote(mp3));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<uint8_t> plain = rztest::ReadFileBytes(mp3);

  struct Case {
    const char* name;
    unsigned types;  // bit per block type
  };
  const Case cases[] = {
      {"start blocks", 1u << 1}, {"stop blocks", 1u << 3}, {"short blocks", 1u << 2},
      {"start and stop blocks", (1u << 1) | (1u << 3)}, {"every window-switching block", 0xE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> patched = plain;
    const PatchCount n = SetMixedFlags(patched, c.types);
    ASSERT_GT(n.frames, 10u);
    for (unsigned type = 1; type <= 3; ++type) {
      if (!(c.types & (1u << type))) continue;
      EXPECT_GE(n.flagged[type], type == 2 ? 1u : 5u) << "block type " << type;
    }
    const std::string path = dir / "mixed.mp3";
    rztest::WriteFileBytes(path, patched);

    TFileMPEG file(path);
    ASSERT_FALSE(file.IsBad());
    const std::vector<int16_t> ours = DecodeWithUs(path);
    const std::vector<float> reference = DecodeWithMpg123(path);
    ASSERT_EQ(ours.size(), reference.size());
    const Comparison cmp = Compare(ours, reference);
    EXPECT_GT(cmp.compared, ours.size() * 9 / 10);
    EXPECT_LE(cmp.worst, 1) << "at sample " << cmp.worstAt;
    EXPECT_GE(cmp.EqualShare(), 0.99);
  }
}
