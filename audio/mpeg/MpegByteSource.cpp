/*
 * Supplies stream bytes by offset from either an open file or a private copy of a memory block,
 * behind one interface. The file source owns its descriptor and closes it on destruction. It
 * serves reads from one 64 KiB window, which it refills with pread starting at the first offset
 * the window does not cover. The memory source copies the bytes at construction and answers reads
 * from that copy. Only the file source can report Failed.
 */
#include "audio/mpeg/MpegByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/RegularFile.h"

namespace mpeg {

namespace {

// Reads through one cached block, so that the byte-wise frame search and the frame reads cost few calls.
class FileSource final : public MpegByteSource {
public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size), cache_(kCacheSize) {}
  ~FileSource() override { ::close(fd_); }

  uint64_t Size() const override { return size_; }
  bool Failed() const override { return failed_; }

  size_t ReadAt(uint64_t offset, uint8_t* destination, size_t count) override {
    size_t done = 0;
    while (done < count) {
      const uint64_t at = offset + done;
      // A miss moves the window to start exactly at the missing offset. For example, with bytes 0
      // to 65535 cached, a 10-byte read at 65530 takes 6 bytes from the cache, then refills from
      // 65536 for the rest.
      if (at < cacheStart_ || at >= cacheStart_ + cacheLength_) {
        // Nothing could be read at this offset (end of file or error), so the count returned is
        // short.
        if (!Fill(at)) break;
      }
      const size_t inCache = static_cast<size_t>(cacheStart_ + cacheLength_ - at);
      const size_t n = std::min(count - done, inCache);
      std::memcpy(destination + done, cache_.data() + (at - cacheStart_), n);
      done += n;
    }
    return done;
  }

private:
  static constexpr size_t kCacheSize = 64 * 1024;

  bool Fill(uint64_t at) {
    cacheStart_ = at;
    cacheLength_ = 0;
    // Loops because pread may return fewer bytes than asked.
    while (cacheLength_ < kCacheSize) {
      const ssize_t got = ::pread(fd_, cache_.data() + cacheLength_, kCacheSize - cacheLength_,
                                  static_cast<off_t>(at + cacheLength_));
      // Interrupted by a signal: the same read is retried.
      if (got < 0 && errno == EINTR) continue;
      // A negative result is an error, and a zero read before the size recorded at opening means
      // the file shrank; either sets the failed flag for good. A zero read at or past that size is
      // a plain end of data.
      if (got < 0 || (got == 0 && at + cacheLength_ < size_)) failed_ = true;
      if (got <= 0) break;
      cacheLength_ += static_cast<size_t>(got);
    }
    return cacheLength_ > 0;
  }

  int fd_;
  uint64_t size_;
  std::vector<uint8_t> cache_;
  uint64_t cacheStart_ = 0;
  size_t cacheLength_ = 0;
  bool failed_ = false;
};

class MemorySource final : public MpegByteSource {
public:
  MemorySource(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
  uint64_t Size() const override { return bytes_.size(); }
  size_t ReadAt(uint64_t offset, uint8_t* destination, size_t count) override {
    // Offsets at or past the end give 0, and a read that crosses the end is cut to the bytes left.
    if (offset >= bytes_.size()) return 0;
    const size_t n = std::min(count, static_cast<size_t>(bytes_.size() - offset));
    std::memcpy(destination, bytes_.data() + offset, n);
    return n;
  }

private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<MpegByteSource> OpenFileSource(const std::string& path) {
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The descriptor is closed here because no FileSource owns it yet.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<MpegByteSource> MakeMemorySource(const uint8_t* data, size_t size) {
  return std::make_unique<MemorySource>(data, size);
}

}  // namespace mpeg
