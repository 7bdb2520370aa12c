/*
 * Holds a frame's layer II codes in bit-stream order and reads one granule of them straight into
 * the filters' input vectors. AddCode gives each code its bit offset within the granule and adds
 * its length to granuleBits_. ReadGranule reads every code at start + at, with grouped and plain
 * codes in separate loops, and moves the header past the whole granule at the end.
 */
#include "audio/mpeg/Layer2GranuleReader.h"

#include <cstring>
#include <iterator>

#include "audio/mpeg/THeaderMPEG.h"

namespace {
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
}  // namespace

void Layer2GranuleReader::AddCode(const mpeg::Layer2Class* quantisation, unsigned subband, Destination to,
                                  Destination alsoTo) {
  // Both arrays hold 64, so capping the combined count at 64 keeps either one from overflowing.
  if (!quantisation || groupedCount_ + plainCount_ == std::size(grouped_)) return;
  Code& code = quantisation->grouping ? grouped_[groupedCount_++] : plain_[plainCount_++];
  code.grouping = quantisation->grouping;
  code.bits = quantisation->bits;
  code.at = granuleBits_;
  // A grouped code word carries all three samples; a plain code takes three words. For example, 7
  // steps at 3 bits uses 9 bits, and 3 steps uses 5.
  granuleBits_ += code.grouping ? code.bits : 3 * code.bits;
  code.factor = quantisation->factor;
  code.c = quantisation->c;
  code.d = quantisation->d;
  code.destinations = 0;
  for (const Destination& d : {to, alsoTo}) {
    if (d.filter < 0) continue;
    // Offsets index the inputs as one flat array; filter 1, subband 5 gives 96 + 5 = 101.
    code.offset[code.destinations] = (static_cast<unsigned>(d.filter) & 1u) * 96 + (subband & 31u);
    for (unsigned i = 0; i < 3; ++i) code.scaleFactors[code.destinations][i] = d.scaleFactors[i];
    ++code.destinations;
  }
}

namespace {

// The three samples of a code, scaled by the third's factor of each destination, into the inputs.
[[gnu::always_inline]] inline void Store(F4 values, const float (&scaleFactors)[2][3], const unsigned (&offset)[2],
                                         unsigned destinations, unsigned third, float* flat) {
  for (unsigned d = 0; d < destinations; ++d) {
    const F4 scaled = values * scaleFactors[d][third];
    float* target = flat + offset[d];
    target[0] = scaled[0];
    target[32] = scaled[1];
    target[64] = scaled[2];
  }
}

}  // namespace

void Layer2GranuleReader::ReadGranule(THeaderMPEG& header, unsigned third, Inputs& inputs) const {
  float* const flat = &inputs[0][0][0];
  const mpeg::BodyBitReader bits = header.BitReader();
  const uint32_t start = bits.position;
  for (unsigned i = 0; i < groupedCount_; ++i) {
    const Code& code = grouped_[i];
    // The code word picks its triplet of requantised values from the grouping table, three floats
    // per code.
    const float* grouped = code.grouping + 3 * bits.GetAt(start + code.at, code.bits);
    Store(F4{grouped[0], grouped[1], grouped[2], 0.0f}, code.scaleFactors, code.offset, code.destinations, third, flat);
  }
  for (unsigned i = 0; i < plainCount_; ++i) {
    const Code& code = plain_[i];
    // The three codes in one read (at most 48 bits), then requantised side by side: per lane the same
    // operations as one at a time, (x * factor - 1 + D) * C.
    const unsigned n = code.bits;
    const uint64_t codes = bits.GetAt(start + code.at, 3 * n);
    const uint64_t mask = (uint64_t{1} << n) - 1;
    // The first sample sits in the highest bits; with n = 3 it is bits 8 to 6 of the 9 read.
    const I4 x = {static_cast<int32_t>(codes >> (2 * n)), static_cast<int32_t>((codes >> n) & mask),
                  static_cast<int32_t>(codes & mask), 0};
    const F4 fraction = __builtin_convertvector(x, F4) * code.factor - 1.0f;
    Store((fraction + code.d) * code.c, code.scaleFactors, code.offset, code.destinations, third, flat);
  }
  // Reads use absolute positions from a copy of the bit reader, so the header moves past the
  // granule only here.
  header.SetBitPosition(start + granuleBits_);
}
