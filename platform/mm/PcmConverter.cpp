/*
 * Converts a PCM source into the device's format on demand, with no output buffer kept. The
 * constructor trims the source to whole frames and fixes the output length; CanRead is meant to be
 * checked before construction. Fill walks the output byte range frame by frame, MakeFrame
 * interpolates each frame, and SourceSample reads one source sample at 16-bit scale.
 */
#include "platform/mm/PcmConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::mmdetail {

PcmConverter::PcmConverter(std::vector<char> data, const WaveFormat& from, const WaveFormat& to, bool loops)
    : data_(std::move(data)),
      from_(from),
      to_(to),
      loops_(loops),
      containerBytes_(from.blockAlign / from.channels),
      sourceFrames_(data_.size() / from.blockAlign) {
  // Drops a trailing part frame, so every frame index below sourceFrames_ reads whole bytes.
  data_.resize(static_cast<size_t>(sourceFrames_ * from.blockAlign));
  // Output frame j stands at source frame j * from / to; the pass ends with the last frame that lies
  // within the source.
  frames_ = (sourceFrames_ * to.samplesPerSec + from.samplesPerSec - 1) / from.samplesPerSec;
}

// The container rounds bits up to bytes: 24-bit stereo has containers of 3 bytes and needs a
// blockAlign of 6.
bool PcmConverter::CanRead(const WaveFormat& from) {
  if (from.formatTag != WAVE_FORMAT_PCM || from.channels == 0 || from.samplesPerSec == 0) return false;
  if (from.bitsPerSample == 0 || from.bitsPerSample > 32) return false;
  const unsigned container = (from.bitsPerSample + 7u) / 8u;
  return from.blockAlign == from.channels * container;
}

int PcmConverter::SourceSample(uint64_t frame, unsigned channel) const {
  const auto* p = reinterpret_cast<const unsigned char*>(data_.data()) + frame * from_.blockAlign +
                  static_cast<uint64_t>(channel) * containerBytes_;
  if (containerBytes_ == 1) return (int(p[0]) - 128) * 256;  // 8-bit WAV samples are unsigned
  // Little endian, signed: the top two bytes of the container.
  const unsigned top = containerBytes_ - 1;
  // For 16 bits this reads bytes 0 and 1; for 24 bits it reads bytes 1 and 2, dropping the low
  // byte.
  return static_cast<int16_t>(static_cast<uint16_t>(p[top - 1] | (p[top] << 8)));
}

void PcmConverter::MakeFrame(uint64_t j, char* frame) const {
  // The two source frames around the output frame, and how far it lies between them.
  const uint64_t position = j * from_.samplesPerSec;
  const uint64_t first = position / to_.samplesPerSec;
  // From 22050 to 44100 Hz, j=3 gives position 66150, first 1 and between 0.5.
  const double between = double(position % to_.samplesPerSec) / to_.samplesPerSec;
  uint64_t second = first + 1;
  // At the last frame a looping source blends toward frame 0; otherwise the last frame is held.
  if (second >= sourceFrames_) second = loops_ ? 0 : first;
  auto sample = [&](uint64_t f, unsigned outChannel) {
    if (to_.channels == 1 && from_.channels > 1) {
      int64_t sum = 0;
      for (unsigned c = 0; c < from_.channels; ++c) sum += SourceSample(f, c);
      return double(sum) / from_.channels;
    }
    return double(SourceSample(f, outChannel % from_.channels));
  };
  for (unsigned c = 0; c < to_.channels; ++c) {
    const double a = sample(first, c);
    const double v = a + (sample(second, c) - a) * between;
    const int s = static_cast<int>(std::clamp<long>(std::lround(v), -32768, 32767));
    if (to_.bitsPerSample == 8) {
      frame[c] = static_cast<char>((s >> 8) + 128);
    } else {
      frame[2 * c] = static_cast<char>(s & 0xFF);
      frame[2 * c + 1] = static_cast<char>((s >> 8) & 0xFF);
    }
  }
}

void PcmConverter::Fill(char* out, uint64_t offset, uint32_t bytes) const {
  const unsigned align = to_.blockAlign;
  char frame[16];  // up to 8 channels of 16 bits
  while (bytes > 0) {
    uint64_t j = offset / align;
    // Offset may start mid-frame: with align 4, offset 6 and 5 bytes, this copies 2 bytes of frame
    // 1, then 3 bytes of frame 2.
    const unsigned skip = static_cast<unsigned>(offset % align);
    const uint32_t n = std::min<uint32_t>(bytes, align - skip);
    if (loops_ && frames_ > 0) j %= frames_;
    if (j < frames_) {
      MakeFrame(j, frame);
    } else {
      // Silence is 0x80 for unsigned 8-bit and 0 for signed 16-bit.
      std::memset(frame, to_.bitsPerSample == 8 ? 0x80 : 0, align);
    }
    std::memcpy(out, frame + skip, n);
    out += n;
    offset += n;
    bytes -= n;
  }
}

}  // namespace platform::mmdetail
