// The audio file reader on arbitrary bytes. The first byte picks the file's extension (and with it the file
// class: WAV, MPEG, or the Audio File Library's formats), the second the output format; the rest is the
// file. The reader identifies it, opens it in that format and in its own, and reads a bounded amount with
// seeks back and forth; then the sample window opens it and reads across its ends.
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/WaveReader.h"
#include "audio/hwav.h"
#include "core/hfile.h"

namespace {

const char* const kExtensions[] = {"wav", "mp3", "mp2", "aiff", "aifc", "au", "snd", "sf"};

struct Output {
  uint32_t rate;
  uint16_t channels, bits;
};
const Output kOutputs[] = {{22050, 1, 16}, {44100, 2, 16}, {8000, 1, 8}, {48000, 3, 32}, {11025, 2, 8}};

std::string ScratchPath(const char* extension) {
  static const std::string base = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/rz-fuzz-reader-" + std::to_string(getpid()) + ".";
  }();
  return base + extension;
}

// Reads at most 64 KB of output in four blocks of at most 1024 frames (fewer when a frame is large: the work
// of an input stays bounded whatever its channel count, at about a millisecond).
void ReadSome(TWaveReader& reader) {
  const uint32_t block = std::max<uint32_t>(1, reader.OutputFormat().blockAlign);
  const uint32_t frames = std::clamp<uint32_t>(16384 / block, 1, 1024);
  std::vector<uint8_t> buffer(size_t(frames) * block);
  uint32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t n = reader.Read(buffer.data(), frames);
    if (n > frames) std::abort();
    if (n == 0) break;
    total += n;
  }
  // The Audio File Library sets up buffers of whole frames on every seek: with thousands of channels a seek
  // costs seconds under the sanitizers, so such inputs are read but not sought, to keep the fuzzer's pace.
  if (reader.FileFormat().channels > 256) return;
  reader.Seek(total / 3);
  reader.Read(buffer.data(), frames);
  reader.Seek(reader.OutputLength());
  if (reader.Read(buffer.data(), std::min<uint32_t>(16, frames)) != 0) std::abort();  // nothing after the end
  reader.Seek(0);
  reader.Read(buffer.data(), std::min<uint32_t>(100, frames));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const char* extension = kExtensions[data[0] % std::size(kExtensions)];
  const Output output = kOutputs[data[1] % std::size(kOutputs)];
  const std::string path = ScratchPath(extension);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 2, 1, size - 2, f);
    std::fclose(f);
  } else {
    return 0;
  }
  // The sample window decodes up to a whole window (131072 samples) when it opens: a few kilobytes of
  // low-rate MPEG make seconds of sound, milliseconds of work. Long sounds go through the window in one
  // input of sixteen (the ones whose second byte has its top four bits set), short ones always.
  bool throughWindow = (data[1] & 0xF0) == 0xF0;
  {
    TWaveReader reader;
    if (reader.Identify(path)) {
      const TWaveReader::TFileFormat& format = reader.FileFormat();
      throughWindow = throughWindow ||
                      uint64_t(format.frames) * 22050 <= (uint64_t(1) << 15) * std::max<uint32_t>(format.rate, 1);
      if (reader.OpenStream(output.rate, output.channels, output.bits)) ReadSome(reader);
      reader.CloseStream();
      if (reader.OpenStreamNative()) ReadSome(reader);
    }
  }
  if (throughWindow) {
    TPtr<hfile> file = MakeFilePtr(path);
    hwav window;
    if (window.Open(file) == hwav::hwOk) {
      std::vector<int> samples(5000);
      const int32_t length = window.Length();
      if (length < 0) std::abort();
      window.ReadInto(samples.data(), -100, 5000);
      for (int k = 0; k < 100; ++k)
        if (samples[k] != 0) std::abort();  // before the start: zeros
      for (int32_t at : {length - 2000, length / 2, 0, 70000}) window.ReadInto(samples.data(), at, 5000);
      window.ReadInto(samples.data(), length, 5000);
      for (int v : samples)
        if (v != 0) std::abort();  // past the end: zeros
    }
  }
  unlink(path.c_str());
  return 0;
}
