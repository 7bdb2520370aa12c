// The Huffman code tables of layer III as data: code words and lengths, indexed like the standard's
// listing. The fast decoding tables are derived from these at start-up (LayerIIIHuffman.h).
#pragma once

#include <cstdint>

namespace layer3 {

struct HuffmanCode {
  uint8_t xlen;            // values per row (x ranges over 0..xlen-1); 0 for a table with no code
  uint8_t ylen;            // values per column
  const uint16_t* codes;   // code word of entry x * ylen + y (right-aligned)
  const uint8_t* lengths;  // its length in bits
};

constexpr int kPairTableCount = 32;

extern const HuffmanCode kPairCodes[kPairTableCount];  // tables 0..31 of the big-values region
extern const uint8_t kLinbits[kPairTableCount];       // extra bits after a value of 15
extern const HuffmanCode kQuadCodes[2];                // count1 tables A (32) and B (33)

}  // namespace layer3
