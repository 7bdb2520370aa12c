// The seam between the MPEG stream and a frame decoder that keeps state from frame to frame (layer III:
// bit reservoir and IMDCT overlap). The stream owns one while its frames are of that layer.
#pragma once

#include <memory>

class THeaderMPEG;
class SynthesisFilter;
class OutputBuffer;

class IMpegLayerDecoder {
public:
  virtual ~IMpegLayerDecoder() = default;
  // Forgets everything carried between frames; called after every seek.
  virtual void Reset() = 0;
  // Decodes the frame the header stands on (header parsed, body read, CRC word read) and appends its
  // samples to the output buffer through the filters. False, having appended nothing, when the frame
  // cannot be decoded; the stream then outputs a frame of silence.
  virtual bool Decode() = 0;
};

// The layer III decoder of a stream. first and second are the stream's synthesis filters (second is
// null for one-channel output); selector: 0 both channels, 1 the first, 2 the second, 3 both mixed into
// one. Returns null when this build has no layer III decoder; its frames then read as silence.
std::unique_ptr<IMpegLayerDecoder> CreateLayerIIIDecoder(THeaderMPEG& header, SynthesisFilter& first,
                                                         SynthesisFilter* second, OutputBuffer& out,
                                                         unsigned selector);
