// rz-decode reads layer III (".mp3", and MPEG frames in a WAVE file of format tag 85) through the
// program's own decoder: the WAV it writes holds mpg123's samples truncated to 16 bits, one step apart at
// most, and just as many of them.
#include <gtest/gtest.h>

#include "tests/audio/ReaderCorpus.h"

using namespace readertest;

TEST(RzDecodeMp3, LayerThreeFilesDecodeAsMpg123DecodesThem) {
  rztest::TempDir dir;
  struct Case {
    uint32_t rate;
    int channels;
    const char* lame;
  };
  for (const Case& c : {Case{44100, 2, "-b 128"}, Case{22050, 1, "-V 5"}, Case{12000, 2, "-b 40 -p"}}) {
    SCOPED_TRACE(c.lame);
    const std::string source = dir / "source.wav", mp3 = dir / "in.mp3";
    MakeSignalWav(source, c.rate, c.channels, 0.6);
    MustRun(std::string("lame --quiet ") + c.lame + " " + ShellQuote(source) + " " + ShellQuote(mp3));
    WrapMpegInWav(mp3, dir / "mpeg-in.wav", uint16_t(c.channels), c.rate);
    const std::vector<int16_t> expected = Mpg123Decode(dir, mp3);
    for (const std::string& in : {mp3, dir / "mpeg-in.wav"}) {
      SCOPED_TRACE(in);
      const std::string out = dir / "out.wav";
      const rztest::RunResult r =
          rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(in) + " " + ShellQuote(out));
      ASSERT_EQ(r.status, 0) << r.output;
      const std::string q = ShellQuote(out);
      EXPECT_EQ(rztest::Run("soxi -r " + q + " && soxi -c " + q).output,
                std::to_string(c.rate) + "\n" + std::to_string(c.channels) + "\n");
      const std::vector<int16_t> got = AsSamples(SoxDecode(dir, out));
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_LE(MaxDifference(got, expected), 1);
    }
  }
}

// The reader takes MPEG audio from 11025 Hz up; an 8000 Hz file is identified and then refused.
TEST(RzDecodeMp3, EightKilohertzIsRefusedWithTheReadersText) {
  rztest::TempDir dir;
  const std::string source = dir / "source.wav", mp3 = dir / "in.mp3";
  MakeSignalWav(source, 8000, 1, 0.3);
  MustRun("lame --quiet -b 16 " + ShellQuote(source) + " " + ShellQuote(mp3));
  const rztest::RunResult r = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(mp3) + " " +
                                          ShellQuote(dir / "out.wav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, mp3 + ": Формат аудио-файла не поддерживается.\n");
}
