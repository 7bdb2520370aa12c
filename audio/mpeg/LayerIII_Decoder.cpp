/*
 * Decodes one layer III frame from the current header's body. It builds the frame format from the
 * header fields, then hands the side information and the main data to the engine. The engine gives
 * back each granule's 18 rows of 32 subband samples through PutGranule. When two filters feed
 * channels 0 and 1 of a two-channel output, the first channel's granule is held until the second
 * channel's arrives, and both are synthesised together. After each frame, any rows still held are
 * synthesised alone.
 */
#include "audio/mpeg/LayerIII_Decoder.h"

#include <algorithm>
#include <cstring>

#include "audio/mpeg/LayerIIITables.h"
#include "audio/mpeg/SynthesisFilter.h"
#include "audio/mpeg/THeaderMPEG.h"

LayerIII_Decoder::LayerIII_Decoder(THeaderMPEG& header, SynthesisFilter& first, SynthesisFilter* second,
                                   OutputBuffer& out, unsigned selector)
    : header_(header), first_(first), second_(second), out_(out), engine_(int(selector)) {}

void LayerIII_Decoder::Reset() {
  engine_.Reset();
  // Waiting rows are dropped without being synthesised, since Reset follows a seek and they belong
  // to the old stream position.
  hasPending_ = false;
}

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
  // The main-data size comes from the header but never exceeds what follows the side information;
  // e.g. 128 kbit/s at 44100 Hz stereo without CRC gives a 413-byte body, 32 side bytes and 381
  // main bytes.
  const size_t mainBytes = std::min<size_t>(h.mainDataBytes, body - sideStart - sideBytes);
  const uint8_t* side = header_.Body() + sideStart;
  const bool decoded = engine_.DecodeFrame(format, side, side + sideBytes, mainBytes, *this);
  // Runs whether or not the engine succeeded, so that a first-channel granule with no
  // second-channel partner still reaches the output.
  FlushPending();
  return decoded;
}

// With two filters feeding the two output channels, the first channel's rows of a granule wait in
// pendingRows_ until the second channel's come, and the two filters run side by side, their samples
// interleaved a run at a time.
void LayerIII_Decoder::PutGranule(int outputChannel, const float (&rows)[18][32]) {
  // Paired synthesis needs a second filter, a two-channel output, and the filters on channels 0
  // and 1 in that order; otherwise each granule goes straight to one filter.
  const bool pairs = second_ && out_.Channels() == 2 && first_.Channel() == 0 && second_->Channel() == 1;
  if (!pairs) {
    SynthesisFilter& filter = outputChannel == 1 && second_ ? *second_ : first_;
    for (const float(&row)[32] : rows) filter.CalculatePcmSamples(row, out_);
    return;
  }
  if (outputChannel != 1) {
    // A granule still waiting from before is synthesised first, so the copy below never overwrites
    // rows that have not been output.
    FlushPending();
    std::memcpy(pendingRows_, rows, sizeof pendingRows_);
    hasPending_ = true;
    return;
  }
  for (unsigned r = 0; r < 18; ++r) {
    // Without a waiting partner, the second channel's rows go through the second filter alone.
    if (!hasPending_) {
      second_->CalculatePcmSamples(rows[r], out_);
      continue;
    }
    // Holds 32 samples from each filter, interleaved in pairs.
    alignas(32) int16_t pcm[64];
    SynthesisFilter::CalculatePcmPair(first_, pendingRows_[r], *second_, rows[r], pcm);
    out_.AppendInterleaved(pcm, 32);
  }
  hasPending_ = false;
}

void LayerIII_Decoder::FlushPending() {
  if (!hasPending_) return;
  for (const float(&row)[32] : pendingRows_) first_.CalculatePcmSamples(row, out_);
  hasPending_ = false;
}

std::unique_ptr<IMpegLayerDecoder> CreateLayerIIIDecoder(THeaderMPEG& header, SynthesisFilter& first,
                                                         SynthesisFilter* second, OutputBuffer& out,
                                                         unsigned selector) {
  return std::make_unique<LayerIII_Decoder>(header, first, second, out, selector);
}
