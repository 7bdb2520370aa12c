// Table-driven decoding of the layer III Huffman codes. The decoding tables are built once from the code
// words of LayerIIIHuffmanCodes.h: a root table indexed by the next few bits, and for longer codes a
// second-level table per root prefix, so a pair is found with at most two look-ups.
#pragma once

#include <cstdint>

namespace layer3 {

class HuffmanLookup {
public:
  // Decodes one code word from the top bits of `window` (the next bits of the stream, most significant
  // first; at least 19 valid bits). Returns the coded value (x * 16 + y for pairs, the quadruple index
  // v * 8 + w * 4 + x * 2 + y for count1) and stores the code length in `length`.
  unsigned Decode(uint64_t window, unsigned& length) const {
    uint32_t e = entries_[window >> (64 - rootBits_)];
    if (e & kNode) {
      const unsigned subBits = (e >> 16) & 31;
      e = entries_[(e & 0xFFFF) + ((window << rootBits_) >> (64 - subBits))];
    }
    length = (e >> 8) & 31;
    return e & 0xFF;
  }

  bool empty() const { return entries_ == nullptr; }
  unsigned MaxLength() const { return maxLength_; }

  static constexpr uint32_t kNode = 0x80000000u;
  const uint32_t* entries_ = nullptr;
  unsigned rootBits_ = 0;
  unsigned maxLength_ = 0;
};

// Tables 0..31 of the big-values region (tables 0, 4 and 14 are empty), and the count1 tables 0 (A) and 1 (B).
const HuffmanLookup& PairLookup(unsigned table);
const HuffmanLookup& QuadLookup(unsigned table);

}  // namespace layer3
