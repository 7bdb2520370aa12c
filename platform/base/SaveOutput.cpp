#include "platform/base/SaveOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <vector>

#include "platform/base/SaveTemporary.h"

namespace platform {

namespace {

void SyncFolderOf(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

bool WriteWhole(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      errno = EIO;
      return false;
    }
    p += r;
    n -= size_t(r);
  }
  return true;
}

// Copies everything fd holds, from its start, to output.
bool CopyWhole(int fd, int output) {
  std::vector<char> buffer(size_t(1) << 16);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteWhole(output, buffer.data(), size_t(got))) return false;
    at += got;
  }
}

// An unnamed file for the bytes of an output that cannot seek: gone with its last descriptor.
int OpenUnnamedFile() {
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) folder = "/tmp";
  int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string name = std::string(folder) + "/rz-spool-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool FailWith(int error) {
  errno = error;
  return false;
}

}  // namespace

bool ResolveSaveTarget(const std::string& path, std::string& target) {
  target = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (links == 40) return FailWith(ELOOP);
    std::string next(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), next.data(), next.size());
    if (n < 0) return false;
    if (size_t(n) >= next.size()) return FailWith(ENAMETOOLONG);  // grew since the lstat
    next.resize(size_t(n));
    target = !next.empty() && next[0] == '/' ? next : FolderOf(target) + "/" + next;
  }
}

bool IsWriteProtected(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A user with the right to override permissions could open it; the write bits still say it is protected.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

bool SaveOutput::Open(const std::string& path, mode_t mode) {
  Abandon();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return FailWith(EISDIR);
  if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    // Written in place, through the name given: links of the system's own (/dev/stdout) lead nowhere a
    // file could be made beside. A pipe's open waits for its reader, as every writer of a pipe does.
    const int output = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (output < 0) return false;
    struct stat opened {};
    if (::fstat(output, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode))) {
      // The name was given to something else meanwhile: never written without the replace.
      ::close(output);
      return FailWith(EAGAIN);
    }
    target_ = path;
    inPlace_ = true;
    if (::lseek(output, 0, SEEK_CUR) >= 0) {
      fd_ = output;
      return true;
    }
    fd_ = OpenUnnamedFile();
    if (fd_ < 0) {
      const int error = errno;
      ::close(output);
      inPlace_ = false;
      return FailWith(error);
    }
    output_ = output;
    return true;
  }
  if (exists && !S_ISREG(st.st_mode)) return FailWith(EOPNOTSUPP);

  std::string target;
  if (!ResolveSaveTarget(path, target)) return false;
  // The rename would replace a file that an open for writing is refused.
  if (IsWriteProtected(target)) return FailWith(EACCES);
  std::string temporary;
  const int fd = CreateSaveTemporary(target, temporary, mode);
  if (fd < 0) return false;
  // The new file keeps the permissions of the one it replaces, as writing into that file would.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 07777);
  fd_ = fd;
  target_ = std::move(target);
  temporary_ = std::move(temporary);
  return true;
}

bool SaveOutput::Commit() {
  if (fd_ < 0) return FailWith(EBADF);
  int error = 0;
  if (inPlace_) {
    if (output_ >= 0 && !CopyWhole(fd_, output_)) error = errno;
    if (::close(fd_) != 0 && error == 0 && output_ < 0) error = errno;
    if (output_ >= 0 && ::close(output_) != 0 && error == 0) error = errno;
  } else {
    if (::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    if (error == 0)
      SyncFolderOf(target_);
    else
      ::unlink(temporary_.c_str());
  }
  fd_ = output_ = -1;
  inPlace_ = false;
  temporary_.clear();
  return error == 0 || FailWith(error);
}

void SaveOutput::Abandon() {
  if (fd_ < 0) return;
  const int saved = errno;  // kept for a caller that reports the failure that made it abandon
  ::close(fd_);
  if (output_ >= 0) ::close(output_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  fd_ = output_ = -1;
  inPlace_ = false;
  temporary_.clear();
  errno = saved;
}

}  // namespace platform
