#include "audio/mpeg/Subband.h"

#include "audio/mpeg/Layer2GranuleReader.h"
#include "audio/mpeg/SynthesisFilter.h"
#include "audio/mpeg/THeaderMPEG.h"

using mpeg::kScaleFactors;

namespace {

// Reads one field and, when a CRC accumulator is given, feeds the same bits into it.
unsigned ReadField(THeaderMPEG& header, uint16_t* crc, unsigned bits) {
  const unsigned value = header.GetBits(bits);
  if (crc) mpeg::UpdateCRC(*crc, value, bits);
  return value;
}

// Puts the sample of the first channel (a) and of the second (b) where the selector sends them.
inline void Route(unsigned selector, SynthesisFilter* first, SynthesisFilter* second, unsigned subband,
                  bool hasA, float a, bool hasB, float b) {
  // With both channels selected, a goes to the first filter and b to the second filter when one
  // exists.
  if (selector == kBothChannels) {
    if (hasA) first->InputSample(subband, a);
    if (hasB && second) second->InputSample(subband, b);
  } else if (selector == kFirstChannelOnly) {
    if (hasA) first->InputSample(subband, a);
  } else if (hasB) {
    first->InputSample(subband, b);
  }
}

}  // namespace

// ----- Layer I -----

bool SubbandLayer1::Channel::SetAllocation(unsigned value) {
  allocation = value;
  // Allocation 15 is forbidden. It is stored as 0 so that nothing is read or output for this
  // subband, and false is returned.
  if (value == 15) {  // forbidden
    allocation = 0;
    return false;
  }
  // Allocation 0 leaves the previous length and quantiser untouched, since they go unused while
  // allocation is 0. Otherwise samples are value + 1 bits long; e.g. allocation 3 gives 4-bit
  // samples.
  if (value != 0) {
    sampleLength = value + 1;
    factor = mpeg::kLayer1Quantisers[value].factor;
    offset = mpeg::kLayer1Quantisers[value].offset;
  }
  return true;
}

void SubbandLayer1::Channel::ReadSample(THeaderMPEG& header) {
  // Unallocated subbands consume no bits and keep their previous sample.
  if (allocation) sample = static_cast<float>(header.GetBits(sampleLength));
}

bool SubbandLayer1::CountGranule() {
  // True on every 12th call, when the count starts again at 0; 12 granules of one sample in each
  // of 32 subbands make the frame's 384 samples.
  if (++granule_ < 12) return false;
  granule_ = 0;
  return true;
}

bool SubbandLayer1::ReadAllocation(THeaderMPEG& header, uint16_t* crc) {
  return first_.SetAllocation(ReadField(header, crc, 4));
}

void SubbandLayer1::ReadScaleFactor(THeaderMPEG& header) {
  if (first_.allocation) first_.scaleFactor = kScaleFactors[header.GetBits(6)];
}

bool SubbandLayer1::ReadSampleData(THeaderMPEG& header) {
  first_.ReadSample(header);
  return CountGranule();
}

bool SubbandLayer1::PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter*) {
  if (first_.allocation && selector != kSecondChannelOnly)
    first->InputSample(number_, first_.Value() * first_.scaleFactor);
  return true;
}

bool SubbandLayer1Stereo::ReadAllocation(THeaderMPEG& header, uint16_t* crc) {
  // Both fields are read even when the first is forbidden, so the bit position stays right for the
  // fields that follow.
  const bool a = first_.SetAllocation(ReadField(header, crc, 4));
  const bool b = second_.SetAllocation(ReadField(header, crc, 4));
  return a && b;
}

void SubbandLayer1Stereo::ReadScaleFactor(THeaderMPEG& header) {
  if (first_.allocation) first_.scaleFactor = kScaleFactors[header.GetBits(6)];
  if (second_.allocation) second_.scaleFactor = kScaleFactors[header.GetBits(6)];
}

bool SubbandLayer1Stereo::ReadSampleData(THeaderMPEG& header) {
  first_.ReadSample(header);
  second_.ReadSample(header);
  return CountGranule();
}

bool SubbandLayer1Stereo::PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) {
  Route(selector, first, second, number_, first_.allocation != 0, first_.Value() * first_.scaleFactor,
        second_.allocation != 0, second_.Value() * second_.scaleFactor);
  return true;
}

void SubbandLayer1IntensityStereo::ReadScaleFactor(THeaderMPEG& header) {
  // The intensity subband has one allocation but two scale factors, and both are read only when
  // that allocation is non-zero.
  if (first_.allocation) {
    first_.scaleFactor = kScaleFactors[header.GetBits(6)];
    secondScaleFactor_ = kScaleFactors[header.GetBits(6)];
  }
}

bool SubbandLayer1IntensityStereo::PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) {
  if (first_.allocation) {
    // One coded sample feeds both channels, each with its own scale factor.
    const float value = first_.Value();
    Route(selector, first, second, number_, true, value * first_.scaleFactor, true, value * secondScaleFactor_);
  }
  return true;
}

// ----- Layer II -----

void SubbandLayer2::Channel::ReadAllocation(THeaderMPEG& header, uint16_t* crc, unsigned bits) {
  allocation = ReadField(header, crc, bits);
}

void SubbandLayer2::Channel::ReadSelection(THeaderMPEG& header, uint16_t* crc) {
  // The two-bit selection is present only for allocated subbands.
  if (allocation) selection = ReadField(header, crc, 2);
}

// The selection tells which thirds of the frame share a scale factor: 0 none, 1 the first two, 2 all
// three, 3 the last two.
void SubbandLayer2::Channel::ReadScaleFactors(THeaderMPEG& header) {
  if (!allocation) return;
  float* s = scaleFactors;
  switch (selection) {
    case 0:
      s[0] = kScaleFactors[header.GetBits(6)];
      s[1] = kScaleFactors[header.GetBits(6)];
      s[2] = kScaleFactors[header.GetBits(6)];
      break;
    case 1:
      s[0] = s[1] = kScaleFactors[header.GetBits(6)];
      s[2] = kScaleFactors[header.GetBits(6)];
      break;
    case 2:
      s[0] = s[1] = s[2] = kScaleFactors[header.GetBits(6)];
      break;
    // Selection 3.
    default:
      s[0] = kScaleFactors[header.GetBits(6)];
      s[1] = s[2] = kScaleFactors[header.GetBits(6)];
      break;
  }
}

// Requantised at once, so that the three samples are put into the filters without further work.
void SubbandLayer2::Channel::ReadTriplet(THeaderMPEG& header) {
  const mpeg::Layer2Class* q = quantisation;
  // With no class set, no bits are read and the samples keep their old values.
  if (!q) return;
  // Grouped classes pack three samples into one code that indexes a table of triplets: code k
  // gives entries 3k to 3k+2.
  if (q->grouping) {
    const float* values = q->grouping + 3 * header.GetBits(q->bits);
    samples[0] = values[0];
    samples[1] = values[1];
    samples[2] = values[2];
  } else {
    // Ungrouped classes read three codes of q->bits each. Each code is mapped to a fraction
    // shifted by -1, and then the class's d and c constants are applied.
    for (float& sample : samples) {
      const float fraction = static_cast<float>(header.GetBits(q->bits)) * q->factor - 1.0f;
      sample = (fraction + q->d) * q->c;
    }
  }
}

void SubbandLayer2::PrepareSampleReading(Channel& channel) const {
  // The class depends on the subband's table, its number and the allocation, so it is looked up
  // after the scale factors and before any sample data is read.
  channel.quantisation = mpeg::Layer2ClassFor(table_, number_, channel.allocation);
}

bool SubbandLayer2::CountGranule() {
  // Each granule starts a new triplet. granule_ is left at 12 after the last granule, and the next
  // ReadSampleData sets it back to 0.
  sampleNumber_ = 0;
  if (++granule_ < 12) return false;
  return true;
}

bool SubbandLayer2::ReadAllocation(THeaderMPEG& header, uint16_t* crc) {
  first_.ReadAllocation(header, crc, AllocationLength());
  return true;
}

void SubbandLayer2::ReadScaleFactorSelection(THeaderMPEG& header, uint16_t* crc) { first_.ReadSelection(header, crc); }

void SubbandLayer2::ReadScaleFactor(THeaderMPEG& header) {
  first_.ReadScaleFactors(header);
  PrepareSampleReading(first_);
}

bool SubbandLayer2::ReadSampleData(THeaderMPEG& header) {
  if (granule_ == 12) granule_ = 0;
  first_.ReadTriplet(header);
  return CountGranule();
}

bool SubbandLayer2::PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter*) {
  // Three calls per granule put out the three samples of the triplet, using the scale factor that
  // Third() picks; the result is true after the third call.
  if (first_.quantisation && selector != kSecondChannelOnly)
    first->InputSample(number_, first_.samples[sampleNumber_] * first_.scaleFactors[Third()]);
  return ++sampleNumber_ == 3;
}

void SubbandLayer2::PlanGranuleReading(Layer2GranuleReader& reader, unsigned selector, bool) const {
  // The target is 0, except under the second-only selector where it is -1, matching what
  // PutNextSample outputs.
  reader.AddCode(first_.quantisation, number_, {selector != kSecondChannelOnly ? 0 : -1, first_.scaleFactors});
}

bool SubbandLayer2Stereo::ReadAllocation(THeaderMPEG& header, uint16_t* crc) {
  // Both channels' allocation fields have the same width and are read first channel first.
  const unsigned bits = AllocationLength();
  first_.ReadAllocation(header, crc, bits);
  second_.ReadAllocation(header, crc, bits);
  return true;
}

void SubbandLayer2Stereo::ReadScaleFactorSelection(THeaderMPEG& header, uint16_t* crc) {
  first_.ReadSelection(header, crc);
  second_.ReadSelection(header, crc);
}

void SubbandLayer2Stereo::ReadScaleFactor(THeaderMPEG& header) {
  first_.ReadScaleFactors(header);
  second_.ReadScaleFactors(header);
  PrepareSampleReading(first_);
  PrepareSampleReading(second_);
}

bool SubbandLayer2Stereo::ReadSampleData(THeaderMPEG& header) {
  if (granule_ == 12) granule_ = 0;
  first_.ReadTriplet(header);
  second_.ReadTriplet(header);
  return CountGranule();
}

bool SubbandLayer2Stereo::PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) {
  const unsigned third = Third();
  const bool hasA = first_.quantisation != nullptr, hasB = second_.quantisation != nullptr;
  Route(selector, first, second, number_, hasA, hasA ? first_.samples[sampleNumber_] * first_.scaleFactors[third] : 0.0f,
        hasB, hasB ? second_.samples[sampleNumber_] * second_.scaleFactors[third] : 0.0f);
  return ++sampleNumber_ == 3;
}

void SubbandLayer2Stereo::PlanGranuleReading(Layer2GranuleReader& reader, unsigned selector,
                                             bool secondFilter) const {
  const bool both = selector == kBothChannels, firstOnly = selector == kFirstChannelOnly;
  reader.AddCode(first_.quantisation, number_, {both || firstOnly ? 0 : -1, first_.scaleFactors});
  // The second channel's target follows Route: 1 when both channels are selected and a second
  // filter exists, -1 when it is dropped, and 0 when the selector sends it to the first filter.
  reader.AddCode(second_.quantisation, number_,
                 {both ? (secondFilter ? 1 : -1) : firstOnly ? -1 : 0, second_.scaleFactors});
}

void SubbandLayer2IntensityStereo::ReadScaleFactorSelection(THeaderMPEG& header, uint16_t* crc) {
  if (first_.allocation) {
    first_.ReadSelection(header, crc);
    // The second channel takes the first channel's allocation here, so its selection and scale
    // factors are read under the same condition.
    second_.allocation = first_.allocation;
    second_.ReadSelection(header, crc);
  }
}

void SubbandLayer2IntensityStereo::ReadScaleFactor(THeaderMPEG& header) {
  first_.ReadScaleFactors(header);
  second_.ReadScaleFactors(header);
  // Only the first channel is prepared, because its coded samples serve both channels.
  PrepareSampleReading(first_);
}

bool SubbandLayer2IntensityStereo::PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) {
  if (first_.quantisation) {
    const unsigned third = Third();
    const float value = first_.samples[sampleNumber_];
    Route(selector, first, second, number_, true, value * first_.scaleFactors[third], true,
          value * second_.scaleFactors[third]);
  }
  return ++sampleNumber_ == 3;
}

void SubbandLayer2IntensityStereo::PlanGranuleReading(Layer2GranuleReader& reader, unsigned selector,
                                                      bool secondFilter) const {
  // With both channels selected, one code serves two targets. Otherwise the one selected channel
  // goes to the first filter with its own scale factors.
  if (selector == kBothChannels)
    reader.AddCode(first_.quantisation, number_, {0, first_.scaleFactors},
                   {secondFilter ? 1 : -1, second_.scaleFactors});
  else if (selector == kFirstChannelOnly)
    reader.AddCode(first_.quantisation, number_, {0, first_.scaleFactors});
  else
    reader.AddCode(first_.quantisation, number_, {0, second_.scaleFactors});
}
