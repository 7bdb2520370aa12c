// The rhythm detector: its one band, the window of 10 ms, beats of drum hits rendered by fluidsynth, the
// start and end rules against the slope and level of every window, the strict minimum slope, the level
// threshold, and settings from another thread.
#include "recognition/TRealTimeRthm1.h"
#include "tests/recognition/ResonatorTestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace resotest;

// What the detector showed after one window.
struct TBeatFrame {
  bool beat = false;
  double slope = 0.0;
  double level = 0.0;
  float beatLevel = 0.0f;
  int soundingBands = 0;
};

std::vector<TBeatFrame> Frames(TRealTimeRthm1& detector, const std::vector<short>& samples) {
  struct TRecorder : INoteHandler {
    TRealTimeRthm1* d = nullptr;
    std::vector<TBeatFrame> frames;
    void AttachDetector(INoteDetector*) override {}
    void OnFrame() override {
      TBeatFrame f;
      f.beat = d->Sounding()[d->BeatBand()];
      f.slope = d->LastSlope();
      f.level = d->LastLevel();
      f.beatLevel = d->Levels()[d->BeatBand()];
      for (int i = 0; i < d->BandCount(); ++i) f.soundingBands += d->Sounding()[i];
      frames.push_back(f);
    }
  } recorder;
  recorder.d = &detector;
  detector.SetHandler(&recorder);
  detector.Process(samples.data(), static_cast<unsigned>(samples.size() * 2));
  detector.SetHandler(nullptr);
  return recorder.frames;
}

// Frames at which a beat starts.
std::vector<size_t> BeatStarts(const std::vector<TBeatFrame>& frames) {
  std::vector<size_t> starts;
  for (size_t f = 0; f < frames.size(); ++f)
    if (frames[f].beat && (f == 0 || !frames[f - 1].beat)) starts.push_back(f);
  return starts;
}

// Snare hits (General MIDI percussion, channel 10, note 38) rendered by fluidsynth, mono 16-bit.
std::vector<short> Drums(const std::vector<std::pair<double, int>>& hits, int rate = kRate) {
  rztest::TempDir dir;
  std::ostringstream script;
  script << "import mido\n"
            "mid = mido.MidiFile(ticks_per_beat=1000)\n"
            "track = mido.MidiTrack(); mid.tracks.append(track)\n"
            "track.append(mido.MetaMessage('set_tempo', tempo=1000000))\n"
            "now = 0\n";
  for (const auto& [time, velocity] : hits) {
    const long t = std::lround(time * 1000);
    script << "track.append(mido.Message('note_on', channel=9, note=38, velocity=" << velocity << ", time=" << t
           << " - now)); now = " << t << "\n";
    script << "track.append(mido.Message('note_off', channel=9, note=38, time=50)); now += 50\n";
  }
  script << "track.append(mido.MetaMessage('end_of_track', time=1000))\n"
            "mid.save('" << (dir / "drums.mid") << "')\n";
  rztest::WriteFileText(dir / "make.py", script.str());
  rztest::RunResult r = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(dir / "make.py"));
  EXPECT_EQ(r.status, 0) << r.output;
  r = rztest::Run("fluidsynth -ni -g 0.5 -r " + std::to_string(rate) + " -F " + rztest::ShellQuote(dir / "drums.wav") +
                  " /usr/share/sounds/sf2/TimGM6mb.sf2 " + rztest::ShellQuote(dir / "drums.mid"));
  EXPECT_EQ(r.status, 0) << r.output;
  r = rztest::Run("sox " + rztest::ShellQuote(dir / "drums.wav") + " -r " + std::to_string(rate) +
                  " -c 1 -b 16 -e signed-integer -t raw " + rztest::ShellQuote(dir / "drums.raw") + " remix -");
  EXPECT_EQ(r.status, 0) << r.output;
  return r.status == 0 ? ReadRawSamples(dir / "drums.raw") : std::vector<short>();
}

TEST(RhythmDetector, OneBandOfOneHundredTwentyEight) {
  for (auto [a4, band] : {std::pair{45, 14}, {31, 0}, {20, 0}, {60, 29}, {200, 127}}) {
    TRealTimeRthm1 detector(kRate, a4);
    EXPECT_EQ(detector.BandCount(), 128);
    EXPECT_EQ(detector.BeatBand(), band) << a4;
    EXPECT_EQ(detector.A4Index(), a4);
  }
  // With the engine's A4 index the beat is MIDI note 38, the snare drum.
  TRealTimeRthm1 detector(kRate, kA4);
  EXPECT_EQ(detector.BeatBand() - detector.A4Index() + 69, 38);
  for (auto [rate, window] : {std::pair{22050, 220}, {44100, 441}, {48000, 480}, {200, 2}}) {
    EXPECT_EQ(TRealTimeRthm1(rate, kA4).FrameLength(), window);
  }
  EXPECT_FLOAT_EQ(detector.GetLatencyBase(), 220 * 1000.0f / kRate + 20.0f);
  EXPECT_THROW(TRealTimeRthm1(199, kA4), std::invalid_argument);
  EXPECT_THROW(TRealTimeRthm1(0, kA4), std::invalid_argument);
}

TEST(RhythmDetector, ReportsEveryWindow) {
  TRealTimeRthm1 detector(kRate, kA4);
  const std::vector<short> zeros(700);
  EXPECT_TRUE(Frames(detector, std::vector<short>(219)).empty());
  EXPECT_EQ(Frames(detector, std::vector<short>(1)).size(), 1u);
  detector.Process(zeros.data(), 1);
  EXPECT_EQ(Frames(detector, std::vector<short>(660)).size(), 3u);
}

// Drum hits of several strengths: one beat for each, starting in the window of the hit or the next, and
// ending within a tenth of a second; nothing between the hits.
TEST(RhythmDetector, DrumHitsGiveOneBeatEach) {
  const std::vector<std::pair<double, int>> hits = {{0.3, 110}, {0.8, 80}, {1.3, 127}, {1.55, 60}, {2.1, 100}, {2.35, 100}};
  for (int rate : {kRate, 44100}) {
    TRealTimeRthm1 detector(rate, kA4);
    const auto frames = Frames(detector, Drums(hits, rate));
    const std::vector<size_t> starts = BeatStarts(frames);
    ASSERT_EQ(starts.size(), hits.size()) << rate;
    for (size_t k = 0; k < hits.size(); ++k) {
      const double frameOfHit = hits[k].first * 100;
      EXPECT_GE(starts[k] + 1, frameOfHit) << rate << " hit " << k;
      EXPECT_LE(starts[k], frameOfHit + 2) << rate << " hit " << k;
      size_t end = starts[k];
      while (end < frames.size() && frames[end].beat) ++end;
      EXPECT_LE(end - starts[k], 10u) << rate << " hit " << k;
    }
    for (const TBeatFrame& f : frames) EXPECT_EQ(f.soundingBands, f.beat ? 1 : 0);
  }
}

// In every window a beat starts exactly when the slope exceeds the minimum and the level the threshold,
// and ends exactly when the slope is negative; while it sounds its level is the meter's mean square.
TEST(RhythmDetector, StartAndEndRules) {
  std::vector<short> input = Sox("synth 0.15 pluck C3 vol 0.7 pad 0.2 0 repeat 5");
  const std::vector<short> drums = Drums({{0.2, 100}, {0.5, 40}, {0.9, 127}});
  input.insert(input.end(), drums.begin(), drums.end());
  for (auto [minSlope, threshold] : {std::pair{30.0f, -50.0f}, {100.0f, -50.0f}, {10.0f, -30.0f}, {30.0f, -1000.0f}}) {
    TRealTimeRthm1 detector(kRate, kA4);
    detector.SetMinSlope(minSlope);
    detector.SetLevelThreshold(threshold);
    const auto frames = Frames(detector, input);
    int starts = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
      const bool before = f > 0 && frames[f - 1].beat;
      const bool expected = before ? frames[f].slope >= 0.0 : frames[f].slope > minSlope && frames[f].level > threshold;
      ASSERT_EQ(frames[f].beat, expected) << minSlope << " " << threshold << " frame " << f;
      starts += frames[f].beat && !before;
      if (frames[f].beat) {
        EXPECT_GT(frames[f].beatLevel, 0.0f);
      }
    }
    EXPECT_GT(starts, 3) << minSlope << " " << threshold;
  }
}

// A steady tone never starts a beat once the meter has settled, however loud.
TEST(RhythmDetector, SteadyToneStartsNoBeat) {
  for (const char* tone : {"synth 2 sine 440 vol 0.9", "synth 2 sine 110 vol 0.3", "synth 2 square 220 vol 0.5"}) {
    TRealTimeRthm1 detector(kRate, kA4);
    const std::vector<short> samples = Sox(tone);
    const auto frames = Frames(detector, samples);
    for (size_t f = 20; f < frames.size(); ++f) {
      EXPECT_FALSE(frames[f].beat) << tone << " frame " << f;
      EXPECT_LT(std::abs(frames[f].slope), 30.0) << tone << " frame " << f;
    }
  }
}

// The slope must exceed the minimum: the largest slope of a run starts a beat with a minimum just below it
// and none with a minimum at it (to the precision of the setting).
TEST(RhythmDetector, MinimumSlopeIsStrict) {
  const std::vector<short> hit = Drums({{0.2, 100}});
  TRealTimeRthm1 probe(kRate, kA4);
  probe.SetMinSlope(1e30f);
  double steepest = 0.0;
  for (const TBeatFrame& f : Frames(probe, hit)) steepest = std::max(steepest, f.slope);
  ASSERT_GT(steepest, 30.0);
  float at = static_cast<float>(steepest);
  if (at < steepest) at = std::nextafter(at, HUGE_VALF);
  const float below = std::nextafter(at, 0.0f);
  ASSERT_LT(below, steepest);
  for (auto [minSlope, beats] : {std::pair{below, 1u}, {at, 0u}}) {
    TRealTimeRthm1 detector(kRate, kA4);
    detector.SetLevelThreshold(-1000.0f);
    detector.SetMinSlope(minSlope);
    EXPECT_EQ(BeatStarts(Frames(detector, hit)).size(), beats) << minSlope;
  }
}

// A soft attack below the level threshold starts nothing until the threshold is lowered.
TEST(RhythmDetector, LevelThreshold) {
  const std::vector<short> soft = Sox("synth 0.3 pluck C4 vol 0.004 pad 0.3 0");  // about -55 dB of full scale
  for (auto [threshold, beats] : {std::pair{-50.0f, 0u}, {-70.0f, 1u}}) {
    TRealTimeRthm1 detector(kRate, kA4);
    detector.SetLevelThreshold(threshold);
    EXPECT_EQ(BeatStarts(Frames(detector, soft)).size(), beats) << threshold;
  }
}

// Reset ends a beat and empties the window; the meter remembers the sound, so a tone that goes on after
// the reset is no new attack.
TEST(RhythmDetector, ResetKeepsTheMeter) {
  TRealTimeRthm1 detector(kRate, kA4);
  const std::vector<short> tone = Sox("synth 1 sine 440 vol 0.8");
  const std::vector<short> head(tone.begin(), tone.begin() + 2205 + 100);
  auto frames = Frames(detector, head);
  ASSERT_EQ(BeatStarts(frames).size(), 1u);
  ASSERT_TRUE(frames.back().beat);
  detector.Reset();
  EXPECT_FALSE(detector.Sounding()[14]);
  EXPECT_EQ(detector.Levels()[14], 0.0f);
  frames = Frames(detector, std::vector<short>(tone.begin() + 2305, tone.end()));
  ASSERT_EQ(frames.size(), (tone.size() - 2305) / 220);  // the 100 samples before the reset were dropped
  EXPECT_TRUE(BeatStarts(frames).empty());
}

// Settings from another thread while the detector is fed (run under ThreadSanitizer too): once set, the
// next window uses them.
TEST(RhythmDetector, SettingsFromAnotherThread) {
  const std::vector<short> drums = Drums({{0.2, 100}, {0.5, 100}, {0.8, 100}});
  TRealTimeRthm1 detector(kRate, kA4);
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int n = 0; !stop.load(); ++n) {
      detector.SetMinSlope(n % 2 ? 30.0f : 1e9f);
      detector.SetLevelThreshold(n % 3 ? -50.0f : 0.0f);
    }
  });
  Frames(detector, drums);
  stop = true;
  setter.join();
  std::thread([&] { detector.SetMinSlope(1e9f); }).join();
  detector.Reset();
  EXPECT_TRUE(BeatStarts(Frames(detector, drums)).empty());
  EXPECT_EQ(detector.GetMinSlope(), 1e9f);
}

}  // namespace
