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
#include "fuzz/NoCoverage.h"

namespace {

const char* const kExtensions[] = {"wav", "mp3", "mp2", "aiff", "aifc", "au", "snd", "sf"};

struct Output {
  uint32_t rate;
  uint16_t channels, bits;
};
const Output kOutputs[] = {{22050, 1, 16}, {44100, 2, 16}, {8000, 1, 8}, {48000, 3, 32}, {11025, 2, 8}};

std::string ReaderScratchPath(const char* extension) {
  static const std::string base = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/rz-fuzz-reader-" + std::to_string(getpid()) + ".";
  }();
  return base + extension;
}

// The buffers of the reads, made once: a fresh buffer of tens of kilobytes per input costs the sanitizer's
// allocator fresh pages every time.
std::vector<uint8_t>& Buffer(size_t bytes) {
  static auto* buffer = new std::vector<uint8_t>;
  if (buffer->size() < bytes) buffer->resize(bytes);
  return *buffer;
}

RZ_NO_COVERAGE bool AllZero(const int* samples, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (samples[i] != 0) return false;
  return true;
}

// Reads at most 64 KB in four blocks of at most 1024 frames, fewer when a frame (of the output or of the
// file) is large: the work of an input stays bounded whatever its channel count, at about a millisecond.
void ReadSome(TWaveReader& reader) {
  const TWaveReader::TFileFormat& file = reader.FileFormat();
  const uint32_t fileBlock = uint32_t(file.channels) * std::max<uint32_t>(1, file.bits / 8);
  const uint32_t block = std::max<uint32_t>({1, reader.OutputFormat().blockAlign, fileBlock});
  const uint32_t frames = std::clamp<uint32_t>(16384 / block, 1, 1024);
  uint8_t* buffer = Buffer(size_t(frames) * std::max<uint32_t>(1, reader.OutputFormat().blockAlign)).data();
  uint32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t n = reader.Read(buffer, frames);
    if (n > frames) std::abort();
    if (n == 0) break;
    total += n;
  }
  // The Audio File Library sets up buffers of whole frames on every seek: with thousands of channels a seek
  // costs seconds under the sanitizers, so such inputs are read but not sought, to keep the fuzzer's pace.
  if (reader.FileFormat().channels > 256) return;
  reader.Seek(total / 3);
  reader.Read(buffer, frames);
  reader.Seek(reader.OutputLength());
  if (reader.Read(buffer, std::min<uint32_t>(16, frames)) != 0) std::abort();  // nothing after the end
  reader.Seek(0);
  reader.Read(buffer, std::min<uint32_t>(100, frames));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const char* extension = kExtensions[data[0] % std::size(kExtensions)];
  const Output output = kOutputs[data[1] % std::size(kOutputs)];
  const std::string path = ReaderScratchPath(extension);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 2, 1, size - 2, f);
    std::fclose(f);
  } else {
    return 0;
  }
  // The sample window decodes up to a whole window (131072 samples) when it opens: a few kilobytes of
  // low-rate MPEG make seconds of sound, milliseconds of work; and it opens the file anew, scan and first
  // frame included. Long sounds go through the window in one input of sixteen (the ones whose second byte
  // has its top four bits set), short ones (up to 2^13 samples at the window's 22050 a second, a dozen
  // MPEG frames; its whole-file reads are the same at any length) in one of two (that byte's bit 4 set).
  // Sounds of more than 256 channels never do: the window takes them through the same down-mix as the
  // reads above, and every opening and closing of such a file costs the Audio File Library milliseconds of
  // whole-frame buffers.
  bool throughWindow = (data[1] & 0xF0) == 0xF0;
  {
    TWaveReader reader;
    if (reader.Identify(path)) {
      const TWaveReader::TFileFormat& format = reader.FileFormat();
      const bool isShort = uint64_t(format.frames) * 22050 <= (uint64_t(1) << 13) * std::max<uint32_t>(format.rate, 1);
      throughWindow = (throughWindow || (isShort && (data[1] & 0x10))) && format.channels <= 256;
      if (reader.OpenStream(output.rate, output.channels, output.bits)) ReadSome(reader);
      reader.CloseStream();
      if (reader.OpenStreamNative()) ReadSome(reader);
    }
  }
  if (throughWindow) {
    TPtr<hfile> file = MakeFilePtr(path);
    hwav window;
    if (window.Open(file) == hwav::hwOk) {
      static int samples[5000];
      const int32_t length = window.Length();
      if (length < 0) std::abort();
      window.ReadInto(samples, -100, 5000);
      if (!AllZero(samples, 100)) std::abort();  // before the start: zeros
      for (int32_t at : {length - 2000, length / 2, 0, 70000}) window.ReadInto(samples, at, 5000);
      window.ReadInto(samples, length, 5000);
      if (!AllZero(samples, 5000)) std::abort();  // past the end: zeros
    }
  }
  unlink(path.c_str());
  return 0;
}
