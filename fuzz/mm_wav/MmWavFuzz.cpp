// The WAV reader of the virtual sound input on arbitrary bytes. What it accepts must be a PCM format with
// the data cut to what the file holds; and the header that the virtual output's sink writes for a format
// must read back as that format with the bytes that were appended.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "platform/mm/WavFile.h"

namespace {

using platform::WaveFormat;
using platform::mmdetail::ReadPcmWav;
using platform::mmdetail::WavFileSink;

std::string WavScratchPath() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/rz-fuzz-mm-wav-" + std::to_string(getpid()) + ".wav";
  }();
  return path;
}

void ReadAsFile(const uint8_t* data, size_t size) {
  const int fd = memfd_create("fuzz.wav", MFD_CLOEXEC);
  if (fd < 0) return;
  if (size > 0 && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  WaveFormat format;
  std::vector<char> samples;
  // A small limit as well as the default, so that the refusal of large files is reached too.
  const uint64_t limit = size % 2 ? uint64_t(size) : uint64_t(256) << 20;
  if (ReadPcmWav(path, format, samples, limit)) {
    if (format.formatTag != platform::WAVE_FORMAT_PCM) std::abort();
    // The data lies inside the file, after at least the RIFF header, a 16-byte format and the data header.
    if (samples.size() + 44 > size) std::abort();
  }
  close(fd);
}

// The first bytes make a format, the rest is the data: written by the sink, read by the reader.
void WriteAndReadBack(const uint8_t* data, size_t size) {
  if (size < 12) return;
  WaveFormat format;
  format.channels = static_cast<uint16_t>(data[0] | data[1] << 8);
  format.samplesPerSec = static_cast<uint32_t>(data[2] | data[3] << 8 | data[4] << 16 | uint32_t(data[5]) << 24);
  format.avgBytesPerSec = static_cast<uint32_t>(data[6] | data[7] << 8 | data[8] << 16);
  format.blockAlign = static_cast<uint16_t>(data[9] | data[10] << 8);
  format.bitsPerSample = data[11];
  const std::string path = WavScratchPath();
  std::vector<char> body(data + 12, data + size);
  {
    WavFileSink sink;
    if (!sink.Create(path, format)) return;
    // In two pieces, as a player hands over its buffers.
    const uint32_t half = static_cast<uint32_t>(body.size() / 2);
    sink.Append(body.data(), half);
    sink.Append(body.data() + half, static_cast<uint32_t>(body.size() - half));
  }
  WaveFormat back;
  std::vector<char> samples;
  if (!ReadPcmWav(path, back, samples)) std::abort();
  if (back.channels != format.channels || back.samplesPerSec != format.samplesPerSec ||
      back.avgBytesPerSec != format.avgBytesPerSec || back.blockAlign != format.blockAlign ||
      back.bitsPerSample != format.bitsPerSample || samples != body)
    std::abort();
  unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAsFile(data, size);
  WriteAndReadBack(data, size);
  return 0;
}
