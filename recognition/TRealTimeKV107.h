// The resonator note detector ("sensors"): a bank of damped resonators, one per semitone band, whose
// smoothed powers are analysed every 10 ms frame to decide which bands sound.
//
// Per frame it picks sharp spectral peaks, optionally follows a global detuning of the input, removes the
// energy of harmonics (12, 19 and 24 semitones above a fundamental) by a small non-negative least-squares
// fit, applies an absolute gate and a threshold relative to the strongest band, and switches a band on or
// off only after three frames of agreement. The one-voice mode keeps only the lowest sounding band and
// splits repeated attacks of one note.
//
// Threads: the detector is fed by one thread. The setters may be called from any thread while it runs:
// they only post the new value, and the feeding thread takes every posted value at its next block start
// and again at every frame end, so the frame after a setter returns uses the new value. Getters of
// settings answer the last value set. Feeding never waits for a setter.
#pragma once

#include "recognition/HarmonicFilter.h"
#include "recognition/INoteDetector.h"
#include "recognition/ResonatorBlocks.h"

#include <atomic>
#include <memory>
#include <vector>

class TRealTimeKV107 : public INoteDetector {
public:
  // The band count is raised to at least 49, so that every harmonic neighbour of a band can exist.
  TRealTimeKV107(int rate, int a4Index, int bands);
  ~TRealTimeKV107() override;

  void Process(const short* data, unsigned bytes) override;
  // ClearState, then ResetTuning; the learnt detune stays.
  void Reset() override;

  // One 16-bit sample value; runs the frame analysis and tells the handler when it completes a frame.
  void ProcessSample(int sample) {
    if (blocks_.AtBlockStart()) TakePostedSettings();
    if (blocks_.AddSample(sample)) blocks_.EndBlock();
    if (--frameCountdown_ == 0) EndFrame();
  }
  // Forgets the signal; settings, detune and tuning sums stay.
  void ClearState();

  // Offline, the bank, the harmonic filter and the frame decisions run on several threads, each on a
  // detector set up alike (recognition/SensorStages.h). The bank detector's bands are advanced by ranges of
  // lane vectors on different threads at once (AdvanceBankVectors, whole blocks from a block start). At
  // each frame's end, once every range has reached it, each thread follows the tuning on a copy of its own
  // (Tuning, FollowTuning) and, when that moved it, retunes its own range (RetuneVectors) before it goes
  // on; alone, a thread ends the frame with EndBankFrame. The decision detector decides each frame from the
  // bank detector's powers and detune at its end. Together they give what ProcessSample gives.
  // `narrow`: as TResonatorBlocks::AdvanceBlocks.
  void AdvanceBankVectors(const int* samples, int blocks, int firstVector, int lastVector, bool narrow) {
    blocks_.AdvanceBlocks(samples, blocks, firstVector, lastVector, narrow);
  }
  // Takes the posted settings at once, as the next block start would: before a bank's first blocks.
  void ApplyPostedSettings() { TakePostedSettings(); }
  // Takes the posted settings, finds the frame's peaks and follows the tuning; true when the tuning
  // moved, whose new coefficients RetuneVectors then computes.
  bool EndBankFrame();
  void RetuneVectors(int firstVector, int lastVector, float detune);

  // The tuning that frames carry on: the decaying sums about the sharp peaks, and the detune.
  struct TTuning {
    float left = 0.0f, centre = 0.0f, right = 0.0f;
    float detune = 0.0f;
    bool moved = false;  // by the last frame followed
  };
  TTuning Tuning() const { return {tuneL_, tuneC_, tuneR_, detune_, false}; }
  // What a frame's end with the bank's powers P does to the tuning, on a copy, with the detector's
  // settings (without the automatic tuning, nothing); the detector itself is not touched.
  void FollowTuning(const float* P, TTuning& tuning) const;
  // Decides a frame from the bank detector's powers and detune at the frame's end; tells the handler.
  // `filtered`, when given, is FilterFrames's result for these powers, from a third detector set up alike.
  void DecideFrame(const float* power, float detune, const float* filtered = nullptr);
  // The powers of 1 to THarmonicFilter::kBatch frames after the harmonic filter (the powers themselves when
  // it is off). They depend on each frame's powers and the settings alone, so frames may be filtered apart
  // from their decisions, several at once.
  void FilterFrames(int frames, const float* const* power, float* const* filtered);
  // Restarts the tuning sums.
  void ResetTuning();

  // Settings; any thread (see above).
  void SetAutoTune(bool on);          // switching on restarts the tuning sums
  void SetMono(bool on);              // switching on forgets the previous-frame powers
  void SetMonoOnsetCheck(bool on);    // one-voice mode: split a repeated attack of the lowest note
  void SetHarmonicFilter(bool on);
  void SetBandGainsOn(bool on);
  void SetBandwidth(float bandwidth); // 0 < bandwidth <= 1; other values are ignored
  void SetBandGain(int band, float gain);  // a band outside the bank is ignored
  void SetGate(float dB);             // -1000 dB turns the gate off in effect
  void SetRelativeThreshold(float ratio);
  void SetHarmonicWeights(int w0, int w12, int w19, int w24);

  bool GetAutoTune() const { return posted_.autoTune; }
  bool GetMono() const { return posted_.mono; }
  bool GetMonoOnsetCheck() const { return posted_.monoOnsetCheck; }
  bool GetHarmonicFilter() const { return posted_.harmonicFilter; }
  bool GetBandGainsOn() const { return posted_.bandGainsOn; }
  float GetBandwidth() const { return posted_.bandwidth; }
  float GetGate() const { return posted_.gate; }
  float GetRelativeThreshold() const { return posted_.relative; }
  float GetBandGain(int band) const;

  // Delay of the highest band, ms: three frames plus 10 ms.
  float GetLatencyBase() const;
  // Added delay per band below the highest, ms: (1.11565 / bands) / bandwidth.
  float GetLatencySlope() const;

  // Lowered by one in every frame in which the automatic tuning found a peak, while above 0. The offline
  // tuning pre-pass sets it and feeds samples until it reaches 0; the detector never reads it otherwise.
  int TuningCountdown = 0;

  // State of the feeding thread; read it between calls of Process.
  float Detune() const { return detune_; }
  const float* Power() const { return blocks_.Power(); }
  const bool* Peaks() const { return peak_.get(); }
  const TResonatorBlocks& Blocks() const { return blocks_; }

private:
  struct TPosted {
    std::atomic<bool> autoTune{true};
    std::atomic<bool> mono{false};
    std::atomic<bool> monoOnsetCheck{true};
    std::atomic<bool> harmonicFilter{true};
    std::atomic<bool> bandGainsOn{false};
    std::atomic<float> bandwidth{0.02f};
    std::atomic<float> gate{-1000.0f};
    std::atomic<float> relative{0.2f};
    std::atomic<int> weights[4] = {1000, 750, 500, 250};
    std::unique_ptr<std::atomic<float>[]> gains;
    // Events that touch the feeding thread's state: counted so that none is lost between two takes.
    std::atomic<unsigned> tuningRestarts{0};
    std::atomic<unsigned> monoStarts{0};
    // Raised after every change; the feeding thread takes the settings when it differs from its own.
    std::atomic<unsigned> generation{0};
  };

  void Post() { posted_.generation.fetch_add(1, std::memory_order_release); }
  void TakePostedSettings() {
    if (posted_.generation.load(std::memory_order_acquire) != takenGeneration_) TakeSettings();
  }
  void TakeSettings();
  void ComputeSharpness(float bandwidth, float blend);
  void ComputeCoefficients(float bandwidth, float detune);
  void EndFrame();
  // The frame's decisions from the powers P; with `tune`, the tuning follows the frame's peaks. `filtered`:
  // P after the harmonic filter when it was run already, else null.
  void AnalyzeFrame(const float* P, bool tune, const float* filtered);
  void RunHarmonicFilter(const float* P, float* out);
  void PickPeaks(const float* P);
  void FindPeaks(const float* P);
  // take(m) for every sharp peak m of P, from the lowest band up.
  template <class Take>
  void ForEachPeak(const float* P, Take take) const;
  // The one-voice onset coefficients at the current detune, computed when it has changed.
  const float* MonoCoefficients();
  // True when the tuning moved; the bank's coefficients follow it at once, or with `defer` only once
  // RetuneVectors has computed them.
  bool FollowTuning(const float* P, bool defer = false);
  // The step of the tuning: false when the frame has no sharp peak (the tuning stays). forEachPeak(take)
  // calls take(m) for every sharp peak m, from the lowest band up.
  template <class PeakWalk>
  bool StepTuning(const float* P, PeakWalk forEachPeak, TTuning& tuning) const;
  void ApplyMono(const float* P);

  const int rate_;
  const float powerSmoothing_;  // kP
  const float tuningSmoothing_; // kT
  const float tuningNorm_;
  const double inputScale_;
  const float monoBase_;

  TPosted posted_;
  unsigned takenGeneration_ = 0;
  unsigned takenTuningRestarts_ = 0;
  unsigned takenMonoStarts_ = 0;

  // Settings in force on the feeding thread.
  bool autoTune_ = true;
  bool mono_ = false;
  bool monoOnsetCheck_ = true;
  bool harmonicFilterOn_ = true;
  bool bandGainsOn_ = false;
  float bandwidth_ = 0.02f;
  float detune_ = 0.0f;
  float blend_ = 0.5f;
  float sharpness_ = 0.0f;  // S
  float gatePower_ = 0.0f;
  float relative2_ = 0.0f;
  int weights_[4] = {1000, 750, 500, 250};
  std::vector<float> gain_, gain2_;

  TResonatorBlocks blocks_;
  THarmonicFilter harmonicFilter_;
  int frameCountdown_ = 0;

  std::vector<float> monoCoefficient_;  // M[i], for the detune monoDetune_
  float monoDetune_ = 0.0f;
  bool monoComputed_ = false;
  std::vector<float> amplitude_, gained_;
  std::vector<float> batchAmplitude_;  // FilterFrames's, a row of bands per frame
  std::unique_ptr<bool[]> peak_, hist1_, hist2_;
  std::vector<float> power1_, power2_;  // mono: powers of the last frame and of the one before
  float tuneL_ = 0.0f, tuneC_ = 0.0f, tuneR_ = 0.0f;
};
