/*
 * Writes a PCM WAV file in one pass. Open checks the format, opens the target through
 * platform::SaveOutput and writes a 46-byte header whose RIFF and data sizes read 38 and 0. Write
 * appends sample bytes and counts them in total_. Close patches both sizes at offsets 4 and 42 and
 * commits the file; Abandon drops it. fd_ is non-negative only between a header written whole and
 * Close or Abandon, so Write, Close and Abandon do nothing outside that span.
 */
#include "audio/WaveFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/base/Translation.h"


namespace {

constexpr platform::TText kAlreadyOpen = RZ_TEXT("audio", "Файл уже открыт.");
constexpr platform::TText kBadRate = RZ_TEXT("audio", "Некорректное число отсчетов в секунду.");
constexpr platform::TText kBadChannels = RZ_TEXT("audio", "Некорректное количество каналов.");
constexpr platform::TText kBadBits = RZ_TEXT("audio", "Некорректное число бит на отсчет.");
constexpr platform::TText kCannotWrite = RZ_TEXT("audio", "Не удается открыть файл для записи.");

// The RIFF size is 38 + data bytes in 32 bits.
constexpr uint32_t kMaxDataBytes = UINT32_MAX - 38;

// Loops because write may take fewer bytes than asked. An interrupted call is retried, and a call
// that writes nothing sets errno to EIO so that the caller's Failed has a reason.
bool WriteAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) errno = EIO;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

// pwrite puts the four little-endian bytes at the offset without moving the file position. A short
// write is failed with EIO.
bool WriteLe32At(int fd, off_t offset, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  for (;;) {
    const ssize_t r = ::pwrite(fd, b, 4, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r >= 0 && r != 4) errno = EIO;
    return r == 4;
  }
}

void PutLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

TWaveFileWriter::~TWaveFileWriter() { Close(); }

bool TWaveFileWriter::Open(const std::string& fileName, uint32_t rate, uint16_t channels, uint16_t bits) {
  reason_ = 0;  // a refusal of the arguments has no system reason
  if (open_ || fd_ >= 0) {
    error_ = kAlreadyOpen;
    return false;
  }
  if (rate == 0) {
    error_ = kBadRate;
    return false;
  }
  if (channels == 0) {
    error_ = kBadChannels;
    return false;
  }
  if (bits != 8 && bits != 16) {
    error_ = kBadBits;
    return false;
  }
  // The header holds the block alignment in 16 bits and the bytes per second in 32.
  const uint32_t blockAlign = uint32_t(channels) * (bits / 8);
  // For example, 65535 channels at 16 bits give 131070, which is beyond the 16-bit field, so they
  // are refused.
  if (blockAlign > UINT16_MAX) {
    error_ = kBadChannels;
    return false;
  }
  if (uint64_t(rate) * blockAlign > UINT32_MAX) {
    error_ = kBadRate;
    return false;
  }
  // A new file beside the target (or a device or pipe written in place), with the permissions of the file
  // it replaces or those a newly created file would get.
  if (!output_.Open(fileName)) {
    Failed(errno);
    return false;
  }
  const int fd = output_.Descriptor();

  const uint32_t bytesPerSecond = rate * blockAlign;
  uint8_t format[18];
  // Format tag 1 (PCM), then channels, rate, byte rate, alignment, bits and an extra size of 0
  // make the 18-byte format chunk.
  PutLe(format, 1, 2);
  PutLe(format + 2, channels, 2);
  PutLe(format + 4, rate, 4);
  PutLe(format + 8, bytesPerSecond, 4);
  PutLe(format + 12, blockAlign, 2);
  PutLe(format + 14, bits, 2);
  PutLe(format + 16, 0, 2);
  uint8_t riffSize[4], formatSize[4], dataSize[4];
  // 38 is the 46-byte header less the 8 bytes of "RIFF" and this size field, with no data yet.
  PutLe(riffSize, 38, 4);
  PutLe(formatSize, 18, 4);
  PutLe(dataSize, 0, 4);
  const bool written = WriteAll(fd, "RIFF", 4) && WriteAll(fd, riffSize, 4) && WriteAll(fd, "WAVEfmt ", 8) &&
                       WriteAll(fd, formatSize, 4) && WriteAll(fd, format, 18) && WriteAll(fd, "data", 4) &&
                       WriteAll(fd, dataSize, 4);
  if (!written) {
    Failed(errno);
    output_.Abandon();
    return false;
  }
  // fd_ is set only now, so after a failed Open, Write and Close do nothing.
  fd_ = fd;
  error_.clear();
  reason_ = 0;
  total_ = 0;
  open_ = true;
  return true;
}

uint32_t TWaveFileWriter::Write(const void* data, uint32_t bytes) {
  if (fd_ < 0) return 0;
  const uint32_t asked = bytes;
  // Clamps so that total_ never passes kMaxDataBytes and Close's total_ + 38 cannot wrap. With 100
  // bytes of room left, a write of 4096 puts 100 bytes and reports EFBIG.
  if (bytes > kMaxDataBytes - total_) bytes = kMaxDataBytes - total_;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t written = 0;
  while (written < bytes) {
    const ssize_t r = ::write(fd_, p + written, bytes - written);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // Bytes written before a failure still count in total_, so the sizes patched by Close match
      // the file.
      reason_ = r < 0 ? errno : EIO;
      break;
    }
    written += uint32_t(r);
  }
  // What the file's 32-bit sizes cannot count is refused as a file too large for its kind.
  if (written == bytes && bytes < asked) reason_ = EFBIG;
  total_ += written;
  return written;
}

void TWaveFileWriter::Close() {
  if (fd_ >= 0) {
    error_.clear();
    reason_ = 0;
    // fd_ is cleared before the patch, so a failed Close is not retried by a later Close, Reset or
    // the destructor.
    fd_ = -1;
    const bool patched = WriteLe32At(output_.Descriptor(), 4, total_ + 38) &&
                         WriteLe32At(output_.Descriptor(), 42, total_);
    if (!patched) {
      Failed(errno);
      // A file whose sizes could not be patched is dropped rather than put over the target.
      output_.Abandon();
    } else if (!output_.Commit()) {
      Failed(errno);
    }
  }
  open_ = false;
}

void TWaveFileWriter::Abandon() {
  if (fd_ >= 0) {
    fd_ = -1;
    output_.Abandon();
  }
  open_ = false;
}

void TWaveFileWriter::Failed(int reason) {
  error_ = kCannotWrite;
  // A failure without an errno reports EIO, so FailureReason is not 0 after Failed.
  reason_ = reason != 0 ? reason : EIO;
}

void TWaveFileWriter::Reset() {
  Close();
  total_ = 0;
}
