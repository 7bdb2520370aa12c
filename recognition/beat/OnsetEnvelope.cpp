#include "recognition/beat/OnsetEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "recognition/beat/BeatFft.h"

namespace {

// Frames of 128 samples taken 64 apart at about 5,512 samples a second: 86 frames a second, bins 43 Hz
// apart up to 2.7 kHz. The averaging that takes the samples down folds the cymbals' and hi-hats' sound below
// that, where their onsets still count.
constexpr double kEnvelopeRate = 5512.5;
constexpr size_t kFrame = 128;
constexpr size_t kHop = 64;
// The slow level taken away from the flux: a moving mean over about a third of a second.
constexpr int kLevelHalfWidth = 14;
// Log compression: levels well above the floor of a quiet recording count by their ratios.
constexpr float kCompression = 1000.0f;

// The natural logarithm of x >= 1 within about 0.005: the exponent, and a parabola through the mantissa.
inline float FastLog(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const float exponent = static_cast<float>(static_cast<int>(bits >> 23) - 127);
  bits = (bits & 0x7FFFFFu) | 0x3F800000u;
  float m;
  std::memcpy(&m, &bits, sizeof m);
  return (exponent + (-0.34484843f * m + 2.02466578f) * m - 1.67487759f) * 0.69314718f;
}

// A sample that is not a number counts as silence.
inline float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

OnsetEnvelopeMaker::OnsetEnvelopeMaker(double sampleRate)
    : factor_(std::max<size_t>(1, static_cast<size_t>(std::lround(sampleRate / kEnvelopeRate)))),
      rate_(sampleRate / static_cast<double>(factor_)) {}

void OnsetEnvelopeMaker::Add(const float* samples, size_t count) {
  // Down by averaging `factor_` samples.
  const float scale = 1.0f / static_cast<float>(factor_);
  size_t i = 0;
  while (i < count && partialCount_ > 0) {
    partialSum_ += Finite(samples[i++]);
    if (++partialCount_ == factor_) {
      signal_.push_back(partialSum_ * scale);
      partialSum_ = 0;
      partialCount_ = 0;
    }
  }
  for (; i + factor_ <= count; i += factor_) {
    float sum = 0;
    for (size_t j = 0; j < factor_; ++j) sum += Finite(samples[i + j]);
    signal_.push_back(sum * scale);
  }
  for (; i < count; ++i) {
    partialSum_ += Finite(samples[i]);
    ++partialCount_;
  }
}

OnsetEnvelope MakeOnsetEnvelope(const float* samples, size_t count, double sampleRate) {
  OnsetEnvelopeMaker maker(sampleRate);
  maker.Add(samples, count);
  return maker.Finish();
}

OnsetEnvelope OnsetEnvelopeMaker::Finish() {
  OnsetEnvelope envelope;
  const double rate = rate_;
  std::vector<float> signal;
  signal.swap(signal_);
  envelope.framesPerSecond = rate / kHop;
  // Flux at frame k compares frames k - 1 and k: the onset lies between their centres.
  envelope.firstFrameSeconds = (static_cast<double>(kFrame) / 2 - static_cast<double>(kHop) / 2) / rate;
  // Scaled so that the peak is 1: the level of a recording does not matter then, but for its silence.
  float peak = 0;
  for (float v : signal) peak = std::max(peak, std::abs(v));
  if (!(peak > 0) || !std::isfinite(peak)) peak = 1;
  if (signal.size() < kFrame) return envelope;
  const size_t frames = (signal.size() - kFrame) / kHop + 1;

  std::vector<float> window(kFrame);
  for (size_t i = 0; i < kFrame; ++i)
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kFrame)) / peak;
  BeatFft fft(kFrame);
  constexpr size_t kBins = kFrame / 2 + 1;
  std::vector<float> frame(kFrame), power(kBins), level(kBins), last(kBins, 0.0f);
  // Bins of the coarse bands: edges spaced evenly in log frequency from about 86 Hz to the top.
  size_t bandEdges[OnsetEnvelope::kBands + 1];
  for (int b = 0; b <= OnsetEnvelope::kBands; ++b)
    bandEdges[b] = std::min(kBins - 1, static_cast<size_t>(std::lround(2.0 * std::pow(32.0, b / double(OnsetEnvelope::kBands)))));
  const size_t lowBins = std::max<size_t>(2, static_cast<size_t>(200.0 / (rate / kFrame)));

  std::vector<float> flux(frames, 0.0f);
  envelope.low.assign(frames, 0.0f);
  envelope.bands.assign(frames * OnsetEnvelope::kBands, 0.0f);
  for (size_t k = 0; k < frames; ++k) {
    const float* in = signal.data() + k * kHop;
    for (size_t i = 0; i < kFrame; ++i) frame[i] = in[i] * window[i];
    fft.Power(frame.data(), power.data());
    float sum = 0, lowSum = 0;
    for (size_t b = 1; b < kBins; ++b) {
      level[b] = 0.5f * FastLog(1.0f + kCompression * kCompression * power[b]);
      // Against the loudest of the bin and its neighbours a frame before: a steady tone whose energy
      // wanders between neighbouring bins from frame to frame (its phase against the frames) makes no rise.
      const float before = std::max({last[b - 1], last[b], b + 1 < kBins ? last[b + 1] : last[b]});
      const float rise = level[b] - before;
      if (rise > 0) {
        sum += rise;
        if (b <= lowBins) lowSum += rise;
      }
    }
    for (int band = 0; band < OnsetEnvelope::kBands; ++band) {
      float energy = 0;
      for (size_t b = bandEdges[band]; b < std::max(bandEdges[band] + 1, bandEdges[band + 1]); ++b) energy += power[b];
      envelope.bands[k * OnsetEnvelope::kBands + band] = FastLog(1.0f + kCompression * kCompression * energy);
    }
    if (k > 0) {
      flux[k] = sum;
      envelope.low[k] = lowSum;
    }
    std::swap(level, last);
  }

  // The slow level goes: what stays are the rises above the frames around.
  envelope.strength.assign(frames, 0.0f);
  double running = 0;
  size_t lo = 0, hi = 0;
  for (size_t k = 0; k < frames; ++k) {
    const size_t from = k >= kLevelHalfWidth ? k - kLevelHalfWidth : 0;
    const size_t to = std::min(frames, k + kLevelHalfWidth + 1);
    while (hi < to) running += flux[hi++];
    while (lo < from) running -= flux[lo++];
    const float mean = static_cast<float>(running / static_cast<double>(hi - lo));
    envelope.strength[k] = std::max(0.0f, flux[k] - mean);
  }
  return envelope;
}
