// The pieces of the layer III decoder on their own: Huffman tables and their decoding, the IMDCT, the
// bit reservoir, and the frame procedure's handling of frames it cannot decode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "audio/mpeg/Bit_Reserve.h"
#include "audio/mpeg/FileMPEG.h"
#include "audio/mpeg/InverseMdct.h"
#include "audio/mpeg/LayerIIIFrameDecoder.h"
#include "audio/mpeg/LayerIIIHuffman.h"
#include "audio/mpeg/LayerIIIHuffmanCodes.h"
#include "audio/mpeg/LayerIIITables.h"
#include "tests/audio_mpeg/LayerIIIFrameWriter.h"
#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

namespace {

// Every table is a complete prefix code (the Kraft sum of a prefix-free code is 1 exactly when no bit
// sequence is left without a code word), and every code word decodes to its own value and length whatever
// bits follow it.
TEST(LayerIIIHuffman, TablesAreCompletePrefixCodesAndDecodeEveryWord) {
  std::mt19937_64 rng(5);
  auto check = [&](const layer3::HuffmanCode& code, const layer3::HuffmanLookup& lookup, bool quad, int table) {
    SCOPED_TRACE(table);
    const int count = code.xlen * code.ylen;
    double kraft = 0.0;
    std::set<std::string> words;
    for (int i = 0; i < count; ++i) {
      const unsigned len = code.lengths[i];
      kraft += std::ldexp(1.0, -int(len));
      std::string w;
      for (int b = int(len) - 1; b >= 0; --b) w += char('0' + ((code.codes[i] >> b) & 1));
      words.insert(w);
      for (int trial = 0; trial < 4; ++trial) {
        const uint64_t tail = rng() >> len;
        const uint64_t window = (uint64_t(code.codes[i]) << (64 - len)) | tail;
        unsigned got = 0;
        const unsigned value = lookup.Decode(window, got);
        EXPECT_EQ(got, len) << "entry " << i;
        EXPECT_EQ(value, quad ? unsigned(i) : unsigned((i / code.ylen) * 16 + i % code.ylen)) << "entry " << i;
      }
    }
    EXPECT_EQ(kraft, 1.0);
    EXPECT_EQ(words.size(), size_t(count));  // no two entries share a word
    for (const std::string& a : words)
      for (const std::string& b : words)
        EXPECT_FALSE(a != b && b.compare(0, a.size(), a) == 0) << a << " is a prefix of " << b;
  };
  for (int t = 0; t < layer3::kPairTableCount; ++t) {
    EXPECT_EQ(layer3::kPairCodes[t].codes == nullptr, layer3::PairLookup(t).empty());
    if (layer3::kPairCodes[t].codes) check(layer3::kPairCodes[t], layer3::PairLookup(t), false, t);
  }
  for (int t = 0; t < 2; ++t) check(layer3::kQuadCodes[t], layer3::QuadLookup(t), true, 32 + t);
}

// The fast IMDCT equals the textbook sum, windowed, for every block type.
TEST(LayerIIIInverseMdct, EqualsTheDirectSumForEveryBlockType) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  auto longWindow = [](int type, int i) {
    const double sine = std::sin(M_PI / 36 * (i + 0.5));
    if (type == 0) return sine;
    if (type == 1) return i < 18 ? sine : i < 24 ? 1.0 : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5)) : 0.0;
    return i < 6 ? 0.0 : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : sine;
  };
  for (int trial = 0; trial < 20; ++trial) {
    float in[18], out[36];
    for (float& x : in) x = value(rng);
    for (int type : {0, 1, 3}) {
      InverseMdct(in, out, unsigned(type));
      for (int i = 0; i < 36; ++i) {
        double sum = 0.0;
        for (int k = 0; k < 18; ++k) sum += in[k] * std::cos(M_PI / 72 * (2 * i + 19) * (2 * k + 1));
        EXPECT_NEAR(out[i], sum * longWindow(type, i), 2e-5) << "type " << type << " output " << i;
      }
    }
    InverseMdct(in, out, 2);
    double expected[36] = {};
    for (int w = 0; w < 3; ++w)
      for (int i = 0; i < 12; ++i) {
        double sum = 0.0;
        for (int k = 0; k < 6; ++k) sum += in[w + 3 * k] * std::cos(M_PI / 24 * (2 * i + 7) * (2 * k + 1));
        expected[6 + 6 * w + i] += sum * std::sin(M_PI / 12 * (i + 0.5));
      }
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(out[i], expected[i], 2e-5) << "short output " << i;
  }
}

// The reservoir reads the bytes it was given as one bit stream across frames and compactions; reads beyond
// the stored data give zeros.
TEST(LayerIIIReservoir, ReadsAcrossFramesAndCompactions) {
  Bit_Reserve reserve;
  std::mt19937 rng(3);
  std::vector<uint8_t> all;
  uint64_t read = 0;
  for (int frame = 0; frame < 60; ++frame) {
    std::vector<uint8_t> data(1 + rng() % 1400);
    for (uint8_t& b : data) b = uint8_t(rng());
    reserve.PutBytes(data.data(), data.size());
    all.insert(all.end(), data.begin(), data.end());
    ASSERT_EQ(reserve.Stored(), all.size());
    // Read up to the newest data, starting at most Bit_Reserve::kKeep bytes before this frame.
    const uint64_t earliest = (all.size() - data.size() - std::min<size_t>(all.size() - data.size(), Bit_Reserve::kKeep)) * 8;
    if (read < earliest) read = earliest;
    reserve.SetPosition(read);
    while (read + 32 <= all.size() * 8) {
      const unsigned n = 1 + rng() % 32;
      uint32_t expected = 0;
      for (unsigned i = 0; i < n; ++i) {
        const uint64_t bit = read + i;
        expected = (expected << 1) | ((all[bit / 8] >> (7 - bit % 8)) & 1);
      }
      ASSERT_EQ(reserve.GetBits(n), expected) << "at bit " << read;
      read += n;
    }
  }
  reserve.SetPosition(reserve.Stored() * 8);
  EXPECT_EQ(reserve.GetBits(32), 0u);
  reserve.SetPosition(reserve.Stored() * 8 + 100000);
  EXPECT_EQ(reserve.GetBits(17), 0u);
}

class CountingSink final : public ILayerIIISubbandSink {
public:
  void PutGranule(int channel, const float (&rows)[18][32]) override {
    ++granules;
    for (const auto& row : rows)
      for (float v : row) energy[channel] += double(v) * v;
  }
  int granules = 0;
  double energy[2] = {0.0, 0.0};
};

struct WrittenFrame {
  std::vector<uint8_t> bytes;
  size_t side = 0, main = 0, mainBytes = 0;
};

// One mono MPEG-1 frame from the writer, split into its parts.
WrittenFrame MonoFrame(unsigned seed, unsigned mainDataBegin = 0) {
  std::mt19937 rng(seed);
  l3test::Features features{true, false, 0, 3, 0, false, false};
  unsigned last[2] = {0, 0};
  WrittenFrame f;
  for (;;) {
    l3test::Frame frame = l3test::RandomFrame(features, rng, last);
    frame.crc = false;
    frame.mainDataBegin = mainDataBegin;
    if (l3test::WriteFrame(frame, f.bytes)) break;
  }
  f.side = 4;
  f.main = 4 + 17;
  f.mainBytes = f.bytes.size() - f.main;
  return f;
}

bool Decode(LayerIIIFrameDecoder& decoder, const WrittenFrame& f, CountingSink& sink) {
  LayerIIIFrameFormat format;
  format.mpeg1 = true;
  format.bandRow = layer3::kRow44100;
  format.mode = 3;
  return decoder.DecodeFrame(format, f.bytes.data() + f.side, f.bytes.data() + f.main, f.mainBytes, sink);
}

// A frame whose main data begins before anything the reservoir holds (as after a seek) is not decoded and
// delivers nothing; its data stays for the frames after it.
TEST(LayerIIIFrameProcedure, ReservoirShortfallGivesNothingAndKeepsTheData) {
  LayerIIIFrameDecoder decoder;
  CountingSink sink;
  EXPECT_FALSE(Decode(decoder, MonoFrame(1, 300), sink));
  EXPECT_EQ(sink.granules, 0);
  // The first frame's own data (about 1000 bytes) is now stored, so a frame reaching 300 bytes back can be
  // read (from bytes that were never granule data: the decoder only needs them to exist).
  EXPECT_TRUE(Decode(decoder, MonoFrame(2, 300), sink));
  EXPECT_EQ(sink.granules, 2);
  // A frame starting in its own data reads its granules exactly.
  const uint64_t misaligned = decoder.MisalignedGranules();
  EXPECT_TRUE(Decode(decoder, MonoFrame(3, 0), sink));
  EXPECT_EQ(sink.granules, 4);
  EXPECT_GT(sink.energy[0], 0.0);
  EXPECT_EQ(decoder.MisalignedGranules(), misaligned);

  // After a reset the reservoir is empty again.
  decoder.Reset();
  EXPECT_FALSE(Decode(decoder, MonoFrame(4, 1), sink));
  EXPECT_EQ(sink.granules, 4);
}

// Window switching with block type 0 is invalid side information: the frame is refused.
TEST(LayerIIIFrameProcedure, BlockTypeZeroWithWindowSwitchingIsRefused) {
  WrittenFrame f = MonoFrame(5);
  // Mono MPEG-1 side information: main_data_begin 9, private 5, scfsi 4, then granule 0: part2_3_length
  // 12, big_values 9, global_gain 8, scalefac_compress 4, window_switching_flag at bit 51, block_type next.
  uint8_t* side = f.bytes.data() + f.side;
  auto setBit = [&](int bit, bool on) {
    if (on)
      side[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    else
      side[bit / 8] &= uint8_t(~(0x80 >> (bit % 8)));
  };
  setBit(51, true);
  setBit(52, false);
  setBit(53, false);
  LayerIIIFrameDecoder decoder;
  CountingSink sink;
  EXPECT_FALSE(Decode(decoder, f, sink));
  EXPECT_EQ(sink.granules, 0);
  EXPECT_EQ(decoder.SideInfo().gr[0][0].block_type, 0u);
}

// Decoding is a function of the frames since the last reset: the same frames after a reset give the same
// subband samples, the first granule overlapping with zeros.
TEST(LayerIIIFrameProcedure, ResetStartsOverWithZeroOverlap) {
  const WrittenFrame a = MonoFrame(6), b = MonoFrame(7);
  LayerIIIFrameDecoder decoder;
  CountingSink first, second;
  ASSERT_TRUE(Decode(decoder, a, first));
  ASSERT_TRUE(Decode(decoder, b, first));
  decoder.Reset();
  ASSERT_TRUE(Decode(decoder, a, second));
  ASSERT_TRUE(Decode(decoder, b, second));
  EXPECT_EQ(first.energy[0], second.energy[0]);
}

// A count1 quadruple that runs past part2_3_length is not part of the granule: the decoder drops it and
// rewinds to the part's end, as both reference decoders do.
TEST(LayerIIIFrameProcedure, QuadrupleRunningPastThePartIsDropped) {
  std::mt19937 rng(12);
  l3test::Features features{true, false, 0, 0, 0, true, false};
  unsigned last[2] = {0, 0};
  std::vector<uint8_t> bytes;
  int truncated = 0;
  for (int frames = 0; frames < 20;) {
    l3test::Frame frame = l3test::RandomFrame(features, rng, last);
    for (auto& granule : frame.gr)
      for (auto& g : granule)
        if (g.count1 >= 4 && rng() % 2) {
          // Zero the last quadruple so that the sign bits do not matter, then cut into its code word.
          const unsigned end = 2 * g.info.big_values + g.count1;
          for (unsigned i = end - 4; i < end; ++i) g.q[i] = 0;
          g.truncateBits = 1;
        }
    if (l3test::WriteFrame(frame, bytes)) {
      ++frames;
      for (auto& granule : frame.gr)
        for (auto& g : granule) truncated += g.truncateBits != 0;
    }
  }
  ASSERT_GT(truncated, 10);
  rztest::TempDir dir;
  const std::string path = dir / "cut.mp3";
  rztest::WriteFileBytes(path, bytes);
  const std::vector<int16_t> ours = mpegtest::DecodeWithUs(path);
  const mpegtest::Comparison c = mpegtest::Compare(ours, mpegtest::DecodeWithMpg123(path));
  EXPECT_GT(c.compared, ours.size() * 9 / 10);
  EXPECT_LE(c.worst, 1) << "at sample " << c.worstAt;
  EXPECT_GE(c.EqualShare(), 0.99);
}

// Granules with no big values: every non-zero line comes from the count1 region, which then starts at
// line 0. Checked against mpg123 for each block kind and both count1 tables.
TEST(LayerIIIFrameProcedure, GranulesOfCount1ValuesAlone) {
  std::mt19937 rng(14);
  l3test::Features features{true, false, 0, 0, 0, true, true};
  unsigned last[2] = {0, 0};
  std::vector<uint8_t> bytes;
  int granules = 0, shortOnes = 0;
  for (int frames = 0; frames < 16;) {
    l3test::Frame frame = l3test::RandomFrame(features, rng, last);
    for (auto& granule : frame.gr)
      for (auto& g : granule) {
        for (int& v : g.q) v = 0;
        g.info.big_values = 0;
        g.count1 = 4 * (20 + rng() % 100);
        for (unsigned k = 0; k < g.count1; ++k) g.q[k] = int(rng() % 3) - 1;
        g.info.global_gain = 182;  // the loudest line, 1, at about 2^-7 of full scale
      }
    if (l3test::WriteFrame(frame, bytes)) {
      ++frames;
      for (auto& granule : frame.gr)
        for (auto& g : granule) {
          ++granules;
          shortOnes += g.info.ShortBlocks();
        }
    }
  }
  ASSERT_EQ(granules, 16 * 2 * 2);
  EXPECT_GT(shortOnes, 0);
  rztest::TempDir dir;
  const std::string path = dir / "count1.mp3";
  rztest::WriteFileBytes(path, bytes);
  const std::vector<int16_t> ours = mpegtest::DecodeWithUs(path);
  ASSERT_EQ(ours.size(), 16u * 1152 * 2);
  double energy = 0.0;
  for (int16_t s : ours) energy += double(s) * s;
  EXPECT_GT(std::sqrt(energy / double(ours.size())), 30.0) << "the count1 values must sound";
  const mpegtest::Comparison c = mpegtest::Compare(ours, mpegtest::DecodeWithMpg123(path));
  EXPECT_GT(c.compared, ours.size() * 9 / 10);
  EXPECT_LE(c.worst, 1) << "at sample " << c.worstAt;
  EXPECT_GE(c.EqualShare(), 0.99);
}

// A one-channel stream decodes its one channel whatever output mode is asked for.
TEST(LayerIIIFrameProcedure, SingleChannelStreamIgnoresTheSelector) {
  std::mt19937 rng(13);
  l3test::Features features{true, false, 1, 3, 0, true, false};
  unsigned last[2] = {0, 0};
  std::vector<uint8_t> bytes;
  for (int frames = 0; frames < 8;) frames += l3test::WriteFrame(l3test::RandomFrame(features, rng, last), bytes);
  rztest::TempDir dir;
  const std::string path = dir / "mono.mp3";
  rztest::WriteFileBytes(path, bytes);
  const std::vector<int16_t> both = mpegtest::DecodeWithUs(path, 0);
  ASSERT_EQ(both.size(), 8u * 1152);
  for (unsigned mode : {1u, 2u, 3u}) EXPECT_EQ(mpegtest::DecodeWithUs(path, mode), both) << "mode " << mode;
}

}  // namespace
