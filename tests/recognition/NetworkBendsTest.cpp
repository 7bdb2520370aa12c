// The network's pitch bends and its lowest and highest keys through rz-transcribe: sounds whose pitch is
// known (synthesized, or rendered by FluidSynth from a file with bends and heard by aubio) go through the
// tool, and network_bends.py reads the MIDI file with mido and compares the pitch its notes and bends imply
// with the truth every 10 ms.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/recognition/NetworkToolReport.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::RunResult;
using rztest::ShellQuote;
using rztest::TempDir;
using network_report::ModelMissing;
using network_report::NumberAfter;

struct TBendReport {
  double worst = -1;
  double covered = -1;
  int notes = -1, bends = -1, nonzero = -1, ranges = -1, shared = -1, listed = -1;
  std::string keys;
  std::string text;
};

TBendReport Measure(const std::string& kind, const std::string& settings = "") {
  TempDir dir;
  const RunResult r = rztest::Run(std::string(rztest::Python()) + " " +
                                  ShellQuote(rztest::SourcePath("tests/recognition/network_bends.py")) + " " +
                                  ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + kind + " " +
                                  ShellQuote(dir.path()) + " " + settings + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  TBendReport report;
  report.text = r.output;
  report.worst = NumberAfter(r.output, "worst");
  report.covered = NumberAfter(r.output, "covered");
  report.notes = static_cast<int>(NumberAfter(r.output, "notes"));
  report.bends = static_cast<int>(NumberAfter(r.output, "bends"));
  report.nonzero = static_cast<int>(NumberAfter(r.output, "nonzero"));
  report.ranges = static_cast<int>(NumberAfter(r.output, "ranges"));
  report.shared = static_cast<int>(NumberAfter(r.output, "shared"));
  report.listed = static_cast<int>(NumberAfter(r.output, "listed"));
  const size_t keys = r.output.find("\"keys\": [");
  if (keys != std::string::npos) report.keys = r.output.substr(keys + 9, r.output.find(']', keys) - keys - 9);
  return report;
}

// Sounds that bend: the implied pitch stays within the bound of the truth wherever a note sounds near it,
// notes sound over most of the voice, and no channel's bend serves two notes at once.
struct TBendCase {
  const char* kind;
  double boundCents;
  double covered;  // the least share of the voice's time a note near it sounds
};

class NetworkBends : public testing::TestWithParam<TBendCase> {};

TEST_P(NetworkBends, TheMidiFilesBendsFollowThePitch) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const TBendCase& c = GetParam();
  const TBendReport r = Measure(c.kind);
  EXPECT_GE(r.worst, 0) << r.text;
  EXPECT_LE(r.worst, c.boundCents) << r.text;
  EXPECT_GE(r.covered, c.covered) << r.text;
  EXPECT_GT(r.nonzero, 10) << r.text;
  EXPECT_GE(r.ranges, 1) << r.text;  // RPN 0 set the range before the bends
  EXPECT_EQ(r.shared, 0) << r.text;
  EXPECT_EQ(r.listed, 1) << r.text;  // --list names the channels the file writes the notes on
}

// Synthesized sounds against their own pitch (a vibrato of +-60 cents within 30: the smoothing takes some of
// its peaks); the rendered violin against the pitch aubio hears, whose
// window of 93 ms takes some of the vibrato's depth.
INSTANTIATE_TEST_SUITE_P(Sounds, NetworkBends,
                         testing::Values(TBendCase{"glide", 15, 0.8}, TBendCase{"glide2", 15, 0.9},
                                         TBendCase{"vibrato", 15, 0.9}, TBendCase{"vibrato60", 30, 0.95},
                                         TBendCase{"apart", 15, 0.65}, TBendCase{"voice", 15, 0.85},
                                         TBendCase{"violin", 25, 0.9}),
                         [](const testing::TestParamInfo<TBendCase>& p) { return std::string(p.param.kind); });

// A glide of one or two semitones and a vibrato of +-60 cents, which crosses the keys beside it, stay
// within the bend range of their key: each is one bent note.
TEST(NetworkBendsJoin, AGlideOrAWideVibratoIsOneBentNote) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  for (const char* kind : {"glide", "glide2", "vibrato60"}) {
    const TBendReport r = Measure(kind);
    EXPECT_EQ(r.notes, 1) << kind << ": " << r.text;
    EXPECT_GT(r.nonzero, 10) << kind << ": " << r.text;
  }
}

TEST(NetworkBendsSwitch, ASteadyToneBendsNotAndTheSwitchTurnsBendsOff) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  const TBendReport steady = Measure("steady");
  EXPECT_EQ(steady.notes, 1) << steady.text;
  EXPECT_EQ(steady.nonzero, 0) << steady.text;
  const TBendReport off = Measure("vibrato", "apNetBends=0");
  EXPECT_GE(off.notes, 1) << off.text;
  EXPECT_EQ(off.bends, 0) << off.text;
  EXPECT_EQ(off.ranges, 0) << off.text;
  EXPECT_GT(off.worst, 20) << off.text;  // the key alone misses the vibrato's swing
}

// B0 (MIDI 23) lies below the GS's bands and C8 (MIDI 108) above them: their notes still reach the MIDI
// file, on their keys.
TEST(NetworkKeys, NotesBeyondTheBandsReachTheMidiFile) {
  std::string why;
  if (ModelMissing(why)) GTEST_SKIP() << why;
  for (const auto& [kind, key] : {std::pair<const char*, const char*>{"lowest", "23"}, {"highest", "108"}}) {
    const TBendReport r = Measure(kind);
    EXPECT_EQ(r.keys, key) << kind << ": " << r.text;
    EXPECT_LE(r.worst, 15) << kind << ": " << r.text;
  }
}

}  // namespace
