// Scans and decodes arbitrary bytes as an MPEG audio file: every output mode (the first byte's low bits),
// sequential reading of a few frames after the stream's own first one, then one seek (to the middle, the
// last byte, the end or near the start, by the first byte's next two bits) and a short read. Nothing may
// crash, hang or allocate beyond the small per-stream buffers.
//
// The work of an input is bounded by frames, not bytes: the sequential read stops after 4608 samples, four
// frames of 1152 (eight of the lower rates' layer III, twelve of layer I), enough for layer III's bit
// reservoir to reach back across frames and for every frame kind to follow another; a seek decodes the
// sixteen frames before its target. The later frames of a longer input are reached by the seeks to the
// middle and the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "audio/mpeg/FileMPEG.h"

namespace {

constexpr uint32_t kSequentialSamples = 4 * 1152;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned mode = data[0] & 3u;
  TFileMPEG file(mpeg::MakeMemorySource(data + 1, size - 1));
  auto stream = file.CreateStream(mode);
  if (!stream) return 0;
  static uint8_t buffer[16384];
  const uint32_t total = stream->GetSize();
  const uint32_t bytesPerSample = file.TotalSamples() ? std::max<uint32_t>(1, total / file.TotalSamples()) : 2;
  const uint32_t limit = kSequentialSamples * bytesPerSample;
  uint32_t read = 0;
  for (uint32_t n; read < limit && (n = stream->Read(buffer, std::min<uint32_t>(sizeof buffer, limit - read))) > 0;)
    read += n;
  if (read > total) __builtin_trap();  // the stream never delivers more than its size
  const uint32_t targets[] = {total / 2 + 1, total - 1, total, 3u};
  if (stream->Seek(targets[data[0] >> 2 & 3])) stream->Read(buffer, 2048);
  return 0;
}
