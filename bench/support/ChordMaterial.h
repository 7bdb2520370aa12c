// The benchmarks' music: chords of three harmonic tones (four partials each), a new one every 250 ms with a
// decaying envelope, over a little noise. The same seed gives the same samples in every benchmark, so
// their figures are of one material.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<int16_t> ChordMaterial(int rate, int seconds) {
  std::vector<int16_t> out(static_cast<size_t>(rate) * static_cast<size_t>(seconds));
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> key(28, 70);
  std::normal_distribution<double> noise(0.0, 60.0);
  const int chordLength = rate / 4;
  double freq[3] = {};
  for (size_t i = 0; i < out.size(); ++i) {
    const int pos = static_cast<int>(i % static_cast<size_t>(chordLength));
    if (pos == 0)
      for (double& f : freq) f = 440.0 * std::pow(2.0, (key(rng) - 45) / 12.0);
    const double t = static_cast<double>(i) / rate;
    const double env = std::exp(-4.0 * pos / rate);
    double v = 0.0;
    for (double f : freq)
      for (int h = 1; h <= 4; ++h) v += std::sin(2.0 * M_PI * f * h * t) / h;
    out[i] = static_cast<int16_t>(std::lround(std::clamp(2500.0 * env * v + noise(rng), -32768.0, 32767.0)));
  }
  return out;
}
