// Layers I and II against mpg123: streams made by twolame from a test signal, and random but valid
// streams that reach every allocation, scale-factor selection, quantisation class and stereo kind.
// Our output truncates toward zero, so it is compared with trunc(reference x 32768).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio/mpeg/FileMPEG.h"
#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

using namespace mpegtest;

namespace {

// Decodes the file both ways and checks counts before closeness. The size must match mpg123's, and
// also expectedSamples unless that is 0. The closeness checks pass only if more than nine tenths
// of the samples count as compared, none is off by more than 1 LSB, and at least 99% are equal.
void ExpectMatchesMpg123(const std::string& path, size_t expectedSamples = 0) {
  const std::vector<int16_t> ours = DecodeWithUs(path);
  const std::vector<float> reference = DecodeWithMpg123(path);
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(ours.size(), reference.size());
  if (expectedSamples) {
    EXPECT_EQ(ours.size(), expectedSamples);
  }
  const Comparison c = Compare(ours, reference);
  std::printf("%s: %zu samples, %zu compared, %.3f%% equal, worst %d LSB\n",
              path.substr(path.rfind('/') + 1).c_str(), ours.size(), c.compared, 100.0 * c.EqualShare(), c.worst);
  // Integer arithmetic: with 1000 decoded samples the bound is 900, so at least 901 must be
  // compared.
  EXPECT_GT(c.compared, ours.size() * 9 / 10);
  EXPECT_LE(c.worst, 1) << "at sample " << c.worstAt << " of " << ours.size();
  EXPECT_GE(c.EqualShare(), 0.99);
}

// One encoder run: sample rate, channel count, twolame mode letter, bit rate in kbit/s, and
// whether " -p " is added to the command.
struct TwolameCase {
  unsigned rate, channels;
  const char* mode;  // twolame -m
  unsigned kbps;
  bool crc;
};

TEST(Layer12Oracle, TwolameStreamsDecodeAsMpg123DecodesThem) {
  // The cases cover the 44.1, 48 and 32 kHz rates and the 24, 22.05 and 16 kHz rates. They use the
  // s, j, d and m modes, with and without the -p flag.
  const TwolameCase cases[] = {
      {44100, 2, "s", 192, false}, {44100, 2, "j", 128, true},  {44100, 2, "d", 192, false},
      {44100, 1, "m", 64, false},  {44100, 1, "m", 48, true},   {48000, 2, "s", 64, false},
      {48000, 2, "j", 384, true},  {32000, 1, "m", 32, false},  {32000, 2, "j", 256, true},
      {24000, 2, "s", 96, false},  {22050, 2, "j", 64, true},   {16000, 1, "m", 32, false},
      {16000, 2, "d", 160, true},
  };
  rztest::TempDir dir;
  for (const TwolameCase& c : cases) {
    // The name is the rate, mode, bit rate and "p" when crc is set, so {44100, 2, "j", 128, true}
    // becomes "44100j128p". It names the trace and both files.
    const std::string name = std::to_string(c.rate) + c.mode + std::to_string(c.kbps) + (c.crc ? "p" : "");
    SCOPED_TRACE(name);
    const std::string wav = dir / (name + ".wav"), mp2 = dir / (name + ".mp2");
    WriteTestWav(wav, c.rate, c.channels, 1.2);
    const rztest::RunResult r = rztest::Run("twolame --quiet -m " + std::string(c.mode) + " -b " +
                                            std::to_string(c.kbps) + (c.crc ? " -p " : " ") +
                                            rztest::ShellQuote(wav) + " " + rztest::ShellQuote(mp2));
    // A nonzero exit fails this case and shows the encoder's output.
    ASSERT_EQ(r.status, 0) << r.output;
    TFileMPEG file(mp2);
    ASSERT_FALSE(file.IsBad());
    EXPECT_EQ(file.SamplingRate(), c.rate);
    EXPECT_EQ(file.Channels(), c.channels);
    // Twolame writes Layer II streams, so the decoder must report layer 2 before its output is
    // compared.
    EXPECT_EQ(file.Layer(), 2u);
    // TotalSamples is multiplied by the channel count to give the interleaved sample count that
    // both decoders return.
    ExpectMatchesMpg123(mp2, size_t{file.TotalSamples()} * c.channels);
  }
}

// Header fields for one generated stream, and whether its mode extension changes from frame to
// frame.
struct RandomCase {
  const char* name;
  HeaderFields fields;
  bool varyModeExtension;  // joint stereo: a new intensity bound in every frame
};

TEST(Layer12Oracle, RandomStreamsOfEveryTableAndStereoKind) {
  // HeaderFields: extension, version, layer, protection, bit-rate index, rate index, padding, mode, mode extension.
  const RandomCase cases[] = {
      {"I 44.1 stereo", {1, 1, 1, 1, 14, 0, 0, 0, 0}, false},
      {"I 48 joint crc", {1, 1, 1, 0, 12, 1, 0, 1, 0}, true},
      {"I 32 mono", {1, 1, 1, 1, 6, 2, 0, 3, 0}, false},
      {"I 32 dual crc", {1, 1, 1, 0, 10, 2, 1, 2, 0}, false},
      {"I 22.05 joint", {1, 0, 1, 1, 14, 0, 0, 1, 0}, true},
      {"I 8 mono", {0, 0, 1, 1, 5, 2, 0, 3, 0}, false},
      {"II table a 48 stereo", {1, 1, 2, 1, 14, 1, 0, 0, 0}, false},
      {"II table b 44.1 joint crc", {1, 1, 2, 0, 14, 0, 0, 1, 0}, true},
      {"II table b 32 mono", {1, 1, 2, 1, 13, 2, 0, 3, 0}, false},
      {"II table a 44.1 mono 80", {1, 1, 2, 1, 5, 0, 0, 3, 0}, false},
      {"II table c 48 stereo 64", {1, 1, 2, 1, 4, 1, 0, 0, 0}, false},
      {"II table c 44.1 joint 96", {1, 1, 2, 0, 6, 0, 1, 1, 0}, true},
      {"II table d 32 stereo 96", {1, 1, 2, 1, 6, 2, 0, 2, 0}, false},
      {"II table d 32 mono 48", {1, 1, 2, 0, 2, 2, 0, 3, 0}, false},
      {"II 24 joint", {1, 0, 2, 1, 14, 1, 0, 1, 0}, true},
      {"II 16 mono crc", {1, 0, 2, 0, 12, 2, 0, 3, 0}, false},
      {"II 22.05 stereo", {1, 0, 2, 1, 10, 0, 0, 0, 0}, false},
      {"II 8 mono", {0, 0, 2, 1, 8, 2, 0, 3, 0}, false},
      {"II 11.025 joint crc", {0, 0, 2, 0, 12, 0, 1, 1, 0}, true},
      {"II 12 dual", {0, 0, 2, 1, 6, 1, 0, 2, 0}, false},
  };
  rztest::TempDir dir;
  // A fixed seed makes the random streams the same on every run, so a failure can be reproduced.
  std::mt19937 rng(2024);
  int index = 0;
  for (const RandomCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    const int frames = c.fields.layer == 1 ? 40 : 16;
    for (int i = 0; i < frames; ++i) {
      HeaderFields f = c.fields;
      // The mode extension cycles through 0 to 3, one value per frame.
      if (c.varyModeExtension) f.modeExtension = static_cast<unsigned>(i % 4);
      Append(bytes, MakeRandomFrame(f, rng));
    }
    const std::string path = dir / ("random" + std::to_string(index++) + ".mpa");
    rztest::WriteFileBytes(path, bytes);
    // Mode 3 is the one-channel mode, and the other modes decode to two channels.
    const unsigned channels = c.fields.mode == 3 ? 1 : 2;
    // "I 48 joint crc" expects 40 × 384 × 2 = 30720 samples, and "II 8 mono" expects 16 × 1152 × 1
    // = 18432.
    ExpectMatchesMpg123(path, size_t(frames) * (c.fields.layer == 1 ? 384 : 1152) * channels);
  }
}

}  // namespace
