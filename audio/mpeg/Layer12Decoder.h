// The frame procedure of layers I and II: subband readers for the frame, allocations (and layer II
// scale-factor selections) checked against the frame's CRC, scale factors, then twelve granules of
// samples through the synthesis filters.
#pragma once

class THeaderMPEG;
class SynthesisFilter;
class OutputBuffer;

// How the samples of a layer II frame are read: a granule at a time by one reader (the decoder's way), or
// subband by subband through the readers' ReadSampleData and PutNextSample (the reference the tests hold
// the first to). Layer I always reads subband by subband.
enum class Layer2SampleReading { kWholeGranule, kSubbandBySubband };

// Decodes the layer I or II frame the header stands on. selector: see Subband::PutNextSample; second
// may be null. Returns false, having run no filter, when the frame's CRC does not match or it carries
// an allocation the format forbids; the caller then outputs a frame of silence.
bool DecodeLayer12Frame(THeaderMPEG& header, unsigned selector, SynthesisFilter& first, SynthesisFilter* second,
                        OutputBuffer& out, Layer2SampleReading reading = Layer2SampleReading::kWholeGranule);
