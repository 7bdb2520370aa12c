// Special files given where a file is expected: a named pipe, a directory, a device, the process's memory.
// An open that blocked on the pipe would hang the test; a watcher releases it after a while (by opening
// the pipe's other end) and remembers that it had to, so that such an open fails the test instead.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rztest {

struct SpecialFile {
  const char* kind;
  std::string path;
};

// Made in dir, each named "<kind>-<name>" so that the name's extension picks the file kind: a named pipe, a
// directory, a link to a character device (/dev/zero) and one to /proc/self/mem (a "regular" file of size
// 0 whose reads fail).
inline std::vector<SpecialFile> MakeSpecialFiles(const std::string& dir, const std::string& name) {
  const std::string fifo = dir + "/fifo-" + name, folder = dir + "/folder-" + name, zero = dir + "/zero-" + name,
                    mem = dir + "/mem-" + name;
  ::mkfifo(fifo.c_str(), 0600);
  ::mkdir(folder.c_str(), 0700);
  (void)!::symlink("/dev/zero", zero.c_str());
  (void)!::symlink("/proc/self/mem", mem.c_str());
  return {{"named pipe", fifo}, {"directory", folder}, {"device", zero}, {"process memory", mem}};
}

// While alive, watches the named pipe: if something has it open for reading (an open that is stuck, or a
// read that waits) after `patience`, opens its writing end and closes it again, which lets the stuck call
// go on, and records that it did.
class PipeWatch {
public:
  explicit PipeWatch(const std::string& fifo, std::chrono::milliseconds patience = std::chrono::milliseconds(3000))
      : thread_([this, fifo, patience] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (wake_.wait_for(lock, patience, [this] { return done_; })) return;
          while (!done_) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              ::close(fd);
              released_ = true;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; });
          }
        }) {}
  ~PipeWatch() { Stop(); }
  // Ends the watch; true when the watcher had to release a stuck open or read.
  bool Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    return released_;
  }

private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace rztest
