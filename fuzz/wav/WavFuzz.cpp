// The WAV parser and its streams on arbitrary bytes: open the file, make its stream, convert it to the
// sample window's format and read a bounded amount (at most 4 reads of 4096 samples, so that an input
// costs a few milliseconds), with a seek back and forth. One memory file serves every input.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/FileWAV.h"
#include "audio/Pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz.wav", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  {
    TFileWAV file(path);
    if (file.IsOpen() && !file.IsBad() && !file.unsupported) {
      if (auto stream = file.CreateStream()) {
        auto chain = BuildPipeline(stream.get(), file.sampleRate, file.channels, file.bitsPerSample, 22050, 1, 16);
        if (chain) {
          std::vector<int16_t> buffer(4096);
          uint32_t total = 0;
          for (int i = 0; i < 4 && chain->Read(buffer.data(), 4096) > 0; ++i) total += 4096;
          chain->Seek(total / 3);
          chain->Read(buffer.data(), 4096);
          chain->Seek(0);
          chain->Read(buffer.data(), 100);
        }
      }
    }
  }
  return 0;
}
