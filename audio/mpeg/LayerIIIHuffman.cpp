/*
 * Builds, once per process, the two-level tables behind HuffmanLookup::Decode from the code words
 * and lengths of the pair and count1 tables. Each entry is a 32-bit word. A leaf holds the code
 * length at bits 8..12 and the value in the low byte. A node has kNode set, the sub-table width at
 * bits 16..20 and the sub-table's offset in the low 16 bits. All tables live in one function-local
 * static that is built at start-up, and PairLookup and QuadLookup hand out references into it.
 */
#include "audio/mpeg/LayerIIIHuffman.h"

#include <algorithm>
#include <array>
#include <vector>

#include "audio/mpeg/LayerIIIHuffmanCodes.h"

namespace layer3 {
namespace {

constexpr unsigned kRootBits = 8;

// Builds the two-level table of one code. Every ISO code is complete, so every entry is filled; any hole
// would decode as value 0 with the length of the bits looked at.
std::vector<uint32_t> BuildEntries(const HuffmanCode& code, bool quad, unsigned& rootBits, unsigned& maxLength) {
  const int count = code.xlen * code.ylen;
  maxLength = 0;
  for (int i = 0; i < count; ++i) maxLength = std::max<unsigned>(maxLength, code.lengths[i]);
  // A code whose longest word is at most 8 bits gets a root table exactly as wide as that word.
  rootBits = std::min(maxLength, kRootBits);

  // Pair values pack x into the high nibble: with ylen 16, entry 35 is x 2, y 3, giving 0x23.
  auto valueOf = [&](int i) -> uint32_t { return quad ? i : (i / code.ylen) * 16 + (i % code.ylen); };
  std::vector<uint32_t> entries(size_t(1) << rootBits, rootBits << 8);

  // Longest code under each root prefix decides the size of that prefix's second-level table.
  std::vector<unsigned> groupBits(size_t(1) << rootBits, 0);
  for (int i = 0; i < count; ++i) {
    const unsigned len = code.lengths[i];
    if (len > rootBits) {
      // The prefix is the code's top rootBits bits: an 11-bit code under 8 root bits keeps its
      // first 8 bits and leaves 3 for the sub-table.
      const unsigned prefix = code.codes[i] >> (len - rootBits);
      groupBits[prefix] = std::max(groupBits[prefix], len - rootBits);
    }
  }
  for (unsigned prefix = 0; prefix < groupBits.size(); ++prefix) {
    if (groupBits[prefix] == 0) continue;
    const size_t offset = entries.size();
    entries.resize(offset + (size_t(1) << groupBits[prefix]), (rootBits + groupBits[prefix]) << 8);
    entries[prefix] = HuffmanLookup::kNode | (groupBits[prefix] << 16) | uint32_t(offset);
  }
  for (int i = 0; i < count; ++i) {
    const unsigned len = code.lengths[i];
    const uint32_t leaf = (len << 8) | valueOf(i);
    if (len <= rootBits) {
      const unsigned first = code.codes[i] << (rootBits - len);
      // A short code owns every root slot that begins with it: a 3-bit code under 8 root bits
      // fills 32 slots starting at code << 5.
      std::fill_n(entries.begin() + first, size_t(1) << (rootBits - len), leaf);
    } else {
      const unsigned prefix = code.codes[i] >> (len - rootBits);
      const uint32_t node = entries[prefix];
      const unsigned subBits = (node >> 16) & 31;
      const unsigned rest = len - rootBits;
      const unsigned suffix = code.codes[i] & ((1u << rest) - 1);
      // The same filling happens inside the sub-table: a 3-bit remainder in a 5-bit sub-table
      // fills 4 slots.
      std::fill_n(entries.begin() + (node & 0xFFFF) + (suffix << (subBits - rest)), size_t(1) << (subBits - rest),
                  leaf);
    }
  }
  return entries;
}

struct Lookups {
  std::vector<uint32_t> storage[kPairTableCount + 2];
  std::array<HuffmanLookup, kPairTableCount> pairs{};
  std::array<HuffmanLookup, 2> quads{};

  Lookups() {
    for (int t = 0; t < kPairTableCount; ++t) {
      // A table with no code words keeps a null entries_, which empty() reports.
      if (!kPairCodes[t].codes) continue;
      storage[t] = BuildEntries(kPairCodes[t], false, pairs[t].rootBits_, pairs[t].maxLength_);
      pairs[t].entries_ = storage[t].data();
    }
    for (int t = 0; t < 2; ++t) {
      storage[kPairTableCount + t] = BuildEntries(kQuadCodes[t], true, quads[t].rootBits_, quads[t].maxLength_);
      quads[t].entries_ = storage[kPairTableCount + t].data();
    }
  }
};

const Lookups& Tables() {
  static const Lookups lookups;
  return lookups;
}
// Built during start-up, so decoding threads never race on the first use.
[[maybe_unused]] const Lookups& gBuiltAtStartup = Tables();

}  // namespace

// The mask keeps any table number in range, so 33 reads pair table 1.
const HuffmanLookup& PairLookup(unsigned table) { return Tables().pairs[table & 31]; }
const HuffmanLookup& QuadLookup(unsigned table) { return Tables().quads[table & 1]; }

}  // namespace layer3
