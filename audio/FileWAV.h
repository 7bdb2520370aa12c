// A RIFF WAVE file: its chunks are walked once when it is opened, its format is checked, and it makes the
// decoded stream of its "data" chunk (PCM as stored, or through a codec).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/IAudioStream.h"
#include "audio/ReadOnlyFile.h"
#include "platform/base/ContainerRefusal.h"

class TFileWAV {
public:
  // Opens and examines the file; never throws. The outcome is read through IsOpen, IsBad and the fields.
  explicit TFileWAV(const std::string& fileName);

  // The file could be opened.
  bool IsOpen() const { return file_.IsOpen(); }
  // No usable format was found.
  bool IsBad() const { return format_.empty(); }

  // The decoded stream of the data; null when the file is not open, bad or unsupported, or when the codec
  // cannot be set up (then StreamError says why). The stream reads through this object's file, which must
  // outlive it.
  std::unique_ptr<IAudioStream> CreateStream();
  // The text of the last failure of CreateStream, empty when it succeeded.
  const std::string& StreamError() const { return streamError_; }
  // Why the file is bad or unsupported (the chunk, the field and its offset); empty when it is neither.
  const platform::ContainerRefusal& Refusal() const { return refusal_; }

  // 1 until the format is found usable (PCM, or a codec can decode it to 8- or 16-bit PCM).
  bool unsupported = true;
  // The data needs a codec (anything but 8- or 16-bit PCM).
  bool compressed = false;
  uint64_t fileSize = 0;
  // Frames of decoded PCM.
  uint32_t frameCount = 0;
  // The format of the decoded PCM (for compressed data, what the codec delivers).
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
  // The contents of the "data" chunk.
  uint32_t dataLength = 0;
  uint32_t dataOffset = 0;

  // The "fmt " chunk as stored (at least 20 bytes, the bytes past the chunk zero); empty when there is no
  // usable format.
  const std::vector<uint8_t>& formatBlock() const { return format_; }
  // The bytes of the block that came from the file (the codec never reads beyond them).
  uint32_t formatBytes() const { return formatBytes_; }
  uint16_t FormatTag() const;
  uint16_t BlockAlign() const;

private:
  void Walk();
  void DeriveRedundantFields();
  void CheckFormat();
  void CheckCodec();

  TReadOnlyFile file_;
  std::vector<uint8_t> format_;
  uint32_t formatBytes_ = 0;
  uint64_t formatOffset_ = 0;  // of the "fmt " chunk's contents
  platform::ContainerRefusal refusal_;
  bool hasData_ = false;
  std::string streamError_;
};
