// Audio files and documents for the stage and driver tests: WAV files written at test time, opened through
// the sample window.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/WaveFileWriter.h"
#include "audio/hwav.h"
#include "core/hfile.h"

namespace stagetest {

// Tones of `seconds` each, one after another, at the given MIDI notes (0: silence), 22050 Hz mono.
inline std::vector<int16_t> Melody(const std::vector<int>& notes, double seconds, double amplitude = 9000) {
  const int each = static_cast<int>(seconds * 22050);
  std::vector<int16_t> out(static_cast<size_t>(each) * notes.size());
  for (size_t n = 0; n < notes.size(); ++n) {
    if (notes[n] == 0) continue;
    const double f = 440.0 * std::pow(2.0, (notes[n] - 69) / 12.0);
    for (int i = 0; i < each; ++i) {
      const double fade = std::min(1.0, std::min(i, each - 1 - i) / 220.0);
      out[n * each + i] = static_cast<int16_t>(amplitude * fade * std::sin(2 * M_PI * f * i / 22050.0));
    }
  }
  return out;
}

inline void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  TWaveFileWriter writer;
  if (!writer.Open(path, 22050, 1, 16)) throw std::runtime_error(writer.ErrorText());
  writer.Write(samples.data(), static_cast<uint32_t>(samples.size() * sizeof(int16_t)));
  writer.Close();
}

// The sample window of a WAV file.
inline TPtr<hwav> OpenSamples(const std::string& path) {
  TPtr<hfile> file = MakeFilePtr(path);
  TPtr<hwav> samples = TPtr<hwav>::New();
  if (samples->Open(file) != hwav::hwOk) throw std::runtime_error("cannot open " + path);
  return samples;
}

}  // namespace stagetest
