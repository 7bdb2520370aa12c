/*
 * Wraps a POSIX descriptor: Open records the size that fstat reports, and ReadAt loops pread at
 * explicit offsets until count bytes arrive or the file ends.
 */
#include "audio/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/RegularFile.h"

TReadOnlyFile::~TReadOnlyFile() { Close(); }

bool TReadOnlyFile::Open(const std::string& path) {
  Close();
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st {};
  // Without fstat there is no size, so the descriptor is closed rather than kept.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = uint64_t(st.st_size);
  failed_ = false;
  return true;
}

void TReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

uint32_t TReadOnlyFile::ReadAt(uint64_t offset, void* destination, uint32_t count) const {
  if (fd_ < 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t r = ::pread(fd_, out + done, count - done, off_t(offset + done));
    // An interrupted read retries at the same offset.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      failed_ = true;
      return 0;  // a failed read delivers nothing
    }
    if (r == 0) {
      // End of file before the opening size means the file shrank.
      if (offset + done < size_) failed_ = true;
      break;
    }
    done += uint32_t(r);
  }
  return done;
}
