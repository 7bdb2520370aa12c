// Builds WAV files byte by byte, for the cases an encoder would never write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavBuilder {
  std::vector<uint8_t> bytes;

  void Le16(uint32_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  void Le32(uint32_t v) {
    Le16(v & 0xFFFF);
    Le16(v >> 16);
  }
  void Id(const char* id) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(id[i]));
  }
  void Bytes(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }

  // "RIFF", a size (the true one unless given), "WAVE".
  static WavBuilder Riff() {
    WavBuilder w;
    w.Id("RIFF");
    w.Le32(0);
    w.Id("WAVE");
    return w;
  }
  // The 16 bytes of a format, plus cbSize and extra bytes when extra is given.
  void Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits,
           int chunkSize = 16, const std::vector<uint8_t>& tail = {}) {
    Id("fmt ");
    Le32(chunkSize);
    Le16(tag);
    Le16(channels);
    Le32(rate);
    Le32(avg);
    Le16(align);
    Le16(bits);
    Bytes(tail);
    if (chunkSize & 1) bytes.push_back(0);
  }
  void PcmFmt(uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t align = uint16_t(channels * bits / 8);
    Fmt(1, channels, rate, rate * align, align, bits);
  }
  void Chunk(const char* id, const std::vector<uint8_t>& contents, int64_t size = -1) {
    Id(id);
    Le32(size < 0 ? uint32_t(contents.size()) : uint32_t(size));
    Bytes(contents);
    if (contents.size() & 1) bytes.push_back(0);
  }
  // Sets the RIFF size to what follows it, unless given.
  std::vector<uint8_t> Done(int64_t riffSize = -1) {
    const uint32_t v = riffSize < 0 ? uint32_t(bytes.size() - 8) : uint32_t(riffSize);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(v >> (8 * i));
    return bytes;
  }
};
