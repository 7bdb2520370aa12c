// Test streams and the reference decoder: a WAV writer for twolame's input, a writer of random but
// valid layer I and II frames (every allocation, scale-factor selection and stereo kind), decoding
// through our stream and through mpg123, and the comparison of the two.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/audio_mpeg/MpegTestFrames.h"

namespace mpegtest {

// A two-tone test signal with some noise, different in each channel, as 16-bit PCM in a WAV file.
void WriteTestWav(const std::string& path, unsigned rate, unsigned channels, double seconds, double level = 0.5);

// A long stream for benchmarks at `path`: `seconds` of the test signal (44.1 kHz stereo) encoded by the
// shell command `encode` (the input and output paths are appended to it), the encoded file repeated
// `copies` times. Layer I and II frames stand alone; a layer III encoding repeats as one valid stream when
// its first frame takes no bytes from a reservoir (main_data_begin 0, as lame -t writes it).
void WriteRepeatedStream(const std::string& path, const std::string& encode, double seconds, int copies);

// Random layer I or II frames of the given header (layer, rate, bit rate, mode, CRC): allocations are
// drawn until the frame's bits run out, samples and scale factors at random. corruptCrc writes a wrong
// CRC word (for protected frames).
std::vector<uint8_t> MakeRandomFrame(const HeaderFields& fields, std::mt19937& rng, bool corruptCrc = false);

// 16-bit samples of our decoder (output mode as TFileMPEG::CreateStream).
std::vector<int16_t> DecodeWithUs(const std::string& path, unsigned outputMode = 0);

// mpg123's float output (-e f32) as it reads a stream by default (a lame tag frame left out and the
// stream made gapless, as ours does): samples at the scale of +-1.
std::vector<float> DecodeWithMpg123(const std::string& path);

struct Comparison {
  size_t compared = 0;   // samples within the 16-bit range in the reference
  size_t equal = 0;      // of those, equal to trunc(reference x 32768)
  int worst = 0;         // largest difference in LSB
  size_t worstAt = 0;
  double EqualShare() const { return compared ? double(equal) / double(compared) : 0.0; }
};
Comparison Compare(const std::vector<int16_t>& ours, const std::vector<float>& reference);

}  // namespace mpegtest
