// Transcription quality from end to end: sox-made tones, chords and plucked scales and a fluidsynth piano
// rendering go through rz-transcribe (the recognition driver with the default settings but for the
// analysis method) and the notes are scored with mir_eval against the MIDI file the audio was made from:
// onsets within 50 ms, pitches within 50 cents, offsets ignored. The default road is also scored with the
// resonator note detector's latency taken off the notes (as the live recognizer takes it off; the offline
// analysis keeps it, and it alone costs most of the default road's onsets: offline only the bass shift of
// the settings, 0 by default, moves the detector's notes earlier). The one-voice correlators (method 5)
// are scored on the materials with one note at a time and on the piano (melody over chords). The bounds
// are the F1 figures measured when the road was built, less a small margin: a drop below them is a
// regression.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using rztest::Run;
using rztest::RunResult;
using rztest::ShellQuote;
using rztest::TempDir;

struct TScore {
  double precision = 0, recall = 0, f1 = 0;
  int reference = 0, estimated = 0;
};

std::string Material() { return rztest::SourcePath("tests/recognition_slow/transcription_material.py"); }

void Make(const std::string& kind, const TempDir& dir) {
  const RunResult r = Run(std::string(rztest::Python()) + " " + ShellQuote(Material()) + " make " + kind + " " +
                          ShellQuote(dir.path()));
  ASSERT_EQ(r.status, 0) << r.output;
}

// The notes of rz-transcribe with the options given, transcribed once per material: two roads that differ
// only in their scoring share one run.
std::string Transcribed(const TempDir& dir, const std::string& options, std::map<std::string, std::string>& done) {
  auto [at, fresh] = done.emplace(options, dir / ("road" + std::to_string(done.size()) + ".mid"));
  if (fresh) {
    const RunResult t = Run(ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + ShellQuote(dir / "audio.wav") + " " +
                            ShellQuote(at->second) + " " + options);
    EXPECT_EQ(t.status, 0) << t.output;
  }
  return at->second;
}

// The scores of the estimates, each with its scoring options, in their order: one run of the scoring
// script for all of them, which then loads mir_eval once.
std::vector<TScore> Score(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& estimates) {
  std::string command = std::string(rztest::Python()) + " " + ShellQuote(Material()) + " score " +
                        ShellQuote(dir / "reference.mid");
  for (const auto& [estimate, scoring] : estimates) command += " " + ShellQuote(estimate) + " " + scoring;
  const RunResult s = Run(command);
  EXPECT_EQ(s.status, 0) << s.output;
  std::vector<TScore> scores(estimates.size());
  std::istringstream in(s.output);
  for (TScore& score : scores) {
    in >> score.precision >> score.recall >> score.f1 >> score.reference >> score.estimated;
    EXPECT_FALSE(in.fail()) << s.output;
  }
  return scores;
}

struct TRoad {
  const char* name;
  const char* options;  // of rz-transcribe
  const char* scoring;  // of the scoring script
};
// Method 1 with the default peak search, the default settings (method 3, peak search), the one-voice
// correlators (method 5, peak search), and the local search after methods 1 and 3 and both searches after
// the resonator bank (method 2).
constexpr TRoad kRoads[] = {
    {"fft", "--method 1", ""},
    {"default", "", ""},
    {"default, detector latency off", "", "--detector-latency"},
    {"correlators", "--method 5", ""},
    {"fft, local search", "--method 1 --search 1", ""},
    {"resonators", "--method 2", ""},
    {"resonators, local search", "--method 2 --search 1", ""},
    {"default, local search", "--search 1", ""},
};
constexpr int kRoadCount = sizeof kRoads / sizeof kRoads[0];

void Check(const std::string& kind, const double (&bounds)[kRoadCount]) {
  TempDir dir;
  Make(kind, dir);
  if (::testing::Test::HasFatalFailure()) return;
  std::map<std::string, std::string> transcribed;  // options -> the notes' file
  std::vector<int> roads;
  std::vector<std::pair<std::string, std::string>> estimates;  // the notes' file, the scoring options
  for (int i = 0; i < kRoadCount; ++i) {
    if (bounds[i] < 0) continue;  // a road that does not apply to the material
    roads.push_back(i);
    estimates.emplace_back(Transcribed(dir, kRoads[i].options, transcribed), kRoads[i].scoring);
  }
  const std::vector<TScore> scores = Score(dir, estimates);
  for (size_t k = 0; k < roads.size(); ++k) {
    const TRoad& road = kRoads[roads[k]];
    const TScore& s = scores[k];
    std::printf("%-8s %-30s precision %.3f recall %.3f F1 %.3f (%d reference notes, %d found)\n", kind.c_str(),
                road.name, s.precision, s.recall, s.f1, s.reference, s.estimated);
    ::testing::Test::RecordProperty(kind + " " + road.name + " F1", std::to_string(s.f1));
    EXPECT_GE(s.f1, bounds[roads[k]]) << kind << ", " << road.name;
  }
}

// Measured F1, in the order of the roads: fft, default, default with the detector's latency off,
// correlators (a one-voice method, not scored on chords); fft with the local search, resonators,
// resonators with the local search, default with the local search.
TEST(TranscriptionQuality, SineTones) {
  Check("tones", {0.75, 0.41, 0.78, 0.95, 0.29, 0.49, 0.51, 0.47});
  // 0.786 0.444 0.815 1.000 0.327 0.522 0.533 0.500
}
TEST(TranscriptionQuality, SineChords) {
  Check("chords", {0.85, 0.05, 0.93, -1, 0.26, 0.56, 0.69, 0.05});
  // 0.889 0.080 0.960 - 0.291 0.597 0.727 0.083
}
TEST(TranscriptionQuality, PluckedScales) {
  Check("plucked", {0.19, 0.12, 0.31, 0.82, 0.21, 0.19, 0.21, 0.12});
  // 0.222 0.149 0.340 0.875 0.240 0.229 0.244 0.157
}
TEST(TranscriptionQuality, PianoRendering) {
  Check("piano", {0.47, 0.24, 0.58, 0.40, 0.16, 0.45, 0.21, 0.27});
  // 0.506 0.272 0.617 0.432 0.195 0.488 0.248 0.301
}

}  // namespace
