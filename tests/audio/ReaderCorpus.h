// Audio files of every kind the reader knows, made at test time by sox, twolame, lame and ffmpeg, with the
// outside decoders' view of their samples.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/audio/WavBuilder.h"
#include "tests/support/TestSupport.h"

namespace readertest {

using rztest::ShellQuote;

// Runs a command line and fails the test when it fails.
inline void MustRun(const std::string& command) {
  const rztest::RunResult r = rztest::Run(command);
  ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
}

// A 16-bit WAV of a sweep over most of the band mixed with noise, made by sox.
inline void MakeSignalWav(const std::string& path, uint32_t rate, int channels, double seconds) {
  MustRun("sox -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " + ShellQuote(path) +
          " synth " + std::to_string(seconds) + " sine 80-" + std::to_string(rate * 2 / 5) + " synth " +
          std::to_string(seconds) + " whitenoise mix vol 0.7");
}

// sox's decoding of a file as 16-bit signed little-endian samples (8-bit unsigned when asked).
inline std::vector<uint8_t> SoxDecode(const rztest::TempDir& dir, const std::string& path, bool eightBit = false) {
  const std::string raw = dir / "sox-decoded.raw";
  MustRun("sox -D " + ShellQuote(path) + " -t raw " + (eightBit ? "-e unsigned -b 8 " : "-e signed -b 16 -L ") +
          ShellQuote(raw));
  return rztest::ReadFileBytes(raw);
}

// mpg123's decoding of an MPEG file, as the decoder's 16-bit samples: its floating-point output truncated
// toward zero at 16-bit scale. When mixed, the two channels of each frame become (left + right) >> 1.
inline std::vector<int16_t> Mpg123Decode(const rztest::TempDir& dir, const std::string& path, bool mixed = false) {
  const std::string raw = dir / "mpg123-decoded.f32";
  MustRun("mpg123 -q -e f32 -s " + ShellQuote(path) + " > " + ShellQuote(raw));
  const std::vector<uint8_t> bytes = rztest::ReadFileBytes(raw);
  std::vector<int16_t> samples(bytes.size() / 4);
  for (size_t i = 0; i < samples.size(); ++i) {
    float f;
    std::memcpy(&f, bytes.data() + 4 * i, 4);
    const double v = std::trunc(double(f) * 32768.0);
    samples[i] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  }
  if (!mixed) return samples;
  std::vector<int16_t> mono(samples.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = int16_t((int32_t{samples[2 * i]} + samples[2 * i + 1]) >> 1);
  return mono;
}

inline std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return s;
}

inline int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// A WAV file with format tag 85 (MPEG audio) whose data chunk holds the given MPEG stream.
inline void WrapMpegInWav(const std::string& mpegPath, const std::string& wavPath, uint16_t channels, uint32_t rate) {
  const std::vector<uint8_t> frames = rztest::ReadFileBytes(mpegPath);
  WavBuilder w = WavBuilder::Riff();
  // The 12 bytes after cbSize: id, flags, block size, frames per block, codec delay.
  w.Fmt(85, channels, rate, 16000, 1, 0, 30, {12, 0, 1, 0, 2, 0, 0, 0, 0x80, 1, 1, 0, 0x71, 5});
  w.Chunk("data", frames);
  rztest::WriteFileBytes(wavPath, w.Done());
}

}  // namespace readertest
