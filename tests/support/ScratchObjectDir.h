// Named objects of one test in a folder of their own, on the memory file system where they normally live
// (/dev/shm): there, closing and removing an object costs microseconds; on a disk file system each close
// of a locked file can take milliseconds. The folder is made the home of named objects for the object's
// lifetime and removed afterwards.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/NamedObjectStore.h"

namespace rztest {

class ScratchObjectDir {
public:
  ScratchObjectDir() {
    struct stat st;
    const std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/rz-objects-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buffer.data();
    platform::SetNamedObjectDirectory(path_);
  }
  ~ScratchObjectDir() {
    platform::SetNamedObjectDirectory("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchObjectDir(const ScratchObjectDir&) = delete;
  ScratchObjectDir& operator=(const ScratchObjectDir&) = delete;

  const std::string& path() const { return path_; }

private:
  std::string path_;
};

}  // namespace rztest
