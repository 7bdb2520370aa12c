#include "audio/FileWAV.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/AudioStreamACM.h"
#include "audio/AudioStreamPCM.h"
#include "platform/acm/Acm.h"

namespace {

// A format block holds 18 bytes of fields and at most 65535 bytes of codec data (its size field is 16-bit);
// bytes of a longer "fmt " chunk are never needed.
inline constexpr uint32_t kMaxFormatBytes = kWaveFormatBytes + 0xFFFF;
inline constexpr uint32_t kMinFormatBlock = 20;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool IdIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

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

uint16_t TFileWAV::FormatTag() const { return format_.empty() ? 0 : uint16_t(format_[0] | format_[1] << 8); }

uint16_t TFileWAV::BlockAlign() const { return format_.empty() ? 0 : uint16_t(format_[12] | format_[13] << 8); }

// The chunk walk. Positions are 64-bit, so no chunk size can wrap a position backwards, and every step moves
// on by at least the 8 bytes of a chunk header. Data offsets and lengths are 32-bit: the walk ends at 4 GiB.
// The walk ends at the RIFF size; a chunk is cut only by the end of the file, since writers that get the
// RIFF size wrong (a few bytes short, or left at the 36 of an empty file) still write the chunks whole.
void TFileWAV::Walk() {
  uint8_t head[12];
  if (file_.ReadAt(0, head, 12) != 12 || !IdIs(head, "RIFF") || !IdIs(head + 8, "WAVE")) return;
  const uint32_t riffSize = Le32(head + 4);
  if (riffSize < 4) return;
  const uint64_t limit = std::min(fileSize, uint64_t(UINT32_MAX));
  uint64_t end = std::min(uint64_t(riffSize) + 8, limit);
  for (uint64_t pos = 12;;) {
    if (pos >= end) {
      // A RIFF size too small for the chunks: when no format or no data has been found, the chunks that
      // follow it are read up to the end of the file, as other readers do.
      if ((hasData_ && dataLength > 0 && !format_.empty()) || end >= limit) break;
      end = limit;
      if (pos >= end) break;
    }
    uint8_t chunk[8];
    if (file_.ReadAt(pos, chunk, 8) < 8) break;
    const uint32_t size = Le32(chunk + 4);
    const uint64_t contents = pos + 8;
    // A chunk that runs past the end of the file keeps what is there.
    const uint64_t used = contents + size > limit ? (contents >= limit ? 0 : limit - contents) : size;
    if (IdIs(chunk, "fmt ")) {
      if (used >= 16) {
        const uint32_t n = uint32_t(std::min<uint64_t>(used, kMaxFormatBytes));
        std::vector<uint8_t> block(std::max(n, kMinFormatBlock), 0);  // a 16-byte chunk reads extra size 0
        if (file_.ReadAt(contents, block.data(), n) == n) {
          format_ = std::move(block);
          formatBytes_ = n;
        } else {
          format_.clear();
          formatBytes_ = 0;
        }
      }
    } else if (IdIs(chunk, "data")) {
      dataOffset = Saturate32(contents);
      dataLength = uint32_t(used);
      hasData_ = true;
    } else if (IdIs(chunk, "fact")) {
      uint8_t count[4];
      frameCount = used >= 4 && file_.ReadAt(contents, count, 4) == 4 ? Le32(count) : 0;
    }
    pos = contents + size + (size & 1);  // an odd-sized chunk is followed by a pad byte
  }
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

void TFileWAV::CheckFormat() {
  if (format_.empty()) return;
  DeriveRedundantFields();
  const WAVEFORMATEX f = ParseWaveFormat(format_.data(), uint32_t(format_.size()));
  bool usable;
  // PCM of 8 or 16 bits is handed out as stored; wider PCM goes through the same conversion as the
  // extensible format and the float format.
  const bool plainPcm = f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
  if (plainPcm) {
    usable = f.nSamplesPerSec != 0 && f.nChannels != 0 && f.nBlockAlign == uint32_t(f.nChannels) * f.wBitsPerSample / 8 &&
             f.nAvgBytesPerSec == uint64_t(f.nBlockAlign) * f.nSamplesPerSec;
    if (usable) frameCount = dataLength / f.nBlockAlign;  // a "fact" value does not count for PCM
  } else if (f.wFormatTag == WAVE_FORMAT_PCM || f.wFormatTag == kFloatFormatTag) {
    // Samples of a fixed width: the frame count follows from the data, whatever "fact" says.
    const uint32_t width = (f.wBitsPerSample + 7u) / 8u;
    usable = f.nSamplesPerSec != 0 && f.nChannels != 0 && width != 0 &&
             f.nBlockAlign == uint32_t(f.nChannels) * width &&
             f.nAvgBytesPerSec == uint64_t(f.nBlockAlign) * f.nSamplesPerSec;
    if (usable) frameCount = dataLength / f.nBlockAlign;
  } else {
    usable = f.nSamplesPerSec != 0 && f.nChannels != 0 && f.nBlockAlign != 0 && f.nAvgBytesPerSec != 0;
    if (usable && frameCount == 0)
      frameCount = Saturate32(uint64_t(dataLength) * f.nSamplesPerSec / f.nAvgBytesPerSec);
  }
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
