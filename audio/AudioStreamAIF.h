// The decoded stream of a file read through the Audio File Library: the frames the library delivers in the
// virtual format its file object set, handed out as bytes. The library keeps the read position in whole
// frames; a read that ends inside a frame keeps the rest of that frame for the next read.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/IAudioStream.h"
#include "audio/ReadOnlyFile.h"

struct _AFfilehandle;

class TAudioStreamAIF final : public IAudioStream {
public:
  // Borrows the library handle of its file object, which outlives the stream, and the file it reads.
  TAudioStreamAIF(_AFfilehandle* handle, uint32_t frameCount, const TReadOnlyFile* source = nullptr);

  uint32_t GetSize() const override { return totalSize_; }
  // A position inside a frame positions at the start of that frame. True for positions up to the size.
  bool Seek(uint32_t position) override;
  uint32_t Read(void* destination, uint32_t count) override;
  bool Failed() const override { return source_ && source_->Failed(); }

  uint32_t FrameSize() const { return frameSize_; }

private:
  bool SeekFrames(uint32_t position);
  uint32_t ReadBytes(uint8_t* destination, uint32_t count);
  // Reads whole frames from firstFrame, where the library stands, into the destination; the number of
  // frames the library delivered.
  uint32_t ReadFrames(uint8_t* destination, uint32_t firstFrame, uint32_t frames);
  uint32_t ReadLastFrames(uint8_t* destination, uint32_t firstFrame, uint32_t frames);

  _AFfilehandle* handle_;
  const TReadOnlyFile* source_;
  uint32_t totalSize_ = 0;
  uint32_t frameSize_ = 0;
  std::vector<uint8_t> frame_;  // one frame, for reads that end inside a frame
  uint32_t framePosition_ = 0;  // bytes of the buffered frame already handed out
  uint32_t position_ = 0;       // bytes of the stream handed out so far (or sought to)
  // The first frame the file's data does not hold, once a read found it before the declared end.
  uint32_t dataEnd_ = UINT32_MAX;
  // The library is written in C++ and lets bad_alloc out through its C calls; after that its state is
  // unknown, and the stream delivers nothing more.
  bool broken_ = false;
};
