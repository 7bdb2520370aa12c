// An MPEG audio file (layers I, II and III; MPEG-1 and the lower sampling rates), or MPEG frames inside
// another file such as the data chunk of a WAVE file: its properties, known after one scan at open, and
// its decoded stream. Never throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/IAudioStream.h"
#include "audio/mpeg/MpegByteSource.h"

class THeaderMPEG;

class TFileMPEG {
public:
  // Opens the file and scans the frames from startOffset on, for length bytes (0: to the end).
  TFileMPEG(const std::string& fileName, uint32_t startOffset = 0, uint32_t length = 0);
  // The same over bytes from another source (memory in tests and the fuzzer).
  TFileMPEG(std::unique_ptr<mpeg::MpegByteSource> source, uint32_t startOffset = 0, uint32_t length = 0);
  ~TFileMPEG();
  TFileMPEG(const TFileMPEG&) = delete;
  TFileMPEG& operator=(const TFileMPEG&) = delete;

  bool IsOpen() const { return header_ != nullptr; }
  // No frame was found.
  bool IsBad() const { return frameCount_ == 0; }

  // A new decoded stream (output mode 0 both channels, 1 the first, 2 the second, 3 both mixed into
  // one; scale 32768 for full-scale 16-bit samples), or null when the file is not open or has no frames.
  // The stream uses this object's scanner: only one stream at a time, and it must not outlive the file.
  std::unique_ptr<IAudioStream> CreateStream(unsigned outputMode, float scale = 32768.0f);

  uint32_t FileSize() const { return fileSize_; }
  uint32_t FrameCount() const { return frameCount_; }
  // Audio frames (a leading tag frame is not one) and samples per channel that the stream delivers.
  uint32_t TotalSamples() const { return totalSamples_; }
  unsigned VersionBit() const { return versionBit_; }
  const char* VersionName() const { return versionBit_ ? "MPEG-1" : "MPEG-2 LSF"; }
  uint32_t SamplingRate() const { return samplingRate_; }
  unsigned Channels() const { return channels_; }
  // Layer of the first frame (1 to 3; 0 without frames).
  unsigned Layer() const { return layer_; }
  // Bits per decoded sample: always 16.
  static constexpr unsigned BitsPerSample() { return 16; }

private:
  void Open(std::unique_ptr<mpeg::MpegByteSource> source, uint32_t startOffset, uint32_t length);

  std::unique_ptr<THeaderMPEG> header_;
  uint32_t fileSize_ = 0;
  uint32_t frameCount_ = 0;
  uint32_t totalSamples_ = 0;
  unsigned versionBit_ = 1;
  uint32_t samplingRate_ = 0;
  unsigned channels_ = 0;
  unsigned layer_ = 0;
};
