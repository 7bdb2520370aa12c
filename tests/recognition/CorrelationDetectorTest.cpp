// The correlation note detector: the detector contract, the resampling ratios and the pitch candidates,
// tones made by sox and piano notes rendered by fluidsynth, the peak search's thresholds, the band range,
// the gate, band gains, attack filter and automatic tuning, latencies, and settings handed from another
// thread to the next frame.
#include "recognition/TRealTimeCorr1.h"
#include "tests/recognition/ResonatorTestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace resotest;

constexpr int kLiveRate = 44100;

// What the detector showed after one frame.
struct TCorrFrame {
  int detection = -1;          // the band detected in the frame, -1 for none
  std::vector<int> sounding;   // the bands sounding after it
  bool detected = false;       // a pitch inside the bands and above the gate, before the attack filter
  float power = 0.0f;
  double pitch = -1000.0;
  double detune = 0.0;
  std::vector<float> levels;
};

class TCorrRecorder : public INoteHandler {
public:
  explicit TCorrRecorder(const TRealTimeCorr1& detector) : d_(detector) {}
  void AttachDetector(INoteDetector*) override {}
  void OnFrame() override {
    TCorrFrame f;
    for (int i = 0; i < d_.BandCount(); ++i) {
      if (d_.Detections()[i]) {
        EXPECT_EQ(f.detection, -1) << "two bands detected in one frame";
        f.detection = i;
      }
      if (d_.Sounding()[i]) f.sounding.push_back(i);
    }
    f.detected = d_.Detected();
    f.power = d_.GetPower();
    f.pitch = d_.FoundPitch();
    f.detune = d_.Detune();
    f.levels.assign(d_.Levels(), d_.Levels() + d_.BandCount());
    frames.push_back(std::move(f));
  }
  std::vector<TCorrFrame> frames;

private:
  const TRealTimeCorr1& d_;
};

// Feeds the samples in 10 ms buffers and returns every frame.
std::vector<TCorrFrame> Frames(TRealTimeCorr1& detector, const std::vector<short>& samples) {
  TCorrRecorder recorder(detector);
  detector.SetHandler(&recorder);
  const size_t frame = static_cast<size_t>(detector.FrameLength());
  for (size_t at = 0; at < samples.size(); at += frame)
    detector.Process(samples.data() + at, static_cast<unsigned>(std::min(frame, samples.size() - at) * 2));
  detector.SetHandler(nullptr);
  return recorder.frames;
}

std::string SineEffects(double band, double seconds, double pad = 0.0, double volume = 0.5) {
  return "synth " + std::to_string(seconds) + " sine " + std::to_string(BandFrequency(band)) + " vol " +
         std::to_string(volume) + " pad 0 " + std::to_string(pad);
}

// The frames whose detection is the band, and the first of them.
int CountDetections(const std::vector<TCorrFrame>& frames, int band, size_t from = 0, size_t to = SIZE_MAX) {
  int count = 0;
  for (size_t f = from; f < std::min(to, frames.size()); ++f) count += frames[f].detection == band;
  return count;
}

// A band sounds exactly when it was detected in this frame or one of the two before.
void ExpectHoldOfThreeFrames(const std::vector<TCorrFrame>& frames, int bands) {
  for (size_t f = 0; f < frames.size(); ++f) {
    std::vector<int> expected;
    for (int b = 0; b < bands; ++b)
      for (size_t k = 0; k < 3 && k <= f; ++k)
        if (frames[f - k].detection == b) {
          expected.push_back(b);
          break;
        }
    ASSERT_EQ(frames[f].sounding, expected) << "frame " << f;
  }
}

// --- The detector contract ---

TEST(CorrelationDetector, FramesCompleteEveryHundredthOfASecond) {
  for (auto [rate, frame] : {std::pair{22050, 220}, {44100, 441}, {48000, 480}, {8000, 80}}) {
    TRealTimeCorr1 detector(rate, kA4, kBands);
    struct : INoteHandler {
      void AttachDetector(INoteDetector*) override {}
      void OnFrame() override { ++frames; }
      int frames = 0;
    } counter;
    detector.SetHandler(&counter);
    EXPECT_EQ(detector.FrameLength(), frame);
    EXPECT_EQ(detector.SampleRate(), rate);
    EXPECT_EQ(detector.BandCount(), kBands);
    EXPECT_EQ(detector.A4Index(), kA4);
    const std::vector<short> zeros(static_cast<size_t>(4 * frame));
    detector.Process(zeros.data(), 0);
    detector.Process(zeros.data(), 1);
    EXPECT_EQ(counter.frames, 0) << rate;
    detector.Process(zeros.data(), static_cast<unsigned>(2 * (frame - 1)));
    EXPECT_EQ(counter.frames, 0) << rate;
    detector.Process(zeros.data(), 3);  // one sample and a trailing odd byte
    EXPECT_EQ(counter.frames, 1) << rate;
    detector.Process(zeros.data(), static_cast<unsigned>(2 * 3 * frame));
    EXPECT_EQ(counter.frames, 4) << rate;
  }
}

// Frames are not aligned with the caller's buffers, and the correlation sums are brought up to date in
// blocks: any buffering (samples one at a time through ProcessSample, runs of values through
// ProcessSamples as the offline analysis feeds them, buffers shorter and longer than a frame) gives the same
// frames, pitches and scores, bit for bit.
TEST(CorrelationDetector, FramesDoNotDependOnBufferSizes) {
  for (int rate : {kLiveRate, kRate}) {
    // A plucked A3, then a sine at band 59, cut to whole frames.
    std::vector<short> tone = Sox("synth 0.5 pluck A3 vol 0.6", rate);
    const std::vector<short> sine = Sox(SineEffects(59, 0.3, 0.0, 0.3), rate);
    tone.insert(tone.end(), sine.begin(), sine.end());
    tone.resize(tone.size() / static_cast<size_t>(rate / 100) * static_cast<size_t>(rate / 100));
    std::vector<std::vector<std::vector<float>>> levels;
    std::vector<std::vector<std::vector<int>>> sounding;
    std::vector<std::vector<double>> pitches;
    std::vector<std::vector<float>> scores;
    const std::vector<int> values(tone.begin(), tone.end());
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{441}, size_t{333}, size_t{1000}, tone.size(), size_t{2},
                         size_t{219}}) {
      TRealTimeCorr1 detector(rate, kA4, kBands);
      TCorrRecorder recorder(detector);
      detector.SetHandler(&recorder);
      if (chunk == 0) {
        for (short sample : tone) detector.ProcessSample(sample);
      } else if (chunk == 2 || chunk == 219) {
        // Runs of values, as the offline analysis feeds its rows (the last scores are those of the last
        // frame end: the runs end on one).
        for (size_t at = 0; at < values.size(); at += chunk)
          detector.ProcessSamples(values.data() + at, static_cast<unsigned>(std::min(chunk, values.size() - at)));
      } else {
        for (size_t at = 0; at < tone.size(); at += chunk)
          detector.Process(tone.data() + at, static_cast<unsigned>(std::min(chunk, tone.size() - at) * 2));
      }
      levels.emplace_back();
      sounding.emplace_back();
      pitches.emplace_back();
      for (const TCorrFrame& f : recorder.frames) {
        levels.back().push_back(f.levels);
        sounding.back().push_back(f.sounding);
        pitches.back().push_back(f.pitch);
      }
      // After whole frames every feeding has brought the scores up to date.
      scores.emplace_back(detector.Scores(), detector.Scores() + detector.Candidates().size());
    }
    ASSERT_EQ(levels[0].size(), tone.size() / static_cast<size_t>(rate / 100));
    ASSERT_EQ(levels[0].size(), 80u);
    TRealTimeCorr1 detector(rate, kA4, kBands);
    const auto frames = Frames(detector, tone);
    EXPECT_GT(CountDetections(frames, 33), 10);  // the run has something to compare
    EXPECT_GT(CountDetections(frames, 59), 10);
    for (size_t k = 1; k < levels.size(); ++k) {
      EXPECT_EQ(levels[k], levels[0]) << rate << " run " << k;
      EXPECT_EQ(sounding[k], sounding[0]) << rate << " run " << k;
      EXPECT_EQ(pitches[k], pitches[0]) << rate << " run " << k;
      EXPECT_EQ(scores[k], scores[0]) << rate << " run " << k;
    }
  }
}

// The resamplers divide by multiplying with a reciprocal: the quotient truncated toward zero, as integer
// division gives it, for every ratio and sums up to the largest a resampler can hold (32768 times the ratio)
// and beyond, where quotients are exact, just off and halfway.
TEST(CorrelationDetector, ResamplerDivisionIsIntegerDivision) {
  for (int k = 1; k < 12; ++k) {
    const int32_t d = Corr1Ratios()[static_cast<size_t>(k)];
    const uint64_t reciprocal = Corr1Reciprocal(d);
    std::vector<int64_t> sums = {0, 1, d - 1, d, d + 1, d / 2, 32767LL * d, 32768LL * d, 32768LL * d - 1,
                                 INT32_MAX, INT32_MAX - 1};
    for (int64_t q : {1, 2, 3, 1000, 12345, 32766, 65535}) {
      for (int64_t r : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{d / 2}}) sums.push_back(q * d + r);
    }
    for (uint32_t x = 12345; sums.size() < 5000; x = x * 1103515245u + 12345u) sums.push_back(x & 0x7FFFFFFF);
    for (int64_t sum : sums) {
      if (sum > INT32_MAX) continue;
      for (int64_t n : {sum, -sum}) {
        const auto value = static_cast<int32_t>(n);
        ASSERT_EQ(Corr1Divide(value, reciprocal), value / d) << value << " / " << d;
      }
    }
  }
}

// Each channel's resampler over blocks against the sample-by-sample accumulation of the mean over each
// span (the input's units times its samples, divided by the ratio with C's truncation): full-scale
// extremes, noise of every size, a constant and a ramp, in blocks of every length from 1 to the capacity,
// across a Clear.
TEST(CorrelationDetector, ResamplersGiveTheSpansMeansSampleBySample) {
  constexpr int kCapacity = 441;
  std::mt19937 rng(2024);
  std::vector<int32_t> input;
  for (int i = 0; i < 3000; ++i) input.push_back((i / 7) % 2 ? 32767 : -32768);
  for (int amplitude : {1, 300, 32767})
    for (int i = 0; i < 3000; ++i) input.push_back(std::uniform_int_distribution<int>(-amplitude, amplitude)(rng));
  input.insert(input.end(), 2000, -32768);
  for (int i = 0; i < 3000; ++i) input.push_back(i * 21 - 32000);
  for (int k = 1; k < 12; ++k) {
    const int32_t ratio = Corr1Ratios()[static_cast<size_t>(k)];
    TCorr1Block block(kCapacity);
    TCorr1Resampler resampler(ratio, kCapacity);
    std::vector<int32_t> expected, made, out(kCapacity);
    int32_t phase = 0;
    int64_t sum = 0;
    for (int round = 0; round < 2; ++round) {
      // The oracle.
      for (int32_t a : input) {
        if (phase + kCorr1Unit >= ratio) {
          expected.push_back(static_cast<int32_t>((sum + int64_t{a} * (ratio - phase)) / ratio));
          phase = phase + kCorr1Unit - ratio;
          sum = int64_t{a} * phase;
        } else {
          phase += kCorr1Unit;
          sum += int64_t{a} * kCorr1Unit;
        }
      }
      for (size_t at = 0; at < input.size();) {
        const int n = std::min<int>(std::uniform_int_distribution<int>(1, kCapacity)(rng), static_cast<int>(input.size() - at));
        block.Take(input.data() + at, n);
        const int count = resampler.Run(block, out.data());
        made.insert(made.end(), out.begin(), out.begin() + count);
        at += static_cast<size_t>(n);
      }
      ASSERT_EQ(resampler.Phase(), phase) << "ratio " << ratio;
      ASSERT_EQ(made, expected) << "ratio " << ratio << ", round " << round;
      // Both start again.
      block.Clear();
      resampler.Clear();
      phase = 0;
      sum = 0;
    }
  }
}

TEST(CorrelationDetector, RefusesRatesBelowOneSampleAFrameAndNoBands) {
  EXPECT_THROW(TRealTimeCorr1(0, kA4, kBands), std::invalid_argument);
  EXPECT_THROW(TRealTimeCorr1(99, kA4, kBands), std::invalid_argument);
  EXPECT_THROW(TRealTimeCorr1(kLiveRate, kA4, 0), std::invalid_argument);
  EXPECT_NO_THROW(TRealTimeCorr1(100, kA4, 1));
}

// --- Ratios and candidates ---

TEST(CorrelationDetector, SemitoneRatios) {
  const TCorr1Ratios expected = {16382, 17356, 18388, 19482, 20640, 21867, 23168, 24545, 26005, 27551, 29189, 30925};
  EXPECT_EQ(Corr1Ratios(), expected);
  EXPECT_EQ(InitCorr1Ratios(), expected);
}

// The candidates stand in ascending pitch for the lag at their level and channel, cover every band with
// neighbours at most about a band apart, and need short delay lines and few levels.
TEST(CorrelationDetector, CandidatesCoverEveryBand) {
  struct TCase {
    int rate, oversampling, workingRate, bands, levels;
  };
  for (const TCase& c : {TCase{22050, 2, 44100, 84, 6}, TCase{44100, 1, 44100, 84, 6}, TCase{48000, 1, 48000, 84, 6},
                         TCase{8000, 6, 48000, 84, 6}, TCase{44100, 1, 44100, 30, 6}}) {
    TRealTimeCorr1 detector(c.rate, kA4, c.bands);
    EXPECT_EQ(detector.Oversampling(), c.oversampling) << c.rate;
    EXPECT_EQ(detector.WorkingRate(), c.workingRate) << c.rate;
    const auto& cand = detector.Candidates();
    ASSERT_GE(cand.size(), 3u);
    int topLevel = 0;
    for (size_t i = 0; i < cand.size(); ++i) {
      const double channelRate = c.workingRate * 16382.0 / Corr1Ratios()[static_cast<size_t>(cand[i].channel)];
      const double pitch = kA4 + 12.0 * std::log2(channelRate / (std::pow(2.0, cand[i].level) * cand[i].lag * 440.0));
      EXPECT_NEAR(cand[i].pitch, pitch, 1e-9) << i;
      EXPECT_GE(cand[i].lag, 1);
      EXPECT_LE(cand[i].lag, 32);
      topLevel = std::max(topLevel, cand[i].level);
      if (i > 0) {
        EXPECT_GT(cand[i].pitch, cand[i - 1].pitch) << i;
        // Up to the top octave; above it the shortest lags of the first channel lie further apart.
        if (cand[i].pitch < c.bands - 8) {
          EXPECT_LT(cand[i].pitch - cand[i - 1].pitch, 1.25) << c.rate << " " << i;
        }
      }
    }
    EXPECT_EQ(topLevel + 1, c.levels) << c.rate;
    // From just below the lowest band to at least two bands above the highest; of the candidates outside
    // [-1, bands + 2] only one on each side is kept.
    EXPECT_LT(cand.front().pitch, -0.5);
    EXPECT_GE(cand[1].pitch, -1.0);
    EXPECT_GE(cand.back().pitch, c.bands + 0.5 - 1.25);
    EXPECT_LE(cand[cand.size() - 2].pitch, c.bands + 2.0);
  }
}

// --- Tones ---

TEST(CorrelationDetector, SilenceAndSteadyOffsetsFindNothing) {
  for (int value : {0, 1, -1, 10000, -32768, 32767}) {
    TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
    const auto frames = Frames(detector, std::vector<short>(kLiveRate, static_cast<short>(value)));
    ASSERT_EQ(frames.size(), 100u);
    for (const TCorrFrame& f : frames) {
      EXPECT_EQ(f.detection, -1) << value;
      EXPECT_TRUE(f.sounding.empty()) << value;
    }
    for (size_t c = 0; c < detector.Candidates().size(); ++c) EXPECT_EQ(detector.Scores()[c], 0.0f) << value << " " << c;
  }
}

// A steady sine is detected at its band in every frame from its first few on, whatever the rate; silence
// after it ends the detections within a few frames, and the band keeps sounding for two frames after the
// last detection.
TEST(CorrelationDetector, SteadySinesSoundAtTheirBand) {
  for (int rate : {kLiveRate, kRate}) {
    for (int band : {0, 5, 12, 24, 33, 45, 57, 69, 75}) {
      TRealTimeCorr1 detector(rate, kA4, kBands);
      const auto frames = Frames(detector, Sox(SineEffects(band, 1.0, 0.5), rate));
      ASSERT_EQ(frames.size(), 150u);
      // Lower notes need more periods for their averages: a 10 ms frame holds a third of band 0's period.
      const size_t settle = band < 12 ? 12 : 5;
      EXPECT_EQ(CountDetections(frames, band, settle, 100), static_cast<int>(100 - settle)) << rate << " " << band;
      for (size_t f = 0; f < 100; ++f) {
        const int d = frames[f].detection;
        EXPECT_TRUE(d < 0 || std::abs(d - band) <= 1) << rate << " " << band << " " << f;
      }
      for (size_t f = 104; f < 150; ++f) EXPECT_EQ(frames[f].detection, -1) << rate << " " << band << " " << f;
      EXPECT_TRUE(frames.back().sounding.empty()) << rate << " " << band;
      ExpectHoldOfThreeFrames(frames, kBands);
    }
  }
}

// The first peak of the scores decides: x = sin(440 Hz) + a sin(220 Hz) correlates (1 - a^2) / (1 + a^2) at
// 440 Hz's period and fully at 220 Hz's. A peak above 0.75 is the pitch; one between 0.4 and 0.75 ends the
// search without a pitch; a lower one lets the search go on to the octave below.
TEST(CorrelationDetector, FirstStrongPeakDecides) {
  struct TCase {
    double a2;  // squared amplitude of the 220 Hz component
    int expected;
  };
  for (const TCase& c : {TCase{0.0, 45}, TCase{0.05, 45}, TCase{0.15, -1}, TCase{0.2, -1}, TCase{0.35, 33}, TCase{0.6, 33}}) {
    const std::string mix = "synth 1 sine 440 sine 220 remix 1v0.4,2v" + std::to_string(0.4 * std::sqrt(c.a2));
    TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
    const auto frames = Frames(detector, Sox(mix, kLiveRate));
    for (size_t f = 20; f < frames.size(); ++f) ASSERT_EQ(frames[f].detection, c.expected) << c.a2 << " frame " << f;
  }
}

// A pitch whose nearest band lies outside the detector gives no note: over half a band below band 0 is band
// -1.
TEST(CorrelationDetector, PitchOutsideTheBandsGivesNoNote) {
  for (auto [band, expected] : {std::pair{-0.65, -1}, {-0.3, 0}}) {
    TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
    const auto frames = Frames(detector, Sox(SineEffects(band, 1.0), kLiveRate));
    EXPECT_EQ(CountDetections(frames, expected, 20), 80) << band;
    if (expected < 0) {
      for (size_t f = 20; f < frames.size(); ++f) EXPECT_TRUE(frames[f].sounding.empty()) << band << " frame " << f;
      EXPECT_NEAR(frames.back().pitch, band, 0.1);  // found, but outside
    }
  }
}

// Piano notes over three octaves (a melody with repeated and adjacent notes): each note is detected at its
// band through most of its attack, and other bands are rare. (Later the piano's level falls faster than the
// attack filter lets a note through.)
TEST(CorrelationDetector, PianoMelody) {
  const std::vector<int> keys = {40, 43, 48, 52, 55, 60, 60, 62, 64, 65, 67, 72, 76, 79, 71, 59, 47};
  std::vector<TPianoNote> notes;
  for (size_t k = 0; k < keys.size(); ++k) notes.push_back({keys[k], 0.1 + 0.4 * k, 0.35});
  for (int rate : {kLiveRate, kRate}) {
    const std::vector<short> piano = Piano(notes, rate);
    TRealTimeCorr1 detector(rate, kA4, kBands);
    const auto frames = Frames(detector, piano);
    int inside = 0, right = 0, wrong = 0;
    for (const TPianoNote& n : notes) {
      const int band = n.key - 24;
      // From 30 ms to 200 ms after the note's start.
      const size_t from = static_cast<size_t>((n.start + 0.03) * 100), to = static_cast<size_t>((n.start + 0.2) * 100);
      const int hits = CountDetections(frames, band, from, to);
      EXPECT_GE(hits, static_cast<int>(to - from) * 7 / 10) << rate << " key " << n.key;
      inside += static_cast<int>(to - from);
      right += hits;
      for (size_t f = from; f < to; ++f) wrong += frames[f].detection >= 0 && frames[f].detection != band;
    }
    EXPECT_GT(right, inside * 85 / 100) << rate;
    EXPECT_LT(wrong, inside * 5 / 100) << rate;
  }
}

// --- Gate, band gains, attack filter ---

TEST(CorrelationDetector, GateAndBandGains) {
  // A half-scale sine has a power of about 0.5 (a full-scale one about 2); the gate is 4 * 10^(dB / 10).
  struct TCase {
    float gateDb;
    bool gainsOn;
    float gain;
    bool sounds;
  };
  const std::vector<short> tone = Sox(SineEffects(45, 0.5), kLiveRate);
  for (const TCase& c : {TCase{-1000.0f, false, 1.0f, true}, TCase{-10.0f, false, 1.0f, true}, TCase{-8.0f, false, 1.0f, false},
                         TCase{-10.0f, true, 1.0f, true}, TCase{-10.0f, false, 0.5f, true}, TCase{-10.0f, true, 0.5f, false},
                         TCase{-18.0f, true, 0.5f, true},
                         // A level of 0 is not below a gate of 0.
                         TCase{-1000.0f, true, 0.0f, true}}) {
    TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
    detector.SetGate(c.gateDb);
    detector.SetBandGainsOn(c.gainsOn);
    detector.SetBandGain(45, c.gain);
    const auto frames = Frames(detector, tone);
    const TCorrFrame& last = frames.back();
    EXPECT_EQ(last.detection == 45, c.sounds) << c.gateDb << " " << c.gainsOn << " " << c.gain;
    EXPECT_NEAR(last.power, 0.5f * 0.5f * 32767.0f * 32767.0f / (2.0f * 16383.0f * 16383.0f), 0.01f);
    // The level of the band found is the power, scaled by the squared gain while gains are on.
    EXPECT_FLOAT_EQ(last.levels[45], c.gainsOn ? last.power * c.gain * c.gain : last.power);
    EXPECT_EQ(last.detected, c.sounds);
  }
}

// With the attack filter, a frame whose power fell by more than K[band] of the power two frames before
// detects nothing; without it, every frame that found its pitch detects it.
TEST(CorrelationDetector, AttackFilterDropsFallingLevels) {
  for (int band : {45, 69}) {
    const std::vector<short> tone =
        Sox("synth 1.2 sine " + std::to_string(BandFrequency(band)) + " vol 0.5 fade t 0 1.2 1.1", kLiveRate);
    for (bool filter : {true, false}) {
      TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
      detector.SetAttackFilter(filter);
      const auto frames = Frames(detector, tone);
      // K[i] = 0.01 frame w0 w_i + 0.1, w0 = 2 pi 440 / rate, w_i = w0 2^((i - 45) / 12).
      const double w0 = 2.0 * M_PI * 440.0 / kLiveRate;
      const double k = 0.01 * 441 * w0 * (w0 * std::pow(2.0, (band - 45) / 12.0)) + 0.1;
      int filtered = 0;
      for (size_t f = 2; f < frames.size(); ++f) {
        const float p = frames[f].power;
        const float p2 = frames[f - 2].power;
        const bool falling = p2 > p && p2 - p > p2 * static_cast<float>(k);
        const bool found = frames[f].detected && std::floor(frames[f].pitch + 0.5) == band;
        EXPECT_EQ(frames[f].detection == band, found && !(filter && falling)) << band << " " << filter << " " << f;
        filtered += found && falling;
      }
      EXPECT_GT(filtered, 3) << band;
    }
  }
}

// --- Automatic tuning ---

TEST(CorrelationDetector, AutomaticTuningFollowsTheInput) {
  for (auto [offset, autoTune] : {std::pair{0.25, true}, {-0.3, true}, {0.25, false}}) {
    TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
    detector.SetAutoTune(autoTune);
    detector.TuningCountdown = 1000;
    const auto frames = Frames(detector, Sox(SineEffects(45 + offset, 2.0, 0.0, 0.9), kLiveRate));
    EXPECT_EQ(CountDetections(frames, 45, 10), 190) << offset;
    // The detune follows the pitches found (which the parabola places within a few hundredths of a band).
    double found = 0.0;
    for (size_t f = 150; f < 200; ++f) found += frames[f].pitch - 45.0;
    EXPECT_NEAR(found / 50.0, offset, 0.06) << offset;
    EXPECT_NEAR(detector.Detune(), autoTune ? found / 50.0 : 0.0, 0.02) << offset;
    int detected = 0;
    for (const TCorrFrame& f : frames) detected += f.detected;
    EXPECT_EQ(detector.TuningCountdown, autoTune ? 1000 - detected : 1000) << offset;
  }
}

// A glide from band 45 up to band 46: the detune follows, stays within three quarters of a band (wrapping
// by one band past that), and at the end the tone is band 46 with hardly any detune.
TEST(CorrelationDetector, AutomaticTuningWrapsPastThreeQuarters) {
  std::vector<short> glide = Sox("synth 3 sine 440/466.1638 vol 0.9", kLiveRate);
  const std::vector<short> steady = Sox("synth 2 sine 466.1638 vol 0.9", kLiveRate);
  glide.insert(glide.end(), steady.begin(), steady.end());
  TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
  detector.SetAutoTune(true);
  const auto frames = Frames(detector, glide);
  double highest = 0.0;
  bool wrapped = false;
  for (size_t f = 1; f < frames.size(); ++f) {
    EXPECT_LE(std::abs(frames[f].detune), 0.75) << f;
    highest = std::max(highest, frames[f].detune);
    wrapped |= frames[f - 1].detune > 0.5 && frames[f].detune < -0.2;
  }
  EXPECT_GT(highest, 0.6);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(frames.back().detection, 46);
  EXPECT_NEAR(frames.back().detune, 0.0, 0.05);
}

// Reset forgets the signal but keeps the detune; switching the tuning on again restarts its sums only.
TEST(CorrelationDetector, ResetForgetsTheSignalButKeepsTheDetune) {
  TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
  detector.SetAutoTune(true);
  Frames(detector, Sox(SineEffects(45.3, 2.0, 0.0, 0.9), kLiveRate));
  const double detune = detector.Detune();
  EXPECT_NEAR(detune, 0.3, 0.03);
  EXPECT_TRUE(detector.Sounding()[45]);
  detector.Reset();
  EXPECT_EQ(detector.Detune(), detune);
  for (int i = 0; i < kBands; ++i) {
    EXPECT_FALSE(detector.Sounding()[i]);
    EXPECT_EQ(detector.Levels()[i], 0.0f);
  }
  for (size_t c = 0; c < detector.Candidates().size(); ++c) EXPECT_EQ(detector.Scores()[c], 0.0f);
  EXPECT_EQ(detector.GetPower(), 0.0f);
  // A new frame starts: silence after the reset detects nothing and reports after a whole frame.
  const auto frames = Frames(detector, std::vector<short>(441));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].detection, -1);
}

// --- Latencies ---

TEST(CorrelationDetector, Latencies) {
  TRealTimeCorr1 live(kLiveRate, kA4, kBands);
  EXPECT_FLOAT_EQ(live.GetLatencyBase(), 30.0f);
  EXPECT_NEAR(live.GetLatencySlope(), 1.11565 / 84 / 0.08, 1e-5);
  EXPECT_NEAR(live.GetLatencySlope(), 0.166, 0.001);
  live.SetAveraging(0.16);
  EXPECT_NEAR(live.GetLatencySlope(), 0.083, 0.001);
  for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) live.SetAveraging(bad);
  EXPECT_EQ(live.GetAveraging(), 0.16);
  EXPECT_FLOAT_EQ(TRealTimeCorr1(kRate, kA4, kBands).GetLatencyBase(), 3 * 220 * 1000.0f / kRate);
}

// A larger averaging forgets faster: a note's detections stop sooner after its end.
TEST(CorrelationDetector, AveragingSetsTheMemory) {
  std::vector<short> tone = Sox("synth 0.5 sine 110 vol 0.5", kLiveRate);
  const std::vector<short> second = Sox("synth 0.5 sine 220 vol 0.5", kLiveRate);
  tone.insert(tone.end(), second.begin(), second.end());
  std::map<double, int> lateOld;  // detections of the first note after the second began
  for (double averaging : {0.02, 0.08, 0.3}) {
    TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
    detector.SetAveraging(averaging);
    const auto frames = Frames(detector, tone);
    lateOld[averaging] = CountDetections(frames, 21, 50);
    EXPECT_GT(CountDetections(frames, 33, 50), 30) << averaging;
  }
  EXPECT_GT(lateOld[0.02], lateOld[0.08]);
  EXPECT_GE(lateOld[0.08], lateOld[0.3]);
}

// --- Settings from another thread ---

TEST(CorrelationDetector, SettingFromAnotherThreadReachesTheNextFrame) {
  TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
  const std::vector<short> tone = Sox(SineEffects(45, 1.0), kLiveRate);
  size_t at = 0;
  // The tone's next frame.
  auto frame = [&] {
    Frames(detector, std::vector<short>(tone.begin() + static_cast<std::ptrdiff_t>(at), tone.begin() + static_cast<std::ptrdiff_t>(at + 441)));
    at += 441;
  };
  for (int f = 0; f < 50; ++f) frame();
  ASSERT_TRUE(detector.Detections()[45]);

  OnOtherThread([&] { detector.SetGate(10.0f); });
  frame();
  EXPECT_FALSE(detector.Detections()[45]);
  EXPECT_FALSE(detector.Detected());

  OnOtherThread([&] {
    detector.SetGate(-10.0f);
    detector.SetBandGainsOn(true);
    detector.SetBandGain(45, 0.1f);
  });
  frame();
  EXPECT_FALSE(detector.Detections()[45]);
  EXPECT_FLOAT_EQ(detector.Levels()[45], detector.GetPower() * 0.1f * 0.1f);

  OnOtherThread([&] { detector.SetBandGainsOn(false); });
  frame();
  EXPECT_TRUE(detector.Detections()[45]);

  OnOtherThread([&] { detector.SetAutoTune(true); });
  detector.TuningCountdown = 5;
  frame();
  EXPECT_EQ(detector.TuningCountdown, 4);
}

// Setters hammered from one thread while another feeds: the feeding never waits and, once the setters stop,
// the last values are in force from the next frame on. (Run under ThreadSanitizer too.)
TEST(CorrelationDetector, SettersRaceNothingWhileFeeding) {
  const std::vector<short> tone = Sox("synth 1 pluck A3 vol 0.6", kLiveRate);
  TRealTimeCorr1 detector(kLiveRate, kA4, kBands);
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int n = 0; !stop.load(); ++n) {
      detector.SetGate(n % 2 ? -1000.0f : 20.0f);
      detector.SetAutoTune(n % 3 == 0);
      detector.SetAttackFilter(n % 5 != 0);
      detector.SetBandGainsOn(n % 7 == 0);
      detector.SetBandGain(n % kBands, 1.0f);
      detector.SetAveraging(n % 2 ? 0.08 : 0.1);
      (void)detector.GetLatencySlope();
    }
  });
  Frames(detector, tone);
  stop = true;
  setter.join();
  detector.SetGate(20.0f);
  detector.SetBandGainsOn(false);
  const auto frames = Frames(detector, std::vector<short>(tone.begin(), tone.begin() + 441));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].detection, -1);
  EXPECT_FALSE(frames[0].detected);
}

}  // namespace
