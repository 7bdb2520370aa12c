// The layer III decoder of an MPEG stream: takes the current frame from the frame reader, runs the layer III
// engine and feeds its subband samples to the stream's synthesis filters.
#pragma once

#include "audio/mpeg/LayerIIIFrameDecoder.h"
#include "audio/mpeg/MpegLayerDecoder.h"

#include <cstdint>

class LayerIII_Decoder final : public IMpegLayerDecoder, private ILayerIIISubbandSink {
public:
  // second is null for one-channel output; selector: 0 both channels, 1 the first, 2 the second, 3 both
  // mixed into one.
  LayerIII_Decoder(THeaderMPEG& header, SynthesisFilter& first, SynthesisFilter* second, OutputBuffer& out,
                   unsigned selector);

  void Reset() override;
  bool Decode() override;

  const LayerIIIFrameDecoder& Engine() const { return engine_; }

private:
  void PutGranule(int outputChannel, const float (&rows)[18][32]) override;
  void FlushPending();

  THeaderMPEG& header_;
  SynthesisFilter& first_;
  SynthesisFilter* second_;
  OutputBuffer& out_;
  LayerIIIFrameDecoder engine_;
  alignas(32) float pendingRows_[18][32];  // the first channel's rows of the granule, while they wait
  bool hasPending_ = false;
};
