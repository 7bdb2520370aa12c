// Which decoder serves a WAV format tag, and how it is set up from the format block.
#pragma once

#include <cstdint>

#include "platform/acm/Acm.h"
#include "platform/acm/Libav.h"

// A compressed WAV format as the codec layer understands it.
struct CodecFormat {
  WAVEFORMATEX header;
  const uint8_t* extra = nullptr;  // the codec data after the 18 header bytes, bounded by the block
  uint32_t extraSize = 0;
  AVCodecID codec = AV_CODEC_ID_NONE;
  uint16_t bitsPerCodedSample = 0;
  // Decoded samples per block, 0 when a block is not a fixed unit (the data is split by a parser).
  uint32_t samplesPerBlock = 0;
  // A trailing piece shorter than a block still decodes in whole units of this many bytes (0: it does not).
  uint32_t partialUnit = 0;
  // A trailing block cut short decodes as far as it goes when it holds at least this many bytes (its
  // header); 0 when the codec cannot decode part of a block.
  uint32_t partialBlock = 0;
  // The decoded width a suggestion offers: 8 for 8-bit sources, 16 otherwise.
  uint16_t suggestedBits = 16;
};

// Reads a stored format block and finds its decoder; false when the tag is not served, the block is
// inconsistent (no rate, channels or block size) or the decoder is missing (libavcodec could not be loaded
// or has none for it).
bool DescribeCodecFormat(const uint8_t* block, uint32_t size, CodecFormat* format);

// A decoder context opened for the format, or null.
AVCodecContext* OpenDecoder(const CodecFormat& format);
