#include "platform/base/SaveOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <vector>

#include "platform/base/DescriptorLink.h"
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

// Where the unnamed files go.
std::string SpoolFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// An unnamed file for the bytes of an output that cannot seek, or of a descriptor: gone with its last
// descriptor.
int OpenUnnamedFile() {
  const std::string folder = SpoolFolder();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string name = folder + "/rz-spool-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool FailWith(int error) {
  errno = error;
  return false;
}

}  // namespace

namespace {

// Where the link at path leads, relative targets taken from the link's folder.
bool ReadLinkTarget(const std::string& path, off_t size, std::string& next) {
  next.assign(size_t(size > 0 ? size : PATH_MAX) + 1, '\0');
  const ssize_t n = ::readlink(path.c_str(), next.data(), next.size());
  if (n < 0) return false;
  if (size_t(n) >= next.size()) return FailWith(ENAMETOOLONG);  // grew since the lstat
  next.resize(size_t(n));
  if (next.empty() || next[0] != '/') next = FolderOf(path) + "/" + next;
  return true;
}

}  // namespace

bool IsForeignLinkInSharedFolder(const std::string& link) {
  struct stat named {}, folder {};
  if (::lstat(link.c_str(), &named) != 0 || !S_ISLNK(named.st_mode)) return false;
  if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return shared && named.st_uid != folder.st_uid && named.st_uid != ::geteuid();
}

std::string FindRefusedSaveLink(const std::string& path) {
  std::string at = path;
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return "";
    if (IsForeignLinkInSharedFolder(at)) return at;
    std::string next;
    if (!ReadLinkTarget(at, st.st_size, next)) return "";
    at = std::move(next);
  }
  return "";
}

bool ResolveSaveTarget(const std::string& path, std::string& target) {
  target = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (links == 40) return FailWith(ELOOP);
    // As the system refuses to follow it for an open (protected_symlinks), which a save that reads its
    // links itself never meets.
    if (IsForeignLinkInSharedFolder(target)) return FailWith(EACCES);
    std::string next;
    if (!ReadLinkTarget(target, st.st_size, next)) return false;
    target = std::move(next);
  }
}

int WriteProtection(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // The file system's refusal comes first, as an open for writing gives it.
  const bool mayWrite = ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
  const int refusal = mayWrite ? 0 : errno;
  if (refusal == EROFS) return EROFS;
  // A user with the right to override permissions could open it; the write bits still say it is protected.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return mayWrite || refusal == ENOENT ? 0 : EACCES;
}

bool IsWriteProtected(const std::string& target) { return WriteProtection(target) != 0; }

// The bytes of an output that is written in place but through an unnamed file: output keeps its
// descriptor of the device, pipe or file, which gets them at Commit.
bool SaveOutput::SpoolInto(int output) {
  fd_ = OpenUnnamedFile();
  if (fd_ < 0) {
    const int error = errno;
    failedName_ = SpoolFolder();
    ::close(output);
    inPlace_ = false;
    return FailWith(error);
  }
  output_ = output;
  return true;
}

// Through the descriptor itself: the bytes go at its position (or its end, in append mode) as the writes of
// every other program that shares it do. Opening the name would open the file anew, at its start.
bool SaveOutput::OpenDescriptor(const std::string& path, int descriptor) {
  const int output = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (output < 0) return false;  // EBADF: not open
  const int flags = ::fcntl(output, F_GETFL);
  struct stat st {};
  if (flags < 0 || ::fstat(output, &st) != 0) {
    const int error = errno;
    ::close(output);
    return FailWith(error);
  }
  // A descriptor open for reading alone (a standard output closed, whose number an input then took) would
  // fail every write: refused before anything is made.
  if ((flags & O_ACCMODE) == O_RDONLY || S_ISDIR(st.st_mode)) {
    ::close(output);
    return FailWith(S_ISDIR(st.st_mode) ? EISDIR : EBADF);
  }
  target_ = path;
  inPlace_ = true;
  return SpoolInto(output);
}

// A device or a named pipe, through the name given: links of the system's own lead nowhere a file could be
// made beside. A pipe's open waits for its reader, as every writer of a pipe does.
bool SaveOutput::OpenInPlace(const std::string& path) {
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
  return SpoolInto(output);
}

bool SaveOutput::Open(const std::string& path, mode_t mode) {
  Abandon();
  failedName_.clear();
  int descriptor = -1;
  if (NamesOwnDescriptor(path, descriptor)) return OpenDescriptor(path, descriptor);
  // Another user's link in a shared folder leads nowhere, a device or a pipe included.
  if (!FindRefusedSaveLink(path).empty()) return FailWith(EACCES);
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return FailWith(EISDIR);
  if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return OpenInPlace(path);
  if (exists && !S_ISREG(st.st_mode)) return FailWith(EOPNOTSUPP);

  std::string target;
  if (!ResolveSaveTarget(path, target)) return false;
  // The rename would replace a file that an open for writing is refused.
  if (const int refusal = WriteProtection(target)) return FailWith(refusal);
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

namespace {

// The new file takes the owner and group of the file it replaces where this process may give them (root
// may; a user may give a group of its own), and then the permissions again, which a change of owner may
// have cut. Done last, so that a save cut short leaves a temporary of this user, which its sweep removes.
void KeepOwner(int fd, const std::string& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  struct stat made {};
  if (::fstat(fd, &made) != 0 || (made.st_uid == old.st_uid && made.st_gid == old.st_gid)) return;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, uid_t(-1), old.st_gid);
  (void)::fchmod(fd, old.st_mode & 07777);
}

}  // namespace

bool SaveOutput::Commit() {
  if (fd_ < 0) return FailWith(EBADF);
  int error = 0;
  if (inPlace_) {
    if (output_ >= 0 && !CopyWhole(fd_, output_)) error = errno;
    if (::close(fd_) != 0 && error == 0 && output_ < 0) error = errno;
    if (output_ >= 0 && ::close(output_) != 0 && error == 0) error = errno;
  } else {
    // The descriptor, and with it the lock that keeps a sweep away, stays until the new file has its name.
    KeepOwner(fd_, target_);
    if (::fsync(fd_) != 0) error = errno;
    if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    ::close(fd_);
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
