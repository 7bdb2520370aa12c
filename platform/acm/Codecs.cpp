/*
 * Turns a stored WAV format block into a CodecFormat and opens a libavcodec decoder for it.
 * DescribeCodecFormat reads the fixed header through ParseWaveFormat and resolves an extensible
 * block to its inner tag. It then checks the block size against the channel count, derives
 * per-block sample counts and partial-block rules for each served tag, and accepts the format only
 * when the loaded library has a decoder. OpenDecoder copies a described format's header fields and
 * extra bytes into a fresh context. CodecFormat.extra points into the caller's block, so that
 * block must outlive the format until OpenDecoder has copied it.
 */
#include "platform/acm/Codecs.h"

#include <algorithm>
#include <cstring>

#include "platform/base/ByteReader.h"

namespace {

inline constexpr uint16_t WAVE_FORMAT_ADPCM = 0x0002;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr uint16_t WAVE_FORMAT_ALAW = 0x0006;
inline constexpr uint16_t WAVE_FORMAT_MULAW = 0x0007;
inline constexpr uint16_t WAVE_FORMAT_IMA_ADPCM = 0x0011;
inline constexpr uint16_t WAVE_FORMAT_YAMAHA_ADPCM = 0x0020;
inline constexpr uint16_t WAVE_FORMAT_GSM610 = 0x0031;
inline constexpr uint16_t WAVE_FORMAT_G726_ADPCM = 0x0045;
inline constexpr uint16_t WAVE_FORMAT_MPEG = 0x0050;
inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x0055;
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

inline constexpr uint32_t kMaxMpegRate = 48000;

// The subformat of an extensible block: a GUID whose first two bytes are a format tag and whose other
// fourteen are fixed.
bool ExtensibleSubformat(const uint8_t* extra, uint32_t size, uint16_t* tag) {
  static const uint8_t kSuffix[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // Needs 22 bytes, since the tag sits at offset 6 and the fixed part fills offsets 8 to 21; extra
  // is null only when size is 0, which fails the size check first.
  if (size < 22 || std::memcmp(extra + 8, kSuffix, sizeof kSuffix) != 0) return false;
  *tag = platform::ByteReader(extra, size).Le16At(6);
  return true;
}

// 8-bit PCM maps to the unsigned codec and wider widths to signed little-endian; any other width
// is refused.
AVCodecID PcmCodec(uint16_t bits) {
  switch (bits) {
    case 8: return AV_CODEC_ID_PCM_U8;
    case 16: return AV_CODEC_ID_PCM_S16LE;
    case 24: return AV_CODEC_ID_PCM_S24LE;
    case 32: return AV_CODEC_ID_PCM_S32LE;
    default: return AV_CODEC_ID_NONE;
  }
}

AVCodecID FloatCodec(uint16_t bits) {
  return bits == 32 ? AV_CODEC_ID_PCM_F32LE : bits == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_NONE;
}

}  // namespace

WAVEFORMATEX ParseWaveFormat(const uint8_t* block, uint32_t size) {
  WAVEFORMATEX f;
  // A block shorter than the fixed 16 bytes returns f without reading anything; cbSize reads 0
  // when the 2 bytes after them are absent.
  if (size < 16) return f;
  platform::ByteReader fields(block, size);
  f.wFormatTag = fields.Le16();
  f.nChannels = fields.Le16();
  f.nSamplesPerSec = fields.Le32();
  f.nAvgBytesPerSec = fields.Le32();
  f.nBlockAlign = fields.Le16();
  f.wBitsPerSample = fields.Le16();
  f.cbSize = size >= 18 ? fields.Le16() : 0;
  return f;
}

bool DescribeCodecFormat(const uint8_t* block, uint32_t size, CodecFormat* out) {
  if (!block || size < 16) return false;
  CodecFormat f;
  f.header = ParseWaveFormat(block, size);
  const WAVEFORMATEX& h = f.header;
  if (h.nChannels == 0 || h.nSamplesPerSec == 0 || h.nBlockAlign == 0) return false;
  // The extra bytes are capped both by cbSize and by what the block really holds, so a cbSize
  // larger than the rest of the block is cut to that rest.
  if (size > kWaveFormatBytes) {
    f.extra = block + kWaveFormatBytes;
    f.extraSize = std::min<uint32_t>(h.cbSize, size - kWaveFormatBytes);
  }
  const uint32_t ch = h.nChannels, align = h.nBlockAlign;
  uint16_t tag = h.wFormatTag;
  uint16_t bits = h.wBitsPerSample;
  // An extensible block is decoded as its inner tag, and only the four plain sample formats are
  // accepted inside it.
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    if (!ExtensibleSubformat(f.extra, f.extraSize, &tag)) return false;
    if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT && tag != WAVE_FORMAT_ALAW &&
        tag != WAVE_FORMAT_MULAW)
      return false;
  }
  switch (tag) {
    case WAVE_FORMAT_PCM:  // 8- and 16-bit PCM reaches the codec layer only inside an extensible block
    case WAVE_FORMAT_IEEE_FLOAT:
      // For example, 20 bits becomes 24 and 12 becomes 16; the block must then be exactly one such
      // sample per channel, so 2 channels of 24 bits need nBlockAlign 6.
      bits = uint16_t((bits + 7u) / 8u * 8u);  // samples narrower than their bytes are stored left-aligned
      f.codec = tag == WAVE_FORMAT_PCM ? PcmCodec(bits) : FloatCodec(bits);
      if (f.codec == AV_CODEC_ID_NONE || align != ch * (bits / 8)) return false;
      f.samplesPerBlock = 1;
      // Each frame decodes alone, so a trailing piece is usable in whole frames.
      f.partialUnit = align;
      f.suggestedBits = bits == 8 ? 8 : 16;
      break;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
      f.codec = tag == WAVE_FORMAT_ALAW ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW;
      // Each sample is one byte per channel, so an 8-byte block in stereo yields 4 samples.
      if (align % ch != 0) return false;
      f.samplesPerBlock = align / ch;
      f.partialUnit = ch;
      break;
    case WAVE_FORMAT_IMA_ADPCM: {
      f.codec = AV_CODEC_ID_ADPCM_IMA_WAV;
      f.bitsPerCodedSample = bits ? bits : 4;
      // The block must hold more than the per-channel headers. For example, mono at 4 bits with
      // align 256 gives (256 - 4) * 8 / 4 + 1 = 505 samples.
      if (f.bitsPerCodedSample < 2 || f.bitsPerCodedSample > 5 || align <= 4 * ch) return false;
      // A 4-byte header per channel holds the first sample; the rest packs the others.
      f.samplesPerBlock = (align - 4 * ch) * 8 / (f.bitsPerCodedSample * ch) + 1;
      f.partialBlock = 4 * ch;
      break;
    }
    case WAVE_FORMAT_ADPCM:
      f.codec = AV_CODEC_ID_ADPCM_MS;
      f.bitsPerCodedSample = 4;
      // Stereo with align 512 gives (512 - 14) * 2 / 2 + 2 = 500 samples per block.
      if (align <= 7 * ch || ch > 2) return false;
      // A 7-byte header per channel holds the first two samples.
      f.samplesPerBlock = (align - 7 * ch) * 2 / ch + 2;
      f.partialBlock = 7 * ch;
      break;
    case WAVE_FORMAT_GSM610:
      f.codec = AV_CODEC_ID_GSM_MS;
      // Only the mono layout whose 65-byte block decodes to 320 samples is accepted.
      if (ch != 1 || align != 65) return false;
      f.samplesPerBlock = 320;
      break;
    case WAVE_FORMAT_YAMAHA_ADPCM:
      f.codec = AV_CODEC_ID_ADPCM_YAMAHA;
      f.bitsPerCodedSample = 4;
      if (align % ch != 0) return false;
      // Two 4-bit samples per byte are shared among the channels, so align 4 in stereo gives 4
      // samples.
      f.samplesPerBlock = align * 2 / ch;
      f.partialUnit = ch;
      break;
    case WAVE_FORMAT_G726_ADPCM:
      f.codec = AV_CODEC_ID_ADPCM_G726;
      f.bitsPerCodedSample = bits;
      if (ch != 1 || bits < 2 || bits > 5) return false;
      // Leftover bits are dropped: align 60 at 3 bits gives 60 * 8 / 3 = 160 samples.
      f.samplesPerBlock = align * 8 / bits;
      f.partialUnit = 1;
      break;
    case WAVE_FORMAT_MPEG:
    case WAVE_FORMAT_MPEGLAYER3:
      // MPEG audio has one or two channels at 48000 Hz at most. A damaged block claiming more would also
      // size the decoded buffer for its channel count: hundreds of megabytes for a file of a few bytes.
      if (ch > 2 || h.nSamplesPerSec > kMaxMpegRate) return false;
      // samplesPerBlock stays 0 because MPEG frames are not fixed blocks and are split by a
      // parser.
      f.codec = tag == WAVE_FORMAT_MPEG ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3;
      break;
    default:
      return false;
  }
  // A tag the library cannot decode is refused here rather than in OpenDecoder; out is written
  // only on success.
  const LibavFunctions* const av = Libav();
  if (!av || !av->avcodec_find_decoder(f.codec)) return false;
  *out = f;
  return true;
}

AVCodecContext* OpenDecoder(const CodecFormat& f) {
  const LibavFunctions* const av = Libav();
  if (!av) return nullptr;
  const AVCodec* codec = av->avcodec_find_decoder(f.codec);
  if (!codec) return nullptr;
  AVCodecContext* ctx = av->avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  // A rate above INT32_MAX is clamped because the context field is an int.
  ctx->sample_rate = int(std::min<uint32_t>(f.header.nSamplesPerSec, INT32_MAX));
  av->av_channel_layout_default(&ctx->ch_layout, f.header.nChannels);
  ctx->block_align = f.header.nBlockAlign;
  ctx->bits_per_coded_sample = f.bitsPerCodedSample;
  ctx->bit_rate = int64_t(f.header.nAvgBytesPerSec) * 8;
  if (f.extraSize > 0) {
    // The copy goes into zeroed memory with libavcodec's input padding after it, which decoders
    // may read past the data; the context owns the copy and frees it with itself.
    ctx->extradata = static_cast<uint8_t*>(av->av_mallocz(f.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx->extradata) {
      av->avcodec_free_context(&ctx);
      return nullptr;
    }
    std::memcpy(ctx->extradata, f.extra, f.extraSize);
    ctx->extradata_size = int(f.extraSize);
  }
  // Every failure after allocation frees the context, so the caller gets either an open context or
  // null.
  if (av->avcodec_open2(ctx, codec, nullptr) < 0) {
    av->avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}
