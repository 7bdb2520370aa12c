// Builders of MPEG audio frames for the tests: header words and frames with chosen or random bodies.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "audio/mpeg/MpegFrameHeader.h"

namespace mpegtest {

struct HeaderFields {
  unsigned extension = 1, version = 1, layer = 2, protection = 1, bitRateIndex = 9, rateIndex = 0;
  unsigned padding = 0, mode = 0, modeExtension = 0;
};

inline uint32_t MakeHeaderWord(const HeaderFields& f) {
  return 0xFFE00000u | (f.extension << 20) | (f.version << 19) | (((4 - f.layer) & 3u) << 17) |
         (f.protection << 16) | (f.bitRateIndex << 12) | (f.rateIndex << 10) | (f.padding << 9) |
         (f.mode << 6) | (f.modeExtension << 4);
}

inline void AppendWord(std::vector<uint8_t>& out, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(word >> shift));
}

// A whole frame: the header and a body of the header's length filled from the generator.
inline std::vector<uint8_t> MakeFrame(const HeaderFields& f, std::mt19937& rng) {
  mpeg::MpegFrameHeader h;
  const uint32_t word = MakeHeaderWord(f);
  if (!mpeg::ParseFrameHeader(word, h)) return {};
  std::vector<uint8_t> frame;
  AppendWord(frame, word);
  std::uniform_int_distribution<int> byte(0, 255);
  while (frame.size() < h.frameLength) {
    // No 0xFF inside the body, so that no stray sync word appears where a test does not want one.
    frame.push_back(static_cast<uint8_t>(byte(rng) % 255));
  }
  return frame;
}

inline void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace mpegtest
