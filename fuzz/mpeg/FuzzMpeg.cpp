// Scans and decodes arbitrary bytes as an MPEG audio file: every output mode (the first byte's low bits),
// sequential reading of at most 16 KB (a few frames after the stream's own first one), then one seek (to
// the middle, the last byte, the end or near the start, by the first byte's next two bits) and a short read.
// A seek decodes the sixteen frames before its target: four seeks and a whole decoding cost an input
// several milliseconds. Nothing may crash, hang or allocate beyond the small per-stream buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/mpeg/FileMPEG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned mode = data[0] & 3u;
  TFileMPEG file(mpeg::MakeMemorySource(data + 1, size - 1));
  auto stream = file.CreateStream(mode);
  if (!stream) return 0;
  std::vector<uint8_t> buffer(16384);
  const uint32_t total = stream->GetSize();
  uint32_t read = 0;
  for (uint32_t n; read < (16u << 10) && (n = stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0;)
    read += n;
  if (read > total) __builtin_trap();  // the stream never delivers more than its size
  const uint32_t targets[] = {total / 2 + 1, total - 1, total, 3u};
  if (stream->Seek(targets[data[0] >> 2 & 3])) stream->Read(buffer.data(), 2048);
  return 0;
}
