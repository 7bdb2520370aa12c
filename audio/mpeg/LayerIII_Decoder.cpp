#include "audio/mpeg/LayerIII_Decoder.h"

#include <algorithm>
#include <cstring>

#include "audio/mpeg/LayerIIITables.h"
#include "audio/mpeg/SynthesisFilter.h"
#include "audio/mpeg/THeaderMPEG.h"

LayerIII_Decoder::LayerIII_Decoder(THeaderMPEG& header, SynthesisFilter& first, SynthesisFilter* second,
                                   OutputBuffer& out, unsigned selector)
    : header_(header), first_(first), second_(second), out_(out), engine_(int(selector)) {}

void LayerIII_Decoder::Reset() { engine_.Reset(); }

bool LayerIII_Decoder::Decode() {
  const mpeg::MpegFrameHeader& h = header_.Header();
  LayerIIIFrameFormat format;
  format.mpeg1 = h.versionBit == 1;
  format.bandRow = layer3::BandRowOf(h.versionBit, h.extensionBit, int(h.rateIndex));
  format.mode = int(h.mode);
  format.modeExtension = int(h.modeExtension);

  // The body holds the CRC word (when present), the side information, then the main data.
  const size_t sideStart = h.HasCrc() ? 2 : 0;
  const size_t sideBytes = LayerIIISideInfoBytes(format.mpeg1, format.channels());
  const size_t body = header_.BodyLength();
  if (body < sideStart + sideBytes) return false;
  const size_t mainBytes = std::min<size_t>(h.mainDataBytes, body - sideStart - sideBytes);
  const uint8_t* side = header_.Body() + sideStart;
  return engine_.DecodeFrame(format, side, side + sideBytes, mainBytes, *this);
}

void LayerIII_Decoder::PutGranule(int outputChannel, const float (&rows)[18][32]) {
  SynthesisFilter& filter = outputChannel == 1 && second_ ? *second_ : first_;
  for (const float(&row)[32] : rows) {
    std::memcpy(filter.Input(), row, sizeof row);
    filter.CalculatePcmSamples(out_);
  }
}

std::unique_ptr<IMpegLayerDecoder> CreateLayerIIIDecoder(THeaderMPEG& header, SynthesisFilter& first,
                                                         SynthesisFilter* second, OutputBuffer& out,
                                                         unsigned selector) {
  return std::make_unique<LayerIII_Decoder>(header, first, second, out, selector);
}
