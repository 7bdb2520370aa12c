// A file read through libavformat and libavcodec (FLAC, Ogg Vorbis and Opus, MP4 and M4A, AAC, WMA,
// WavPack, Monkey's Audio, AC-3, Matroska and WebM audio): opened by its content, its first audio stream
// decoded. Identification decodes up to the first samples, which gives the format delivered, and learns the
// length: from the container where it states the exact count, otherwise by decoding the whole file once
// (remembered for the file while it is unchanged, so that the next reader of it does not count again).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/IAudioStream.h"

namespace libav {
class IByteSource;
class TSession;
}

class TFileLibav {
public:
  // Told how far counting has come (percent of the file read); false stops it.
  using TCountProgress = std::function<bool(int percent)>;
  // What identification does with a length the container does not state: count it by decoding the whole
  // file; leave it at 0 (for a caller that only asks what the file is); or leave it open, the most frames
  // a stream can hold, for a caller that reads the file once from its start and takes the samples there
  // are (its stream ends where they end).
  enum class TLength : uint8_t { kCount, kSkip, kOpen };

  // Identifies a file on disk.
  TFileLibav(const std::string& fileName, TLength length = TLength::kCount, const TCountProgress& progress = {});
  // Identifies bytes in memory, which outlive the object (the fuzzer's inputs); nothing is remembered.
  // workBudget, when not 0, bounds the decoding of the object and all its streams together (see
  // libav::TSession::SetWorkBudget): bytes of unknown origin that claim hours cost little.
  TFileLibav(const uint8_t* data, size_t size, const TCountProgress& progress = {}, uint64_t workBudget = 0);
  ~TFileLibav();
  TFileLibav(const TFileLibav&) = delete;
  TFileLibav& operator=(const TFileLibav&) = delete;

  // The file could be opened for reading.
  bool IsOpen() const { return open_; }
  // The file holds no audio the libraries can decode; Reason() gives theirs.
  bool IsBad() const { return bad_; }
  // Counting was stopped by its progress callback: the file is neither taken nor refused.
  bool IsStopped() const { return stopped_; }
  const std::string& Reason() const { return reason_; }
  // The libraries could not be loaded: the file is neither taken nor found damaged.
  bool IsUnsupported() const { return unsupported_; }

  // A stream of the decoded frames from the start, or null when the file is not taken or a new reading of
  // it cannot be set up. Each stream reads the file on its own.
  std::unique_ptr<IAudioStream> CreateStream();
  // The format a stream for a caller that wants outputRate and outputChannels delivers: mono for a mono
  // caller (the frames folded as its conversion would fold them, so that it gets the same samples), the
  // file's own format otherwise.
  struct TDelivered {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t group = 0;  // frames folded into one delivered sample; 0 for the file's own frames
  };
  TDelivered DeliveredFor(uint32_t outputRate, uint16_t outputChannels) const;
  // A stream in that format. Null when the file is not taken, a reading cannot be set up, or (tooLong set)
  // the file's length in that format passes the 4 GB a stream's bytes are counted in.
  std::unique_ptr<IAudioStream> CreateStream(const TDelivered& delivered, bool* tooLong);
  // The file's length passes the most frames the reader counts: it is refused as too long.
  bool IsTooLong() const { return tooLong_; }
  const std::string& FileName() const { return fileName_; }

  uint64_t fileSize = 0;
  uint32_t frameCount = 0;
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;  // 8 or 16, the width delivered
  // The container stated the length and the samples end there (or it was remembered); false when it was
  // counted or not learnt.
  bool lengthStated = false;
  // The length was left open (TLength::kOpen): frameCount is the most a stream holds, not the file's.
  bool lengthOpen = false;

private:
  void Identify(TLength length, const TCountProgress& progress);

  std::unique_ptr<libav::IByteSource> source_;
  // The identification's reading while it stands at the first samples (the length was stated): the first
  // stream takes it over instead of opening the file again.
  std::unique_ptr<libav::TSession> firstSession_;
  std::string fileName_;
  std::atomic<bool> stop_{false};
  uint64_t workBudget_ = 0;
  bool bounded_ = false;
  bool open_ = false;
  bool bad_ = false;
  bool stopped_ = false;
  bool unsupported_ = false;
  bool tooLong_ = false;
  std::string reason_;
};
