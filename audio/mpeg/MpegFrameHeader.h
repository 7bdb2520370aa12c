// One MPEG audio frame header (ISO/IEC 11172-3 and, for the lower sampling rates, ISO/IEC 13818-3),
// with the values derived from it that the decoders need.
#pragma once

#include <cstdint>

namespace mpeg {

// Mode field values.
enum : unsigned { kStereo = 0, kJointStereo = 1, kDualChannel = 2, kSingleChannel = 3 };

struct MpegFrameHeader {
  uint32_t word = 0;            // the four header bytes, first byte most significant
  unsigned extensionBit = 1;    // header bit 20: 0 for the 11025/12000/8000 Hz family
  unsigned versionBit = 1;      // header bit 19: 1 for MPEG-1, 0 for the lower sampling rates
  unsigned layer = 0;           // 1, 2 or 3
  unsigned protectionBit = 1;   // 1: no CRC word follows the header
  unsigned bitRateIndex = 0;    // 1 to 14
  unsigned rateIndex = 0;       // 0 to 2
  unsigned padding = 0;
  unsigned mode = kStereo;
  unsigned modeExtension = 0;
  unsigned channels = 2;        // 1 in single-channel mode
  uint32_t bitRate = 0;         // bit/s
  uint32_t samplingRate = 0;    // Hz
  unsigned frameLength = 0;     // bytes, header included
  unsigned subbandsInUse = 0;   // layers I and II
  unsigned intensityBound = 0;  // layers I and II: first subband coded as intensity stereo
  unsigned mainDataBytes = 0;   // layer III: bytes of main data in this frame

  bool HasCrc() const { return protectionBit == 0; }
  unsigned BodyLength() const { return frameLength - 4; }
  // 384 for layer I, 1152 for layer II and for MPEG-1 layer III, 576 for layer III at the lower rates.
  unsigned SamplesPerFrame() const;
  // The bit-rate index of one channel, which selects the MPEG-1 layer II allocation table: the index itself
  // for a single channel; for two channels 1 for index 4, else the index minus 4 (taken as unsigned, so
  // that indices 1 to 3, which two channels may not use, select the largest table).
  unsigned PerChannelBitRateIndex() const;
};

// Largest frame body (the frame without its four header bytes) that any valid frame can have.
constexpr unsigned kMaxFrameBody = 1732;

// Decodes a header word. False when the word is not a usable frame header: no 11-bit sync word, the
// reserved version code (bit 20 clear, bit 19 set), the reserved layer code, the reserved rate index,
// free format (bit-rate index 0, which this decoder does not read) or the forbidden bit-rate index 15.
bool ParseFrameHeader(uint32_t word, MpegFrameHeader& header);

// The bits two frames of one stream must share: sync word, both version bits, the rate index, and
// whether the frame is single-channel.
uint32_t SyncPattern(uint32_t word);

// Feeds the lowest `bits` bits of value, most significant first, into a CRC-16 accumulator
// (polynomial 0x8005, no final inversion; start value 0xFFFF).
void UpdateCRC(uint16_t& crc, unsigned value, unsigned bits);

}  // namespace mpeg
