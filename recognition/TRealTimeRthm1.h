// The rhythm detector: turns the input level into one drum note that starts when the level rises steeply
// and ends when it starts to fall.
//
// A fast level meter (20 ms) follows the input; every 10 ms window the least-squares slope of the log of its
// mean square is taken. A beat starts when the slope exceeds the minimum slope while the level is above the
// threshold, and ends in the first window whose slope is negative. Of its 128 bands only one ever sounds:
// A4 index - 31 (MIDI note 38, a snare drum on the percussion channel).
//
// Threads: the detector is fed by one thread; the threshold and the minimum slope may be set from any
// thread and are read at the end of every window.
#pragma once

#include "audio/SignalLevel.h"
#include "recognition/INoteDetector.h"

#include <atomic>
#include <vector>

class TRealTimeRthm1 : public INoteDetector {
public:
  static constexpr int kBands = 128;

  // rate >= 200 samples per second (std::invalid_argument otherwise), so that a window holds two samples.
  TRealTimeRthm1(int rate, int a4Index);
  ~TRealTimeRthm1() override;

  void Process(const short* data, unsigned bytes) override;
  // ClearState; the level meter keeps its state.
  void Reset() override;
  // No beat, an empty window, every band silent with level 0.
  void ClearState();
  // One 16-bit sample value; ends a window and tells the handler when it fills one.
  void ProcessSample(int sample);

  // The one band that sounds: max(A4 index - 31, 0), kept inside the 128 bands.
  int BeatBand() const { return beatBand_; }
  // Delay of the beat, ms: one window plus the meter's 20 ms.
  float GetLatencyBase() const;

  // The level (dB of full scale, as the meter reports it) that a beat must exceed; -50 when made.
  void SetLevelThreshold(float dB) { levelThreshold_.store(dB, std::memory_order_relaxed); }
  float GetLevelThreshold() const { return levelThreshold_.load(std::memory_order_relaxed); }
  // The slope of the log mean square, per second, that a beat must exceed; 30 when made.
  void SetMinSlope(float perSecond) { minSlope_.store(perSecond, std::memory_order_relaxed); }
  float GetMinSlope() const { return minSlope_.load(std::memory_order_relaxed); }

  // The slope of the last full window, per second (0 before the first), and the meter's level then (dB).
  double LastSlope() const { return lastSlope_; }
  double LastLevel() const { return lastLevel_; }

private:
  void EndWindow();

  const int beatBand_;
  TSignalLevel meter_;
  std::vector<float> window_;  // ln(mean square + 1e-10) per sample
  double sumSquares_ = 0.0;    // sum of (i - c)^2 over the window
  int fill_ = 0;
  bool beat_ = false;
  double lastSlope_ = 0.0;
  double lastLevel_ = -90.309;
  std::atomic<float> levelThreshold_{-50.0f};
  std::atomic<float> minSlope_{30.0f};
};
