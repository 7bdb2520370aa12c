// The note document's tempo map in the ".wne" file's addition, chunk "TMAP" (little-endian): version 0, the
// ticks per quarter note of the MIDI file the map came from (0: none), the pickup bar in quarters, the
// knots (count, then quarter and second of each) and the meters (count, then quarter, numerator and
// denominator of each); doubles as their IEEE 754 bits. The map is kept exactly as it was. Chunk "NOBT":
// beat tracking found no steady beat in the notes' recording (version 0, nothing else).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/TempoMap.h"

inline constexpr const char* kTempoMapTag = "TMAP";
inline constexpr const char* kNoSteadyBeatTag = "NOBT";

std::vector<uint8_t> EncodeTempoMapChunk(const TempoMap& map, int32_t division);
enum class TempoMapChunkRead {
  kRead,
  kLaterVersion,  // a later program's map: skipped, nothing set
  kDamaged,       // cut short, or parts that cannot be a map's: nothing set
  kOutsideMusic,  // a map whose tempo over some bar no music has (TempoMap::WithinMusic): nothing set
};
TempoMapChunkRead DecodeTempoMapChunk(const std::vector<uint8_t>& bytes, std::optional<TempoMap>& map,
                                      int32_t& division);

std::vector<uint8_t> EncodeNoSteadyBeatChunk();
// kRead sets nothing but says the chunk holds (the flag is its presence).
TempoMapChunkRead DecodeNoSteadyBeatChunk(const std::vector<uint8_t>& bytes);
