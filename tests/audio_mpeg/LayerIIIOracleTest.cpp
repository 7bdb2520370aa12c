// Layer III against mpg123 on files that lame makes at test time: all nine sampling rates, one and two
// channels, stereo, joint, forced mid/side and dual channel, CBR and VBR, with and without CRC, tones
// (long blocks) and bursts (short blocks). Our output truncates toward zero, so it is compared with
// trunc(reference x 32768); the RMS difference to the unquantised reference shows that truncation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "audio/mpeg/FileMPEG.h"
#include "audio/mpeg/LayerIIISideInfo.h"
#include "audio/mpeg/THeaderMPEG.h"
#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

using namespace mpegtest;

namespace {

// Quiet tones with bursts of noise every 180 ms: the bursts make lame switch to short blocks.
void WriteBurstWav(const std::string& path, unsigned rate, unsigned channels, double seconds) {
  std::vector<int16_t> pcm;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  const size_t frames = size_t(rate * seconds);
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    const bool burst = std::fmod(t, 0.18) < 0.012;
    for (unsigned c = 0; c < channels; ++c) {
      double v = 0.2 * std::sin(2 * M_PI * (c ? 523.0 : 392.0) * t) + (burst ? 0.6 * noise(rng) : 0.0);
      pcm.push_back(int16_t(std::lround(v * 32767.0)));
    }
  }
  const std::string raw = path + ".raw";
  std::vector<uint8_t> bytes(pcm.size() * 2);
  std::memcpy(bytes.data(), pcm.data(), bytes.size());
  rztest::WriteFileBytes(raw, bytes);
  const rztest::RunResult r = rztest::Run("sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " +
                                          std::to_string(channels) + " " + rztest::ShellQuote(raw) + " " +
                                          rztest::ShellQuote(path));
  ASSERT_EQ(r.status, 0) << r.output;
}

void Lame(const std::string& options, const std::string& wav, const std::string& mp3) {
  const rztest::RunResult r =
      rztest::Run("lame --quiet " + options + " " + rztest::ShellQuote(wav) + " " + rztest::ShellQuote(mp3));
  ASSERT_EQ(r.status, 0) << r.output;
}

// Granules of the file whose blocks are short (block type 2), read from the side information.
unsigned ShortGranules(const std::string& path) {
  TFileMPEG file(path);
  if (file.IsBad()) return 0;
  THeaderMPEG header(mpeg::OpenFileSource(path), 0, 0);
  unsigned count = 0;
  for (bool ok = header.SeekToFrame(0); ok; ok = header.ReadHeader()) {
    const mpeg::MpegFrameHeader& h = header.Header();
    if (h.layer != 3) continue;
    LayerIIISideInfo side;
    if (!ParseLayerIIISideInfo(header.Body() + (h.HasCrc() ? 2 : 0), h.versionBit, int(h.channels), side)) continue;
    for (int gr = 0; gr < (h.versionBit ? 2 : 1); ++gr)
      for (unsigned ch = 0; ch < h.channels; ++ch) count += side.gr[gr][ch].ShortBlocks();
  }
  return count;
}

struct LameOracleCase {
  unsigned rate, channels;
  const char* options;
  bool bursts;  // short blocks expected
};

TEST(LayerIIIOracle, LameStreamsOfEveryRateAndModeDecodeAsMpg123DecodesThem) {
  const LameOracleCase cases[] = {
      {44100, 2, "-b 128", false},          {44100, 2, "-m s -V 2", true},     {44100, 2, "-m f -b 192 -p", true},
      {44100, 2, "-m d -b 160", false},     {44100, 1, "-b 96", true},         {48000, 1, "-b 64 -p", false},
      {48000, 2, "-V 0", true},             {32000, 2, "-m j -V 5", true},     {32000, 1, "-b 48", false},
      {22050, 2, "-b 64 -p", true},         {22050, 1, "-V 6", false},         {24000, 2, "-m s -b 96", true},
      {24000, 1, "-V 4", false},            {16000, 2, "-b 32", true},         {16000, 1, "-b 24 -p", false},
      {11025, 1, "-b 24", true},            {11025, 2, "-V 7 -p", true},       {12000, 2, "-b 32", true},
      {12000, 1, "-V 3", false},            {8000, 1, "-b 16 -p", true},       {8000, 2, "-b 24", true},
  };
  rztest::TempDir dir;
  for (const LameOracleCase& c : cases) {
    const std::string name = std::to_string(c.rate) + "_" + std::to_string(c.channels) + "_" + c.options;
    SCOPED_TRACE(name);
    const std::string wav = dir / "in.wav", mp3 = dir / "out.mp3";
    if (c.bursts) {
      WriteBurstWav(wav, c.rate, c.channels, 1.0);
    } else {
      WriteTestWav(wav, c.rate, c.channels, 1.0, 0.4);
    }
    Lame(c.options, wav, mp3);

    TFileMPEG file(mp3);
    ASSERT_FALSE(file.IsBad());
    ASSERT_EQ(file.SamplingRate(), c.rate) << "lame resampled";
    ASSERT_EQ(file.Channels(), c.channels);
    ASSERT_EQ(file.Layer(), 3u);
    if (c.bursts) {
      EXPECT_GT(ShortGranules(mp3), 4u);
    }

    const std::vector<int16_t> ours = DecodeWithUs(mp3);
    const std::vector<float> reference = DecodeWithMpg123(mp3);
    EXPECT_EQ(ours.size(), size_t{file.TotalSamples()} * c.channels);
    ASSERT_EQ(ours.size(), reference.size());
    const Comparison cmp = Compare(ours, reference);
    EXPECT_GT(cmp.compared, ours.size() * 9 / 10);
    EXPECT_LE(cmp.worst, 1) << "at sample " << cmp.worstAt;
    EXPECT_GE(cmp.EqualShare(), 0.99);
  }
}

TEST(LayerIIIOracle, SweepAtMinus20dBFSIsTruncatedReference) {
  rztest::TempDir dir;
  const std::string wav = dir / "sweep.wav", mp3 = dir / "sweep.mp3";
  ASSERT_EQ(rztest::Run("sox -n -r 44100 -c 2 -b 16 " + rztest::ShellQuote(wav) + " synth 4 sine 20:20000 gain -20").status, 0);
  Lame("-b 128", wav, mp3);
  const std::vector<int16_t> ours = DecodeWithUs(mp3);
  const std::vector<float> reference = DecodeWithMpg123(mp3);
  ASSERT_EQ(ours.size(), reference.size());
  const Comparison cmp = Compare(ours, reference);
  EXPECT_LE(cmp.worst, 1);
  EXPECT_GE(cmp.EqualShare(), 0.99);
  double sum = 0.0, signal = 0.0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const double r = double(reference[i]) * 32768.0;
    sum += (ours[i] - r) * (ours[i] - r);
    signal += r * r;
  }
  const double rms = std::sqrt(sum / double(ours.size()));
  // The sweep is really there: -20 dBFS is an RMS of 2317, less what the encoder cuts above 16 kHz.
  EXPECT_GT(std::sqrt(signal / double(ours.size())), 1800.0);
  EXPECT_GE(rms, 0.50);
  EXPECT_LE(rms, 0.65);
}

// Output modes: one channel of a stereo file, and the mix of both, which is the spectral average and so,
// the synthesis being linear, the average of the reference's channels.
TEST(LayerIIIOracle, SingleChannelAndMixedOutputModes) {
  rztest::TempDir dir;
  const std::string wav = dir / "in.wav", mp3 = dir / "out.mp3";
  WriteBurstWav(wav, 44100, 2, 1.0);
  Lame("-m j -V 3", wav, mp3);
  const std::vector<float> both = DecodeWithMpg123(mp3);
  for (unsigned mode : {1u, 2u, 3u}) {
    SCOPED_TRACE(mode);
    std::vector<float> expected(both.size() / 2);
    for (size_t i = 0; i < expected.size(); ++i) {
      const float l = both[2 * i], r = both[2 * i + 1];
      expected[i] = mode == 1 ? l : mode == 2 ? r : (l + r) * 0.5f;
    }
    const std::vector<int16_t> ours = DecodeWithUs(mp3, mode);
    ASSERT_EQ(ours.size(), expected.size());
    const Comparison cmp = Compare(ours, expected);
    EXPECT_GT(cmp.compared, ours.size() * 9 / 10);
    EXPECT_LE(cmp.worst, 1) << "at sample " << cmp.worstAt;
    EXPECT_GE(cmp.EqualShare(), 0.99);
  }
}

TEST(LayerIIIOracle, FreeFormatIsRefusedCleanly) {
  rztest::TempDir dir;
  const std::string wav = dir / "in.wav", mp3 = dir / "free.mp3";
  WriteTestWav(wav, 44100, 2, 0.5);
  Lame("--freeformat -b 320", wav, mp3);
  // The frames are there (mpg123 reads them) but carry bit-rate index 0.
  EXPECT_FALSE(DecodeWithMpg123(mp3).empty());
  TFileMPEG file(mp3);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.IsBad());
  EXPECT_EQ(file.TotalSamples(), 0u);
  EXPECT_EQ(file.CreateStream(0), nullptr);
}

// Random seeks land on the same bytes as reading from the start: 16 frames of pre-roll rebuild the
// reservoir, the IMDCT overlap and the synthesis history exactly.
TEST(LayerIIIOracle, RandomSeeksMatchSequentialDecoding) {
  rztest::TempDir dir;
  struct SeekCase {
    unsigned rate, channels;
    const char* options;
  };
  const SeekCase cases[] = {{44100, 2, "-m j -V 4"}, {22050, 1, "-b 32"}, {8000, 2, "-b 16"}};
  std::mt19937 rng(2024);
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string wav = dir / "in.wav", mp3 = dir / "seek.mp3";
    WriteBurstWav(wav, c.rate, c.channels, 3.0);
    Lame(c.options, wav, mp3);
    TFileMPEG file(mp3);
    auto stream = file.CreateStream(0);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> all(stream->GetSize());
    ASSERT_EQ(stream->Read(all.data(), uint32_t(all.size())), all.size());
    for (int i = 0; i < 200 / 3 + 1; ++i) {
      const uint32_t at = uint32_t(rng() % all.size());
      const uint32_t n = std::min<uint32_t>(uint32_t(all.size()) - at, 1 + rng() % 6000);
      ASSERT_TRUE(stream->Seek(at));
      std::vector<uint8_t> got(n);
      ASSERT_EQ(stream->Read(got.data(), n), n);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), all.begin() + at)) << "seek to byte " << at;
    }
  }
}

// Layer III, then layer II, then layer III again in one stream: the layer III decoder is made anew
// after the layer II frames, and every frame matches mpg123.
TEST(LayerIIIOracle, LayerChangesWithinOneStream) {
  rztest::TempDir dir;
  const std::string wav = dir / "in.wav", mp3 = dir / "a.mp3", mp2 = dir / "b.mp2", mixed = dir / "mixed.mpa";
  WriteTestWav(wav, 44100, 2, 1.0, 0.4);
  Lame("-b 160 -t", wav, mp3);  // no tag frame, whose stated length would hold for the first part only
  ASSERT_EQ(rztest::Run("twolame --quiet -b 192 " + rztest::ShellQuote(wav) + " " + rztest::ShellQuote(mp2)).status, 0);
  std::vector<uint8_t> bytes = rztest::ReadFileBytes(mp3);
  const std::vector<uint8_t> two = rztest::ReadFileBytes(mp2);
  bytes.insert(bytes.end(), two.begin(), two.end());
  const std::vector<uint8_t> three = rztest::ReadFileBytes(mp3);
  bytes.insert(bytes.end(), three.begin(), three.end());
  rztest::WriteFileBytes(mixed, bytes);

  TFileMPEG one(mp3), whole(mixed);
  ASSERT_FALSE(whole.IsBad());
  EXPECT_GT(whole.TotalSamples(), 2 * one.TotalSamples());
  const std::vector<int16_t> ours = DecodeWithUs(mixed);
  const std::vector<float> reference = DecodeWithMpg123(mixed);
  ASSERT_EQ(ours.size(), reference.size());
  const Comparison cmp = Compare(ours, reference);
  EXPECT_LE(cmp.worst, 1) << "at sample " << cmp.worstAt;
  EXPECT_GE(cmp.EqualShare(), 0.99);
}

}  // namespace
