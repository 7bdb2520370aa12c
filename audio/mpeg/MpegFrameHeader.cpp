/*
 * Decodes a four-byte MPEG audio header word into its fields and the frame values derived from
 * them. It also supplies the CRC-16 step that the layer readers apply field by field.
 * ParseFrameHeader fills the header in place and may return false part way through, leaving
 * earlier fields set. The layer II subband count, the intensity bound and the layer III main-data
 * size are computed from fields already decoded, so the order of steps matters.
 */
#include "audio/mpeg/MpegFrameHeader.h"

#include "audio/mpeg/MpegFrameTables.h"

namespace mpeg {

unsigned MpegFrameHeader::SamplesPerFrame() const {
  if (layer == 1) return 384;
  if (layer == 2 || versionBit == 1) return 1152;
  return 576;
}

unsigned MpegFrameHeader::PerChannelBitRateIndex() const {
  if (mode == kSingleChannel) return bitRateIndex;
  // For example, a stereo frame with index 10 gives 6; index 2 wraps to a very large unsigned
  // value.
  return bitRateIndex == 4 ? 1u : bitRateIndex - 4u;
}

uint32_t SyncPattern(uint32_t word) {
  // The mode field is reduced to one bit, so stereo, joint stereo and dual-channel frames all
  // match one another but never a single-channel frame.
  const uint32_t singleChannel = ((word >> 6) & 3u) == kSingleChannel ? 1u : 0u;
  return (word & 0xFFF80C00u) | singleChannel;
}

namespace {

// Subbands coded in a layer II frame.
unsigned Layer2Subbands(const MpegFrameHeader& h) {
  if (h.versionBit == 0) return 30;  // the one allocation table of the lower sampling rates
  const unsigned c = h.PerChannelBitRateIndex();
  // Per-channel indices 1 and 2 select the small tables: 12 subbands at rate index 2, else 8.
  if (c == 1 || c == 2) return h.rateIndex == 2 ? 12 : 8;
  if (h.rateIndex == 1 || (c >= 3 && c <= 5)) return 27;
  return 30;
}

}  // namespace

bool ParseFrameHeader(uint32_t word, MpegFrameHeader& h) {
  if ((word & 0xFFE00000u) != 0xFFE00000u) return false;
  h.word = word;
  h.extensionBit = (word >> 20) & 1u;
  h.versionBit = (word >> 19) & 1u;
  if (h.extensionBit == 0 && h.versionBit == 1) return false;  // reserved version code
  // The two-bit layer code counts down: code 3 gives layer 1, 2 gives layer 2, 1 gives layer 3,
  // and 0 maps to 0, which is rejected below.
  h.layer = (4u - ((word >> 17) & 3u)) & 3u;
  if (h.layer == 0) return false;
  h.protectionBit = (word >> 16) & 1u;
  h.bitRateIndex = (word >> 12) & 0xFu;
  h.rateIndex = (word >> 10) & 3u;
  if (h.rateIndex == 3 || h.bitRateIndex == 0 || h.bitRateIndex == 15) return false;
  h.padding = (word >> 9) & 1u;
  h.mode = (word >> 6) & 3u;
  h.modeExtension = (word >> 4) & 3u;
  h.channels = h.mode == kSingleChannel ? 1u : 2u;
  h.bitRate = BitRate(h.versionBit, h.layer, h.bitRateIndex);
  h.samplingRate = SamplingRate(h.extensionBit, h.versionBit, h.rateIndex);

  if (h.layer == 1) {
    h.frameLength = (12u * h.bitRate / h.samplingRate + h.padding) * 4u;
  } else {
    // For example, 128 kbit/s at 44100 Hz gives 144*128000/44100 = 417 bytes before padding; layer
    // III at the lower rates takes half.
    unsigned length = 144u * h.bitRate / h.samplingRate;
    if (h.layer == 3 && h.versionBit == 0) length >>= 1;
    h.frameLength = length + h.padding;
  }

  h.subbandsInUse = h.layer == 1 ? 32u : h.layer == 2 ? Layer2Subbands(h) : 0u;
  // The bound is 4, 8, 12 or 16 by mode extension, capped at the subbands in use; for layer III
  // subbandsInUse is 0, so the bound is 0 too.
  h.intensityBound = h.mode == kJointStereo ? 4u * h.modeExtension + 4u : 0u;
  if (h.intensityBound > h.subbandsInUse) h.intensityBound = h.subbandsInUse;

  h.mainDataBytes = 0;
  if (h.layer == 3) {
    const unsigned side = h.versionBit ? (h.channels == 1 ? 17u : 32u) : (h.channels == 1 ? 9u : 17u);
    const unsigned overhead = 4u + side + (h.HasCrc() ? 2u : 0u);
    // A frame too short to hold the header, side information and CRC word is rejected here,
    // instead of producing a wrapped main-data size.
    if (h.frameLength < overhead) return false;
    h.mainDataBytes = h.frameLength - overhead;
  }
  // The length must exceed the header's 4 bytes before BodyLength is taken, so the subtraction
  // cannot wrap; the body must then not exceed kMaxFrameBody.
  return h.frameLength > 4 && h.BodyLength() <= kMaxFrameBody;
}

void UpdateCRC(uint16_t& crc, unsigned value, unsigned bits) {
  unsigned c = crc;
  // Bits enter most significant first; when the bit shifted out of the top differs from the input
  // bit, the polynomial is XORed in.
  for (unsigned mask = 1u << (bits - 1); mask != 0; mask >>= 1) {
    const unsigned top = c & 0x8000u;
    c = (c << 1) & 0xFFFFu;
    if ((top != 0) != ((value & mask) != 0)) c ^= 0x8005u;
  }
  crc = static_cast<uint16_t>(c);
}

}  // namespace mpeg
