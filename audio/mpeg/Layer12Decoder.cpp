#include "audio/mpeg/Layer12Decoder.h"

#include <variant>

#include "audio/mpeg/Layer2GranuleReader.h"
#include "audio/mpeg/Subband.h"
#include "audio/mpeg/SynthesisFilter.h"
#include "audio/mpeg/THeaderMPEG.h"

namespace {

// Frames with versionBit 0 take the lower-sampling-rate table; otherwise a per-channel bit-rate
// index of 1 or 2 selects the low-rate table and any other index the high-rate one.
mpeg::Layer2Table ChooseLayer2Table(const mpeg::MpegFrameHeader& h) {
  if (h.versionBit == 0) return mpeg::Layer2Table::kLowSamplingRate;
  const unsigned c = h.PerChannelBitRateIndex();
  return c == 1 || c == 2 ? mpeg::Layer2Table::kLowRate : mpeg::Layer2Table::kHighRate;
}

// The subband readers of one frame live on the stack, one slot each, so a frame allocates nothing.
using SubbandSlot = std::variant<std::monostate, SubbandLayer1, SubbandLayer1Stereo, SubbandLayer1IntensityStereo,
                                 SubbandLayer2, SubbandLayer2Stereo, SubbandLayer2IntensityStereo>;

// Joint stereo switches to the intensity reader only for subbands at or above intensityBound;
// lower subbands keep the ordinary stereo reader.
Subband* MakeSubband(SubbandSlot& slot, const mpeg::MpegFrameHeader& h, unsigned k, mpeg::Layer2Table table) {
  const bool single = h.mode == mpeg::kSingleChannel;
  const bool intensity = h.mode == mpeg::kJointStereo && k >= h.intensityBound;
  if (h.layer == 1) {
    if (single) return &slot.emplace<SubbandLayer1>(k);
    if (intensity) return &slot.emplace<SubbandLayer1IntensityStereo>(k);
    return &slot.emplace<SubbandLayer1Stereo>(k);
  }
  if (single) return &slot.emplace<SubbandLayer2>(k, table);
  if (intensity) return &slot.emplace<SubbandLayer2IntensityStereo>(k, table);
  return &slot.emplace<SubbandLayer2Stereo>(k, table);
}

}  // namespace

bool DecodeLayer12Frame(THeaderMPEG& header, unsigned selector, SynthesisFilter& first, SynthesisFilter* second,
                        OutputBuffer& out, Layer2SampleReading reading) {
  const mpeg::MpegFrameHeader& h = header.Header();
  const unsigned count = h.subbandsInUse;
  const mpeg::Layer2Table table = ChooseLayer2Table(h);
  SubbandSlot slots[32];
  Subband* subbands[32];
  // Only the first count slots are filled; slots past it stay monostate and are never read.
  for (unsigned k = 0; k < count; ++k) subbands[k] = MakeSubband(slots[k], h, k, table);

  uint16_t* crc = h.HasCrc() ? &header.Crc() : nullptr;
  bool valid = true;
  // The result is combined with &= rather than stopping early, so every allocation is still read
  // and fed into the CRC before the check.
  for (unsigned k = 0; k < count; ++k) valid &= subbands[k]->ReadAllocation(header, crc);
  if (h.layer != 1) {
    for (unsigned k = 0; k < count; ++k) static_cast<SubbandLayer2&>(*subbands[k]).ReadScaleFactorSelection(header, crc);
  }
  // The check comes before the scale factors and samples, so a rejected frame has run no filter.
  if (!valid || (crc && !header.CrcMatches())) return false;

  for (unsigned k = 0; k < count; ++k) subbands[k]->ReadScaleFactor(header);

  if (h.layer != 1 && reading == Layer2SampleReading::kWholeGranule) {
    Layer2GranuleReader reader;
    for (unsigned k = 0; k < count; ++k)
      static_cast<SubbandLayer2&>(*subbands[k]).PlanGranuleReading(reader, selector, second != nullptr);
    // Every granule writes the same subbands, so the rest stay zero for the whole frame.
    alignas(32) Layer2GranuleReader::Inputs inputs = {};
    // Two filters feeding the two channels of the output are interleaved a run at a time.
    const bool pairs = second && out.Channels() == 2 && first.Channel() == 0 && second->Channel() == 1;
    // Twelve granules make three thirds of four granules each, and granule >> 2 picks the third's
    // scale factors; for example, granule 9 uses third 2.
    for (unsigned granule = 0; granule < 12; ++granule) {
      reader.ReadGranule(header, granule >> 2, inputs);
      for (unsigned sample = 0; sample < 3; ++sample) {
        if (pairs) {
          alignas(32) int16_t pcm[64];
          // One call filters both channels and writes their samples interleaved into the 64-value
          // buffer, 32 per channel.
          SynthesisFilter::CalculatePcmPair(first, inputs[0][sample], *second, inputs[1][sample], pcm);
          out.AppendInterleaved(pcm, 32);
        } else {
          first.CalculatePcmSamples(inputs[0][sample], out);
          if (second) second->CalculatePcmSamples(inputs[1][sample], out);
        }
      }
    }
    return true;
  }

  for (unsigned granule = 0; granule < 12; ++granule) {
    for (unsigned k = 0; k < count; ++k) subbands[k]->ReadSampleData(header);
    bool exhausted = false;
    // In each pass every subband puts one sample into the filters and then each filter produces
    // output; only the last subband's PutNextSample result ends the loop.
    while (!exhausted) {
      for (unsigned k = 0; k < count; ++k) exhausted = subbands[k]->PutNextSample(selector, &first, second);
      first.CalculatePcmSamples(out);
      if (second) second->CalculatePcmSamples(out);
    }
  }
  return true;
}
