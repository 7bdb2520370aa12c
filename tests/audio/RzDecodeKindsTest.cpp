// rz-decode reads every kind the audio file reader knows: the written WAV holds what an outside decoder
// makes of the input.
#include <gtest/gtest.h>

#include "tests/audio/ReaderCorpus.h"

using namespace readertest;

TEST(RzDecodeKinds, EveryKindTakesTheReadersRoad) {
  rztest::TempDir dir;
  const std::string source = dir / "source.wav";
  MakeSignalWav(source, 22050, 2, 0.4);
  const std::string mp2 = dir / "in.mp2";
  MustRun("twolame --quiet -b 160 " + ShellQuote(source) + " " + ShellQuote(mp2));
  WrapMpegInWav(mp2, dir / "mpeg-in.wav", 2, 22050);
  struct Case {
    std::string name;
    std::string make;  // sox options that turn the source into the input; empty when made above
    bool mpeg;
  };
  for (const Case& c : std::vector<Case>{{"in.aiff", "-b 16", false},
                                         {"in.au", "-e u-law", false},
                                         {"in.SF", "-t sf -e a-law", false},
                                         {"in.aifc", "-e floating-point -b 32", false},
                                         {"in.mp2", "", true},
                                         {"mpeg-in.wav", "", true}}) {
    SCOPED_TRACE(c.name);
    const std::string in = dir / c.name, out = dir / "out.wav";
    if (!c.make.empty()) MustRun("sox -D " + ShellQuote(source) + " " + c.make + " " + ShellQuote(in));
    const rztest::RunResult r =
        rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(in) + " " + ShellQuote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string q = ShellQuote(out);
    EXPECT_EQ(rztest::Run("soxi -r " + q + " && soxi -c " + q + " && soxi -b " + q).output, "22050\n2\n16\n");
    const std::vector<int16_t> got = AsSamples(SoxDecode(dir, out));
    const std::vector<int16_t> expected = c.mpeg ? Mpg123Decode(dir, mp2) : AsSamples(SoxDecode(dir, in));
    ASSERT_EQ(got.size(), expected.size());
    // Floating-point samples are narrowed by sox and by the library with different rounding; MPEG is
    // compared with mpg123's output truncated, one step apart at most.
    EXPECT_LE(MaxDifference(got, expected), c.make.find("floating") != std::string::npos || c.mpeg ? 1 : 0);
  }
}
