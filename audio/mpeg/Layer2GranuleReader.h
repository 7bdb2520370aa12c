// The samples of a layer II granule read in one pass. The subband readers of a frame read its
// allocations, selections and scale factors and then hand the reader one entry per code in the order
// of the bit stream, with where the requantised triplet goes and by which scale factors. Each granule
// is then read straight into the three input vectors of each synthesis filter: no call per subband or
// per sample, and the same float operations in the same order as the subband readers use.
#pragma once

#include <cstdint>

#include "audio/mpeg/Layer12Tables.h"

class THeaderMPEG;

class Layer2GranuleReader {
public:
  // The input vectors of the filters: [filter][sample of the granule][subband].
  using Inputs = float[2][3][32];

  // Where a code's samples go: filter 0 the first, 1 the second, -1 nowhere; scaleFactors: the three of
  // the channel (one per third of the frame).
  struct Destination {
    int filter;
    const float* scaleFactors;
  };
  // Adds the code of one channel of a subband (nothing for a subband without samples, quantisation null).
  // It is read even when it goes nowhere. Intensity stereo gives the shared code a second destination:
  // the same samples scaled by the second channel's own factors.
  void AddCode(const mpeg::Layer2Class* quantisation, unsigned subband, Destination to, Destination alsoTo = {-1, nullptr});

  // Reads the codes of one granule (third 0 to 2 of the frame) into the inputs. Inputs of subbands that
  // have no code are not touched.
  void ReadGranule(THeaderMPEG& header, unsigned third, Inputs& inputs) const;

private:
  // The class of the code copied in, where it lies in the granule (bits from the granule's start), and
  // where the samples go: offsets into the inputs seen as one array (filter x 96 + subband; the second and
  // third samples lie 32 and 64 further on).
  struct Code {
    const float* grouping;
    unsigned bits;
    unsigned at;
    float factor, c, d;
    unsigned destinations;
    unsigned offset[2];
    float scaleFactors[2][3];
  };
  // Codes of grouped classes and codes of three plain samples apart: each kind is read in a loop of its
  // own, at the positions the bit stream's order gives them, with no branch between the kinds.
  Code grouped_[64];
  Code plain_[64];
  unsigned groupedCount_ = 0;
  unsigned plainCount_ = 0;
  unsigned granuleBits_ = 0;
};
