/*
 * Opens a path for reading only if the descriptor turns out to be a regular file, then layers a
 * stdio stream and a whole-file read on that one check. Every failure closes what was opened and
 * leaves the reason in errno.
 */
#include "platform/base/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = ENXIO;
  else {
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored so that later reads wait for data in the usual way.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    // Set after close, which may itself change errno.
    errno = error;
    return -1;
  }
  return fd;
}

std::FILE* OpenRegularStream(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, size_t limit) {
  bytes.clear();
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The limit is checked before appending: with limit 10, 8 bytes held and 5 read, 13 > 10
    // fails.
    if (n < 0 || bytes.size() + size_t(n) > limit) {
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  // On failure the caller never sees a partial read.
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace platform
