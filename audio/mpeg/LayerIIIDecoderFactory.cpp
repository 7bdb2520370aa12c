// Layer III joins the stream here: this function returns the layer III decoder once it is part of the
// build. Until then layer III frames read as silence of their full length.
#include "audio/mpeg/MpegLayerDecoder.h"

std::unique_ptr<IMpegLayerDecoder> CreateLayerIIIDecoder(THeaderMPEG&, SynthesisFilter&, SynthesisFilter*,
                                                         OutputBuffer&, unsigned) {
  return nullptr;
}
