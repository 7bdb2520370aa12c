#include "audio/AudioStreamACM.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The source buffer holds about a second of data; a rate from a damaged file must not make it huge.
inline constexpr uint32_t kMaxSourceBuffer = 1 << 20;

uint32_t Saturate32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

}  // namespace

TAudioStreamACM::TAudioStreamACM(const TReadOnlyFile& file, const uint8_t* format, uint32_t formatBytes,
                                 uint32_t dataLength, uint32_t dataOffset, uint32_t frameCount, uint32_t rate,
                                 uint16_t channels, uint16_t bits)
    : file_(file), dataLength_(dataLength), dataOffset_(dataOffset) {
  target_.wFormatTag = WAVE_FORMAT_PCM;
  target_.nChannels = channels;
  target_.nSamplesPerSec = rate;
  target_.wBitsPerSample = bits;
  // A decoded format whose sizes do not fit a format block's fields leaves the stream not ready.
  const uint32_t decodedAlign = uint32_t(channels) * (bits == 8 ? 1 : 2);
  if (decodedAlign > UINT16_MAX || uint64_t(decodedAlign) * rate > UINT32_MAX) return;
  target_.nBlockAlign = uint16_t(decodedAlign);
  target_.nAvgBytesPerSec = decodedAlign * rate;
  target_.cbSize = 0;
  decodedSize_ = Saturate32(uint64_t(frameCount) * target_.nBlockAlign);

  if (acmStreamOpen(&stream_, nullptr, format, formatBytes, &target_, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
      MMSYSERR_NOERROR) {
    stream_ = nullptr;
    return;
  }
  // As many bytes as the source rate's number, in whole blocks, but no more blocks than the data holds (a
  // file of a few hundred bytes sets up no buffers of megabytes); at least one block.
  const WAVEFORMATEX source = ParseWaveFormat(format, formatBytes);
  const uint32_t align = source.nBlockAlign;
  const uint32_t perSecond = std::min(source.nSamplesPerSec, std::max(kMaxSourceBuffer, uint32_t(align)));
  sourceSize_ = align * (perSecond / align);
  const uint64_t wholeData = (uint64_t(dataLength) + align - 1) / align * align;
  if (sourceSize_ > wholeData) sourceSize_ = uint32_t(wholeData);
  if (sourceSize_ == 0) sourceSize_ = align;

  uint32_t destination = 0;
  if (acmStreamSize(stream_, sourceSize_, &destination, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) destination = 0;
  destinationSize_ = destination;
  try {
    if (destinationSize_ != 0) buffers_.resize(size_t(sourceSize_) + destinationSize_);
  } catch (const std::bad_alloc&) {
    destinationSize_ = 0;
  }
  if (destinationSize_ == 0) {
    acmStreamClose(stream_, 0);
    stream_ = nullptr;
    return;
  }
  header_.pbSrc = buffers_.data();
  header_.cbSrcLength = sourceSize_;
  header_.dwSrcUser = sourceSize_;
  header_.pbDst = buffers_.data() + sourceSize_;
  header_.cbDstLength = destinationSize_;
  header_.dwDstUser = destinationSize_;
  if (acmStreamPrepareHeader(stream_, &header_, 0) != MMSYSERR_NOERROR) {
    acmStreamClose(stream_, 0);
    stream_ = nullptr;
    buffers_.clear();
    header_ = ACMSTREAMHEADER{};
    return;
  }
  ended_ = false;
  try {
    Seek(0);
  } catch (...) {
    CloseCodec();  // no destructor runs for a constructor that throws
    throw;
  }
}

TAudioStreamACM::~TAudioStreamACM() { CloseCodec(); }

void TAudioStreamACM::CloseCodec() {
  if (!stream_) return;
  acmStreamReset(stream_, 0);
  if (header_.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) {
    header_.cbSrcLength = uint32_t(header_.dwSrcUser);
    header_.cbDstLength = uint32_t(header_.dwDstUser);
    acmStreamUnprepareHeader(stream_, &header_, 0);
  }
  acmStreamClose(stream_, 0);
  stream_ = nullptr;
}

bool TAudioStreamACM::Convert(uint32_t flags) {
  header_.cbDstLength = destinationSize_;
  return acmStreamConvert(stream_, &header_, flags) == MMSYSERR_NOERROR;
}

// Bytes the codec did not consume are read again by the next step.
void TAudioStreamACM::GiveBack(uint32_t read) {
  if (header_.cbSrcLengthUsed >= read) return;
  sourcePos_ = std::min(sourcePos_ - (read - header_.cbSrcLengthUsed), dataLength_);
}

// Fills the destination buffer; true when at least one decoded byte was produced. Every pass either
// consumes source bytes or moves from decoding to flushing or to the end, so the loop always ends.
bool TAudioStreamACM::DecodeStep(uint32_t* produced) {
  header_.cbDstLengthUsed = 0;
  for (;;) {
    const uint32_t n = std::min(sourceSize_, dataLength_ - sourcePos_);
    const uint32_t read = file_.ReadAt(uint64_t(dataOffset_) + sourcePos_, header_.pbSrc, n);
    sourcePos_ += read;
    header_.cbSrcLength = read;
    if (flushing_) {
      if (!Convert(ACM_STREAMCONVERTF_END | ACM_STREAMCONVERTF_BLOCKALIGN)) break;
      GiveBack(read);
      if (header_.cbDstLengthUsed > 0) {
        *produced = header_.cbDstLengthUsed;
        return true;
      }
      if (read == 0 || header_.cbSrcLengthUsed == 0) break;
      continue;
    }
    if (read == 0) {
      flushing_ = true;
      continue;
    }
    if (!Convert(ACM_STREAMCONVERTF_BLOCKALIGN)) break;
    GiveBack(read);
    if (header_.cbDstLengthUsed > 0) {
      *produced = header_.cbDstLengthUsed;
      return true;
    }
    if (header_.cbSrcLengthUsed == 0) flushing_ = true;  // the rest is less than a block: drain the codec
  }
  ended_ = true;
  return false;
}

bool TAudioStreamACM::Seek(uint32_t position) {
  if (!stream_) {
    ended_ = true;
    return false;
  }
  if (position >= decodedSize_) {  // the stream delivers no more than its declared size
    ended_ = true;
    return false;
  }
  uint64_t count;
  if (position < blockEnd_) {
    if (!ended_ && position >= blockStart_) {
      cursor_ = uint32_t(position - blockStart_);
      return true;
    }
    // Backward, or after the end: decode again from the start of the data.
    sourcePos_ = 0;
    flushing_ = false;
    acmStreamReset(stream_, 0);
    header_.cbSrcLength = 0;
    header_.cbDstLengthUsed = 0;
    Convert(ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_BLOCKALIGN);
    count = 0;
  } else {
    if (ended_) return false;
    count = blockEnd_;
  }
  for (;;) {
    uint32_t produced = 0;
    if (!DecodeStep(&produced)) return false;
    count += produced;
    if (position < count) {
      blockStart_ = count - produced;
      blockEnd_ = count;
      valid_ = produced;
      cursor_ = uint32_t(position - blockStart_);
      ended_ = false;
      return true;
    }
  }
}

uint32_t TAudioStreamACM::Read(void* destination, uint32_t count) {
  if (ended_) return 0;
  // The codec may decode past the frame count (the padding of a last block): the stream ends at its size.
  const uint64_t position = blockStart_ + cursor_;
  count = uint32_t(std::min<uint64_t>(count, position < decodedSize_ ? decodedSize_ - position : 0));
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t copied = 0;
  while (copied < count) {
    if (cursor_ == valid_) {
      uint32_t produced = 0;
      if (!DecodeStep(&produced)) break;
      blockStart_ = blockEnd_;
      blockEnd_ += produced;
      cursor_ = 0;
      valid_ = produced;
    }
    const uint32_t n = std::min(count - copied, valid_ - cursor_);
    std::memcpy(out + copied, header_.pbDst + cursor_, n);
    cursor_ += n;
    copied += n;
  }
  return copied;
}
