// The frame scanner and frame reader of an MPEG audio file. At construction it walks the data once and
// records where every frame begins and how many samples per channel precede it; afterwards it reads the
// frames one by one (or from any index) for the decoders and serves their bits.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/mpeg/MpegByteSource.h"
#include "audio/mpeg/MpegFrameHeader.h"
#include "audio/mpeg/MpegInfoTag.h"

namespace mpeg {
// Bits of a frame body that is followed by at least eight zero bytes: past the end the bits are zero.
struct BodyBitReader {
  const uint8_t* body;
  uint32_t bits;
  uint32_t position;
  // The next n bits (1 to 57), most significant first.
  uint64_t Get(unsigned n) {
    const uint32_t at = position;
    position += n;
    return GetAt(at, n);
  }
  // The n bits (1 to 57) at a bit position, as Get reads them there; 0 from the end of the body on.
  uint64_t GetAt(uint32_t at, unsigned n) const {
    if (at >= bits) return 0;
    uint64_t window;
    std::memcpy(&window, body + (at >> 3), sizeof window);
    return (__builtin_bswap64(window) << (at & 7)) >> (64 - n);
  }
};
}  // namespace mpeg

class THeaderMPEG {
public:
  // Scans the data that begins at startOffset (clipped to the source size) and runs for length bytes
  // (0: to the end). Afterwards the reader stands on frame 0 when there is one.
  THeaderMPEG(std::unique_ptr<mpeg::MpegByteSource> source, uint32_t startOffset, uint32_t length);
  ~THeaderMPEG();
  THeaderMPEG(const THeaderMPEG&) = delete;
  THeaderMPEG& operator=(const THeaderMPEG&) = delete;

  // Moves to the frame after the current one: parses its header, reads its body and, when the frame is
  // protected, its CRC word (and starts the CRC accumulator). False when there is no further frame or it
  // cannot be read.
  bool ReadHeader();
  // Moves to the given frame and reads it as ReadHeader does; false for an index not below the frame count
  // or a frame that cannot be read.
  bool SeekToFrame(uint32_t index);

  // The next n bits (1 to 16) of the current frame body, most significant first. Reads past the end of
  // the body give zero bits.
  unsigned GetBits(unsigned n) {
    const uint32_t at = bitPosition_;
    bitPosition_ += n;
    if (at >= bodyBits_) return 0;
    const uint8_t* p = body_ + (at >> 3);
    const uint32_t window = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return (window << (at & 7)) >> (32 - n);
  }
  // The body and the bit position, for a loop that keeps the position in a register; it gives the same
  // bits as GetBits and hands the position back through SetBitPosition.
  mpeg::BodyBitReader BitReader() const { return {body_, bodyBits_, bitPosition_}; }
  void SetBitPosition(uint32_t position) { bitPosition_ = position; }
  uint32_t BitPosition() const { return bitPosition_; }

  const mpeg::MpegFrameHeader& Header() const { return header_; }
  unsigned SamplesPerFrame() const { return header_.SamplesPerFrame(); }
  // The frame body (the frame without its header; a CRC word, when present, is its first two bytes).
  const uint8_t* Body() const { return body_; }
  unsigned BodyLength() const { return bodyBits_ / 8; }

  // CRC of a protected frame: the accumulator (already fed with the header's low 16 bits) and the stored word.
  uint16_t& Crc() { return crc_; }
  uint16_t CrcWord() const { return crcWord_; }
  bool CrcMatches() const { return crc_ == crcWord_; }

  uint32_t FileSize() const { return fileSize_; }
  const char* VersionName() const;
  // Header of frame 0; its version, rate and channel count hold for the whole stream.
  const mpeg::MpegFrameHeader& FirstHeader() const { return firstHeader_; }
  uint32_t FrameCount() const { return static_cast<uint32_t>(frameOffsets_.size()); }
  uint32_t TotalSamples() const { return totalSamples_; }
  // The track within the decoded samples: from StartSample up to EndSample (per channel). A gapless stream
  // (see MpegInfoTag.h) leaves out the delays at the start and the padding at the end; otherwise the
  // track is every decoded sample.
  uint32_t StartSample() const { return startSample_; }
  uint32_t EndSample() const { return endSample_; }
  uint32_t TrackSamples() const { return endSample_ - startSample_; }
  // The stream began with a tag frame (Xing, Info or VBRI), which is not among the frames.
  bool HasTagFrame() const { return hasTagFrame_; }
  // Samples per channel that precede each frame.
  const std::vector<uint32_t>& SampleTable() const { return frameSamples_; }
  // Offset of each frame's header, counted from the start of the data.
  const std::vector<uint32_t>& FrameOffsets() const { return frameOffsets_; }
  int32_t CurrentFrame() const { return currentFrame_; }
  // A read of the source failed before its end.
  bool SourceFailed() const { return source_ && source_->Failed(); }

private:
  bool ReadWord(uint32_t position, uint32_t& word);
  bool Acceptable(uint32_t word, mpeg::MpegFrameHeader& header) const;
  uint32_t SkipId3Tags(uint32_t position);
  bool Confirmed(uint32_t position, const mpeg::MpegFrameHeader& header);
  bool IsTagFrame(uint32_t position, const mpeg::MpegFrameHeader& header);
  void Scan();
  bool ReadFrame(uint32_t index);

  std::unique_ptr<mpeg::MpegByteSource> source_;
  uint32_t fileSize_ = 0;
  uint32_t startOffset_ = 0;
  uint32_t dataSize_ = 0;

  bool haveFirst_ = false;
  uint32_t pattern_ = 0;
  mpeg::MpegFrameHeader firstHeader_;
  mpeg::MpegFrameHeader header_;

  std::vector<uint32_t> frameOffsets_;
  std::vector<uint32_t> frameSamples_;
  uint32_t totalSamples_ = 0;
  uint32_t startSample_ = 0;
  uint32_t endSample_ = 0;
  bool hasTagFrame_ = false;
  mpeg::InfoTag tag_;
  int32_t currentFrame_ = -1;

  // The body followed by eight zero bytes, so that a bit read near its end never sees stale data.
  uint8_t body_[mpeg::kMaxFrameBody + 8] = {};
  uint32_t bodyBits_ = 0;
  uint32_t bitPosition_ = 0;
  uint16_t crc_ = 0xFFFF;
  uint16_t crcWord_ = 0;
};
