// Drives the layer III engine with arbitrary frames: the first byte picks the channel selector, then
// every position where a layer III header parses starts a frame of the length it declares (cut short at
// the end of the input). Unlike a real stream, the frames may change version, rate and mode from one to
// the next. Nothing may crash or read out of bounds, and every subband sample must stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "audio/mpeg/LayerIIIFrameDecoder.h"
#include "audio/mpeg/LayerIIITables.h"
#include "audio/mpeg/MpegFrameHeader.h"

namespace {

class CheckingSink final : public ILayerIIISubbandSink {
public:
  void PutGranule(int channel, const float (&rows)[18][32]) override {
    if (channel < 0 || channel > 1) __builtin_trap();
    for (const auto& row : rows)
      for (float v : row)
        if (!std::isfinite(v)) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  LayerIIIFrameDecoder decoder(data[0] & 3);
  CheckingSink sink;
  size_t at = 1;
  while (at + 4 <= size) {
    const uint32_t word = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    mpeg::MpegFrameHeader h;
    if (!mpeg::ParseFrameHeader(word, h) || h.layer != 3) {
      ++at;
      continue;
    }
    LayerIIIFrameFormat format;
    format.mpeg1 = h.versionBit == 1;
    format.bandRow = layer3::BandRowOf(h.versionBit, h.extensionBit, int(h.rateIndex));
    format.mode = int(h.mode);
    format.modeExtension = int(h.modeExtension);
    const size_t body = std::min<size_t>(h.BodyLength(), size - at - 4);
    const size_t side = (h.HasCrc() ? 2 : 0);
    const size_t sideBytes = LayerIIISideInfoBytes(format.mpeg1, format.channels());
    if (body >= side + sideBytes) {
      const uint8_t* sideInfo = data + at + 4 + side;
      decoder.DecodeFrame(format, sideInfo, sideInfo + sideBytes, body - side - sideBytes, sink);
    }
    at += 4 + body;
  }
  return 0;
}
