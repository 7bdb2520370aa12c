// Tones made in the tests of where a note starts (early and late starts): frames and seconds at the
// network's rate, sines with a linear attack, and the check that moving a note's start moved nothing else.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/network/NetworkFrames.h"

namespace networktest {

constexpr double kToneSampleRate = 22050;
constexpr int kKeyA4 = 48;  // key of MIDI 69, 440 Hz

inline int FrameOf(double seconds) {
  return static_cast<int>(std::lround(seconds * kToneSampleRate / kNetworkFrameHop));
}
inline double SecondsOf(int frame) { return frame * kNetworkFrameHop / kToneSampleRate; }

// One sine of a test signal: {hz, from, to, amplitude, attack (s, a linear rise from silence; 0 struck)}.
struct TPart {
  double hz, from, to, amplitude, attack = 0;
};

// Samples of `seconds` of sines sounding at once.
inline std::vector<float> Sines(double seconds, const std::vector<TPart>& parts) {
  std::vector<float> samples(static_cast<size_t>(seconds * kToneSampleRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kToneSampleRate;
    for (const TPart& p : parts) {
      if (t < p.from || t >= p.to) continue;
      const double gain = p.attack > 0 ? std::min(1.0, (t - p.from) / p.attack) : 1.0;
      samples[i] += static_cast<float>(p.amplitude * gain * std::sin(2 * M_PI * p.hz * t));
    }
  }
  return samples;
}

// A note given at `given` and started again at `started` (one note in, one out) starts within [low, high]
// seconds, and only its start moved: its end, key and level stay.
inline void ExpectOnlyTheStartMoved(const TNetworkNote& given, const std::vector<TNetworkNote>& started, double low,
                                    double high) {
  ASSERT_EQ(started.size(), 1u);
  EXPECT_GE(SecondsOf(started[0].start), low);
  EXPECT_LE(SecondsOf(started[0].start), high);
  EXPECT_EQ(started[0].start + started[0].frames, given.start + given.frames);
  EXPECT_EQ(started[0].key, given.key);
  EXPECT_EQ(started[0].amplitude, given.amplitude);
}

}  // namespace networktest
