// The level of a stream of PCM samples per channel, in dB relative to 16-bit full scale: the DC offset is
// removed by a slow one-pole filter, the power of what remains smoothed by a fast one, and the level is
// 10 log10 of the mean square over 32768², never below -90.309 dB.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class TSignalLevel {
public:
  // powerTime and dcTime are the time constants in seconds (the recorders use 0.01 and 1.0). bits 16 means
  // signed 16-bit samples; any other value unsigned 8-bit ones.
  TSignalLevel(uint32_t rate, uint16_t channels, uint16_t bits, float powerTime, float dcTime);
  virtual ~TSignalLevel() = default;

  // Power and DC of every channel 0.
  void Reset();
  // Feeds a buffer of interleaved samples; its first sample is on channel 0. Nothing while inactive.
  void Process(const void* data, uint32_t bytes);
  // The level of a channel in dB.
  long double GetLevel(unsigned channel) const;
  // The channel's smoothed mean square: its smoothed power times the normalising factor 1 - k (0 for a
  // channel the meter does not have). The note detectors read it as their input power.
  float MeanSquare(unsigned channel) const;

  uint16_t channels() const { return channels_; }

  // Process does nothing while false; false when made. Written by the GUI thread, read by the capture thread.
  std::atomic<bool> active{false};

  static constexpr float kFloorLevel = 90.309f;

private:
  uint16_t channels_;
  uint16_t bits_;
  // One value per channel, each read and written whole (relaxed atomics): the GUI thread reads levels and may
  // reset while the capture thread processes, and a level read meanwhile reflects part of a buffer.
  std::unique_ptr<std::atomic<float>[]> power_;
  std::unique_ptr<std::atomic<float>[]> dc_;
  float k_, oneMinusK_, floor_, offset_, kdc_, oneMinusKdc_;
};
