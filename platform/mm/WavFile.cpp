#include "platform/mm/WavFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform::mmdetail {

namespace {

void Put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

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
  if (!WriteAll(fd_, h, sizeof h)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void WavFileSink::Append(const char* data, uint32_t bytes) {
  if (fd_ < 0 || bytes == 0) return;
  if (WriteAll(fd_, data, bytes)) bytes_ += bytes;
}

void WavFileSink::Close() {
  if (fd_ < 0) return;
  char size[4];
  Put32(size, 36 + bytes_);
  (void)!::pwrite(fd_, size, 4, 4);
  Put32(size, bytes_);
  (void)!::pwrite(fd_, size, 4, 40);
  ::close(fd_);
  fd_ = -1;
}

bool ReadPcmWav(const std::string& path, WaveFormat& format, std::vector<char>& data, uint64_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return false;
  }
  std::vector<unsigned char> file(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < file.size()) {
    ssize_t n = ::read(fd, file.data() + got, file.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != file.size() || file.size() < 12) return false;
  if (std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) return false;

  bool haveFormat = false;
  size_t pos = 12;
  while (file.size() - pos >= 8) {
    const unsigned char* chunk = file.data() + pos;
    const uint64_t size = Get32(chunk + 4);
    const size_t body = pos + 8;
    const size_t available = file.size() - body;
    const size_t length = size > available ? available : static_cast<size_t>(size);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16) return false;
      const unsigned char* f = file.data() + body;
      uint16_t tag = Get16(f);
      if (tag == 0xFFFE) {  // extensible: the sub-format's first two bytes name the coding
        if (length < 26) return false;
        tag = Get16(f + 24);
      }
      if (tag != WAVE_FORMAT_PCM) return false;
      format.formatTag = WAVE_FORMAT_PCM;
      format.channels = Get16(f + 2);
      format.samplesPerSec = Get32(f + 4);
      format.avgBytesPerSec = Get32(f + 8);
      format.blockAlign = Get16(f + 12);
      format.bitsPerSample = Get16(f + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      data.assign(reinterpret_cast<const char*>(file.data() + body),
                  reinterpret_cast<const char*>(file.data() + body + length));
      return true;
    }
    pos = body + length + (length & 1);
    if (pos > file.size()) break;
  }
  return false;
}

}  // namespace platform::mmdetail
