// Scans and decodes arbitrary bytes as an MPEG audio file: every output mode, sequential reading and a
// few seeks. Nothing may crash, hang or allocate beyond the small per-stream buffers.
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
  for (uint32_t n; (n = stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0;) read += n;
  if (read > total) __builtin_trap();  // the stream never delivers more than its size
  for (uint32_t p : {total / 2 + 1, total - 1, total, 3u}) {
    if (stream->Seek(p)) stream->Read(buffer.data(), 5000);
  }
  return 0;
}
