// The resonator note detector: the detector contract (frames, handler, reset), peaks and hysteresis,
// harmonic filter, thresholds, band gains, automatic tuning, one-voice mode, latencies, and settings
// handed from another thread to the next frame.
#include "recognition/TRealTimeKV107.h"
#include "tests/recognition/ResonatorTestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace resotest;

class TFrameCounter : public INoteHandler {
public:
  void AttachDetector(INoteDetector*) override {}
  void OnFrame() override { ++frames; }
  int frames = 0;
};

// Copies of the levels after every frame.
class TLevelRecorder : public INoteHandler {
public:
  explicit TLevelRecorder(const INoteDetector& detector) : detector_(detector) {}
  void AttachDetector(INoteDetector*) override {}
  void OnFrame() override {
    frames.emplace_back(detector_.Levels(), detector_.Levels() + detector_.BandCount());
  }
  std::vector<std::vector<float>> frames;

private:
  const INoteDetector& detector_;
};

// A sine of whole frames (seconds rounded down to 10 ms).
std::vector<short> Sine(double frequency, double seconds, double amplitude = 16000.0) {
  std::vector<short> out(static_cast<size_t>(std::lround(seconds * 100)) * 220);
  for (size_t n = 0; n < out.size(); ++n)
    out[n] = static_cast<short>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * n / kRate)));
  return out;
}

void Feed(TRealTimeKV107& detector, const std::vector<short>& samples) {
  detector.Process(samples.data(), static_cast<unsigned>(samples.size() * 2));
}

// Runs of consecutive frames in which the band sounds.
int SoundingRuns(const std::vector<std::vector<int>>& frames, int band, int from = 0) {
  int runs = 0;
  bool before = false;
  for (size_t f = from; f < frames.size(); ++f) {
    const bool now = Contains(frames[f], band);
    runs += now && !before;
    before = now;
  }
  return runs;
}

// --- The detector contract ---

TEST(ResonatorDetector, FramesCompleteEveryFrameLengthSamples) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  TFrameCounter counter;
  detector.SetHandler(&counter);
  EXPECT_EQ(detector.FrameLength(), 220);
  EXPECT_EQ(detector.SampleRate(), 22050);
  EXPECT_EQ(detector.A4Index(), 45);
  EXPECT_EQ(detector.BandCount(), 84);
  const std::vector<short> zeros(1000);
  detector.Process(zeros.data(), 0);
  detector.Process(zeros.data(), 1);
  EXPECT_EQ(counter.frames, 0);
  detector.Process(zeros.data(), 219 * 2);
  EXPECT_EQ(counter.frames, 0);
  detector.Process(zeros.data(), 3);  // one sample and a trailing odd byte
  EXPECT_EQ(counter.frames, 1);
  detector.Process(zeros.data(), 660 * 2);
  EXPECT_EQ(counter.frames, 4);
  for (int n = 1; n <= 440; ++n) {
    detector.ProcessSample(0);
    EXPECT_EQ(counter.frames, 4 + n / 220) << n;
  }
  EXPECT_EQ(TRealTimeKV107(44100, kA4, kBands).FrameLength(), 441);
}

// Frames are not aligned with the caller's buffers: one call of many frames reports each frame after its
// own last sample, exactly as feeding the samples one at a time does.
TEST(ResonatorDetector, FramesDoNotDependOnBufferSizes) {
  const std::vector<short> tone = Sox("synth 0.6 pluck A3 vol 0.6");
  std::vector<std::vector<std::vector<float>>> runs;
  for (size_t chunk : {size_t{1}, size_t{660}, size_t{333}, tone.size()}) {
    TRealTimeKV107 detector(kRate, kA4, kBands);
    TLevelRecorder recorder(detector);
    detector.SetHandler(&recorder);
    for (size_t at = 0; at < tone.size(); at += chunk)
      detector.Process(tone.data() + at, static_cast<unsigned>(std::min(chunk, tone.size() - at) * 2));
    runs.push_back(recorder.frames);
  }
  ASSERT_EQ(runs[0].size(), tone.size() / 220);
  for (size_t k = 1; k < runs.size(); ++k) EXPECT_EQ(runs[k], runs[0]) << "run " << k;
}

TEST(ResonatorDetector, BandCountIsAtLeastFortyNine) {
  for (auto [asked, expected] : {std::pair{12, 49}, {49, 49}, {60, 60}, {84, 84}}) {
    TRealTimeKV107 detector(kRate, 24, asked);  // band 24 is A4
    EXPECT_EQ(detector.BandCount(), expected);
    Feed(detector, Sine(440.0, 0.3));
    for (int i = 0; i < detector.BandCount(); ++i) EXPECT_EQ(detector.Sounding()[i], i == 24) << asked << " " << i;
  }
}

TEST(ResonatorDetector, WorksWithoutHandlerAndResetForgetsTheSignal) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  Feed(detector, Sine(440.0, 0.5));
  EXPECT_TRUE(detector.Sounding()[45]);
  EXPECT_GT(detector.Levels()[45], 0.0f);

  TFrameCounter counter;
  detector.SetHandler(&counter);
  detector.Reset();
  for (int i = 0; i < detector.BandCount(); ++i) {
    EXPECT_FALSE(detector.Sounding()[i]);
    EXPECT_EQ(detector.Levels()[i], 0.0f);
    EXPECT_EQ(detector.Power()[i], 0.0f);
  }
  const std::vector<short> rest = Sine(440.0, 0.01);
  detector.Process(rest.data(), 219 * 2);
  EXPECT_EQ(counter.frames, 0);
  detector.ProcessSample(0);
  EXPECT_EQ(counter.frames, 1);
}

TEST(ResonatorDetector, SilenceFindsNothing) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  detector.TuningCountdown = 50;
  const auto frames = SoundingFrames(detector, std::vector<short>(kRate));
  ASSERT_EQ(frames.size(), 100u);
  for (const auto& f : frames) EXPECT_TRUE(f.empty());
  for (int i = 0; i < kBands; ++i) {
    EXPECT_EQ(detector.Power()[i], 0.0f);
    EXPECT_FALSE(detector.Peaks()[i]);
  }
  EXPECT_EQ(detector.Detune(), 0.0f);
  EXPECT_EQ(detector.TuningCountdown, 50);
}

TEST(ResonatorDetector, LowestAndHighestBandNeverSound) {
  std::vector<short> noise = Sox("synth 1 whitenoise vol 0.5");
  for (const auto& input : {Sine(BandFrequency(0), 1.0), Sine(BandFrequency(83), 1.0), noise}) {
    TRealTimeKV107 detector(kRate, kA4, kBands);
    detector.SetRelativeThreshold(0.0f);
    for (const auto& f : SoundingFrames(detector, input)) {
      EXPECT_FALSE(Contains(f, 0));
      EXPECT_FALSE(Contains(f, 83));
    }
  }
}

// --- Peaks and hysteresis ---

// A steady sine sounds from its third frame at the earliest and within the band's declared latency, then
// without a break; with a gate the band stops soon after the sine does and stays silent.
TEST(ResonatorDetector, SteadySineStartsAndStops) {
  for (int band : {24, 45, 60}) {
    TRealTimeKV107 detector(kRate, kA4, kBands);
    detector.SetGate(-30.0f);
    const float latencyMs = detector.GetLatencyBase() + detector.GetLatencySlope() * (kBands - 1 - band);
    const auto frames =
        SoundingFrames(detector, Sox("synth 1 sine " + std::to_string(BandFrequency(band)) + " vol 0.5 pad 0 1"));
    int first = -1;
    for (int f = 0; f < 100 && first < 0; ++f)
      if (Contains(frames[f], band)) first = f;
    EXPECT_GE(first, 2) << band;  // three frames of agreement
    EXPECT_LE((first + 1) * 10.0f, latencyMs + 25.0f) << band;
    for (int f = std::max(first, 0); f < 100; ++f) EXPECT_EQ(frames[f], std::vector<int>{band}) << band << " " << f;
    int last = 99;
    while (last + 1 < static_cast<int>(frames.size()) && Contains(frames[last + 1], band)) ++last;
    EXPECT_LT(last, 100 + 15) << band;
    for (size_t f = last + 1; f < frames.size(); ++f) EXPECT_TRUE(frames[f].empty()) << band << " " << f;
  }
}

// On a piano scale, every band switches on exactly at its third consecutive peak frame and off at its third
// consecutive frame without a peak.
TEST(ResonatorDetector, BandsSwitchAfterThreeFramesOfAgreement) {
  std::vector<TPianoNote> notes;
  for (int k = 0; k < 8; ++k) notes.push_back({48 + 5 * k, 0.4 * k, 0.35});
  notes.push_back({60, 3.3, 0.6});
  notes.push_back({64, 3.3, 0.6});
  const std::vector<short> piano = Piano(notes);
  TRealTimeKV107 detector(kRate, kA4, kBands);
  struct TFlags : INoteHandler {
    const TRealTimeKV107* d;
    std::vector<std::vector<bool>> peaks, sounding;
    void AttachDetector(INoteDetector*) override {}
    void OnFrame() override {
      peaks.emplace_back(d->Peaks(), d->Peaks() + d->BandCount());
      sounding.emplace_back(d->Sounding(), d->Sounding() + d->BandCount());
    }
  } flags;
  flags.d = &detector;
  detector.SetHandler(&flags);
  Feed(detector, piano);
  int switches = 0;
  for (size_t f = 2; f < flags.peaks.size(); ++f) {
    for (int m = 1; m < kBands - 1; ++m) {
      const bool p0 = flags.peaks[f][m], p1 = flags.peaks[f - 1][m], p2 = flags.peaks[f - 2][m];
      const bool was = flags.sounding[f - 1][m];
      const bool expected = was ? (p0 || p1 || p2) : (p0 && p1 && p2);
      EXPECT_EQ(flags.sounding[f][m], expected) << "frame " << f << " band " << m;
      switches += expected != was;
    }
  }
  EXPECT_GT(switches, 10);
}

// --- Harmonic filter, thresholds, band gains ---

struct TStaticCase {
  const char* name;
  std::string sox;  // sox effects making one second of input
  bool harmonicFilter;
  float relative;
  float gateDb;
  std::vector<int> expected;  // the bands sounding at the end
};

TEST(ResonatorDetector, HarmonicFilterAndThresholds) {
  const std::string harmonics = "synth 1 sine 220 sine 440 sine 660 sine 880 remix ";
  const std::string twoTones = "synth 1 sine 220 sine 554.37 remix 1v0.5,2v";  // A3 and C#5
  const std::vector<TStaticCase> cases = {
      // Partials 1, 0.75, 0.5, 0.25: the filter's own template leaves the fundamental alone.
      {"template", harmonics + "1v0.4,2v0.3,3v0.2,4v0.1", true, 0.1f, -1000.0f, {33}},
      {"template unfiltered", harmonics + "1v0.4,2v0.3,3v0.2,4v0.1", false, 0.1f, -1000.0f, {33, 45, 52, 57}},
      // Equal partials: only the fourth keeps a share the template cannot explain.
      {"equal partials", harmonics + "1v0.25,2v0.25,3v0.25,4v0.25", true, 0.1f, -1000.0f, {33, 57}},
      {"equal partials unfiltered", harmonics + "1v0.25,2v0.25,3v0.25,4v0.25", false, 0.1f, -1000.0f, {33, 45, 52, 57}},
      // The relative threshold is on power: 0.1 keeps a tone 15 dB down and drops one 25 dB down; 0.3
      // drops the one 15 dB down.
      {"15 dB down", twoTones + "0.0889", false, 0.1f, -1000.0f, {33, 49}},
      {"15 dB down, threshold 0.3", twoTones + "0.0889", false, 0.3f, -1000.0f, {33}},
      {"25 dB down", twoTones + "0.0281", false, 0.1f, -1000.0f, {33}},
      {"25 dB down, no relative threshold", twoTones + "0.0281", false, 0.0f, -1000.0f, {33, 49}},
      // A half-scale sine has about 0 dB power: the gate passes it at -10 dB and stops it at +10 dB.
      {"under the gate", "synth 1 sine 440 vol 0.5", false, 0.0f, -10.0f, {45}},
      {"over the gate", "synth 1 sine 440 vol 0.5", false, 0.0f, 10.0f, {}},
  };
  for (const TStaticCase& c : cases) {
    TRealTimeKV107 detector(kRate, kA4, kBands);
    detector.SetAutoTune(false);
    detector.SetHarmonicFilter(c.harmonicFilter);
    detector.SetRelativeThreshold(c.relative);
    detector.SetGate(c.gateDb);
    const auto frames = SoundingFrames(detector, Sox(c.sox));
    ASSERT_EQ(frames.size(), 100u) << c.name;
    for (int f = 30; f < 100; ++f) EXPECT_EQ(frames[f], c.expected) << c.name << " frame " << f;
  }
}

// The harmonic filter keeps of a band without its octave at most (1 - 0.75)^2, a sixteenth, of its power:
// exactly the relative threshold 0.25 (the real-time dialog's default polyphony gate) squared. A pure sine
// therefore sounds only while the resonators build up and leakage still feeds the octave band, about 90 ms,
// however long it lasts; the faintest octave (34 dB down) or a gate of 0.2 keeps it sounding throughout.
TEST(ResonatorDetector, APureSineFallsUnderAPolyphonyGateOfAQuarterOnceTheResonatorsSettle) {
  struct TCase {
    const char* name;
    std::string sox;
    float relative;
    int firstOff;  // the frame the band stops sounding, -1 when it sounds to the end
  } cases[] = {
      {"pure sine, 0.25", "synth 1 sine 440 vol 0.5", 0.25f, 13},
      {"pure sine, 0.2", "synth 1 sine 440 vol 0.5", 0.2f, -1},
      {"octave 34 dB down, 0.25", "synth 1 sine 440 sine 880 remix 1v0.5,2v0.01", 0.25f, -1},
  };
  for (const TCase& c : cases) {
    TRealTimeKV107 detector(kRate, kA4, kBands);  // as the dialog's polyphonic sensors
    detector.SetMono(false);
    detector.SetBandGainsOn(true);
    detector.SetAutoTune(false);
    detector.SetBandwidth(0.02f);
    detector.SetGate(-40.0f);
    detector.SetRelativeThreshold(c.relative);
    const auto frames = SoundingFrames(detector, Sox(c.sox));
    ASSERT_EQ(frames.size(), 100u) << c.name;
    EXPECT_EQ(SoundingRuns(frames, 45), 1) << c.name;
    int first = -1;
    for (int f = 0; f < 100 && first < 0; ++f)
      if (Contains(frames[f], 45)) first = f;
    EXPECT_EQ(first, 4) << c.name;
    for (int f = first; f < 100; ++f)
      EXPECT_EQ(Contains(frames[f], 45), c.firstOff < 0 || f < c.firstOff) << c.name << " frame " << f;
  }
}

TEST(ResonatorDetector, BandGainsScaleLevelsAndCanSilenceABand) {
  const std::vector<short> tone = Sox("synth 1 sine 440 sine 554.37 remix -");
  auto run = [&](bool on, float gain45) {
    TRealTimeKV107 detector(kRate, kA4, kBands);
    detector.SetAutoTune(false);
    detector.SetHarmonicFilter(false);
    detector.SetBandGainsOn(on);
    detector.SetBandGain(45, gain45);
    detector.SetBandGain(-1, 5.0f);  // outside the bank: ignored
    detector.SetBandGain(84, 5.0f);
    auto frames = SoundingFrames(detector, tone);
    return std::make_pair(frames.back(), std::vector<float>(detector.Levels(), detector.Levels() + kBands));
  };
  const auto plain = run(false, 0.0f);
  EXPECT_EQ(plain.first, (std::vector<int>{45, 49}));
  const auto half = run(true, 0.5f);
  EXPECT_EQ(half.first, (std::vector<int>{45, 49}));
  EXPECT_FLOAT_EQ(half.second[45], 0.25f * plain.second[45]);
  EXPECT_FLOAT_EQ(half.second[49], plain.second[49]);
  const auto silenced = run(true, 0.0f);
  EXPECT_EQ(silenced.first, std::vector<int>{49});
}

// --- Automatic tuning ---

struct TTuningCase {
  int band;
  double cents;       // the tone's offset from the band
  float detune;       // the detune reached
  int soundingBand;   // the band reporting the tone then
};

TEST(ResonatorDetector, AutomaticTuningFollowsTheInput) {
  const std::vector<TTuningCase> cases = {
      {45, +25.0, 0.25f, 45}, {45, -25.0, -0.25f, 45}, {45, 0.0, 0.0f, 45},
      {36, +25.0, 0.25f, 36}, {60, -40.0, -0.40f, 60},
      // Nearer to the next band: the tuning goes the short way.
      {45, +90.0, -0.10f, 46},
  };
  for (const TTuningCase& c : cases) {
    const double frequency = BandFrequency(c.band + c.cents / 100.0);
    TRealTimeKV107 detector(kRate, kA4, kBands);
    const auto frames = SoundingFrames(detector, Sox("synth 6 sine " + std::to_string(frequency) + " vol 0.5"));
    EXPECT_NEAR(detector.Detune(), c.detune, 0.03f) << c.band << " " << c.cents;
    EXPECT_EQ(frames.back(), std::vector<int>{c.soundingBand}) << c.band << " " << c.cents;
  }
  TRealTimeKV107 fixed(kRate, kA4, kBands);
  fixed.SetAutoTune(false);
  Feed(fixed, Sine(BandFrequency(45.25), 3.0));
  EXPECT_EQ(fixed.Detune(), 0.0f);
}

// A tone gliding up from A4: the tuning follows it past half a semitone, and past three quarters every band
// moves up by one, so the tone ends on B-flat 4, 13.7 cents flat.
TEST(ResonatorDetector, AutomaticTuningWrapsPastThreeQuarters) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  struct TDetune : INoteHandler {
    const TRealTimeKV107* d;
    std::vector<float> detune;
    void AttachDetector(INoteDetector*) override {}
    void OnFrame() override { detune.push_back(d->Detune()); }
  } track;
  track.d = &detector;
  detector.SetHandler(&track);
  Feed(detector, Sox("synth 6 sine 440-462.5 vol 0.5 : synth 3 sine 462.5 vol 0.5"));
  const float highest = *std::max_element(track.detune.begin(), track.detune.end());
  EXPECT_GT(highest, 0.7f);
  EXPECT_LE(highest, 0.75f);
  EXPECT_NEAR(detector.Detune(), -0.137f, 0.03f);
  EXPECT_TRUE(detector.Sounding()[46]);
  EXPECT_FALSE(detector.Sounding()[45]);
}

// A copy of the tuning that follows each frame's powers (as the threads sharing the bank do) stays, bit for
// bit, with the detector's own through silence, a glide that wraps past three quarters, and a chord; and
// without the automatic tuning it stays put.
TEST(ResonatorDetector, ACopyOfTheTuningFollowsFramesAsTheDetectorDoes) {
  for (bool autoTune : {true, false}) {
    TRealTimeKV107 detector(kRate, kA4, kBands);
    detector.SetAutoTune(autoTune);
    struct TFollower : INoteHandler {
      const TRealTimeKV107* d;
      TRealTimeKV107::TTuning copy;
      int frames = 0, moves = 0, mismatches = 0;
      void AttachDetector(INoteDetector*) override {}
      void OnFrame() override {
        d->FollowTuning(d->Power(), copy);
        const TRealTimeKV107::TTuning own = d->Tuning();
        ++frames;
        moves += copy.moved;
        mismatches += copy.left != own.left || copy.centre != own.centre || copy.right != own.right ||
                      copy.detune != own.detune;
      }
    } follower;
    follower.d = &detector;
    follower.copy = detector.Tuning();
    detector.SetHandler(&follower);
    Feed(detector, std::vector<short>(kRate / 4));
    Feed(detector, Sox("synth 6 sine 440-462.5 vol 0.5 : synth 1 sine 462.5 vol 0.5"));
    Feed(detector, Piano({{48, 0.0, 0.8}, {52, 0.0, 0.8}, {55, 0.0, 0.8}, {79, 0.3, 0.5}}));
    detector.SetHandler(nullptr);
    EXPECT_EQ(follower.mismatches, 0) << autoTune;
    EXPECT_GT(follower.frames, 700);
    if (autoTune)
      EXPECT_GT(follower.moves, 100);
    else
      EXPECT_EQ(follower.moves, 0);
  }
}

TEST(ResonatorDetector, TuningCountdownCountsFramesWithPeaks) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  detector.TuningCountdown = 1000;
  Feed(detector, std::vector<short>(kRate / 2));
  EXPECT_EQ(detector.TuningCountdown, 1000);
  Feed(detector, Sine(440.0, 1.0));  // 100 frames, a sharp peak from the first few on
  EXPECT_LE(detector.TuningCountdown, 1000 - 95);
  EXPECT_GE(detector.TuningCountdown, 1000 - 100);
  detector.TuningCountdown = 3;
  Feed(detector, Sine(440.0, 0.5));
  EXPECT_EQ(detector.TuningCountdown, 0);

  detector.SetAutoTune(false);
  detector.TuningCountdown = 10;
  Feed(detector, Sine(440.0, 0.5));
  EXPECT_EQ(detector.TuningCountdown, 10);
}

// --- One-voice mode ---

TEST(ResonatorDetector, OneVoiceModeKeepsTheLowestBand) {
  const std::vector<short> chord = Sox("synth 1 sine 220 sine 329.63 remix -");  // A3 and E4
  for (bool mono : {false, true}) {
    TRealTimeKV107 detector(kRate, kA4, kBands);
    ConfigureLikeAnalysis(detector, mono, false);
    const auto frames = SoundingFrames(detector, chord);
    EXPECT_EQ(frames.back(), mono ? std::vector<int>{33} : (std::vector<int>{33, 40})) << mono;
  }
}

// A note struck again while it still sounds: the onset check ends it for a moment at each new attack.
TEST(ResonatorDetector, OneVoiceModeSplitsARepeatedNote) {
  const std::vector<short> piano = Piano({{69, 0.0, 0.4}, {69, 0.4, 0.4}, {69, 0.8, 0.4}, {69, 1.2, 0.4}});
  const std::vector<short> sine = Sox("synth 0.4 sine 440 fade q 0.005 0.4 0.03 repeat 3 pad 0 0.3");
  for (const auto* input : {&piano, &sine}) {
    for (bool check : {true, false}) {
      TRealTimeKV107 detector(kRate, kA4, kBands);
      ConfigureLikeAnalysis(detector, true, false);
      detector.SetMonoOnsetCheck(check);
      const auto frames = SoundingFrames(detector, *input);
      const int until = 160;  // the four attacks
      std::vector<std::vector<int>> held(frames.begin(), frames.begin() + until);
      EXPECT_EQ(SoundingRuns(held, 45), check ? 4 : 1) << (input == &piano ? "piano" : "sine") << " " << check;
      // Each break is short: the note is off for a few frames at most.
      int longest = 0, gap = 0;
      bool started = false;
      for (const auto& f : held) {
        started = started || Contains(f, 45);
        gap = started && !Contains(f, 45) ? gap + 1 : 0;
        longest = std::max(longest, gap);
      }
      EXPECT_LE(longest, 4);
    }
  }
}

// --- Latencies ---

TEST(ResonatorDetector, Latencies) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  EXPECT_NEAR(detector.GetLatencyBase(), 39.932f, 0.001f);
  EXPECT_NEAR(detector.GetLatencySlope(), 0.6641f, 0.0001f);
  detector.SetBandwidth(0.06f);  // the answer changes at once, before any sample
  EXPECT_NEAR(detector.GetLatencySlope(), 0.2214f, 0.0001f);
  detector.SetBandwidth(0.0f);  // refused
  EXPECT_FLOAT_EQ(detector.GetBandwidth(), 0.06f);
  EXPECT_NEAR(TRealTimeKV107(kRate, 24, 49).GetLatencySlope(), 1.11565f / 49 / 0.02f, 1e-5f);
}

// --- Settings from another thread ---

// Whether the levels were the unfiltered powers at each frame.
class TUnfilteredCheck : public INoteHandler {
public:
  explicit TUnfilteredCheck(const TRealTimeKV107& detector) : detector_(detector) {}
  void AttachDetector(INoteDetector*) override {}
  void OnFrame() override {
    unfiltered.push_back(std::equal(detector_.Levels(), detector_.Levels() + detector_.BandCount(), detector_.Power()));
  }
  std::vector<bool> unfiltered;

private:
  const TRealTimeKV107& detector_;
};

TEST(ResonatorDetector, SettingFromAnotherThreadReachesTheNextFrame) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  detector.SetAutoTune(false);
  Feed(detector, Sine(440.0, 0.5));
  const std::vector<short> frame = Sine(440.0, 0.01);

  OnOtherThread([&] { detector.SetHarmonicFilter(false); });
  Feed(detector, frame);
  for (int i = 0; i < kBands; ++i) EXPECT_EQ(detector.Levels()[i], detector.Power()[i]) << i;

  OnOtherThread([&] { detector.SetHarmonicFilter(true); });
  Feed(detector, frame);
  EXPECT_LT(detector.Levels()[45], detector.Power()[45] / 10.0f);

  OnOtherThread([&] { detector.SetGate(100.0f); });
  Feed(detector, frame);
  for (int i = 0; i < kBands; ++i) EXPECT_FALSE(detector.Peaks()[i]) << i;

  OnOtherThread([&] { detector.SetBandwidth(0.06f); });
  EXPECT_EQ(detector.Blocks().Bandwidth(), 0.02f);  // not yet: nothing was fed
  Feed(detector, frame);
  EXPECT_EQ(detector.Blocks().Bandwidth(), 0.06f);
}

// Setters hammered from one thread while another feeds: the feeding never waits and, once the setters
// stop, the last values are in force from the next frame on. (Run under ThreadSanitizer too.)
TEST(ResonatorDetector, SettersRaceNothingWhileFeeding) {
  const std::vector<short> tone = Sox("synth 2 pluck A3 pluck E4 remix -");
  TRealTimeKV107 detector(kRate, kA4, kBands);
  detector.SetBandGainsOn(true);
  std::atomic<bool> feeding{true};
  std::thread setter([&] {
    for (int k = 0; feeding.load(); ++k) {
      detector.SetGate(k % 2 ? -40.0f : -1000.0f);
      detector.SetRelativeThreshold(k % 3 * 0.1f);
      detector.SetBandwidth(k % 2 ? 0.06f : 0.02f);
      detector.SetHarmonicFilter(k % 2);
      detector.SetMono(k % 4 == 0);
      detector.SetAutoTune(k % 5 != 0);
      detector.SetHarmonicWeights(1000, 700 + k % 100, 500, 250);
      detector.SetBandGain(k % kBands, 0.5f + (k % 10) * 0.05f);
      std::this_thread::yield();
    }
  });
  const auto frames = SoundingFrames(detector, tone);
  feeding = false;
  setter.join();
  EXPECT_EQ(frames.size(), tone.size() / 220);

  detector.SetBandwidth(0.03f);
  detector.SetHarmonicFilter(false);
  detector.SetBandGainsOn(false);
  detector.SetMono(false);
  TUnfilteredCheck check(detector);
  detector.SetHandler(&check);
  Feed(detector, Sine(220.0, 0.01));
  EXPECT_EQ(detector.Blocks().Bandwidth(), 0.03f);
  EXPECT_EQ(check.unfiltered, std::vector<bool>{true});
}

}  // namespace
