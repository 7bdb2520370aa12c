// A reader at the other end of a named pipe that a test gives as an output: it takes everything written
// into the pipe while the test's writer runs. A writer that never opens the pipe (it replaced the pipe by
// a file, say) would leave the reader waiting in its open for ever; Finish releases it through a second
// name of the pipe, made at the start, which reaches the pipe even after its first name was taken.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace rztest {

class FifoReader {
public:
  explicit FifoReader(const std::string& fifo) : keep_(fifo + ".other-name") {
    (void)!::link(fifo.c_str(), keep_.c_str());
    thread_ = std::thread([this, fifo] {
      const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        char buffer[65536];
        for (;;) {
          const ssize_t n = ::read(fd, buffer, sizeof buffer);
          if (n <= 0) break;
          bytes_.append(buffer, size_t(n));
        }
        ::close(fd);
      }
      done_ = true;
    });
  }
  ~FifoReader() { Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Once the writer has ended: what the pipe carried. A reader still waiting for a writer is let go.
  const std::string& Finish() {
    while (thread_.joinable() && !done_) {
      const int fd = ::open(keep_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (thread_.joinable()) thread_.join();
    ::unlink(keep_.c_str());
    return bytes_;
  }

private:
  std::string keep_;
  std::string bytes_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace rztest
