#include "audio/libav/Session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/IAudioStream.h"
#include "audio/Pipeline.h"
#include "audio/libav/IsoBoxes.h"
#include "audio/libav/LibavApi.h"

namespace libav {
namespace {

// The I/O context's buffer.
constexpr int kIoBufferBytes = 32768;
// The containers opened: those of the audio files the program reads by these libraries, and none that
// names other files or addresses (a playlist, a concatenation list, an image sequence).
constexpr const char* kContainers = "flac,ogg,mov,aac,asf,wv,ape,ac3,eac3,matroska,mp3,wav,aiff,caf,tta,dts,rm";
// A session reads at most this many times the file's size (plus a little) between two moves; a container
// that keeps rereading past that is given up, as a damaged one.
constexpr uint64_t kReadsPerFile = 16;
constexpr uint64_t kReadAllowance = uint64_t(16) << 20;
// Frames decoded before a sought frame, so that the decoder's overlap and prediction have settled there.
constexpr uint64_t kSeekPreroll = 16384;
// The most frames an Ogg page of FLAC holds (ffmpeg's pages of up to a second, and more at low rates).
constexpr uint64_t kOggPageFrames = 65536;
// Decoding errors in a row after the end of the input, before the decoder counts as finished.
constexpr int kMaxErrorsAtEnd = 64;
// Ogg pages looked through after the last packet's for the first page of a chained part (the last pages
// of the part before, of its own and of other streams, come between).
constexpr int kChainSearchPages = 64;
// The work an opening of a chained part costs, in the work budget's units.
constexpr uint64_t kChainOpenCost = 65536;

const Functions& Av() { return *Api(); }

bool IsStatedLosslessCodec(int codec) {
  return codec == AV_CODEC_ID_FLAC || codec == AV_CODEC_ID_ALAC || codec == AV_CODEC_ID_WAVPACK ||
         codec == AV_CODEC_ID_APE || codec == AV_CODEC_ID_TTA;
}

// Containers whose lossless streams state their exact length: FLAC's own, MP4's, WavPack's, Monkey's
// Audio's and TTA's. Not Ogg (a chained file's last granule counts only its last stream) nor CAF (it counts
// whole packets, the last one's unused frames too).
bool StatesExactLength(const char* container) {
  for (const char* name : {"flac", "wv", "ape", "tta"})
    if (std::strcmp(container, name) == 0) return true;
  return std::strncmp(container, "mov,", 4) == 0;
}

// Codecs whose packets decode alone, the same wherever decoding starts. The lossy ones carry state from
// packet to packet (overlapping transforms, predictors, and AAC's noise substitution draws from a random
// generator that runs through the whole stream), so after a seek they give other samples than a decoding
// from the start would, for seconds.
bool DecodesPacketsAlone(int codec) {
  const bool pcm = codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT;
  return pcm || IsStatedLosslessCodec(codec);
}

inline int16_t FromUnsigned8(uint8_t v) { return int16_t((int(v) - 128) * 256); }

// Interleaves the first `have` channels of a decoded frame of samples of type T, planar or packed, into
// frames of `channels` samples, each converted.
template <class T, class Out, class Convert>
void Interleave(const AVFrame* frame, bool planar, int have, int channels, Out* out, Convert convert) {
  const int stride = frame->ch_layout.nb_channels;
  for (int c = 0; c < have; ++c) {
    const T* in = reinterpret_cast<const T*>(frame->extended_data[planar ? c : 0]) + (planar ? 0 : c);
    const size_t step = planar ? 1 : size_t(stride);
    for (int i = 0; i < frame->nb_samples; ++i) out[size_t(i) * channels + c] = convert(in[size_t(i) * step]);
  }
}

inline int16_t FromFloat(double v) {
  // NaN reads as silence; the rest as ffmpeg narrows floats: rounded, then clipped.
  if (!(v == v)) return 0;
  const double scaled = std::clamp(v * 32768.0, -32768.0, 32767.0);
  return int16_t(std::lrint(scaled));
}

}  // namespace

// The frames of a later part of another rate or channel count, in its own format, as the stream the
// conversion chain reads: decoded one frame buffer at a time, up to the first frame of yet another format
// (left in the frame buffer for the session) or the end of the data. It only goes forward.
class TSession::TPart final : public IAudioStream {
public:
  TPart(TSession& session, int rate, int channels, uint16_t bits)
      : session_(session), rate_(rate), channels_(channels), bits_(bits) {}
  // The most whole frames a stream holds: the part ends where its samples end.
  uint32_t GetSize() const override {
    const uint32_t frameBytes = uint32_t(channels_) * (bits_ / 8);
    return UINT32_MAX / frameBytes * frameBytes;
  }
  bool Seek(uint32_t position) override { return position == position_; }
  uint32_t Read(void* destination, uint32_t count) override {
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t done = 0;
    while (done < count && (offset_ < data_.size() || Fill())) {
      const uint32_t n = uint32_t(std::min<size_t>(count - done, data_.size() - offset_));
      std::memcpy(out + done, data_.data() + offset_, n);
      offset_ += n;
      done += n;
    }
    position_ += done;
    return done;
  }

private:
  bool Fill() {
    if (ended_) return false;
    if (!session_.held_ && !session_.DecodeFrame()) {
      ended_ = true;
      return false;
    }
    session_.held_ = false;
    if (session_.frame_->sample_rate != rate_ || session_.frame_->ch_layout.nb_channels != channels_) {
      session_.held_ = true;  // the start of the next part
      ended_ = true;
      return false;
    }
    session_.ConvertFrame(data_, uint16_t(channels_), bits_);
    Av().av_frame_unref(session_.frame_);
    offset_ = 0;
    return true;
  }

  TSession& session_;
  int rate_, channels_;
  uint16_t bits_;
  std::vector<uint8_t> data_;
  size_t offset_ = 0;
  uint32_t position_ = 0;
  bool ended_ = false;
};

TSession::TSession(const IByteSource& source, const std::atomic<bool>* stop) : source_(source), stop_(stop) {}

TSession::~TSession() { CloseContainer(); }

void TSession::ResetBudget() {
  budget_ = std::min<uint64_t>(source_.Size(), UINT64_MAX / (2 * kReadsPerFile)) * kReadsPerFile + kReadAllowance;
}

int TSession::ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<TSession*>(opaque);
  if (self->stop_ && self->stop_->load(std::memory_order_relaxed)) return AVERROR_EXIT;
  if (size <= 0) return 0;
  if (self->budget_ < uint64_t(size)) return AVERROR_EXIT;
  const uint32_t n = self->source_.ReadAt(self->base_ + self->offset_, buffer, uint32_t(size));
  self->budget_ -= n;
  self->offset_ += n;
  if (n == 0) {
    if (self->source_.Failed()) return AVERROR(EIO);
    self->readPastEnd_ = true;
    return AVERROR_EOF;
  }
  return int(n);
}

int64_t TSession::SeekBytes(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<TSession*>(opaque);
  const uint64_t whole = self->source_.Size();
  const int64_t size = int64_t(std::min<uint64_t>(whole - std::min(whole, self->base_), INT64_MAX));
  int64_t target;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = int64_t(self->offset_) + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  self->offset_ = uint64_t(target);
  return target;
}

std::string TSession::ReasonFor(int code) const {
  // FLAC's demuxer, among others, answers a header shorter than it states with an input error.
  if ((code == AVERROR(EIO) || code == AVERROR_EOF) && readPastEnd_ && !source_.Failed()) return CutShortText();
  // MP4's demuxer says only that the index or the stream is missing where the file ends inside a box.
  if ((code == AVERROR_INVALIDDATA || code == AVERROR_STREAM_NOT_FOUND) && !source_.Failed() &&
      IsoBoxesCutShort(source_, base_))
    return CutShortText();
  return ErrorString(code);
}

int TSession::Interrupted(void* opaque) {
  auto* self = static_cast<TSession*>(opaque);
  return self->stop_ && self->stop_->load(std::memory_order_relaxed);
}

void TSession::CloseContainer() {
  EndPart();
  CloseLibav();
}

void TSession::CloseLibav() {
  if (!Api()) return;
  Av().av_frame_free(&frame_);
  Av().av_packet_free(&packet_);
  Av().avcodec_free_context(&codec_);
  if (format_context_) Av().avformat_close_input(&format_context_);
  if (io_) {
    // A custom context keeps its buffer, which the library may have replaced by one of its own.
    Av().av_free(io_->buffer);
    io_->buffer = nullptr;
    Av().avio_context_free(&io_);
  }
  streamIndex_ = -1;
  inputEnded_ = decoderEnded_ = held_ = skippingPage_ = false;
}

bool TSession::OpenContainer() {
  CloseContainer();
  base_ = 0;
  return OpenContainerAtBase();
}

bool TSession::OpenContainerAtBase() {
  lastPagePos_ = -1;
  offset_ = 0;
  readPastEnd_ = false;
  ResetBudget();
  format_context_ = Av().avformat_alloc_context();
  auto* buffer = static_cast<unsigned char*>(Av().av_malloc(kIoBufferBytes));
  if (buffer) io_ = Av().avio_alloc_context(buffer, kIoBufferBytes, 0, this, ReadPacket, nullptr, SeekBytes);
  packet_ = Av().av_packet_alloc();
  frame_ = Av().av_frame_alloc();
  if (!io_) Av().av_free(buffer);
  if (!format_context_ || !io_ || !packet_ || !frame_) {
    if (format_context_) Av().avformat_free_context(format_context_);
    format_context_ = nullptr;
    reason_ = ErrorString(AVERROR(ENOMEM));
    return false;
  }
  format_context_->pb = io_;
  format_context_->interrupt_callback.callback = Interrupted;
  format_context_->interrupt_callback.opaque = this;
  AVDictionary* options = nullptr;
  Av().av_dict_set(&options, "format_whitelist", kContainers, 0);
  // The name is only a hint for the probe (its extension), for content whose start does not say what it
  // is (a FLAC file whose first bytes are lost); every byte is read through the I/O context.
  const std::string& name = source_.Name();
  const int r = Av().avformat_open_input(&format_context_, name.empty() ? nullptr : name.c_str(), nullptr, &options);
  Av().av_dict_free(&options);
  if (r < 0) {  // the library has freed the format context, not the I/O context
    format_context_ = nullptr;
    // Content of a container not taken is refused by the whitelist as an invalid argument: to the user
    // it is data the reader cannot make sense of.
    reason_ = ReasonFor(r == AVERROR(EINVAL) ? AVERROR_INVALIDDATA : r);
    return false;
  }
  // Containers that find their streams only in the data (none of the usual audio files) are looked into.
  auto firstAudio = [&] {
    for (unsigned i = 0; i < format_context_->nb_streams; ++i)
      if (format_context_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return int(i);
    return -1;
  };
  streamIndex_ = firstAudio();
  if (streamIndex_ < 0 && (format_context_->ctx_flags & AVFMTCTX_NOHEADER)) {
    Av().avformat_find_stream_info(format_context_, nullptr);
    streamIndex_ = firstAudio();
  }
  if (streamIndex_ < 0) {
    reason_ = ReasonFor(AVERROR_STREAM_NOT_FOUND);
    return false;
  }
  // Pictures, video and other tracks are passed over by the demuxer.
  for (unsigned i = 0; i < format_context_->nb_streams; ++i)
    if (int(i) != streamIndex_) format_context_->streams[i]->discard = AVDISCARD_ALL;
  return OpenDecoder();
}

bool TSession::OpenDecoder() {
  const AVStream* stream = format_context_->streams[streamIndex_];
  const AVCodec* decoder = Av().avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) {
    reason_ = ErrorString(AVERROR_DECODER_NOT_FOUND);
    return false;
  }
  codec_ = Av().avcodec_alloc_context3(decoder);
  if (!codec_) {
    reason_ = ErrorString(AVERROR(ENOMEM));
    return false;
  }
  int r = Av().avcodec_parameters_to_context(codec_, stream->codecpar);
  if (r >= 0) {
    // The decoder moves the timestamps of the samples it drops (an encoder's delay) only when it knows
    // their unit.
    codec_->pkt_timebase = stream->time_base;
    codec_->thread_count = 1;
    r = Av().avcodec_open2(codec_, decoder, nullptr);
  }
  if (r < 0) {
    reason_ = ErrorString(r);
    return false;
  }
  return true;
}

bool TSession::Open() {
  if (!Api()) {
    libraryMissing_ = true;
    return false;
  }
  if (source_.Size() == 0) {
    reason_ = ErrorString(AVERROR_EOF);
    return false;
  }
  if (!OpenContainer()) return false;
  if (!DecodeFrame()) {
    // No sample anywhere: the last thing that went wrong says why. Else bytes that only the name's
    // extension took for the container (words in a file named .flac) hold nothing it could read.
    reason_ = ReasonFor(lastError_ ? lastError_ : AVERROR_INVALIDDATA);
    return false;
  }
  const AVStream* stream = format_context_->streams[streamIndex_];
  const int channels = frame_->ch_layout.nb_channels;
  if (frame_->sample_rate <= 0 || channels <= 0 || channels > UINT16_MAX) {
    reason_ = ErrorString(AVERROR_INVALIDDATA);
    return false;
  }
  format_.rate = uint32_t(frame_->sample_rate);
  format_.channels = uint16_t(channels);
  const auto packed = Av().av_get_packed_sample_fmt(AVSampleFormat(frame_->format));
  format_.bits = packed == AV_SAMPLE_FMT_U8 ? 8 : 16;
  frameBytes_ = uint32_t(format_.channels) * (format_.bits / 8);
  timestampsInFrames_ = stream->time_base.num == 1 && stream->time_base.den == frame_->sample_rate &&
                        DecodesPacketsAlone(stream->codecpar->codec_id);
  firstPts_ = frame_->best_effort_timestamp == AV_NOPTS_VALUE ? kNoPts : frame_->best_effort_timestamp;
  const bool startsAtZero = stream->start_time == AV_NOPTS_VALUE || stream->start_time == 0;
  ogg_ = std::strcmp(format_context_->iformat->name, "ogg") == 0;
  if (IsStatedLosslessCodec(stream->codecpar->codec_id) && timestampsInFrames_ && startsAtZero &&
      stream->duration > 0 && StatesExactLength(format_context_->iformat->name))
    format_.statedFrames = uint64_t(stream->duration);
  held_ = true;
  nextPosition_ = 0;
  positionFromPts_ = false;
  return true;
}

bool TSession::Spend(uint64_t cost) {
  if (!workBudget_) return true;
  if (*workBudget_ < cost) {
    *workBudget_ = 0;
    return false;
  }
  *workBudget_ -= cost;
  return true;
}

bool TSession::DecodeFrame() {
  int errorsAtEnd = 0;
  for (;;) {
    if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
    if (decoderEnded_) return false;
    int r = Av().avcodec_receive_frame(codec_, frame_);
    if (r == 0) {
      if (!Spend(uint64_t(std::max(frame_->nb_samples, 0)) * uint64_t(std::max(frame_->ch_layout.nb_channels, 1)))) {
        Av().av_frame_unref(frame_);
        decoderEnded_ = true;
        return false;
      }
      if (frame_->nb_samples > 0) return true;
      Av().av_frame_unref(frame_);
      continue;
    }
    // The decoder has given all it will, or says so by wanting input it has been told is over, or by
    // failing on and on: a chained part of another codec may follow.
    const bool finished = r == AVERROR_EOF || (inputEnded_ && (r == AVERROR(EAGAIN) || ++errorsAtEnd > kMaxErrorsAtEnd));
    if (finished) {
      // Not before a sought frame told where the data stand: a later part's timestamps would not (the
      // stream then starts over).
      if (!positionFromPts_ && FollowChain()) {
        errorsAtEnd = 0;
        continue;
      }
      decoderEnded_ = true;
      return false;
    }
    if (r != AVERROR(EAGAIN)) {
      // A packet the decoder could not make sense of: passed over, as ffmpeg passes over it.
      lastError_ = r;
      continue;
    }
    r = Spend(kPacketCost) ? Av().av_read_frame(format_context_, packet_) : AVERROR_EOF;
    if (r < 0) {
      // The end of the data, or a container that cannot be read further: what was decoded stays.
      if (r != AVERROR_EOF) lastError_ = r;
      inputEnded_ = true;
      Av().avcodec_send_packet(codec_, nullptr);
      continue;
    }
    if (packet_->stream_index == streamIndex_ && skippingPage_) {
      if (skippedPage_ < 0) skippedPage_ = packet_->pos;
      if (packet_->pos >= 0 && packet_->pos == skippedPage_) {
        Av().av_packet_unref(packet_);
        continue;
      }
      skippingPage_ = false;
    }
    if (packet_->stream_index == streamIndex_) {
      if (packet_->pos >= 0) lastPagePos_ = packet_->pos;
      r = Av().avcodec_send_packet(codec_, packet_);
      if (r < 0 && r != AVERROR(EAGAIN)) lastError_ = r;
    }
    Av().av_packet_unref(packet_);
  }
}

bool TSession::FollowChain() {
  if (!ogg_ || lastPagePos_ < 0 || source_.Failed()) return false;
  // From the last packet's page, page by page (each a 27-byte header, its segment table and the segments),
  // to the next first page of a stream.
  uint64_t at = base_ + uint64_t(lastPagePos_);
  uint64_t found = 0;
  for (int page = 0; page < kChainSearchPages && found == 0; ++page) {
    uint8_t header[27 + 255];
    if (source_.ReadAt(at, header, 27) != 27 || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) return false;
    const uint32_t segments = header[26];
    if (source_.ReadAt(at + 27, header + 27, segments) != segments) return false;
    if (page > 0 && (header[5] & 0x02)) found = at;
    uint64_t body = 0;
    for (uint32_t i = 0; i < segments; ++i) body += header[27 + i];
    at += 27 + segments + body;
  }
  if (found == 0 || !Spend(kChainOpenCost)) return false;
  CloseLibav();
  base_ = found;
  if (!OpenContainerAtBase()) {
    CloseLibav();
    return false;
  }
  return true;
}

void TSession::ConvertFrame(std::vector<uint8_t>& block, uint16_t outChannels, uint16_t bits) const {
  const auto fmt = AVSampleFormat(frame_->format);
  const bool planar = Av().av_sample_fmt_is_planar(fmt);
  const auto packed = Av().av_get_packed_sample_fmt(fmt);
  const int have = std::min<int>(frame_->ch_layout.nb_channels, outChannels);
  const int channels = outChannels;
  // Channels a frame does not have are silent.
  block.assign(size_t(frame_->nb_samples) * channels * (bits / 8), bits == 8 ? 0x80 : 0);
  if (bits == 8) {
    uint8_t* out = block.data();
    if (packed == AV_SAMPLE_FMT_U8) Interleave<uint8_t>(frame_, planar, have, channels, out, [](uint8_t v) { return v; });
    return;
  }
  auto* out = reinterpret_cast<int16_t*>(block.data());
  if (packed == AV_SAMPLE_FMT_S16 && !planar && have == channels && frame_->ch_layout.nb_channels == channels) {
    std::memcpy(out, frame_->extended_data[0], block.size());
    return;
  }
  switch (packed) {
    case AV_SAMPLE_FMT_U8: Interleave<uint8_t>(frame_, planar, have, channels, out, FromUnsigned8); break;
    case AV_SAMPLE_FMT_S16: Interleave<int16_t>(frame_, planar, have, channels, out, [](int16_t v) { return v; }); break;
    case AV_SAMPLE_FMT_S32: Interleave<int32_t>(frame_, planar, have, channels, out, [](int32_t v) { return int16_t(v >> 16); }); break;
    case AV_SAMPLE_FMT_S64: Interleave<int64_t>(frame_, planar, have, channels, out, [](int64_t v) { return int16_t(v >> 48); }); break;
    case AV_SAMPLE_FMT_FLT: Interleave<float>(frame_, planar, have, channels, out, FromFloat); break;
    case AV_SAMPLE_FMT_DBL: Interleave<double>(frame_, planar, have, channels, out, FromFloat); break;
    default: break;  // a format no decoder gives: silence
  }
}

bool TSession::StartPart() {
  const int channels = frame_->ch_layout.nb_channels;
  if (frame_->sample_rate <= 0 || channels <= 0 || channels > UINT16_MAX) return false;
  const auto packed = Av().av_get_packed_sample_fmt(AVSampleFormat(frame_->format));
  const uint16_t bits = packed == AV_SAMPLE_FMT_U8 ? 8 : 16;
  held_ = true;  // the part's first frame
  part_ = std::make_unique<TPart>(*this, frame_->sample_rate, channels, bits);
  partChain_ = BuildPipeline(part_.get(), uint32_t(frame_->sample_rate), uint16_t(channels), bits, format_.rate,
                             format_.channels, format_.bits);
  if (!partChain_) {
    EndPart();
    return false;
  }
  return true;
}

void TSession::EndPart() {
  partChain_.reset();  // it reads the part
  part_.reset();
}

bool TSession::NextConverted() {
  constexpr uint32_t kFrames = 4096;
  block_.resize(size_t(kFrames) * frameBytes_);
  const uint32_t n = partChain_->Read(block_.data(), kFrames);
  if (n == 0) return false;
  block_.resize(size_t(n) * frameBytes_);
  blockPosition_ = nextPosition_;
  nextPosition_ += n;
  return true;
}

bool TSession::Next() {
  if (!format_context_) return false;
  try {
    if (partChain_) {
      if (NextConverted()) return true;
      EndPart();
      if (!held_) return false;  // the data ended with the part
    }
  } catch (const std::bad_alloc&) {
    EndPart();
    return false;
  }
  if (!held_ && !DecodeFrame()) return false;
  held_ = false;
  // A later part of another rate or channel count (chained Ogg streams) is converted to this one's format.
  // Its position after a seek is not known from its timestamps: the caller starts over.
  if (frame_->sample_rate != int(format_.rate) || frame_->ch_layout.nb_channels != format_.channels) {
    if (positionFromPts_) {
      Av().av_frame_unref(frame_);
      positionFromPts_ = false;
      lostPosition_ = true;
      return false;
    }
    bool started = false;
    try {
      started = StartPart();
    } catch (const std::bad_alloc&) {
      EndPart();
    }
    if (!started) {
      held_ = false;
      Av().av_frame_unref(frame_);
      decoderEnded_ = true;
      return false;
    }
    return Next();
  }
  if (positionFromPts_) {
    const int64_t pts = frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
      Av().av_frame_unref(frame_);
      positionFromPts_ = false;
      lostPosition_ = true;
      return false;
    }
    nextPosition_ = pts - firstPts_;
    positionFromPts_ = false;
  }
  blockPosition_ = nextPosition_;
  try {
    ConvertFrame(block_, format_.channels, format_.bits);
  } catch (const std::bad_alloc&) {
    Av().av_frame_unref(frame_);
    return false;
  }
  nextPosition_ += frame_->nb_samples;
  Av().av_frame_unref(frame_);
  return true;
}

bool TSession::Restart() {
  const TStreamFormat format = format_;
  const int64_t firstPts = firstPts_;
  if (!OpenContainer()) return false;
  format_ = format;
  firstPts_ = firstPts;
  nextPosition_ = 0;
  positionFromPts_ = false;
  lostPosition_ = false;
  return true;
}

bool TSession::SeekNear(uint64_t frame) {
  if (!CanSeekByTimestamp() || !format_context_) return false;
  // In Ogg the first page after the move is passed over: the move goes back by a page more.
  const uint64_t preroll0 = kSeekPreroll + (ogg_ ? kOggPageFrames : 0);
  const int64_t preroll = int64_t(std::max<uint64_t>(preroll0, uint64_t(std::max(0, format_context_->streams[streamIndex_]->codecpar->seek_preroll))));
  // Near the start the stream starts over: its first packets carry what the decoder drops there (an
  // encoder's delay), which a seek does not repeat.
  if (frame <= uint64_t(2 * preroll) || frame > uint64_t(INT64_MAX / 2)) return false;
  const int64_t target = int64_t(frame) - preroll + firstPts_;
  ResetBudget();
  EndPart();
  if (Av().av_seek_frame(format_context_, streamIndex_, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  Av().avcodec_flush_buffers(codec_);
  inputEnded_ = decoderEnded_ = held_ = false;
  skippingPage_ = ogg_;
  skippedPage_ = -1;
  positionFromPts_ = true;
  lostPosition_ = false;
  return true;
}

}  // namespace libav
