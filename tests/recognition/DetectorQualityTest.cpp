// How well the resonator note detector names single notes C3 to C6: sox sines, sox plucked strings and
// fluidsynth piano, each note held 0.5 s with 0.5 s of rest, with the detector set up as the default
// analysis sets it (polyphonic) and in one-voice mode, each without an absolute gate (as the analysis runs
// it) and with the real-time dialog's most sensitive gate, -40 dB.
//
// A frame counts from the note's start plus the detector's own declared latency for its band up to the
// note's end, when the detector reports anything in it. Two figures per material and mode:
//  - clean: the fundamental sounds and none of its harmonics 2 to 8 (12, 19, 24, 28, 31, 34, 36 semitones
//    up) does;
//  - pitch: the lowest sounding band is the fundamental.
#include "recognition/TRealTimeKV107.h"
#include "tests/recognition/ResonatorTestAudio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace resotest;

constexpr int kFirstKey = 48;  // C3
constexpr int kLastKey = 84;   // C6
constexpr double kHeld = 0.5;
constexpr double kPeriod = 1.0;

// All notes in one sox run: one effects chain per note, the outputs joined.
std::vector<short> SoxNotes(const std::string& voice) {
  std::string chains;
  for (int key = kFirstKey; key <= kLastKey; ++key) {
    if (key > kFirstKey) chains += " : ";
    chains += "synth " + std::to_string(kHeld) + " " + voice + " %" + std::to_string(key - 69) + " vol 0.5 pad 0 " +
              std::to_string(kPeriod - kHeld);
  }
  return Sox(chains);
}

std::vector<short> PianoNotes() {
  std::vector<TPianoNote> notes;
  for (int key = kFirstKey; key <= kLastKey; ++key) notes.push_back({key, (key - kFirstKey) * kPeriod, kHeld});
  return Piano(notes);
}

struct TScore {
  int frames = 0;
  double clean = 0.0;
  double pitch = 0.0;
};

TScore Score(const std::vector<short>& audio, bool mono, float gateDb) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  ConfigureLikeAnalysis(detector, mono);
  detector.SetGate(gateDb);
  const float base = detector.GetLatencyBase(), slope = detector.GetLatencySlope();
  const auto frames = SoundingFrames(detector, audio);
  int counted = 0, clean = 0, pitch = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    const double end = (f + 1) * 0.01;  // the frame describes the sound up to its end
    const int note = static_cast<int>(end / kPeriod);
    if (note > kLastKey - kFirstKey || frames[f].empty()) continue;
    const int band = kFirstKey + note - 24;
    const double into = end - note * kPeriod;
    if (into > kHeld || into * 1000.0 < base + slope * (kBands - 1 - band)) continue;
    ++counted;
    bool harmonic = false;
    for (int up : {12, 19, 24, 28, 31, 34, 36}) harmonic = harmonic || Contains(frames[f], band + up);
    clean += Contains(frames[f], band) && !harmonic;
    pitch += frames[f].front() == band;
  }
  TScore score;
  score.frames = counted;
  score.clean = counted ? static_cast<double>(clean) / counted : 0.0;
  score.pitch = counted ? static_cast<double>(pitch) / counted : 0.0;
  return score;
}

struct TQualityCase {
  const char* material;
  bool mono;
  float gateDb;
  double minClean;  // bounds just under the figures measured when this was written
  double minPitch;
};

TEST(ResonatorDetectorQuality, SingleNotesC3ToC6) {
  const std::vector<short> sines = SoxNotes("sine");
  const std::vector<short> plucks = SoxNotes("pluck");
  const std::vector<short> piano = PianoNotes();
  constexpr float kNoGate = -1000.0f, kGate = -40.0f;
  const std::vector<TQualityCase> cases = {
      {"sine", false, kNoGate, 0.99, 0.99},  {"sine", true, kNoGate, 0.99, 0.99},
      {"sine", false, kGate, 0.99, 0.99},    {"sine", true, kGate, 0.99, 0.99},
      {"pluck", true, kNoGate, 0.95, 0.95},  {"pluck", true, kGate, 0.95, 0.95},
      {"piano", true, kGate, 0.95, 0.95},
      // Without a gate a band keeps sounding over the near-silence after its note (a decaying resonance is
      // still a sharp peak), and in one-voice mode the lower, older note masks the next for a few frames.
      {"piano", true, kNoGate, 0.90, 0.90},
      // Polyphonic: the template covers harmonics 2 to 4 only, so the stronger upper partials of plucked
      // strings and piano sound as notes of their own; the lowest band is still the fundamental.
      {"pluck", false, kNoGate, 0.02, 0.95}, {"pluck", false, kGate, 0.02, 0.95},
      {"piano", false, kNoGate, 0.45, 0.90}, {"piano", false, kGate, 0.80, 0.95},
  };
  for (const TQualityCase& c : cases) {
    const std::string material = c.material;
    const std::vector<short>& audio = material == "sine" ? sines : material == "pluck" ? plucks : piano;
    ASSERT_GT(audio.size(), static_cast<size_t>(kRate) * 30) << material;
    const TScore score = Score(audio, c.mono, c.gateDb);
    const std::string setup = std::string(c.mono ? "one-voice" : "polyphonic") + (c.gateDb > -1000 ? ", gate" : "");
    std::printf("%-6s %-21s frames %4d  clean %.3f  pitch %.3f\n", c.material, setup.c_str(), score.frames,
                score.clean, score.pitch);
    EXPECT_GT(score.frames, 1200) << material << " " << setup;
    EXPECT_GE(score.clean, c.minClean) << material << " " << setup;
    EXPECT_GE(score.pitch, c.minPitch) << material << " " << setup;
  }
}

}  // namespace
