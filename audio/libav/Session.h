// One reading of a container file through libavformat and libavcodec: the container opened from a byte
// source through a custom I/O context, its first audio stream and that stream's decoder, and the decoded
// frames handed out in blocks of interleaved bytes (8-bit unsigned, or 16-bit signed little-endian for
// every wider or floating-point format, narrowed as the WAV codecs narrow them: integers truncated, floats
// rounded and clipped, the way ffmpeg writes a WAV). Every decoded frame is counted from the stream's
// start, so a block knows its first frame's index; after a seek the decoder's timestamps tell it. A later
// part in another rate or channel count (a chained Ogg file of several songs) is converted to the first
// part's format by the program's own conversion chain, as ffmpeg converts it to the first one's; a later
// part of another codec (Opus after Vorbis), where the container stops, is opened as a container of its
// own at its first page and read on the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/IAudioReader.h"
#include "audio/libav/ByteSource.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace libav {

struct TStreamFormat {
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;  // 8 or 16: the width of the delivered bytes
  // The container states the stream's exact number of frames (a lossless codec's own count: FLAC's stream
  // information, WavPack's and Monkey's Audio's headers, an MP4 track of Apple Lossless); 0 otherwise.
  uint64_t statedFrames = 0;
};

class TSession {
public:
  // Neither the source nor the stop flag is owned; both outlive the session. A set stop flag ends every
  // read of the container at once.
  explicit TSession(const IByteSource& source, const std::atomic<bool>* stop = nullptr);
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // Opens the container, finds its first audio stream and opens its decoder, then decodes up to the first
  // frame that holds samples (damaged first packets are passed over). False, with the library's reason,
  // when there is no such stream, no decoder for it, or no sample in the whole file.
  bool Open();
  const std::string& Reason() const { return reason_; }
  // Open failed because libavformat, libavcodec or libavutil could not be loaded.
  bool LibraryMissing() const { return libraryMissing_; }
  const TStreamFormat& Format() const { return format_; }

  // Makes the next decoded block current; false at the end of the stream (or after a failed read).
  bool Next();
  const uint8_t* Data() const { return block_.data(); }
  size_t Bytes() const { return block_.size(); }
  uint32_t FrameBytes() const { return frameBytes_; }
  // The stream frame of the current block's first frame (negative for frames a seek decoded from before
  // the stream's first one).
  int64_t Position() const { return blockPosition_; }

  // Goes back to the stream's start: the next block is the first.
  bool Restart();
  // Moves near a frame through the container's index: the next blocks begin at or before it, and their
  // positions come from the decoder's timestamps. False when the container cannot do that exactly (the
  // stream's timestamps are not in frames, or a block came without one); the session must then restart.
  bool SeekNear(uint64_t frame);
  // After SeekNear, a block came without a timestamp: Next said the end, but the session must restart.
  bool LostPosition() const { return lostPosition_; }
  // The source failed under the container (a read error, a file that shrank).
  bool SourceFailed() const { return source_.Failed(); }
  // How far into the source the container has read, for a progress gauge.
  uint64_t SourceOffset() const { return base_ + offset_; }
  uint64_t SourceSize() const { return source_.Size(); }

  // Bounds the work of the session, for bytes of unknown origin (the fuzzer's inputs): each packet the
  // container gives costs kPacketCost, each decoded sample of every channel 1; when the budget, shared
  // by the sessions of one file, is spent, the data end there. Null: no bound.
  void SetWorkBudget(uint64_t* budget) { workBudget_ = budget; }
  static constexpr uint64_t kPacketCost = 256;

  // The stream's timestamps count its frames and its packets decode alone, so SeekNear gives exactly the
  // samples a decoding from the start gives.
  bool CanSeekByTimestamp() const { return timestampsInFrames_ && firstPts_ != kNoPts && base_ == 0; }

private:
  static constexpr int64_t kNoPts = INT64_MIN;

  class TPart;

  // Opens the container at the source's start, or at base_ (a later part of a chain).
  bool OpenContainer();
  bool OpenContainerAtBase();
  bool OpenDecoder();
  // The decoder has given its last frame: a chained Ogg part of another codec after it is opened in its
  // place (true), else the data end here (false).
  bool FollowChain();
  // The next block of a later part of another format, through its conversion; false at its end.
  bool NextConverted();
  // Starts the conversion of the later part whose first frame is in the frame buffer.
  bool StartPart();
  void EndPart();
  // Decodes until a frame with samples is in the frame buffer; false at the end.
  bool DecodeFrame();
  // The frame buffer's samples as interleaved frames of the given channels and width.
  void ConvertFrame(std::vector<uint8_t>& out, uint16_t channels, uint16_t bits) const;
  void CloseContainer();
  // Frees the libraries' objects and leaves a later part's conversion alone.
  void CloseLibav();
  void ResetBudget();
  // Takes cost from the work budget; false once it is spent.
  bool Spend(uint64_t cost);

  static int ReadPacket(void* opaque, uint8_t* buffer, int size);
  static int64_t SeekBytes(void* opaque, int64_t offset, int whence);
  static int Interrupted(void* opaque);
  // The reason for a failure of the libraries: a read error of their own at the end of a source that
  // did not fail, or an MP4 file whose boxes run past its end, is a file cut short, and said so.
  std::string ReasonFor(int code) const;

  const IByteSource& source_;
  const std::atomic<bool>* stop_;
  uint64_t* workBudget_ = nullptr;
  uint64_t base_ = 0;        // where in the source the container starts (a later part of a chain)
  int64_t lastPagePos_ = -1;  // the container's position of the page of the last packet read
  uint64_t offset_ = 0;      // the I/O context's position in the source, from base_
  uint64_t budget_ = 0;      // bytes the container may still read before the session gives up
  bool readPastEnd_ = false;  // the container asked for bytes past the source's end since it was opened
  AVFormatContext* format_context_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int streamIndex_ = -1;
  bool inputEnded_ = false;  // the demuxer has no more packets; the decoder has been told
  bool decoderEnded_ = false;
  bool held_ = false;        // the frame buffer holds a frame not yet made a block (the first, after Open)
  bool timestampsInFrames_ = false;  // and the packets decode alone
  bool positionFromPts_ = false;  // the next frame's position is its timestamp (after a seek)
  bool lostPosition_ = false;
  // Ogg: after a seek, the packets of the first page read carry the timestamps of later packets (the
  // page's granule counted from its first packet); they are passed over up to the next page, whose
  // timestamps are right.
  bool ogg_ = false;
  bool skippingPage_ = false;
  int64_t skippedPage_ = -1;
  bool libraryMissing_ = false;
  int64_t firstPts_ = kNoPts;
  int64_t nextPosition_ = 0;
  int64_t blockPosition_ = 0;
  uint32_t frameBytes_ = 0;
  TStreamFormat format_;
  std::string reason_;
  int lastError_ = 0;
  std::vector<uint8_t> block_;
  // A later part of another format: its frames as a stream, and the chain that converts them.
  std::unique_ptr<TPart> part_;
  std::unique_ptr<IAudioReader> partChain_;
};

}  // namespace libav
