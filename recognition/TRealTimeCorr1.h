// The correlation note detector ("correlators"): a one-voice pitch detector by normalised
// autocorrelation.
//
// The input is brought to at least 44000 samples per second (linear interpolation by a whole factor) and
// split into twelve channels resampled a semitone apart; each channel is halved again and again in a tree of
// pair sums, so that a fixed set of short lags (at most 32 samples) covers every semitone band with the same
// relative resolution. Every lag (a "candidate") keeps exponentially averaged correlation sums, updated once
// per lag period, and its squared correlation coefficient as its score. Per 10 ms frame the first strong
// peak of the scores below the high-pitch end, refined by a parabola through three candidates, gives a
// fractional band; at most one band is detected per frame, and a detected band keeps sounding for two
// frames without detection.
//
// All per-sample work is integer (resamplers, pair sums, 64-bit correlation sums); floating point runs once
// per lag period of each candidate and once per frame. The correlation sums are computed in blocks, a
// candidate at a time, at each frame end and at the end of each Process call.
//
// Threads: the detector is fed by one thread. The setters may be called from any thread while it runs:
// they post the value, and the feeding thread takes every posted value at the end of each frame, before it
// decides that frame. Getters of settings answer the last value set.
#pragma once

#include "audio/SignalLevel.h"
#include "recognition/Corr1Resampler.h"
#include "recognition/INoteDetector.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The resampling ratios of the twelve channels: channel k consumes 16382 units per input sample and gives a
// sample every ratio[k] units, floor(16382 * 2^(k/12) + 0.5); channel 0 passes the input through.
using TCorr1Ratios = std::array<int32_t, 12>;
TCorr1Ratios InitCorr1Ratios();
// The table, built once at program start.
const TCorr1Ratios& Corr1Ratios();

// The resamplers' division by a ratio as a multiplication: Corr1Divide(n, Corr1Reciprocal(d)) == n / d
// (truncated toward zero) for every |n| < 2^31 and 2^14 < d <= 2^15, which holds every channel's ratio
// but the first; a resampler's sum is at most 32768 times its ratio.
inline constexpr int kCorr1ReciprocalShift = 46;
uint64_t Corr1Reciprocal(int32_t ratio);
inline int32_t Corr1Divide(int32_t n, uint64_t reciprocal) {
  // ceil(2^46 / d) exceeds 2^46 / d by less than 2^15 / d, which no quotient of an n below 2^31 can notice.
  // The sign is taken off and put back with a mask: a branch on the sign of sound is a coin toss.
  const uint32_t sign = static_cast<uint32_t>(n >> 31);  // all ones for a negative n
  const uint32_t magnitude = (static_cast<uint32_t>(n) ^ sign) - sign;
  const auto q = static_cast<uint32_t>((uint64_t{magnitude} * reciprocal) >> kCorr1ReciprocalShift);
  return static_cast<int32_t>((q ^ sign) - sign);
}

// The sums of one lag period of a candidate: x times x one lag earlier, x and x^2.
struct TCorr1PeriodSums {
  int64_t xy = 0;
  int64_t x = 0;
  int64_t xx = 0;
};

class TRealTimeCorr1 : public INoteDetector {
public:
  // rate >= 100 samples per second and bands >= 1 (std::invalid_argument otherwise). The engine builds it
  // at max(rate, 44100); the offline analysis at 22050.
  TRealTimeCorr1(int rate, int a4Index, int bands);
  ~TRealTimeCorr1() override;

  void Process(const short* data, unsigned bytes) override;
  // ClearState, then ResetTuning; the detune stays.
  void Reset() override;

  // One 16-bit sample value; decides a frame and tells the handler when it completes one.
  void ProcessSample(int sample);
  // A run of sample values, as ProcessSample one after the other (the scores are as up to date as there).
  void ProcessSamples(const int* samples, unsigned count);
  // Forgets the signal; settings, detune and tuning sums stay.
  void ClearState();
  // Restarts the tuning sums around the current detune.
  void ResetTuning();

  // Settings; any thread (see above).
  void SetAutoTune(bool on);         // switching on restarts the tuning sums
  void SetAttackFilter(bool on);     // a quickly falling level is no note
  void SetBandGainsOn(bool on);
  void SetAveraging(double value);   // the averaging per lag period, alpha = exp(-2 pi value); > 0, else ignored
  void SetGate(float dB);            // gate power 4 * 10^(dB / 10); -1000 dB turns it off in effect
  void SetBandGain(int band, float gain);  // a band outside the detector or a gain that is not finite is ignored

  bool GetAutoTune() const { return posted_.autoTune; }
  bool GetAttackFilter() const { return posted_.attackFilter; }
  bool GetBandGainsOn() const { return posted_.bandGainsOn; }
  double GetAveraging() const { return posted_.averaging; }
  float GetGate() const { return posted_.gate; }
  float GetBandGain(int band) const;

  // The input power: the level meter's smoothed mean square over 16383^2 (a full-scale sine gives about 2).
  float GetPower() const;
  // Delay of the highest band, ms: three frames.
  float GetLatencyBase() const;
  // Added delay per band below the highest, ms: (1.11565 / bands) / averaging.
  float GetLatencySlope() const;

  // Lowered by one in every frame in which the automatic tuning took an accepted pitch, while above 0. The
  // offline tuning pre-pass sets it and feeds samples until it reaches 0; the detector never reads it.
  int TuningCountdown = 0;

  // One lag of one decimation level of one channel, and the pitch it stands for (in bands).
  struct TCandidateInfo {
    double pitch;
    int level;
    int channel;
    int lag;
  };
  // The candidates in ascending pitch.
  const std::vector<TCandidateInfo>& Candidates() const { return info_; }
  // Oversampling factor and working rate (rate * factor >= 44000).
  int Oversampling() const { return oversampling_; }
  int WorkingRate() const { return workingRate_; }

  // State of the feeding thread; read it between calls of Process (fed by ProcessSample, the scores are
  // up to date at each frame end).
  const float* Scores() const { return score_.data(); }
  double Detune() const { return detune_; }
  // The fractional band found in the last frame (before the detune, gate and attack filter), or -1000 when
  // the last frame found no pitch.
  double FoundPitch() const { return foundPitch_; }
  // Whether the last frame found a pitch inside the bands and above the gate (before the attack filter).
  bool Detected() const { return detected_; }
  // The band detected in the last frame after the attack filter, per band (at most one is set).
  const bool* Detections() const { return raw_.get(); }

private:
  struct TPosted {
    std::atomic<bool> autoTune{false};
    std::atomic<bool> attackFilter{true};
    std::atomic<bool> bandGainsOn{false};
    std::atomic<double> averaging{0.08};
    std::atomic<float> gate{-1000.0f};
    std::unique_ptr<std::atomic<float>[]> gains;
    std::atomic<unsigned> tuningRestarts{0};
    std::atomic<unsigned> generation{0};
  };

  // The averages of one candidate, updated once per lag period.
  struct TCorrelation {
    int lag = 0;
    float weight = 0.0f;  // sqrt((1 - alpha) / lag)
    float axy = 0.0f, ax = 0.0f, axx = 0.0f;
    float variance = 0.0f;
  };

  // One decimation level of one channel and the running sums of its candidates. Samples are gathered in
  // `buffer` after the `history` (longest lag) samples before them, and the candidates' sums are brought up
  // to date over the gathered samples at once (FlushLevel): per candidate only x times the sample one lag
  // ago, in integers, so the order of the work does not change a sum. The sums of x and x^2 run for the
  // whole level (wrapping, as unsigned); a candidate keeps their values at its last period end, so that its
  // period's sums are differences.
  struct TLevel {
    bool held = false;
    int32_t heldValue = 0;
    int size = 0;     // longest lag of the level + 1; 0 without candidates
    int history = 0;  // size - 1 (0 without candidates)
    int capacity = 0; // samples gathered before the level must be brought up to date
    int pending = 0;  // samples gathered
    std::vector<int32_t> buffer;  // history + capacity samples, oldest first
    uint64_t sumX = 0, sumXX = 0;
    std::vector<uint64_t> runX, runXX;  // the running sums after each gathered sample
    // Per candidate of the level.
    std::vector<int> candidate;  // index among all candidates
    std::vector<int> lag;
    std::vector<int> countdown;  // samples left in the candidate's period
    std::vector<int64_t> sxy;
    std::vector<uint64_t> markX, markXX;
    // A level of few candidates sums each candidate's periods directly (without runX, runXX and marks):
    // the sums of the period under way.
    bool direct = false;
    std::vector<TCorr1PeriodSums> partial;
  };

  void Post() { posted_.generation.fetch_add(1, std::memory_order_release); }
  void TakePostedSettings() {
    if (posted_.generation.load(std::memory_order_acquire) != takenGeneration_) TakeSettings();
  }
  void TakeSettings();
  void BuildCandidates();
  void ComputeAveraging(double value);

  // Feeds samples, deciding each frame they complete.
  template <class Sample>
  void Feed(const Sample* samples, unsigned count);
  // Takes n samples within one frame: the level meter, and the working samples gathered for the channels,
  // which resample them when the levels are brought up to date.
  template <class Sample>
  void Gather(const Sample* samples, int n);
  // Brings the levels of a channel up to date: its first level's gathered samples make those of the
  // levels below.
  void FlushChannel(int channel);
  // Brings the candidates of a level up to date with its gathered samples.
  void FlushLevel(TLevel& level);
  // Resamples the gathered working samples into every channel and brings every level up to date.
  void FlushLevels();
  // Brings a candidate's averages up to date by one period; `scored`: the last period of a flush, which
  // also sets the candidate's score.
  void EndPeriod(int candidate, int64_t sxy, int64_t sx, int64_t sxx, bool scored);
  void EndFrame();
  // The fractional band of the first strong score peak, or false.
  bool FindPitch(double& pitch) const;
  void DecideFrame();

  const int oversampling_;
  const int workingRate_;
  const float tuningSmoothing_;  // kT
  TSignalLevel meter_;
  TCorr1Block block_;  // the gathered working samples, as the resamplers take them
  std::vector<TCorr1Resampler> resamplers_;  // channels 1 to 11

  TPosted posted_;
  unsigned takenGeneration_ = 0;
  unsigned takenTuningRestarts_ = 0;

  // Settings in force on the feeding thread.
  bool autoTune_ = false;
  bool attackFilter_ = true;
  bool bandGainsOn_ = false;
  double averaging_ = 0.0;
  float alpha_ = 0.0f;
  float gatePower_ = 0.0f;
  std::vector<float> gain2_;

  std::vector<TCandidateInfo> info_;
  std::vector<TCorrelation> correlation_;
  std::vector<float> score_;
  int levels_ = 0;  // decimation levels fed, up to the highest that holds a candidate
  std::vector<TLevel> tree_;  // [channel * levels_ + level]
  std::vector<int32_t> input_;  // working samples gathered
  int inputCount_ = 0;
  std::vector<int64_t> periodEnds_;  // scratch of FlushLevel: a candidate's sum x y at each period end
  std::vector<TCorr1PeriodSums> periodSums_;  // the same for the levels that sum directly
  std::vector<uint8_t> meterBytes_;  // a frame's samples as the level meter takes them

  std::vector<float> attack_;  // K[i]
  std::unique_ptr<bool[]> raw_, history1_, history2_;

  int frameCountdown_ = 0;
  int previous_ = 0;
  float power1_ = 0.0f, power2_ = 0.0f;
  double foundPitch_ = -1000.0;
  bool detected_ = false;
  double detune_ = 0.0;
  double tuneOffset_ = 0.0, tuneWeight_ = 0.0;
};
