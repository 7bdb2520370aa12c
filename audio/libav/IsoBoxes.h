// A look at an MP4 file's top-level boxes (ISO media: MP4, M4A, MOV), for the reason of a refusal: the
// library says only that the index is missing ("moov atom not found") or that there is no stream, where a
// download or a copy that stopped has cut the file inside a box.
#pragma once

#include <cstdint>

#include "audio/libav/ByteSource.h"

namespace libav {

// The bytes from `base` start with a file-type box ("ftyp") and their top-level boxes, each with a
// readable type, run past the end of the source: a file cut short. False for a walk that ends at the
// end, for a box that reaches to the end by its size 0, and for bytes that are no such boxes.
bool IsoBoxesCutShort(const IByteSource& source, uint64_t base);

}  // namespace libav
