#include "platform/acm/Acm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/acm/Codecs.h"

namespace {

// The codec library's functions where a decoder has been opened, so that they are loaded.
const LibavFunctions& Av() { return *Libav(); }

}  // namespace

struct AcmStream {
  CodecFormat format;
  uint16_t targetBits = 16;
  AVCodecContext* ctx = nullptr;
  AVCodecParserContext* parser = nullptr;  // for data that is not a sequence of fixed blocks
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  bool drained = false;                    // the decoder has been told the data ended
  std::vector<uint8_t> pending;            // decoded bytes that did not fit the last destination
  size_t pendingPos = 0;
  std::vector<uint8_t> scratch;            // one packet with the padding the decoders may read past its end

  ~AcmStream() {
    if (parser) Av().av_parser_close(parser);
    Av().av_frame_free(&frame);
    Av().av_packet_free(&packet);
    Av().avcodec_free_context(&ctx);
  }
};

namespace {

bool TargetMatches(const CodecFormat& f, const WAVEFORMATEX* t) {
  if (!t || t->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (t->nSamplesPerSec != f.header.nSamplesPerSec || t->nChannels != f.header.nChannels) return false;
  if (t->wBitsPerSample != 8 && t->wBitsPerSample != 16) return false;
  const uint32_t align = uint32_t(t->nChannels) * (t->wBitsPerSample / 8);
  return t->nBlockAlign == align && t->nAvgBytesPerSec == uint64_t(align) * t->nSamplesPerSec;
}

int32_t FromFloat(double v) { return int32_t(std::clamp<double>(std::lrint(v * 32768.0), -32768.0, 32767.0)); }

// Writes the samples of one channel (at first, then every step samples of the frame's data of type Sample)
// at 16-bit scale into the target's bytes (stride apart), 8 or 16 bits wide.
template <class Sample, class ToSixteenBits>
void PutChannel(const uint8_t* data, size_t first, size_t step, int count, uint8_t* out, size_t stride,
                bool eightBits, ToSixteenBits toSixteenBits) {
  const Sample* in = reinterpret_cast<const Sample*>(data) + first;
  for (int i = 0; i < count; ++i, in += step, out += stride) {
    const int32_t x = toSixteenBits(*in);
    if (eightBits) {
      out[0] = uint8_t((x >> 8) + 128);
    } else {
      out[0] = uint8_t(x & 0xFF);
      out[1] = uint8_t((x >> 8) & 0xFF);
    }
  }
}

// Appends a decoded frame, in any of libavcodec's sample formats, to the pending bytes in the target format.
// Channels the decoder did not deliver are silent. The format is looked at once a frame and each channel
// converted in one loop: a conversion per sample through the library's format queries was most of the
// time of decoding a short file.
void AppendFrame(AcmStream* s, const AVFrame* frame) {
  const int channels = s->format.header.nChannels;
  const int delivered = frame->ch_layout.nb_channels;
  const int have = std::min(delivered, channels);
  const bool eightBits = s->targetBits == 8;
  const size_t width = eightBits ? 1 : 2, stride = size_t(channels) * width;
  const size_t start = s->pending.size();
  s->pending.resize(start + size_t(frame->nb_samples) * stride, eightBits ? 0x80 : 0x00);
  const auto fmt = AVSampleFormat(frame->format);
  const bool planar = Av().av_sample_fmt_is_planar(fmt);
  const AVSampleFormat packed = Av().av_get_packed_sample_fmt(fmt);
  for (int c = 0; c < have; ++c) {
    const uint8_t* data = frame->extended_data[planar ? c : 0];
    const size_t first = planar ? 0 : size_t(c), step = planar ? 1 : size_t(delivered);
    uint8_t* out = s->pending.data() + start + size_t(c) * width;
    const int n = frame->nb_samples;
    switch (packed) {
      case AV_SAMPLE_FMT_U8:
        PutChannel<uint8_t>(data, first, step, n, out, stride, eightBits, [](uint8_t v) { return (int32_t(v) - 128) * 256; });
        break;
      case AV_SAMPLE_FMT_S16:
        PutChannel<int16_t>(data, first, step, n, out, stride, eightBits, [](int16_t v) { return int32_t(v); });
        break;
      case AV_SAMPLE_FMT_S32:
        PutChannel<int32_t>(data, first, step, n, out, stride, eightBits, [](int32_t v) { return v >> 16; });
        break;
      case AV_SAMPLE_FMT_S64:
        PutChannel<int64_t>(data, first, step, n, out, stride, eightBits, [](int64_t v) { return int32_t(v >> 48); });
        break;
      case AV_SAMPLE_FMT_FLT:
        PutChannel<float>(data, first, step, n, out, stride, eightBits, [](float v) { return FromFloat(v); });
        break;
      case AV_SAMPLE_FMT_DBL:
        PutChannel<double>(data, first, step, n, out, stride, eightBits, [](double v) { return FromFloat(v); });
        break;
      default:
        break;  // a format of no known width: silent, as the channels not delivered
    }
  }
}

void ReceiveFrames(AcmStream* s) {
  while (Av().avcodec_receive_frame(s->ctx, s->frame) == 0) {
    AppendFrame(s, s->frame);
    Av().av_frame_unref(s->frame);
  }
}

// Decodes one packet; a packet the decoder rejects as damaged is consumed without output.
void DecodePacket(AcmStream* s, const uint8_t* data, uint32_t size) {
  s->scratch.assign(data, data + size);
  s->scratch.resize(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  s->packet->data = s->scratch.data();
  s->packet->size = int(size);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int r = Av().avcodec_send_packet(s->ctx, s->packet);
    if (r == AVERROR(EAGAIN)) {
      ReceiveFrames(s);
      continue;
    }
    break;
  }
  ReceiveFrames(s);
}

void Drain(AcmStream* s) {
  if (s->drained) return;
  if (s->parser) {  // the parser holds the last frame until told the data ended
    uint8_t* out = nullptr;
    int outSize = 0;
    Av().av_parser_parse2(s->parser, s->ctx, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) DecodePacket(s, out, uint32_t(outSize));
  }
  Av().avcodec_send_packet(s->ctx, nullptr);
  ReceiveFrames(s);
  s->drained = true;
}

void Restart(AcmStream* s) {
  Av().avcodec_flush_buffers(s->ctx);
  if (s->parser) {
    Av().av_parser_close(s->parser);
    s->parser = Av().av_parser_init(s->format.codec);
  }
  s->drained = false;
  s->pending.clear();
  s->pendingPos = 0;
}

uint32_t TakePending(AcmStream* s, uint8_t* dst, uint32_t room) {
  const size_t n = std::min<size_t>(room, s->pending.size() - s->pendingPos);
  if (n == 0) return 0;
  std::memcpy(dst, s->pending.data() + s->pendingPos, n);
  s->pendingPos += n;
  if (s->pendingPos == s->pending.size()) {
    s->pending.clear();
    s->pendingPos = 0;
  }
  return uint32_t(n);
}

bool HasPending(const AcmStream* s) { return s->pendingPos < s->pending.size(); }

// Decoded bytes per source block in the target format.
uint64_t BytesPerBlock(const AcmStream* s) {
  return uint64_t(s->format.samplesPerBlock) * s->format.header.nChannels * (s->targetBits / 8);
}

}  // namespace

MMRESULT acmFormatSuggest(HACMDRIVER, const uint8_t* source, uint32_t sourceSize, WAVEFORMATEX* target,
                          uint32_t flags) {
  if (!target) return MMSYSERR_INVALPARAM;
  CodecFormat f;
  if (!DescribeCodecFormat(source, sourceSize, &f)) return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && target->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && target->nSamplesPerSec != f.header.nSamplesPerSec)
    return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && target->nChannels != f.header.nChannels) return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) && target->wBitsPerSample != 8 && target->wBitsPerSample != 16)
    return ACMERR_NOTPOSSIBLE;
  AVCodecContext* probe = OpenDecoder(f);
  if (!probe) return ACMERR_NOTPOSSIBLE;
  Av().avcodec_free_context(&probe);
  WAVEFORMATEX t;
  t.wFormatTag = WAVE_FORMAT_PCM;
  t.nChannels = f.header.nChannels;
  t.nSamplesPerSec = f.header.nSamplesPerSec;
  t.wBitsPerSample = (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) ? target->wBitsPerSample : f.suggestedBits;
  // A PCM format whose block alignment or byte rate does not fit its fields cannot be described.
  const uint32_t align = uint32_t(t.nChannels) * (t.wBitsPerSample / 8);
  if (align > UINT16_MAX || uint64_t(align) * t.nSamplesPerSec > UINT32_MAX) return ACMERR_NOTPOSSIBLE;
  t.nBlockAlign = uint16_t(align);
  t.nAvgBytesPerSec = align * t.nSamplesPerSec;
  t.cbSize = 0;
  *target = t;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, const uint8_t* source, uint32_t sourceSize,
                       const WAVEFORMATEX* target, void*, uintptr_t, uintptr_t, uint32_t flags) {
  if (stream) *stream = nullptr;
  if (flags & ACM_STREAMOPENF_ASYNC) return MMSYSERR_INVALFLAG;
  const bool query = flags & ACM_STREAMOPENF_QUERY;
  if (!query && !stream) return MMSYSERR_INVALPARAM;
  CodecFormat f;
  if (!DescribeCodecFormat(source, sourceSize, &f) || !TargetMatches(f, target)) return ACMERR_NOTPOSSIBLE;
  AVCodecContext* ctx = OpenDecoder(f);
  if (!ctx) return ACMERR_NOTPOSSIBLE;
  f.extra = nullptr;  // the decoder keeps its own copy; the caller's block may go away
  f.extraSize = 0;
  if (query) {
    Av().avcodec_free_context(&ctx);
    return MMSYSERR_NOERROR;
  }
  auto* s = new (std::nothrow) AcmStream;
  if (!s) {
    Av().avcodec_free_context(&ctx);
    return MMSYSERR_NOMEM;
  }
  s->format = f;
  s->targetBits = target->wBitsPerSample;
  s->ctx = ctx;
  s->packet = Av().av_packet_alloc();
  s->frame = Av().av_frame_alloc();
  if (f.samplesPerBlock == 0) s->parser = Av().av_parser_init(f.codec);
  if (!s->packet || !s->frame || (f.samplesPerBlock == 0 && !s->parser)) {
    delete s;
    return MMSYSERR_NOMEM;
  }
  *stream = s;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM s, uint32_t input, uint32_t* output, uint32_t flags) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!output) return MMSYSERR_INVALPARAM;
  const uint64_t align = s->format.header.nBlockAlign;
  const uint64_t perBlock = BytesPerBlock(s);
  uint64_t n;
  if ((flags & ACM_STREAMSIZEF_DESTINATION) == 0) {
    // A parsed stream has no fixed block: allow for the densest frames (1152 samples in 48 bytes).
    n = perBlock ? (input + align - 1) / align * perBlock : uint64_t(input) * 24 * s->format.header.nChannels * 2 + 9216;
  } else {
    n = perBlock ? input / perBlock * align : input / (24 * s->format.header.nChannels * 2);
  }
  if (n > UINT32_MAX) return ACMERR_NOTPOSSIBLE;
  *output = uint32_t(n);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM s, ACMSTREAMHEADER* h, uint32_t) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || !h->pbSrc || !h->pbDst) return MMSYSERR_INVALPARAM;
  if (h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) return MMSYSERR_NOERROR;
  h->preparedSrc = h->pbSrc;
  h->preparedSrcLength = h->cbSrcLength;
  h->preparedDst = h->pbDst;
  h->preparedDstLength = h->cbDstLength;
  h->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM s, ACMSTREAMHEADER* h, uint32_t) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h) return MMSYSERR_INVALPARAM;
  if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  // The buffers must be given back as they were prepared.
  if (h->pbSrc != h->preparedSrc || h->cbSrcLength != h->preparedSrcLength || h->pbDst != h->preparedDst ||
      h->cbDstLength != h->preparedDstLength)
    return MMSYSERR_INVALPARAM;
  h->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
  return MMSYSERR_NOERROR;
}

namespace {

// The conversion proper; it may throw std::bad_alloc from the buffers of decoded bytes.
void Convert(AcmStream* s, ACMSTREAMHEADER* h, uint32_t flags) {
  if (flags & ACM_STREAMCONVERTF_START) Restart(s);

  const bool end = flags & ACM_STREAMCONVERTF_END;
  const uint32_t align = s->format.header.nBlockAlign;
  const uint64_t perBlock = BytesPerBlock(s);
  uint32_t used = 0;
  uint32_t out = TakePending(s, h->pbDst, h->cbDstLength);

  // Feed the decoder while the destination has room; what does not fit waits in the pending bytes.
  while (!HasPending(s) && out < h->cbDstLength && !s->drained) {
    const uint32_t remaining = h->cbSrcLength - used;
    if (s->parser) {
      if (remaining == 0) break;
      uint8_t* packet = nullptr;
      int packetSize = 0;
      const int consumed = Av().av_parser_parse2(s->parser, s->ctx, &packet, &packetSize, h->pbSrc + used,
                                                 int(std::min<uint32_t>(remaining, INT32_MAX)), AV_NOPTS_VALUE,
                                                 AV_NOPTS_VALUE, 0);
      if (consumed <= 0 && packetSize == 0) break;
      used += uint32_t(std::max(consumed, 0));
      if (packetSize > 0) DecodePacket(s, packet, uint32_t(packetSize));
    } else {
      uint32_t n;
      if (remaining >= align) {
        // Whole blocks: one for block codecs, as many as fit the destination for sample codecs.
        const uint64_t fit = std::max<uint64_t>(1, (h->cbDstLength - out) / std::max<uint64_t>(perBlock, 1));
        n = s->format.partialUnit ? uint32_t(std::min<uint64_t>(remaining / align, fit) * align) : align;
      } else if (end && s->format.partialUnit) {
        n = remaining - remaining % s->format.partialUnit;  // the trailing piece, in whole units
        if (n == 0) break;
      } else if (end && s->format.partialBlock && remaining >= s->format.partialBlock) {
        n = remaining;  // a last block cut short: the samples it holds
      } else {
        break;  // part of a block: given back to the caller
      }
      DecodePacket(s, h->pbSrc + used, n);
      used += n;
      out += TakePending(s, h->pbDst + out, h->cbDstLength - out);
      continue;
    }
    out += TakePending(s, h->pbDst + out, h->cbDstLength - out);
  }

  // At the end of the data, once every usable byte is in, the decoder gives up what it still holds.
  const uint32_t left = h->cbSrcLength - used;
  const bool nothingUsable = s->parser ? left == 0
                                       : left < align && !(s->format.partialUnit && left >= s->format.partialUnit) &&
                                             !(s->format.partialBlock && left >= s->format.partialBlock);
  if (end && nothingUsable && !HasPending(s) && !s->drained) Drain(s);
  out += TakePending(s, h->pbDst + out, h->cbDstLength - out);

  h->cbSrcLengthUsed = used;
  h->cbDstLengthUsed = out;
}

}  // namespace

MMRESULT acmStreamConvert(HACMSTREAM s, ACMSTREAMHEADER* h, uint32_t flags) {
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h) return MMSYSERR_INVALPARAM;
  if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  if (h->pbSrc != h->preparedSrc || h->cbSrcLength > h->preparedSrcLength || h->pbDst != h->preparedDst ||
      h->cbDstLength > h->preparedDstLength)
    return MMSYSERR_INVALPARAM;
  h->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
  // Like every call of this API, a conversion answers with a result code: an exception crossing it would
  // leave the caller's stream and its handle behind.
  try {
    Convert(s, h, flags);
  } catch (const std::bad_alloc&) {
    h->cbSrcLengthUsed = 0;
    h->cbDstLengthUsed = 0;
    return MMSYSERR_NOMEM;
  }
  h->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamReset(HACMSTREAM s, uint32_t) {
  if (!s) return MMSYSERR_INVALHANDLE;
  Restart(s);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM s, uint32_t) {
  if (!s) return MMSYSERR_INVALHANDLE;
  delete s;
  return MMSYSERR_NOERROR;
}
