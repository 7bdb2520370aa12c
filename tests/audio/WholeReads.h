// Everything a decoded stream or a reader delivers from where it stands, read in pieces of an awkward size
// unless told otherwise, so that the pieces' edges fall anywhere in the codec's blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/IAudioStream.h"
#include "audio/WaveReader.h"

inline std::vector<uint8_t> DecodeAll(IAudioStream& stream, uint32_t piece = 4093) {
  std::vector<uint8_t> all, buffer(piece);
  for (uint32_t n; (n = stream.Read(buffer.data(), piece)) > 0;) all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  return all;
}

inline std::vector<uint8_t> ReadAll(TWaveReader& reader, uint32_t frames = 997) {
  const uint32_t block = reader.OutputFormat().blockAlign;
  std::vector<uint8_t> all, buffer(size_t(frames) * block);
  for (uint32_t n; (n = reader.Read(buffer.data(), frames)) > 0;)
    all.insert(all.end(), buffer.begin(), buffer.begin() + size_t(n) * block);
  return all;
}
