// The decoded stream of a file read through libavformat and libavcodec: a session's blocks handed out as
// bytes, up to the length the file object found (a stream that decodes further is cut there; one that ends
// sooner, a file cut short, ends where its samples end). A seek back starts over from the file's start or,
// for codecs whose packets decode alone in a container whose timestamps count frames, from its index a
// little before the frame sought; either way it decodes forward to the exact frame.
//
// For a caller that wants mono the stream can fold the file's frames itself: each delivered 16-bit sample
// is the mean of `group` whole frames (every channel of them), divided exactly as the conversion chain's
// first averaging stage divides, so the chain gets the same samples it would have made. The stream's
// bytes are counted in 32 bits: folded, a file of many channels or a high rate holds hours more there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/IAudioStream.h"
#include "audio/libav/Session.h"

namespace libav {

class TAudioStreamLibav final : public IAudioStream {
public:
  // The session is open; its first block has not been taken. group 0 delivers the session's frames as
  // they are; group g >= 1 delivers one mono 16-bit sample per g frames. capped: size is the most the
  // stream can hold, not the file's length, so decoded data beyond it are reported by TooLong.
  TAudioStreamLibav(std::unique_ptr<TSession> session, uint32_t size, uint32_t group = 0, bool capped = false);

  uint32_t GetSize() const override { return size_; }
  // True for positions up to the size; a position inside a frame delivers from that byte.
  bool Seek(uint32_t position) override;
  uint32_t Read(void* destination, uint32_t count) override;
  bool Failed() const override { return session_->SourceFailed(); }
  // How far into the file the reading has come, in percent.
  int SourcePercent() const;
  // A capped stream has been read to its size, and the file's samples go on after it (asked once, then
  // remembered).
  bool GoesOnPastSize();

private:
  // Makes the current block hold the session's byte at `at`; false at the end of the decoded data.
  bool Reach(uint64_t at);
  // Copies up to count of the session's bytes from `at`; fewer only at the end of the decoded data.
  uint32_t CopyDecoded(uint64_t at, uint8_t* out, uint32_t count);
  bool Reposition(uint64_t frame);
  uint32_t ReadFolded(uint8_t* out, uint32_t count);
  // Whether whole delivered frames go on after the size.
  bool MoreAfterSize();

  std::unique_ptr<TSession> session_;
  uint32_t size_;
  uint32_t frameBytes_;  // of the session's frames
  uint32_t group_;
  bool capped_;
  bool pastSizeAsked_ = false;
  bool tooLong_ = false;
  uint32_t position_ = 0;  // in delivered bytes
  // The current block's bytes in the session's stream: [blockStart_, blockEnd_), none before the first Next.
  int64_t blockStart_ = 0;
  int64_t blockEnd_ = 0;
  bool ended_ = false;  // the session has no more blocks
  std::vector<uint8_t> frames_;  // the session's frames of the groups being folded
};

}  // namespace libav
