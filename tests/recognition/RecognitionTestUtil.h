// Helpers of the recognition tests: tones made by sox, deterministic noise.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rztest {

// Runs sox with the given arguments after "-n" and returns 16-bit mono samples at 22050 Hz (or the rate
// given), e.g. SoxSamples("synth 1 sine 440 gain -6").
inline std::vector<int> SoxSamples(const std::string& effects, int rate = 22050) {
  TempDir dir;
  const std::string out = dir / "tone.raw";
  const RunResult r = Run("sox -n -r " + std::to_string(rate) + " -b 16 -e signed-integer -c 1 -t raw " +
                          ShellQuote(out) + " " + effects);
  if (r.status != 0) throw std::runtime_error("sox failed: " + r.output);
  const std::vector<uint8_t> bytes = ReadFileBytes(out);
  std::vector<int> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

// Uniform 16-bit noise from a fixed seed.
inline std::vector<int> Noise(size_t count, unsigned seed, int amplitude = 32767) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(-amplitude, amplitude);
  std::vector<int> samples(count);
  for (int& s : samples) s = dist(rng);
  return samples;
}

}  // namespace rztest
