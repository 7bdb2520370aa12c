// The reading of FLAC, Ogg, MP4, Matroska and the other containers of libavformat on arbitrary bytes, from
// memory through the same custom I/O context the files go through: identification (container, first
// audio stream, decoder, first samples, the length stated or counted), then the decoded stream, in the
// file's own format or folded to mono as the analysis reads it: bounded reads, seeks back and forth and
// past the end. Each input's decoding is bounded by a work budget (packets and samples), so that a few
// bytes that claim hours of many channels, or a container that yields packets without end, cost
// milliseconds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/libav/FileLibav.h"

namespace {

// Decoded samples (of every channel) an input may cost, its packets counted as 256 samples each: about
// 16 blocks of a lossy codec's stereo, enough to reach every reading the harness makes.
constexpr uint64_t kWorkBudget = uint64_t(1) << 19;

// The buffer of the reads, made once.
std::vector<uint8_t>& Buffer() {
  static auto* buffer = new std::vector<uint8_t>(16384);
  return *buffer;
}

// Reads at most 16 KB in four pieces: the work of an input stays bounded whatever its frames hold.
uint32_t ReadSome(IAudioStream& stream, uint32_t piece) {
  uint32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t n = stream.Read(Buffer().data(), piece);
    if (n > piece) std::abort();
    if (n == 0) break;
    total += n;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A length the container does not state is counted by decoding: at most 256 blocks of it (four reports
  // of its progress), so that a few bytes claiming long blocks of many channels cost little.
  int reports = 0;
  TFileLibav file(
      data, size,
      [&](int percent) {
        if (percent < 0 || percent > 100) std::abort();
        return ++reports < 4;
      },
      kWorkBudget);
  if (!file.IsOpen()) std::abort();
  if (file.IsBad() || file.IsStopped() || file.IsUnsupported()) return 0;
  if (file.sampleRate == 0 || file.channels == 0 || (file.bitsPerSample != 8 && file.bitsPerSample != 16)) std::abort();
  // The last byte chooses: the file's own frames, or mono at half the rate (folding every channel of two
  // frames into a sample, or of one when the rate is odd).
  const bool mono = size > 0 && (data[size - 1] & 1) != 0;
  const TFileLibav::TDelivered delivered =
      file.DeliveredFor(mono ? std::max<uint32_t>(1, file.sampleRate / 2) : file.sampleRate, mono ? 1 : file.channels);
  bool tooLong = false;
  const auto stream = file.CreateStream(delivered, &tooLong);
  if (!stream) return 0;
  const uint32_t frame = uint32_t(delivered.channels) * (delivered.bits / 8);
  const uint32_t size32 = stream->GetSize();
  const uint32_t frames = delivered.group ? file.frameCount / delivered.group : file.frameCount;
  if (size32 % frame != 0 || size32 / frame != frames) std::abort();
  const uint32_t piece = std::clamp<uint32_t>(4096 / frame, 1, 1024) * frame;
  // A move ahead to the middle and one back (through the container's index for a lossless codec far
  // enough in, otherwise by decoding forward or starting over), then to the end and past it. Every opening
  // of the file costs the decoders' contexts of up to half a megabyte, which the sanitizer's allocator maps
  // afresh: the harness opens it at most three times.
  const uint32_t read = ReadSome(*stream, piece);
  stream->Seek(size32 / 2 / frame * frame);
  stream->Read(Buffer().data(), piece);
  stream->Seek(read / 3 / frame * frame);
  ReadSome(*stream, piece);
  if (stream->Seek(size32)) {
    if (stream->Read(Buffer().data(), std::min<uint32_t>(16, piece)) != 0) std::abort();  // nothing after the end
  }
  if (stream->Seek(size32 + 1)) std::abort();
  return 0;
}
