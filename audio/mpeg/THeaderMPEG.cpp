#include "audio/mpeg/THeaderMPEG.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "audio/mpeg/MpegInfoTag.h"

using mpeg::MpegFrameHeader;

THeaderMPEG::THeaderMPEG(std::unique_ptr<mpeg::MpegByteSource> source, uint32_t startOffset, uint32_t length)
    : source_(std::move(source)) {
  const uint64_t size = source_ ? source_->Size() : 0;
  fileSize_ = static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
  startOffset_ = std::min(startOffset, fileSize_);
  dataSize_ = fileSize_ - startOffset_;
  if (length != 0 && length < dataSize_) dataSize_ = length;
  Scan();
  if (!frameOffsets_.empty()) SeekToFrame(0);
}

THeaderMPEG::~THeaderMPEG() = default;

const char* THeaderMPEG::VersionName() const {
  return firstHeader_.versionBit ? "MPEG-1" : "MPEG-2 LSF";
}

bool THeaderMPEG::ReadWord(uint32_t position, uint32_t& word) {
  if (uint64_t{position} + 4 > dataSize_) return false;
  uint8_t b[4];
  if (source_->ReadAt(uint64_t{startOffset_} + position, b, 4) != 4) return false;
  word = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  return true;
}

// A header word that may begin a frame of this stream: a usable header whose frame fits the buffer and,
// once the first frame is known, with the same version, rate and single-channel flag.
bool THeaderMPEG::Acceptable(uint32_t word, MpegFrameHeader& header) const {
  if (!mpeg::ParseFrameHeader(word, header)) return false;
  return !haveFirst_ || mpeg::SyncPattern(word) == pattern_;
}

// An ID3v2 tag at the start of the data can hold bytes that look like a frame header (text, cover
// art); it is skipped by its declared size.
uint32_t THeaderMPEG::SkipId3Tags(uint32_t position) {
  for (;;) {
    uint8_t b[10];
    if (uint64_t{position} + 10 > dataSize_ ||
        source_->ReadAt(uint64_t{startOffset_} + position, b, 10) != 10)
      return position;
    const bool tag = b[0] == 'I' && b[1] == 'D' && b[2] == '3' && b[3] != 0xFF && b[4] != 0xFF &&
                     (b[6] | b[7] | b[8] | b[9]) < 0x80;
    if (!tag) return position;
    uint64_t size = (uint32_t{b[6]} << 21) | (uint32_t{b[7]} << 14) | (uint32_t{b[8]} << 7) | b[9];
    size += 10;
    if (b[5] & 0x10) size += 10;  // footer
    position = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{position} + size, dataSize_));
  }
}

// The first frame, when bytes had to be skipped to find it, is taken only when what follows it looks
// right: the header of another frame of the stream, the end of the data, or a trailing ID3v1 tag. A
// stray sync word in leading junk would otherwise bind the whole file to a wrong rate and layout.
bool THeaderMPEG::Confirmed(uint32_t position, const MpegFrameHeader& header) {
  const uint64_t next = uint64_t{position} + header.frameLength;
  if (next + 4 > dataSize_) return true;
  uint32_t word = 0;
  if (!ReadWord(static_cast<uint32_t>(next), word)) return true;
  MpegFrameHeader following;
  if (mpeg::ParseFrameHeader(word, following) &&
      mpeg::SyncPattern(word) == mpeg::SyncPattern(header.word))
    return true;
  return (word >> 8) == 0x544147u;  // "TAG"
}

void THeaderMPEG::Scan() {
  if (!source_) return;
  uint32_t position = SkipId3Tags(0);
  const uint32_t dataStart = position;
  uint32_t word = 0;
  MpegFrameHeader header;
  while (ReadWord(position, word)) {
    if (!Acceptable(word, header) || uint64_t{position} + header.frameLength > dataSize_ ||
        (!haveFirst_ && position != dataStart && !Confirmed(position, header))) {
      ++position;
      continue;
    }
    const unsigned samples = header.SamplesPerFrame();
    if (totalSamples_ > std::numeric_limits<uint32_t>::max() - samples) break;
    if (!haveFirst_) {
      haveFirst_ = true;
      firstHeader_ = header;
      pattern_ = mpeg::SyncPattern(word);
      if (IsTagFrame(position, header)) {
        position += header.frameLength;
        continue;
      }
    }
    frameOffsets_.push_back(position);
    frameSamples_.push_back(totalSamples_);
    totalSamples_ += samples;
    position += header.frameLength;
  }
  endSample_ = totalSamples_;
  if (tag_.gapless && totalSamples_ > 0) {
    // As mpg123 and ffmpeg read it: the track runs from the encoder's delay to the stated length less the
    // padding, both moved by the decoder's delay, within the decoded samples. A stated frame count below
    // the frames found is taken as the frames found.
    const uint64_t stated = std::max<uint64_t>(uint64_t{tag_.frames} * firstHeader_.SamplesPerFrame(), totalSamples_);
    const uint64_t end = stated - std::min<uint64_t>(tag_.padding, stated) + mpeg::kLayer3DecoderDelay;
    endSample_ = static_cast<uint32_t>(std::min<uint64_t>(end, totalSamples_));
    startSample_ = std::min(tag_.delay + mpeg::kLayer3DecoderDelay, endSample_);
  }
}

bool THeaderMPEG::IsTagFrame(uint32_t position, const MpegFrameHeader& header) {
  uint8_t bytes[mpeg::kInfoTagBytes];
  const size_t wanted = std::min<size_t>(header.frameLength, sizeof bytes);
  const size_t got = source_->ReadAt(uint64_t{startOffset_} + position, bytes, wanted);
  hasTagFrame_ = mpeg::ParseInfoTag(bytes, got, header, tag_);
  return hasTagFrame_;
}

bool THeaderMPEG::ReadFrame(uint32_t index) {
  uint32_t word = 0;
  const uint32_t position = frameOffsets_[index];
  MpegFrameHeader header;
  if (!ReadWord(position, word) || !Acceptable(word, header)) return false;
  const unsigned length = header.BodyLength();
  if (uint64_t{position} + 4 + length > dataSize_ ||
      source_->ReadAt(uint64_t{startOffset_} + position + 4, body_, length) != length)
    return false;
  std::memset(body_ + length, 0, 8);
  header_ = header;
  currentFrame_ = static_cast<int32_t>(index);
  bodyBits_ = length * 8;
  bitPosition_ = 0;
  crc_ = 0xFFFF;
  crcWord_ = 0;
  if (header_.HasCrc()) {
    crcWord_ = static_cast<uint16_t>(GetBits(16));
    mpeg::UpdateCRC(crc_, word & 0xFFFFu, 16);
  }
  return true;
}

bool THeaderMPEG::ReadHeader() {
  const uint32_t next = static_cast<uint32_t>(currentFrame_ + 1);
  if (next >= FrameCount()) return false;
  return ReadFrame(next);
}

bool THeaderMPEG::SeekToFrame(uint32_t index) {
  if (index >= FrameCount()) return false;
  return ReadFrame(index);
}
