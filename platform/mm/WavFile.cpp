/*
 * Writes PCM WAV files with a 44-byte header whose two sizes are patched on close. It also reads a
 * whole WAV file into memory, walking its RIFF chunks to find a PCM format and the first data
 * chunk after it. ReadPcmWav reports I/O failures through errno and layout failures through the
 * ContainerRefusal.
 */
#include "platform/mm/WavFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/ByteReader.h"
#include "platform/base/RegularFile.h"
#include "platform/base/RiffWalker.h"

namespace platform::mmdetail {

namespace {

void Put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// The fields of an extensible format up to the sub-format's first two bytes.
constexpr uint64_t kExtensibleFormatBytes = 26;

// After a short write, the loop continues from where it stopped. An error or a zero return gives
// false, with part of the data possibly written.
bool WriteAll(int fd, const char* data, size_t bytes) {
  while (bytes > 0) {
    ssize_t n = ::write(fd, data, bytes);
    if (n <= 0) return false;
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WavFileSink::Create(const std::string& path, const WaveFormat& f) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  char h[44];
  std::memcpy(h, "RIFF", 4);
  // 36 is the header size after its first 8 bytes when the data chunk is empty: 4 for WAVE, 24 for
  // the fmt chunk and 8 for the data chunk header. Close rewrites it.
  Put32(h + 4, 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, WAVE_FORMAT_PCM);
  Put16(h + 22, f.channels);
  Put32(h + 24, f.samplesPerSec);
  Put32(h + 28, f.avgBytesPerSec);
  Put16(h + 32, f.blockAlign);
  Put16(h + 34, f.bitsPerSample);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, 0);
  bytes_ = 0;
  // On failure fd_ goes back to -1, so Append and Close then do nothing.
  if (!WriteAll(fd_, h, sizeof h)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void WavFileSink::Append(const char* data, uint32_t bytes) {
  if (fd_ < 0 || bytes == 0) return;
  // bytes_ grows only when the whole block was written.
  if (WriteAll(fd_, data, bytes)) bytes_ += bytes;
}

void WavFileSink::Close() {
  if (fd_ < 0) return;
  char size[4];
  // After 1000 appended bytes, Close writes 1036 at offset 4 and 1000 at offset 40.
  Put32(size, 36 + bytes_);
  (void)!::pwrite(fd_, size, 4, 4);
  Put32(size, bytes_);
  (void)!::pwrite(fd_, size, 4, 40);
  ::close(fd_);
  fd_ = -1;
}

bool ReadPcmWav(const std::string& path, WaveFormat& format, std::vector<char>& data, uint64_t maxBytes,
                ContainerRefusal* refusal) {
  int fd = platform::OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st;
  const bool statted = ::fstat(fd, &st) == 0;
  // A file larger than maxBytes fails with EFBIG, and a failed fstat keeps its own errno. errno is
  // saved before close and restored afterwards.
  if (!statted || static_cast<uint64_t>(st.st_size) > maxBytes) {
    const int error = statted ? EFBIG : errno;
    ::close(fd);
    errno = error;
    return false;
  }
  std::vector<unsigned char> file(static_cast<size_t>(st.st_size));
  size_t got = 0;
  int readError = 0;
  while (got < file.size()) {
    ssize_t n = ::read(fd, file.data() + got, file.size() - got);
    // An interrupted read is retried. A zero return before the stat size was reached means the
    // file shrank, and this is reported as EIO.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      readError = n < 0 ? errno : EIO;  // an end before the size the file had: it shrank
      break;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != file.size()) {
    errno = readError;
    return false;
  }

  // The RIFF size is not read: the walk goes to the end of the file. Each "fmt " chunk must describe PCM
  // and replaces an earlier one; the first "data" chunk after a format ends the walk.
  RiffLayout layout("WAVE");
  layout.riffSizeEndsWalk = false;
  layout.rules = {
      RiffChunkRule("fmt ")
          .AtLeast(16)
          .WhenShort(RiffShortChunk::kRefuses)
          .Keep(kExtensibleFormatBytes)
          .Checked([](const RiffChunk& chunk, ByteReader& f, ContainerRefusal& fault) {
            // In an extensible format, bytes 24 and 25 of the chunk hold the sub-format's first
            // two bytes, which name the coding. A chunk shorter than 26 bytes is refused because
            // of its cbSize.
            if (f.Le16At(0) == kWaveFormatExtensible) {  // the sub-format's first two bytes name the coding
              if (chunk.available < kExtensibleFormatBytes) {
                fault = ContainerRefusal::Of("fmt ", "cbSize", chunk.Contents() + 16,
                                               "leaves no room for the sub-format", chunk.available);
              } else if (f.Le16At(24) != WAVE_FORMAT_PCM) {
                fault = ContainerRefusal::Of("fmt ", "SubFormat", chunk.Contents() + 24, "is not PCM", f.Le16At(24));
              }
            } else if (f.Le16At(0) != WAVE_FORMAT_PCM) {
              fault = ContainerRefusal::Of("fmt ", "wFormatTag", chunk.Contents(), "is not PCM", f.Le16At(0));
            }
          }),
      RiffChunkRule("data").After("fmt ").EndsWalk(),
  };
  const RiffWalk walk = WalkRiff(file.data(), file.size(), layout);
  // taken follows the order of layout.rules, so taken[0] is the fmt chunk and taken[1] is the data
  // chunk. A missing data chunk is reported at offset 12, where the first chunk after the RIFF
  // header begins.
  if (walk.Refused() || !walk.taken[1].present) {
    if (refusal)
      *refusal = walk.Refused() ? walk.refusal : ContainerRefusal::Of("data", nullptr, 12, "no chunk of this kind");
    return false;
  }
  ByteReader f(walk.taken[0].bytes);
  // formatTag is set to PCM even for an extensible file, because its sub-format has already been
  // checked to be PCM.
  format.formatTag = WAVE_FORMAT_PCM;
  format.channels = f.Le16At(2);
  format.samplesPerSec = f.Le32At(4);
  format.avgBytesPerSec = f.Le32At(8);
  format.blockAlign = f.Le16At(12);
  format.bitsPerSample = f.Le16At(14);
  const RiffChunk& chunk = walk.taken[1].chunk;
  const auto* contents = reinterpret_cast<const char*>(file.data() + chunk.Contents());
  data.assign(contents, contents + chunk.available);
  return true;
}

}  // namespace platform::mmdetail
