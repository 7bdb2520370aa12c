#include "platform/base/DescriptorLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/base/SaveTemporary.h"

namespace platform {

namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool AllDigits(const std::string& text, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// A descriptor's number as its folder lists it: digits only, no leading zero but for 0 itself.
bool ParseDescriptor(const std::string& name, int& descriptor) {
  if (name.empty() || name.size() > 9 || !AllDigits(name, 0, name.size()) || (name[0] == '0' && name.size() > 1))
    return false;
  descriptor = std::atoi(name.c_str());
  return true;
}

// The folder of this process's descriptors, or of one of its threads' (which share them), as the system's
// own names resolve it: "/proc/1234/fd", "/proc/1234/task/1235/fd". It is compared with where /proc/self
// leads and not with getpid(): in a PID namespace of its own a process may see itself in /proc under
// another number.
bool IsOwnDescriptorFolder(const std::string& folder) {
  const std::string resolved = RealPath(folder), self = RealPath("/proc/self");
  if (resolved.empty() || self.empty()) return false;
  if (resolved == self + "/fd") return true;
  const std::string tasks = self + "/task/";
  const size_t end = resolved.size() - 3;
  return resolved.size() > tasks.size() + 3 && resolved.compare(0, tasks.size(), tasks) == 0 &&
         resolved.compare(end, 3, "/fd") == 0 && AllDigits(resolved, tasks.size(), end);
}

}  // namespace

bool NamesOwnDescriptor(const std::string& path, int& descriptor) {
  std::string name = path;
  for (int links = 0; links <= 40; ++links) {
    // Checked before the name is followed: the system's link of a descriptor leads to its file's path.
    const size_t slash = name.find_last_of('/');
    int number = -1;
    if (ParseDescriptor(slash == std::string::npos ? name : name.substr(slash + 1), number) &&
        IsOwnDescriptorFolder(FolderOf(name))) {
      descriptor = number;
      return true;
    }
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::string next(PATH_MAX + 1, '\0');
    const ssize_t n = ::readlink(name.c_str(), next.data(), next.size());
    if (n < 0 || size_t(n) >= next.size()) return false;
    next.resize(size_t(n));
    name = !next.empty() && next[0] == '/' ? next : FolderOf(name) + "/" + next;
  }
  return false;
}

}  // namespace platform
