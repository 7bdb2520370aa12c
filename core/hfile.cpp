#include "core/hfile.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/RegularFile.h"
#include "platform/base/UserDirectories.h"

namespace {

// Every hfile alive in the process, by name (an hfile may die on the long-task worker, hence the lock).
// The cleaning of temporary files spares what these name.
struct LiveFiles {
  std::mutex mutex;
  std::unordered_map<std::string, int> names;

  void Enter(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    ++names[name];
  }
  void Leave(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = names.find(name);
    if (it != names.end() && --it->second == 0) names.erase(it);
  }
  // Deletes each candidate file that no live hfile names. The lock is held throughout: an hfile is entered
  // before its file is made, so a file that exists while the lock is held and belongs to this program is
  // always among the names looked at.
  void RemoveUnheld(const std::vector<std::string>& candidates) {
    std::lock_guard<std::mutex> lock(mutex);
    std::set<std::pair<dev_t, ino_t>> held;
    struct stat st;
    for (const auto& entry : names)
      if (::stat(entry.first.c_str(), &st) == 0) held.emplace(st.st_dev, st.st_ino);
    for (const std::string& path : candidates) {
      if (names.count(path)) continue;
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || held.count({st.st_dev, st.st_ino})) continue;
      ::unlink(path.c_str());
    }
  }
};

LiveFiles& Live() {
  static LiveFiles* live = new LiveFiles;  // never destroyed: hfiles of static objects die after it
  return *live;
}

struct TempSettings {
  std::mutex mutex;
  std::string directory;
  uint32_t counter = 0;
};

TempSettings& Temp() {
  static TempSettings settings;
  return settings;
}

constexpr uint32_t kMaxTempNumber = 9999;

std::string DefaultTempDirectory() { return platform::UserBaseDirectory("XDG_CACHE_HOME", ".cache") + "/ro-zaru"; }

void MakeDirectories(const std::string& dir) {
  for (size_t pos = dir.find('/', 1); ; pos = dir.find('/', pos + 1)) {
    ::mkdir(dir.substr(0, pos).c_str(), 0700);
    if (pos == std::string::npos) break;
  }
}

// The directory in use; the cache directory when none is set (made when it is missing). Caller holds the
// settings' lock.
std::string ResolvedDirectory(TempSettings& settings) {
  if (settings.directory.empty()) {
    std::string dir = DefaultTempDirectory();
    MakeDirectories(dir);
    return dir;
  }
  return settings.directory;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

hfile::hfile(const std::string& name) : name_(name) { Live().Enter(name_); }

hfile::hfile(const std::string& dir, const std::string& name) {
  if (dir.empty())
    name_ = name;
  else if (dir.back() == '/')
    name_ = dir + name;
  else
    name_ = dir + "/" + name;
  Live().Enter(name_);
}

hfile::hfile(const hfile& other) : name_(other.name_), temporary_(other.temporary_) { Live().Enter(name_); }

hfile::~hfile() {
  Close();
  if (temporary_) Remove();
  Live().Leave(name_);
}

bool hfile::Exists() const {
  struct stat st;
  return ::lstat(name_.c_str(), &st) == 0;
}

bool hfile::Open(unsigned char mode) {
  Close();
  if (mode == 0)
    stream_ = platform::OpenRegularStream(name_);
  else if (mode == 1)
    stream_ = std::fopen(name_.c_str(), "wb");
  return IsOpen();
}

void hfile::Close() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
}

bool hfile::Remove() {
  Close();
  if (!Exists()) return true;
  return ::unlink(name_.c_str()) == 0;
}

bool hfile::CanCreate() {
  Remove();
  bool opened = Open(1);
  Close();
  Remove();
  return opened;
}

bool hfile::CreateNew() {
  int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TPtr<hfile> MakeFilePtr(const std::string& path) { return TPtr<hfile>::Adopt(new hfile(path)); }

void SplitPath(const std::string& path, std::string& drive, std::string& dir, std::string& name, std::string& ext) {
  drive.clear();
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  dir = path.substr(0, nameStart);
  const std::string file = path.substr(nameStart);
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    name = file;
    ext.clear();
  } else {
    name = file.substr(0, dot);
    ext = file.substr(dot);
  }
}

void MakePath(std::string& out, const std::string& drive, const std::string& dir, const std::string& name,
              const std::string& ext) {
  out = drive + dir;
  if (!dir.empty() && dir.back() != '/') out += '/';
  out += name;
  if (!ext.empty()) {
    if (ext[0] != '.') out += '.';
    out += ext;
  }
}

void SetTempDirectory(const std::string& dir) {
  TempSettings& settings = Temp();
  std::lock_guard<std::mutex> lock(settings.mutex);
  settings.directory = dir;
}

std::string GetTempDirectory() {
  TempSettings& settings = Temp();
  std::lock_guard<std::mutex> lock(settings.mutex);
  return ResolvedDirectory(settings);
}

void CreateTempFile(const std::string& prefix, const std::string& ext, TPtr<hfile>& out) {
  TempSettings& settings = Temp();
  std::lock_guard<std::mutex> lock(settings.mutex);
  const std::string dir = ResolvedDirectory(settings);
  for (;;) {
    // Numbers are never given out twice in a run; once they are used up, every later request fails too.
    if (settings.counter >= kMaxTempNumber) throw std::runtime_error(kTooManyTempFilesText);
    ++settings.counter;
    hfile candidate(dir, prefix + std::to_string(settings.counter) + "." + ext);
    if (candidate.Exists()) continue;
    if (!candidate.CreateNew()) {
      if (errno == EEXIST) continue;  // another process took it a moment ago
      throw std::runtime_error(kCannotCreateTempFileText);
    }
    TPtr<hfile> made = TPtr<hfile>::Adopt(new hfile(candidate));
    made->SetTemporary(true);
    out = std::move(made);
    return;
  }
}

void RemoveTempFiles(const std::string& prefix, const std::string& ext) {
  std::string dir;
  {
    TempSettings& settings = Temp();
    std::lock_guard<std::mutex> lock(settings.mutex);
    dir = ResolvedDirectory(settings);
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string tail = "." + ext;
  std::vector<std::string> candidates;
  while (dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name.size() < prefix.size() + tail.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        !EndsWith(name, tail))
      continue;
    candidates.push_back(dir.back() == '/' ? dir + name : dir + "/" + name);
  }
  ::closedir(d);
  Live().RemoveUnheld(candidates);
}
