#include "audio/FileWAV.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/AudioStreamACM.h"
#include "audio/AudioStreamPCM.h"
#include "platform/acm/Acm.h"
#include "platform/base/ByteReader.h"
#include "platform/base/RiffWalker.h"

namespace {

// A format block holds 18 bytes of fields and at most 65535 bytes of codec data (its size field is 16-bit);
// bytes of a longer "fmt " chunk are never needed.
inline constexpr uint32_t kMaxFormatBytes = kWaveFormatBytes + 0xFFFF;
inline constexpr uint32_t kMinFormatBlock = 20;

uint32_t Saturate32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}

inline constexpr uint16_t kFloatFormatTag = 3;

}  // namespace

TFileWAV::TFileWAV(const std::string& fileName) {
  if (!file_.Open(fileName)) return;
  fileSize = file_.Size();
  try {
    Walk();
  } catch (const std::bad_alloc&) {
    file_.Close();  // counts as a file that could not be opened
    format_.clear();
    return;
  }
  CheckFormat();
}

uint16_t TFileWAV::FormatTag() const { return platform::ByteReader(format_).Le16At(0); }

uint16_t TFileWAV::BlockAlign() const { return platform::ByteReader(format_).Le16At(12); }

// The chunk walk ends at the RIFF size; a chunk is cut only by the end of the file, since writers that get
// the RIFF size wrong (a few bytes short, or left at the 36 of an empty file) still write the chunks whole,
// and when the walk reaches the RIFF size without a format or a non-empty "data" chunk, the chunks that follow
// it are read up to the end of the file, as other readers do. Data offsets and lengths are 32-bit: the walk
// ends at 4 GiB. The last "fmt " chunk of at least 16 bytes counts (a shorter one is passed over), and
// the last "data" and "fact" chunks (a "fact" chunk too short for its count clears it).
void TFileWAV::Walk() {
  enum { kFormat, kData, kFact };
  platform::RiffLayout layout("WAVE");
  layout.walkPastRiffEnd = true;
  layout.sizeLimit = UINT32_MAX;
  layout.rules = {
      platform::RiffChunkRule("fmt ").AtLeast(16).Keep(kMaxFormatBytes).Needed(),
      platform::RiffChunkRule("data").Needed(),
      platform::RiffChunkRule("fact").AtLeast(4).WhenShort(platform::RiffShortChunk::kClears).Keep(4),
  };
  const platform::RiffWalk walk = platform::WalkRiff(
      [this](uint64_t offset, uint8_t* destination, size_t count) {
        return size_t(file_.ReadAt(offset, destination, uint32_t(count)));
      },
      fileSize, layout);
  if (walk.Refused()) {
    refusal_ = walk.refusal;
    return;
  }
  if (const platform::RiffTaken& format = walk.taken[kFormat]; format.present) {
    format_ = format.bytes;
    formatBytes_ = uint32_t(format.bytes.size());
    format_.resize(std::max(formatBytes_, kMinFormatBlock), 0);  // a 16-byte chunk reads extra size 0
    formatOffset_ = format.chunk.Contents();
  }
  if (const platform::RiffTaken& data = walk.taken[kData]; data.present) {
    dataOffset = Saturate32(data.chunk.Contents());
    dataLength = uint32_t(data.chunk.available);
    hasData_ = true;
  }
  if (const platform::RiffTaken& fact = walk.taken[kFact]; fact.present)
    frameCount = platform::ByteReader(fact.bytes).Le32At(0);
}

// PCM and float blocks whose block alignment or byte rate is 0 are completed from channels, rate and bits,
// as other readers do; the fields are redundant and some writers leave them out.
void TFileWAV::DeriveRedundantFields() {
  const uint16_t tag = FormatTag();
  if (tag != WAVE_FORMAT_PCM && tag != kFloatFormatTag) return;
  WAVEFORMATEX f = ParseWaveFormat(format_.data(), uint32_t(format_.size()));
  if (f.nChannels == 0 || f.nSamplesPerSec == 0 || f.wBitsPerSample == 0) return;
  if (f.nBlockAlign == 0) {
    const uint32_t align = uint32_t(f.nChannels) * ((f.wBitsPerSample + 7u) / 8u);
    if (align > 0xFFFF) return;
    Put16(&format_[12], uint16_t(align));
    f.nBlockAlign = uint16_t(align);
  }
  if (f.nAvgBytesPerSec == 0) {
    const uint64_t rate = uint64_t(f.nBlockAlign) * f.nSamplesPerSec;
    if (rate > UINT32_MAX) return;
    Put32(&format_[8], uint32_t(rate));
  }
}

namespace {

// The first field of the format (whose contents begin at `offset`) that makes it unusable, as a refusal;
// none when it is usable.
platform::ContainerRefusal FormatFault(const WAVEFORMATEX& f, bool plainPcm, uint64_t offset) {
  const auto fault = [offset](const char* field, uint32_t at, const char* problem, uint64_t value) {
    return platform::ContainerRefusal::Of("fmt ", field, offset + at, problem, value);
  };
  if (f.nSamplesPerSec == 0) return fault("nSamplesPerSec", 4, "is 0", 0);
  if (f.nChannels == 0) return fault("nChannels", 2, "is 0", 0);
  if (f.wFormatTag == WAVE_FORMAT_PCM || f.wFormatTag == kFloatFormatTag) {
    const uint32_t width = plainPcm ? f.wBitsPerSample / 8u : (f.wBitsPerSample + 7u) / 8u;
    if (width == 0) return fault("wBitsPerSample", 14, "is 0", 0);
    // The program's outputs hold the samples at 16 bits, as a WAV header declares them: a format whose
    // 16-bit frame or byte rate no such header holds is refused here, so that every road (rz-decode,
    // rz-transcribe, the open) gives the file one verdict. (A codec's decoded format is held to the same
    // bounds when its codec is looked for.)
    constexpr uint64_t outputBytes = 2;
    if (uint64_t(f.nChannels) * outputBytes > UINT16_MAX)
      return fault("nChannels", 2, "makes a frame of 16-bit samples longer than 65535 bytes", f.nChannels);
    if (uint64_t(f.nSamplesPerSec) * f.nChannels * outputBytes > UINT32_MAX)
      return fault("nSamplesPerSec", 4, "makes more than 2^32 - 1 bytes a second of 16-bit samples",
                   f.nSamplesPerSec);
    if (f.nBlockAlign != uint32_t(f.nChannels) * width)
      return fault("nBlockAlign", 12, "does not match the channels and the sample width", f.nBlockAlign);
    if (f.nAvgBytesPerSec != uint64_t(f.nBlockAlign) * f.nSamplesPerSec)
      return fault("nAvgBytesPerSec", 8, "does not match the block alignment and the rate", f.nAvgBytesPerSec);
  } else {
    if (f.nBlockAlign == 0) return fault("nBlockAlign", 12, "is 0", 0);
    if (f.nAvgBytesPerSec == 0) return fault("nAvgBytesPerSec", 8, "is 0", 0);
  }
  return {};
}

}  // namespace

void TFileWAV::CheckFormat() {
  if (format_.empty()) {
    if (!refusal_) refusal_ = platform::ContainerRefusal::Of("fmt ", nullptr, 12, "no chunk of 16 bytes or more");
    return;
  }
  DeriveRedundantFields();
  const WAVEFORMATEX f = ParseWaveFormat(format_.data(), uint32_t(format_.size()));
  // PCM of 8 or 16 bits is handed out as stored; wider PCM goes through the same conversion as the
  // extensible format and the float format.
  const bool plainPcm = f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
  refusal_ = FormatFault(f, plainPcm, formatOffset_);
  const bool usable = !refusal_;
  if (usable) {
    if (f.wFormatTag == WAVE_FORMAT_PCM || f.wFormatTag == kFloatFormatTag)
      frameCount = dataLength / f.nBlockAlign;  // a "fact" value does not count for samples of a fixed width
    else if (frameCount == 0)
      frameCount = Saturate32(uint64_t(dataLength) * f.nSamplesPerSec / f.nAvgBytesPerSec);
  }
  if (usable && !hasData_) refusal_ = platform::ContainerRefusal::Of("data", nullptr, 12, "no chunk of this kind");
  if (!usable || !hasData_) {
    format_.clear();
    formatBytes_ = 0;
    return;
  }
  sampleRate = f.nSamplesPerSec;
  channels = f.nChannels;
  bitsPerSample = f.wBitsPerSample;
  if (plainPcm) {
    unsupported = false;
    return;
  }
  CheckCodec();
  if (unsupported)
    refusal_ = platform::ContainerRefusal::Of("fmt ", "wFormatTag", formatOffset_, "no codec decodes it to PCM",
                                              f.wFormatTag);
}

// Compressed data is usable when a codec can deliver 8- or 16-bit PCM at the file's own rate.
void TFileWAV::CheckCodec() {
  WAVEFORMATEX target;
  target.wFormatTag = WAVE_FORMAT_PCM;
  target.nSamplesPerSec = sampleRate;
  if (acmFormatSuggest(nullptr, format_.data(), formatBytes_, &target,
                       ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NSAMPLESPERSEC) != MMSYSERR_NOERROR ||
      target.wFormatTag != WAVE_FORMAT_PCM || target.nSamplesPerSec != sampleRate)
    return;
  if (target.nChannels == 0 || (target.wBitsPerSample != 8 && target.wBitsPerSample != 16)) return;
  // The decoded format must fit the fields of a format block.
  const uint32_t blockAlign = uint32_t(target.nChannels) * (target.wBitsPerSample / 8);
  if (blockAlign > UINT16_MAX || uint64_t(blockAlign) * sampleRate > UINT32_MAX) return;
  channels = target.nChannels;
  bitsPerSample = target.wBitsPerSample;
  target.nBlockAlign = uint16_t(blockAlign);
  target.nAvgBytesPerSec = blockAlign * sampleRate;
  target.cbSize = 0;
  if (acmStreamOpen(nullptr, nullptr, format_.data(), formatBytes_, &target, nullptr, 0, 0,
                    ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
    return;
  compressed = true;
  unsupported = false;
}

std::unique_ptr<IAudioStream> TFileWAV::CreateStream() {
  streamError_.clear();
  if (!IsOpen() || IsBad() || unsupported) return nullptr;
  try {
    if (!compressed) return std::make_unique<TAudioStreamPCM>(file_, dataLength, dataOffset);
    auto stream = std::make_unique<TAudioStreamACM>(file_, format_.data(), formatBytes_, dataLength, dataOffset,
                                                    frameCount, sampleRate, channels, bitsPerSample);
    if (!stream->IsReady()) {
      streamError_ = TAudioStreamACM::kOpenFailedText;
      return nullptr;
    }
    return stream;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
