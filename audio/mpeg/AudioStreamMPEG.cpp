/*
 * Turns scanned MPEG frames into a byte stream of 16-bit PCM, one frame at a time. The constructor
 * chooses channel selectors and one or two synthesis filters from the output mode, then seeks to 0
 * so a frame is decoded before any read. Read copies from the decoded frame in samples_ and reads
 * the next header when it is used up. Seek finds the target's frame in the header's sample table,
 * resets all decoder state and decodes pre-roll frames before it. readPosition_, decodedEnd_ and
 * remaining_ tie the three together.
 */
#include "audio/mpeg/AudioStreamMPEG.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "audio/mpeg/Layer12Decoder.h"
#include "audio/mpeg/THeaderMPEG.h"

static_assert(std::endian::native == std::endian::little, "the decoded stream is little-endian PCM");

namespace {
constexpr uint32_t kPreRollFrames = 16;  // fill the synthesis history, IMDCT overlap and bit reservoir
}

TAudioStreamMPEG::TAudioStreamMPEG(THeaderMPEG& header, unsigned outputMode, float scale) : header_(header) {
  const bool twoChannelFile = header_.FirstHeader().channels == 2;
  unsigned filters = 1;
  // A one-channel file uses selector 1 for every layer, whatever mode was asked for.
  if (!twoChannelFile) {
    selector12_ = selector3_ = 1;
  } else if (outputMode == kMpegFirstChannel || outputMode == kMpegSecondChannel) {
    selector12_ = selector3_ = outputMode;
  } else if (outputMode == kMpegMixDown) {
    mixDown_ = true;
    filters = 2;
    selector12_ = 0;
    selector3_ = 3;
  } else {
    // Any other mode on a two-channel file gives interleaved stereo.
    twoChannelOutput_ = true;
    filters = 2;
  }
  first_ = std::make_unique<SynthesisFilter>(0, scale);
  if (filters == 2) second_ = std::make_unique<SynthesisFilter>(1, scale);

  Seek(0);
}

TAudioStreamMPEG::~TAudioStreamMPEG() = default;

bool TAudioStreamMPEG::Failed() const { return header_.SourceFailed(); }

uint32_t TAudioStreamMPEG::GetSize() const {
  // Track samples times 2 or 4 bytes, clamped to the largest 32-bit size.
  const uint64_t size = uint64_t{header_.TrackSamples()} * BytesPerSampleFrame();
  return static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
}

void TAudioStreamMPEG::DecodeFrame() {
  const mpeg::MpegFrameHeader& h = header_.Header();
  const unsigned sampleFrames = h.SamplesPerFrame();
  decodedEnd_ = sampleFrames * BytesPerSampleFrame();

  // The layer III decoder keeps state across frames, so it is rebuilt only when the layer changes.
  if (h.layer != lastLayer_) {
    if (h.layer == 3)
      layer3_ = CreateLayerIIIDecoder(header_, *first_, twoChannelOutput_ ? second_.get() : nullptr, out_, selector3_);
    else
      layer3_.reset();
    lastLayer_ = h.layer;
  }

  bool decoded;
  if (h.layer == 3) {
    out_.Reset(samples_, twoChannelOutput_ ? 2 : 1, std::size(samples_));
    decoded = layer3_ && layer3_->Decode();
  } else {
    out_.Reset(samples_, second_ ? 2 : 1, std::size(samples_));
    decoded = DecodeLayer12Frame(header_, selector12_, *first_, second_.get(), out_);
    if (decoded && mixDown_) {
      // Averages each interleaved pair in place: slot i is written after reading slots 2i and
      // 2i+1, which lie at or after i, e.g. 1000 and -200 give 400.
      for (unsigned i = 0; i < sampleFrames; ++i)
        samples_[i] = static_cast<int16_t>((int32_t{samples_[2 * i]} + samples_[2 * i + 1]) >> 1);
    }
  }
  // A frame that fails to decode becomes silence of its full length, so byte positions stay in
  // step.
  if (!decoded) std::memset(samples_, 0, decodedEnd_);
}

// Positions count from the start of the track; the decoded samples before it (a gapless stream's delays)
// are decoded and passed over.
bool TAudioStreamMPEG::Seek(uint32_t position) {
  const uint32_t trackSample = position / BytesPerSampleFrame();
  const std::vector<uint32_t>& table = header_.SampleTable();
  if (trackSample >= header_.TrackSamples() || table.empty()) {
    ended_ = true;
    return false;
  }
  const uint32_t sample = trackSample + header_.StartSample();
  // The last frame starting at or before the sample: table {0, 1152, 2304} and sample 1500 give
  // frame 1.
  const uint32_t target = static_cast<uint32_t>(std::upper_bound(table.begin(), table.end(), sample) - table.begin()) - 1;

  first_->Reset();
  if (second_) second_->Reset();
  if (layer3_) layer3_->Reset();

  // Pre-roll: target 20 starts decoding at frame 4, target 10 at frame 0; the output of those
  // frames is overwritten.
  uint32_t frame = target > kPreRollFrames ? target - kPreRollFrames : 0;
  if (!header_.SeekToFrame(frame)) {
    ended_ = true;
    return false;
  }
  for (; frame < target; ++frame) {
    DecodeFrame();
    if (!header_.ReadHeader()) {
      ended_ = true;
      return false;
    }
  }
  DecodeFrame();
  const uint32_t bytes = BytesPerSampleFrame();
  // Sample 1500 in a frame starting at 1152, stereo: (1500 - 1152) * 4 = 1392 bytes, plus any byte
  // offset within the sample frame.
  readPosition_ = (sample - table[target]) * bytes + position % bytes;
  remaining_ = uint64_t{header_.TrackSamples()} * bytes - position;
  ended_ = false;
  return true;
}

uint32_t TAudioStreamMPEG::Read(void* destination, uint32_t count) {
  if (ended_) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  // Clamping to remaining_ stops reads at the track's end even when more frames follow.
  if (count > remaining_) count = static_cast<uint32_t>(remaining_);
  while (done < count) {
    if (readPosition_ >= decodedEnd_) {
      if (!header_.ReadHeader()) {
        ended_ = true;
        break;
      }
      DecodeFrame();
      readPosition_ = 0;
    }
    const uint32_t n = std::min(count - done, decodedEnd_ - readPosition_);
    std::memcpy(out + done, reinterpret_cast<const uint8_t*>(samples_) + readPosition_, n);
    readPosition_ += n;
    done += n;
  }
  remaining_ -= done;
  if (remaining_ == 0) ended_ = true;
  return done;
}
