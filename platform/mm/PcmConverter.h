// Internal to platform/mm: PCM frames of a file in the format a device was opened with, as ALSA's plug layer
// converts for a sound card that lacks the format asked for: the rate by linear interpolation between
// neighbouring frames, the channels mixed to mono (their mean) or spread from it (else channel n takes the
// source's channel n, wrapping round when the source has fewer), and the width by the sample's top bits
// (8-bit unsigned, 16-bit signed; a wider source sample gives its top 16 bits).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mm/MmSystem.h"

namespace platform::mmdetail {

class PcmConverter {
public:
  // `data` holds whole frames of `from` (a trailing part frame is dropped); `to` is a format the devices
  // take (IsValidPcm). A looping source follows its last frame with its first.
  PcmConverter(std::vector<char> data, const WaveFormat& from, const WaveFormat& to, bool loops);

  // The source can be read: PCM of 1 to 8 bits per byte up to 32 bits, channels and rate above zero, and a
  // block of one sample container per channel.
  static bool CanRead(const WaveFormat& from);

  // Output frames in one pass of the source.
  uint64_t Frames() const { return frames_; }
  // Bytes of the output from `offset` on (counted from the start of the first pass); past the source's end
  // silence, or the source again when it loops.
  void Fill(char* out, uint64_t offset, uint32_t bytes) const;

private:
  // Sample ch of source frame i at the 16-bit scale.
  int SourceSample(uint64_t frame, unsigned channel) const;
  // Output frame j into `frame` (to_.blockAlign bytes).
  void MakeFrame(uint64_t j, char* frame) const;

  std::vector<char> data_;
  WaveFormat from_;
  WaveFormat to_;
  bool loops_;
  unsigned containerBytes_;
  uint64_t sourceFrames_;
  uint64_t frames_;
};

}  // namespace platform::mmdetail
