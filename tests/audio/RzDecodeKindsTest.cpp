// rz-decode reads every kind the audio file reader knows: the written WAV holds what an outside decoder
// makes of the input.
#include <gtest/gtest.h>

#include "tests/audio/ReaderCorpus.h"

using namespace readertest;

TEST(RzDecodeKinds, EveryKindTakesTheReadersRoad) {
  rztest::TempDir dir;
  const std::string source = dir / "source.wav", mp2 = dir / "in.mp2";
  struct Case {
    std::string name;
    std::string make;  // sox options that turn the source into the input; empty when made otherwise
    bool mpeg;
  };
  const std::vector<Case> cases = {{"in.aiff", "-b 16", false},
                                   {"in.au", "-e u-law", false},
                                   {"in.SF", "-t sf -e a-law", false},
                                   {"in.aifc", "-e floating-point -b 32", false},
                                   {"in.mp2", "", true},
                                   {"mpeg-in.wav", "", true}};
  // The inputs, the outside decoders' samples and rz-decode's outputs, made by one script.
  MakeSignalWav(source, 22050, 2, 0.4);
  MustRun("twolame --quiet -b 160 " + ShellQuote(source) + " " + ShellQuote(mp2));
  WrapMpegInWav(mp2, dir / "mpeg-in.wav", 2, 22050);
  std::string script = "set -e\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string in = dir / cases[i].name, out = dir / ("out" + std::to_string(i) + ".wav");
    if (!cases[i].make.empty()) script += "sox -D " + ShellQuote(source) + " " + cases[i].make + " " + ShellQuote(in) + "\n";
    if (!cases[i].mpeg) script += "sox -D " + ShellQuote(in) + " -t raw -e signed -b 16 -L " + ShellQuote(in + ".raw") + "\n";
    script += ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(in) + " " + ShellQuote(out) + "\n";
    script += "soxi " + ShellQuote(out) + " > " + ShellQuote(out + ".info") + "\n";
    script += "sox -D " + ShellQuote(out) + " -t raw -e signed -b 16 -L " + ShellQuote(out + ".raw") + "\n";
  }
  rztest::WriteFileText(dir / "run.sh", script);
  MustRun("sh " + ShellQuote(dir / "run.sh"));
  const std::vector<int16_t> mpegExpected = Mpg123Decode(dir, mp2);

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string out = dir / ("out" + std::to_string(i) + ".wav");
    const std::string info = rztest::ReadFileText(out + ".info");
    EXPECT_NE(info.find("Channels       : 2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 22050\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit\n"), std::string::npos) << info;
    const std::vector<int16_t> got = AsSamples(rztest::ReadFileBytes(out + ".raw"));
    const std::vector<int16_t> expected = c.mpeg ? mpegExpected : AsSamples(rztest::ReadFileBytes(dir / c.name + ".raw"));
    ASSERT_EQ(got.size(), expected.size());
    // Floating-point samples are narrowed by sox and by the library with different rounding; MPEG is
    // compared with mpg123's output truncated, one step apart at most.
    EXPECT_LE(MaxDifference(got, expected), c.make.find("floating") != std::string::npos || c.mpeg ? 1 : 0);
  }
}
