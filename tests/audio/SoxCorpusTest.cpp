// WAV files made by sox, decoded by our file object and codec streams, against sox's own decoding.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/FileWAV.h"
#include "tests/audio/WholeReads.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::ShellQuote;

// Signal-to-difference ratio in dB of two 16-bit signals of the same length.
double SnrDb(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    const double x = int16_t(a[i] | a[i + 1] << 8), y = int16_t(b[i] | b[i + 1] << 8);
    signal += x * x;
    noise += (x - y) * (x - y);
  }
  return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

struct SoxCase {
  const char* encoding;  // sox output options
  uint32_t rate;
  int channels;
  double minSnrDb;  // against sox's decoding; 0: bit-identical
};

}  // namespace

TEST(SoxCorpus, DecodesAsSoxDoes) {
  // The ADPCM decoders of sox and of our codec layer round differently (sox's IMA decoder multiplies where
  // the reference adds shifted steps; the MS ADPCM predictor rounds negative values differently), and an
  // ADPCM decoder carries such a difference on in its state. There the decodings must agree to a stated
  // ratio, and both must stay equally close to the signal that was encoded.
  const std::vector<SoxCase> cases = {
      {"-e unsigned -b 8", 8000, 1, 0},  {"-e unsigned -b 8", 44100, 2, 0}, {"-e signed -b 16", 11025, 1, 0},
      {"-e signed -b 16", 48000, 2, 0},  {"-e signed -b 16", 22050, 2, 0},  {"-e a-law", 8000, 1, 0},
      {"-e a-law", 22050, 2, 0},         {"-e u-law", 16000, 1, 0},         {"-e u-law", 44100, 2, 0},
      {"-e gsm-full-rate", 8000, 1, 0},  {"-e gsm-full-rate", 11025, 1, 0}, {"-e ima-adpcm", 8000, 1, 50},
      {"-e ima-adpcm", 22050, 2, 50},    {"-e ima-adpcm", 44100, 2, 50},    {"-e ms-adpcm", 11025, 1, 25},
      {"-e ms-adpcm", 32000, 2, 25},     {"-e ms-adpcm", 48000, 1, 25},
  };
  rztest::TempDir dir;
  for (const SoxCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encoding << " " << c.rate << " Hz x" << c.channels);
    const std::string original = dir / "o.wav", originalRaw = dir / "o.raw", wav = dir / "t.wav",
                      raw = dir / "ref.raw";
    const bool eightBit = std::string(c.encoding).find("-b 8") != std::string::npos;
    // A sweep over most of the band with noise, 0.6 s: several codec blocks and an incomplete last one.
    auto made = rztest::Run("sox -D -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                            " -e signed -b 16 " + ShellQuote(original) + " synth 0.6 sine 100-" +
                            std::to_string(c.rate / 3) + " synth 0.6 whitenoise mix vol 0.7 && sox -D " +
                            ShellQuote(original) + " " + c.encoding + " " + ShellQuote(wav) + " && sox " +
                            ShellQuote(original) + " -t raw " + ShellQuote(originalRaw) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    auto decoded = rztest::Run("sox -D " + ShellQuote(wav) + " -t raw " +
                               (eightBit ? "-e unsigned -b 8 " : "-e signed -b 16 ") + ShellQuote(raw) + " 2>&1");
    ASSERT_EQ(decoded.status, 0) << decoded.output;
    const std::vector<uint8_t> expected = rztest::ReadFileBytes(raw);

    TFileWAV file(wav);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_FALSE(file.IsBad());
    ASSERT_FALSE(file.unsupported);
    EXPECT_EQ(file.sampleRate, c.rate);
    EXPECT_EQ(file.channels, c.channels);
    EXPECT_EQ(file.bitsPerSample, eightBit ? 8 : 16);
    EXPECT_EQ(file.compressed, std::string(c.encoding).find("signed") == std::string::npos);
    auto stream = file.CreateStream();
    ASSERT_TRUE(stream);
    const std::vector<uint8_t> got = DecodeAll(*stream);
    // The stream ends at the file's sample count; sox also hands out the padding of a last codec block.
    const size_t frameBytes = c.channels * (eightBit ? 1 : 2);
    EXPECT_EQ(got.size(), size_t(std::lround(0.6 * c.rate)) * frameBytes);
    EXPECT_EQ(stream->GetSize(), got.size());
    ASSERT_LE(got.size(), expected.size());
    if (c.minSnrDb == 0) {
      EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
      continue;
    }
    const std::vector<uint8_t> soxPart(expected.begin(), expected.begin() + got.size());
    const std::vector<uint8_t> source = rztest::ReadFileBytes(originalRaw);
    const std::vector<uint8_t> sourcePart(source.begin(), source.begin() + got.size());
    const double agreement = SnrDb(soxPart, got);
    const double ours = SnrDb(sourcePart, got), theirs = SnrDb(sourcePart, soxPart);
    std::printf("%s %u Hz x%d: %.1f dB against sox; against the source %.2f dB (sox %.2f dB)\n", c.encoding,
                c.rate, c.channels, agreement, ours, theirs);
    EXPECT_GE(agreement, c.minSnrDb);
    EXPECT_NEAR(ours, theirs, 1.0);
  }
}

// Seeks in a compressed stream: inside the buffered block, forward by decoding, backward by starting
// again, and past the end.
TEST(SoxCorpus, CompressedStreamSeeksLikeReadingFromTheStart) {
  rztest::TempDir dir;
  const std::string wav = dir / "ima.wav";
  auto made = rztest::Run("sox -D -n -r 8000 -c 2 -e ima-adpcm " + ShellQuote(wav) + " synth 3 sine 200-3000 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  TFileWAV file(wav);
  auto stream = file.CreateStream();
  ASSERT_TRUE(stream);
  const std::vector<uint8_t> all = DecodeAll(*stream);
  ASSERT_EQ(all.size(), stream->GetSize());
  for (uint32_t at : {100u, 50000u, 4u, 90000u, 89996u, 0u, uint32_t(all.size() - 2)}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(stream->Seek(at));
    uint8_t b[64];
    const uint32_t n = stream->Read(b, 64);
    ASSERT_EQ(n, std::min<size_t>(64, all.size() - at));
    EXPECT_TRUE(std::equal(b, b + n, all.begin() + at));
  }
  EXPECT_FALSE(stream->Seek(uint32_t(all.size()) + 10));
  uint8_t b[8];
  EXPECT_EQ(stream->Read(b, 8), 0u);  // nothing until a seek inside the data succeeds
  ASSERT_TRUE(stream->Seek(10));
  EXPECT_EQ(stream->Read(b, 8), 8u);
  EXPECT_TRUE(std::equal(b, b + 8, all.begin() + 10));
}

// Formats beyond the 8- and 16-bit ones: IEEE float, and the extensible block sox writes for wide samples
// and for more than two channels. They come out as 16-bit PCM; where the width shrinks, our codec layer
// drops the low bits and sox rounds, so those may differ by one step.
TEST(SoxCorpus, FloatAndExtensibleFormatsDecodeAsSoxDoes) {
  struct Wide {
    const char* encoding;
    int channels;
    int maxDifference;
  };
  const std::vector<Wide> cases = {{"-e floating-point -b 32", 2, 1}, {"-e floating-point -b 64", 1, 1},
                                   {"-e signed -b 24", 2, 1},         {"-e signed -b 32", 1, 1},
                                   {"-e signed -b 16", 4, 0},         {"-e u-law", 3, 0}};
  rztest::TempDir dir;
  for (const Wide& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encoding << " x" << c.channels);
    const std::string wav = dir / "w.wav", raw = dir / "ref.raw";
    auto made = rztest::Run("sox -D -n -r 22050 -c " + std::to_string(c.channels) + " " + c.encoding + " " +
                            ShellQuote(wav) + " synth 0.5 sine 300-3000 synth 0.5 whitenoise mix vol 0.7 && sox -D " +
                            ShellQuote(wav) + " -t raw -e signed -b 16 " + ShellQuote(raw) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    TFileWAV file(wav);
    ASSERT_FALSE(file.IsBad());
    ASSERT_FALSE(file.unsupported);
    EXPECT_EQ(file.channels, c.channels);
    EXPECT_EQ(file.bitsPerSample, 16);
    EXPECT_EQ(file.frameCount, 11025u);
    auto stream = file.CreateStream();
    ASSERT_TRUE(stream);
    const std::vector<uint8_t> got = DecodeAll(*stream), expected = rztest::ReadFileBytes(raw);
    ASSERT_EQ(got.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i + 1 < got.size(); i += 2)
      worst = std::max(worst, std::abs(int16_t(got[i] | got[i + 1] << 8) - int16_t(expected[i] | expected[i + 1] << 8)));
    EXPECT_LE(worst, c.maxDifference);
  }
}
