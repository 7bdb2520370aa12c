// The PCM "data" chunk of a WAV file, bytes as stored.
#pragma once

#include "audio/IAudioStream.h"
#include "audio/ReadOnlyFile.h"

class TAudioStreamPCM final : public IAudioStream {
public:
  // Reads through `file` (borrowed; it outlives the stream).
  TAudioStreamPCM(const TReadOnlyFile& file, uint32_t dataLength, uint32_t dataOffset)
      : file_(file), dataLength_(dataLength), dataOffset_(dataOffset) {}

  uint32_t GetSize() const override { return dataLength_; }
  // Positions up to the data length itself succeed; beyond it the stream goes to its end and answers false.
  bool Seek(uint32_t position) override;
  uint32_t Read(void* destination, uint32_t count) override;
  bool Failed() const override { return file_.Failed(); }

private:
  const TReadOnlyFile& file_;
  uint32_t dataLength_;
  uint32_t dataOffset_;
  uint32_t position_ = 0;
};
