#include "audio/SignalLevel.h"

#include <cmath>

namespace {

// 10 / ln 10, so that kDecibel × ln x = 10 log10 x; and 20 log10 32768.
constexpr float kDecibel = 4.3429f;

}  // namespace

TSignalLevel::TSignalLevel(uint32_t rate, uint16_t channels, uint16_t bits, float powerTime, float dcTime)
    : channels_(channels), bits_(bits), power_(new std::atomic<float>[channels]), dc_(new std::atomic<float>[channels]) {
  // The coefficients are worked out in extended precision and kept in single precision.
  const long double r = (long double)rate * powerTime;
  k_ = float(r / (r + 1));
  oneMinusK_ = float(1.0L - k_);
  floor_ = float(1.0L / oneMinusK_);
  offset_ = float(kDecibel * logl(oneMinusK_) - kFloorLevel);
  const long double s = (long double)rate * dcTime;
  kdc_ = float(s / (s + 1));
  oneMinusKdc_ = float(1.0L - kdc_);
  Reset();
}

void TSignalLevel::Reset() {
  for (unsigned c = 0; c < channels_; ++c) {
    power_[c].store(0, std::memory_order_relaxed);
    dc_[c].store(0, std::memory_order_relaxed);
  }
}

void TSignalLevel::Process(const void* data, uint32_t bytes) {
  if (!active.load(std::memory_order_relaxed) || channels_ == 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  const uint32_t samples = bits_ == 16 ? bytes / 2 : bytes;
  unsigned c = 0;
  for (uint32_t i = 0; i < samples; ++i) {
    const int32_t x = bits_ == 16 ? int16_t(uint16_t(p[2 * i] | p[2 * i + 1] << 8)) : (int32_t(p[i]) - 128) * 256;
    // The DC accumulator is kept in single precision, but this sample's estimate uses the extended value.
    const long double dc = (long double)kdc_ * dc_[c].load(std::memory_order_relaxed) + x;
    dc_[c].store(float(dc), std::memory_order_relaxed);
    // The sample less the DC estimate, as a 16-bit value: the difference wraps.
    const int16_t d = int16_t(x - int64_t(truncl(dc * oneMinusKdc_)));
    const float power = power_[c].load(std::memory_order_relaxed);
    power_[c].store(float((long double)k_ * power + int32_t(d) * int32_t(d)), std::memory_order_relaxed);
    if (++c == channels_) c = 0;
  }
}

long double TSignalLevel::GetLevel(unsigned channel) const {
  if (channel >= channels_) return -kFloorLevel;
  const float p = power_[channel].load(std::memory_order_relaxed);
  if (!(p > floor_)) return -kFloorLevel;
  return kDecibel * logl(p) + offset_;
}

float TSignalLevel::MeanSquare(unsigned channel) const {
  if (channel >= channels_) return 0.0f;
  return power_[channel].load(std::memory_order_relaxed) * oneMinusK_;
}
