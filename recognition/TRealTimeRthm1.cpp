/*
 * A live beat detector: each 16-bit sample goes through the level meter, the log of its mean
 * square fills a window of a hundredth of a second, and each full window's least-squares slope
 * decides whether one band sounds. A beat starts when slope and level both exceed their thresholds
 * and lasts until the slope turns negative. Reset clears the beat and window but leaves the meter
 * as it is.
 */
#include "recognition/TRealTimeRthm1.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

int CheckedRate(int rate) {
  if (rate < 200) throw std::invalid_argument("TRealTimeRthm1: sample rate below 200");
  return rate;
}

// Truncated 10 ms: 220 samples at 22050 Hz; the 200 floor keeps at least 2, so sumSquares_ is
// never zero.
int WindowOf(int rate) { return static_cast<int>(rate * 0.01); }

}  // namespace

TRealTimeRthm1::TRealTimeRthm1(int rate, int a4Index)
    : INoteDetector(CheckedRate(rate), WindowOf(rate), a4Index, kBands),
      // An A4 index far above the keyboard would name a band outside the detector.
      beatBand_(std::clamp(a4Index - 31, 0, kBands - 1)),
      meter_(static_cast<uint32_t>(rate), 1, 16, 0.02f, 0.02f),
      window_(static_cast<size_t>(FrameLength())) {
  const double c = (FrameLength() - 1) / 2.0;
  for (int i = 0; i < FrameLength(); ++i) sumSquares_ += (i - c) * (i - c);
  meter_.active = true;
  meter_.Reset();
  ClearState();
}

TRealTimeRthm1::~TRealTimeRthm1() = default;

void TRealTimeRthm1::Process(const short* data, unsigned bytes) {
  const unsigned count = bytes / 2;
  for (unsigned i = 0; i < count; ++i) ProcessSample(data[i]);
}

void TRealTimeRthm1::Reset() { ClearState(); }

void TRealTimeRthm1::ClearState() {
  beat_ = false;
  fill_ = 0;
  ClearOutputs();
}

float TRealTimeRthm1::GetLatencyBase() const {
  // Window length in ms plus 20 ms, e.g. 220 samples at 22050 Hz give about 29.98 ms.
  return static_cast<float>(FrameLength() * 1000) / static_cast<float>(SampleRate()) + 0.02f * 1000.0f;
}

void TRealTimeRthm1::ProcessSample(int sample) {
  const int x = std::clamp(sample, -32768, 32767);
  const uint8_t bytes[2] = {static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>((x >> 8) & 0xFF)};
  meter_.Process(bytes, 2);
  // The tiny offset keeps the log finite on silence.
  window_[static_cast<size_t>(fill_)] = static_cast<float>(std::log(meter_.MeanSquare(0) + 1e-10));
  if (++fill_ == FrameLength()) EndWindow();
}

void TRealTimeRthm1::EndWindow() {
  const int w = FrameLength();
  const double c = (w - 1) / 2.0;
  double sum = 0.0;
  for (int i = 0; i < w; ++i) sum += (i - c) * window_[static_cast<size_t>(i)];
  // Per-sample slope times the rate gives change per second; with a 2-sample window c is 0.5,
  // sumSquares_ 0.5, so slope is (w1 - w0) times the rate.
  const double slope = sum / sumSquares_ * SampleRate();
  const double level = static_cast<double>(meter_.GetLevel(0));
  lastSlope_ = slope;
  lastLevel_ = level;

  bool* sounding = MutableSounding();
  if (beat_) {
    if (slope < 0.0) beat_ = false;
  } else if (slope > minSlope_.load(std::memory_order_relaxed) &&
             level > levelThreshold_.load(std::memory_order_relaxed)) {
    beat_ = true;
  }
  sounding[beatBand_] = beat_;
  if (beat_) MutableLevels()[beatBand_] = meter_.MeanSquare(0);
  NotifyHandler();
  fill_ = 0;
}
