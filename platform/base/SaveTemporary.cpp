#include "platform/base/SaveTemporary.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kMark[] = ".rz-save-";

// Digits only, at least one, no more than fit.
bool ParseNumber(const std::string& text, unsigned long long& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  return true;
}

// The longest file name the folder takes.
size_t LongestName(const std::string& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? size_t(longest) : size_t(NAME_MAX);
}

// The name cut to at most room bytes (at least one kept), not inside a UTF-8 character.
std::string Shortened(const std::string& name, size_t room) {
  if (name.size() <= room) return name;
  size_t keep = room > 0 ? room : 1;
  while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep);
}

// Opens a temporary for the sweep's test: any access mode will do for its lock.
int OpenToTest(const std::string& path) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = ::open(path.c_str(), O_RDONLY | flags);
  return fd >= 0 ? fd : ::open(path.c_str(), O_WRONLY | flags);
}

// The temporary at path is provably dead: ours, regular, untouched for the grace period, and its writer's
// lock free. It is removed while the sweep holds the lock, if the name still names that file.
void RemoveIfDead(const std::string& path) {
  const int fd = OpenToTest(path);
  if (fd < 0) return;
  struct stat st {}, named {};
  const bool dead = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    ::time(nullptr) - st.st_mtime > kStaleSaveSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (dead && ::lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
    ::unlink(path.c_str());
  ::close(fd);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsSaveTemporaryName(const std::string& fileName, pid_t& pid) {
  const size_t mark = fileName.rfind(kMark);
  if (mark == std::string::npos || mark == 0) return false;
  const std::string rest = fileName.substr(mark + sizeof kMark - 1);
  const size_t dash = rest.find('-');
  unsigned long long id = 0, number = 0;
  if (dash == std::string::npos || !ParseNumber(rest.substr(0, dash), id) || !ParseNumber(rest.substr(dash + 1), number))
    return false;
  if (id == 0 || id > 0x7FFFFFFF) return false;
  pid = pid_t(id);
  return true;
}

void RemoveStaleSaveTemporaries(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(d)) {
    pid_t pid = 0;
    if (!IsSaveTemporaryName(entry->d_name, pid) || pid == self) continue;
    // A process that still runs (or runs under another user: EPERM) keeps its file. One that this process
    // cannot see may run all the same (another PID namespace, another machine): its lock tells.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    RemoveIfDead(folder + "/" + entry->d_name);
  }
  ::closedir(d);
}

int CreateSaveTemporary(const std::string& target, std::string& name, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(target);
  RemoveStaleSaveTemporaries(folder);
  const size_t slash = target.find_last_of('/');
  const std::string folderPart = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string targetName = target.substr(folderPart.size());
  const size_t longest = LongestName(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix = kMark + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const size_t room = longest > suffix.size() ? longest - suffix.size() : 1;
    name = folderPart + Shortened(targetName, room) + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fd;
    // Held until the save ends: a sweep of any process, in any PID namespace, sees the file in use. A file
    // system without locks leaves the file unlocked, and the sweep's own lock then fails too.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace platform
