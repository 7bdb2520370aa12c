#include "platform/base/NamedObjectStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex g_directoryMutex;
std::string g_directory;  // empty: the default

std::string DefaultDirectory() {
  if (const char* env = std::getenv("RZ_NAMED_OBJECTS_DIR"); env && *env) return env;
  struct stat st;
  const std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  return base + "/ro-zaru-" + std::to_string(geteuid());
}

// Object names become file names: letters, digits and a few safe signs stay, everything else (a '/' above
// all) is written as %XX, so two different names never share a file.
std::string FileNameOf(char kind, const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out{kind, '.'};
  for (unsigned char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '{' ||
                       c == '}' || c == '-' || c == '_' || c == '.';
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Opens the directory, making it when missing and asked to. It must be a real directory of this user that
// nobody else may write to: another user could otherwise plant or read the objects.
int OpenDirectory(const std::string& path, bool make) {
  if (make && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Holds the directory's exclusive lock: the opening and closing of objects by every process in turn.
class DirectoryGuard {
public:
  explicit DirectoryGuard(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~DirectoryGuard() { flock(fd_, LOCK_UN); }
  DirectoryGuard(const DirectoryGuard&) = delete;
  DirectoryGuard& operator=(const DirectoryGuard&) = delete;

private:
  int fd_;
};

int LockFile(int fd, int operation) {
  int r;
  while ((r = flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return r;
}

}  // namespace

void SetNamedObjectDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_directoryMutex);
  g_directory = path;
}

std::string NamedObjectDirectory() {
  std::lock_guard<std::mutex> lock(g_directoryMutex);
  return g_directory.empty() ? DefaultDirectory() : g_directory;
}

namespace detail {

std::string NamedObjectPath(char kind, const std::string& name) {
  return NamedObjectDirectory() + "/" + FileNameOf(kind, name);
}

bool OpenNamedObject(char kind, const std::string& name, size_t size, NamedObjectFile& out) {
  out = {};
  if (size == 0) {
    errno = EINVAL;
    return false;
  }
  out.directory = NamedObjectDirectory();
  out.fileName = FileNameOf(kind, name);
  const int dir = OpenDirectory(out.directory, true);
  if (dir < 0) return false;
  int fd = -1;
  {
    DirectoryGuard guard(dir);
    fd = openat(dir, out.fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      bool ok;
      struct stat st;
      // Under the directory's lock nobody else tests or converts: an exclusive lock that succeeds means
      // no process holds the object, whatever a crashed one may have left in the file.
      if (LockFile(fd, LOCK_EX | LOCK_NB) == 0) {
        ok = ftruncate(fd, 0) == 0 && ftruncate(fd, off_t(size)) == 0;
        out.created = true;
      } else {
        ok = errno == EWOULDBLOCK && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (ok && uint64_t(st.st_size) < size) {
          errno = EINVAL;  // made smaller by another: mapping past its end would fault
          ok = false;
        }
      }
      // The conversion to a shared lock is not atomic, but the directory's lock keeps everyone out.
      if (ok) ok = LockFile(fd, LOCK_SH) == 0;
      if (!ok) {
        const int saved = errno;
        if (out.created) unlinkat(dir, out.fileName.c_str(), 0);
        close(fd);
        fd = -1;
        errno = saved;
      }
    }
  }
  const int saved = errno;
  close(dir);
  errno = saved;
  if (fd < 0) return false;
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    const int mapErrno = errno;
    out.fd = fd;
    CloseNamedObject(out);
    errno = mapErrno;
    return false;
  }
  out.fd = fd;
  out.view = view;
  out.size = size;
  return true;
}

void CloseNamedObject(NamedObjectFile& object) {
  if (object.view) munmap(object.view, object.size);
  if (object.fd >= 0) {
    const int dir = OpenDirectory(object.directory, false);
    if (dir >= 0) {
      DirectoryGuard guard(dir);
      if (LockFile(object.fd, LOCK_EX | LOCK_NB) == 0) unlinkat(dir, object.fileName.c_str(), 0);
      close(object.fd);
    } else {
      close(object.fd);  // the file stays; the next opener finds nobody holding it and starts it afresh
    }
    if (dir >= 0) close(dir);
  }
  object = {};
}

}  // namespace detail
}  // namespace platform
