// The notes' pitch bends in the ".wne" file's addition, chunk "BEND" (little-endian 32-bit words): version
// 0, the count of bent notes, then for each: the note's start, end, key, track and channel as the record
// holds them (so that it finds its note again whatever order the notes load in), the bend's offset and
// step in samples, its count of points and each point's cents (a signed value in a word). A note of the
// record whose bend entry names no note of the document is left without one.
#pragma once

#include <cstdint>
#include <vector>

class TNotes;

inline constexpr const char* kBendsTag = "BEND";

// The chunk's bytes; empty when no note has a bend.
std::vector<uint8_t> EncodeBendsChunk(const TNotes& notes);
enum class BendsChunkRead {
  kRead,
  kLaterVersion,  // a later program's bends: skipped, nothing set
  kDamaged,       // cut short, or a bend that cannot be one: nothing set
};
// Gives the notes their bends, each entry to the first note without a bend that matches it.
BendsChunkRead DecodeBendsChunk(const std::vector<uint8_t>& bytes, TNotes& notes);
