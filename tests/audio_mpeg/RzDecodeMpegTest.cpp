// rz-decode reads MPEG audio files by their extension through our decoder.
#include <gtest/gtest.h>

#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

using rztest::ShellQuote;

namespace {

// A file that is not a readable WAV gives no samples, so the comparisons below fail rather than
// throw.
std::vector<int16_t> WavSamples(const std::string& path) {
  return rztest::WavDataSamples(rztest::ReadFileBytes(path)).value_or(std::vector<int16_t>{});
}

TEST(RzDecodeMpeg, DecodesLayer1And2FilesByExtension) {
  rztest::TempDir dir;
  const std::string wav = dir / "in.wav", mp2 = dir / "in.mp2";
  // 0.6 s of the 32 kHz stereo test signal, encoded by twolame at 128 kbit/s as the layer II
  // input.
  mpegtest::WriteTestWav(wav, 32000, 2, 0.6);
  ASSERT_EQ(rztest::Run("twolame --quiet -b 128 " + ShellQuote(wav) + " " + ShellQuote(mp2)).status, 0);
  std::mt19937 rng(1);
  std::vector<uint8_t> layer1;
  for (int i = 0; i < 30; ++i) mpegtest::Append(layer1, mpegtest::MakeRandomFrame({1, 1, 1, 1, 10, 0, 0, 3, 0}, rng));
  const std::string mp1 = dir / "in.mp1";
  rztest::WriteFileBytes(mp1, layer1);
  const std::vector<uint8_t> mp2Bytes = rztest::ReadFileBytes(mp2);
  // The same layer II bytes under an upper-case .MPA name, so extension matching must ignore case.
  const std::string mpa = dir / "COPY.MPA";
  rztest::WriteFileBytes(mpa, mp2Bytes);

  for (const std::string& in : {mp2, mp1, mpa}) {
    SCOPED_TRACE(in);
    const std::string out = dir / "out.wav";
    const rztest::RunResult r = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(in) + " " + ShellQuote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<int16_t> got = WavSamples(out);
    // The tool's output must equal our decoder's samples exactly and match mpg123 on at least 99%
    // of the compared samples.
    EXPECT_EQ(got, mpegtest::DecodeWithUs(in));
    const mpegtest::Comparison c = mpegtest::Compare(got, mpegtest::DecodeWithMpg123(in));
    EXPECT_GE(c.EqualShare(), 0.99);
  }

  // A file of that extension without frames is damaged.
  const std::string junk = dir / "junk.mp2";
  // 2000 bytes with no frame sync; the tool must exit with status 1 and print its damaged-file
  // message.
  rztest::WriteFileText(junk, std::string(2000, 'q'));
  const rztest::RunResult r = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(junk) + " " + ShellQuote(dir / "x.wav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Испорченный аудио-файл."), std::string::npos) << r.output;
}

}  // namespace
