// The network's pitch bends and its lowest and highest keys through rz-transcribe: sounds whose pitch is
// known (synthesized, or rendered by FluidSynth from a file with bends and heard by aubio) go through the
// tool, and network_bends.py reads the MIDI file with mido and compares the pitch its notes and bends imply
// with the truth every 10 ms.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "recognition/NetworkAnalysis.h"
#include "recognition/network/NetworkModel.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::RunResult;
using rztest::ShellQuote;
using rztest::TempDir;

struct TBendReport {
  double worst = -1;
  double covered = -1;
  int notes = -1, bends = -1, nonzero = -1, ranges = -1, shared = -1;
  std::string keys;
  std::string text;
};

double NumberAfter(const std::string& text, const std::string& name) {
  const size_t at = text.find("\"" + name + "\": ");
  if (at == std::string::npos) return -1;
  return std::stod(text.substr(at + name.size() + 4));
}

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
  const size_t keys = r.output.find("\"keys\": [");
  if (keys != std::string::npos) report.keys = r.output.substr(keys + 9, r.output.find(']', keys) - keys - 9);
  return report;
}

bool ModelMissing(std::string& why) {
  try {
    RequireNetworkModel();
    return false;
  } catch (const TNetworkModelError& e) {
    if (!e.Missing()) throw;
    why = e.what();
    return true;
  }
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
}

// Synthesized sounds against their own pitch; the rendered violin against the pitch aubio hears, whose
// window of 93 ms takes some of the vibrato's depth.
INSTANTIATE_TEST_SUITE_P(Sounds, NetworkBends,
                         testing::Values(TBendCase{"glide", 15, 0.8}, TBendCase{"vibrato", 15, 0.9},
                                         TBendCase{"apart", 15, 0.65}, TBendCase{"voice", 15, 0.85},
                                         TBendCase{"violin", 25, 0.9}),
                         [](const testing::TestParamInfo<TBendCase>& p) { return std::string(p.param.kind); });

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
