#include "platform/base/SaveTemporary.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
    // A process that still runs (or runs under another user: EPERM) keeps its file.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(d);
}

int CreateSaveTemporary(const std::string& target, std::string& name, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  RemoveStaleSaveTemporaries(FolderOf(target));
  const std::string prefix = target + kMark + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = prefix + std::to_string(counter++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace platform
