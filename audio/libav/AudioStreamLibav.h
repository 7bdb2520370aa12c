// The decoded stream of a file read through libavformat and libavcodec: a session's blocks handed out as
// bytes, up to the length the file object found (a stream that decodes further is cut there; one that ends
// sooner, a file cut short, ends where its samples end). A seek back starts over from the file's start or,
// for codecs whose packets decode alone in a container whose timestamps count frames, from its index a
// little before the frame sought; either way it decodes forward to the exact frame.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/IAudioStream.h"
#include "audio/libav/Session.h"

namespace libav {

class TAudioStreamLibav final : public IAudioStream {
public:
  // The session is open; its first block has not been taken.
  TAudioStreamLibav(std::unique_ptr<TSession> session, uint32_t size);

  uint32_t GetSize() const override { return size_; }
  // True for positions up to the size; a position inside a frame delivers from that byte.
  bool Seek(uint32_t position) override;
  uint32_t Read(void* destination, uint32_t count) override;
  bool Failed() const override { return session_->SourceFailed(); }
  // How far into the file the reading has come, in percent.
  int SourcePercent() const;

private:
  // Makes the current block hold the byte at position_; false at the end of the decoded data.
  bool Reach();
  bool Reposition(uint64_t frame);

  std::unique_ptr<TSession> session_;
  uint32_t size_;
  uint32_t frameBytes_;
  uint32_t position_ = 0;
  // The current block's bytes in the stream: [blockStart_, blockEnd_), none before the first Next.
  int64_t blockStart_ = 0;
  int64_t blockEnd_ = 0;
  bool ended_ = false;  // the session has no more blocks
};

}  // namespace libav
