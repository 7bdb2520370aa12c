// Layer III features that lame never writes (intensity stereo, mixed blocks, every Huffman table with
// every code, linbits up to 13 bits, scale-factor reuse, pre-emphasis, subblock gains, count1 table B)
// in random but valid frames, decoded by us and by two independent decoders, mpg123 and ffmpeg. Where the
// two references agree we must agree with both; the few features they read differently are checked
// against the one whose reading follows the standard's text (named in each case).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "audio/mpeg/FileMPEG.h"
#include "tests/audio_mpeg/LayerIIIFrameWriter.h"
#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

using namespace mpegtest;

namespace {

std::vector<float> DecodeWithFfmpeg(const std::string& path) {
  const std::string out = path + ".ff.f32";
  const rztest::RunResult r = rztest::Run("ffmpeg -v error -y -i " + rztest::ShellQuote(path) +
                                          " -f f32le -c:a pcm_f32le " + rztest::ShellQuote(out));
  if (r.status != 0) throw std::runtime_error("ffmpeg failed: " + r.output);
  const std::vector<uint8_t> bytes = rztest::ReadFileBytes(out);
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

enum Reference { kBoth, kMpg123, kFfmpeg };

struct SyntheticCase {
  const char* name;
  l3test::Features features;
  Reference reference;
};

void ExpectClose(const std::vector<int16_t>& ours, const std::vector<float>& reference, const char* who) {
  SCOPED_TRACE(who);
  ASSERT_EQ(ours.size(), reference.size());
  const Comparison c = Compare(ours, reference);
  EXPECT_GT(c.compared, ours.size() * 9 / 10);
  EXPECT_LE(c.worst, 1) << "at sample " << c.worstAt;
  EXPECT_GE(c.EqualShare(), 0.99);
}

// Writes each case's frames, decodes them with us and with the case's reference(s), and notes the code
// words written.
void RunCases(const std::vector<SyntheticCase>& cases, unsigned seed, l3test::CodeUsage& usage) {
  rztest::TempDir dir;
  std::mt19937 rng(seed);
  for (const SyntheticCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    unsigned lastBlock[2] = {0, 0};
    int frames = 0;
    const int wanted = c.features.everyPair ? 60 : 30;
    for (int tries = 0; frames < wanted && tries < 600; ++tries)
      frames += l3test::WriteFrame(l3test::RandomFrame(c.features, rng, lastBlock), bytes, &usage);
    ASSERT_EQ(frames, wanted);
    const std::string path = dir / "synthetic.mp3";
    rztest::WriteFileBytes(path, bytes);

    TFileMPEG file(path);
    ASSERT_EQ(file.FrameCount(), unsigned(wanted));
    const std::vector<int16_t> ours = DecodeWithUs(path);
    double energy = 0.0;
    for (int16_t s : ours) energy += double(s) * s;
    ASSERT_GT(std::sqrt(energy / double(ours.size())), 30.0) << "the frames must carry a signal";
    if (c.reference != kFfmpeg) ExpectClose(ours, DecodeWithMpg123(path), "mpg123");
    if (c.reference != kMpg123) ExpectClose(ours, DecodeWithFfmpeg(path), "ffmpeg");
  }
}

// Features: mpeg1, lowFamily, rateIndex, mode, modeExtension, blockSwitching, mixedBlocks, everyPair.

TEST(LayerIIISynthetic, EveryCodeWordOfEveryTable) {
  l3test::CodeUsage usage;
  RunCases({{"MPEG-1 44.1 mono", {true, false, 0, 3, 0, false, false, true}, kBoth},
            {"MPEG-2 16 stereo", {false, false, 2, 0, 0, false, false, true}, kBoth},
            {"MPEG-1 48 stereo, short blocks", {true, false, 1, 0, 0, true, false, true}, kMpg123}},
           31337, usage);
  // Every code word of every Huffman table, and every linbits escape, went through these comparisons.
  EXPECT_TRUE(usage.Complete()) << usage.Missing();
}

TEST(LayerIIISynthetic, RatesAndStereoKindsAgreeWithBothReferences) {
  l3test::CodeUsage usage;
  RunCases({{"MPEG-1 44.1 mono", {true, false, 0, 3, 0, true, false}, kBoth},
            {"MPEG-1 48 stereo", {true, false, 1, 0, 0, true, false}, kBoth},
            {"MPEG-1 32 mid/side", {true, false, 2, 1, 2, true, false}, kBoth},
            {"MPEG-1 44.1 dual channel", {true, false, 0, 2, 0, true, false}, kBoth},
            {"MPEG-1 44.1 intensity, long blocks", {true, false, 0, 1, 1, false, false}, kBoth},
            {"MPEG-1 48 intensity + mid/side, long blocks", {true, false, 1, 1, 3, false, false}, kBoth},
            {"MPEG-2 22.05 mid/side, long blocks", {false, false, 0, 1, 2, false, false}, kBoth},
            {"MPEG-2 16 mono", {false, false, 2, 3, 0, true, false}, kBoth},
            {"MPEG-2.5 11.025 stereo", {false, true, 0, 0, 0, true, false}, kBoth},
            {"MPEG-2.5 8 mono", {false, true, 2, 3, 0, true, false}, kBoth}},
           4242, usage);
}

// Where mpg123 and ffmpeg read a feature differently, we follow the one whose reading is the standard's.
TEST(LayerIIISynthetic, FeaturesTheReferencesReadDifferently) {
  l3test::CodeUsage usage;
  RunCases({// mpg123 reads short-block intensity positions of the last band differently.
            {"MPEG-1 44.1 intensity + mid/side, short blocks", {true, false, 0, 1, 3, true, false}, kFfmpeg},
            // ffmpeg windows the long part of mixed blocks its own way.
            {"MPEG-1 44.1 mixed blocks, mid/side", {true, false, 0, 1, 2, true, true}, kMpg123},
            {"MPEG-2 22.05 mixed blocks", {false, false, 0, 3, 0, true, true}, kMpg123},
            // ffmpeg's 24 kHz long bands differ from those lame encodes with (around line 330).
            {"MPEG-2 24 mid/side", {false, false, 1, 1, 2, true, false}, kMpg123},
            // ffmpeg reads some short-block granules of joint-stereo frames at these rates differently
            // (lame's own such files decode alike in mpg123 and here, see the lame corpus).
            {"MPEG-2 22.05 mid/side, short blocks", {false, false, 0, 1, 2, true, false}, kMpg123},
            // ffmpeg marks no band "not intensity coded" at these rates; position 7 is that mark.
            {"MPEG-2 22.05 intensity", {false, false, 0, 1, 1, true, false}, kMpg123},
            {"MPEG-2.5 12 intensity + mid/side", {false, true, 1, 1, 3, true, false}, kMpg123}},
           777, usage);
}

}  // namespace
