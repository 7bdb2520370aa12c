// A child process made by fork() for tests of what processes share (named mutexes, shared memory, the CD
// drive table). Parent and child talk in single bytes over two pipes, so neither ever sleeps to wait for
// the other. The child runs a body and ends with _exit(its result), never returning into the test runner.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace rztest {

class ForkedProcess {
public:
  // Forks and runs body in the child; the child exits with what body returns (an escaping exception: 99).
  explicit ForkedProcess(const std::function<int(ForkedProcess&)>& body) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      in_ = down[0];
      out_ = up[1];
      int code = 99;
      try {
        code = body(*this);
      } catch (...) {
      }
      _exit(code);
    }
    close(down[0]);
    close(up[1]);
    in_ = up[0];
    out_ = down[1];
  }
  ~ForkedProcess() {
    Kill();
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  ForkedProcess(const ForkedProcess&) = delete;
  ForkedProcess& operator=(const ForkedProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // Sends one byte to the other side.
  void Send(char c) const {
    while (write(out_, &c, 1) < 0 && errno == EINTR) {
    }
  }
  // The next byte from the other side; 0 when it ended or nothing came within timeoutMs (a safety net
  // against a test that would hang, not a timing of the test).
  char Receive(int timeoutMs = 30000) const {
    pollfd p{in_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return 0;
    char c = 0;
    return read(in_, &c, 1) == 1 ? c : 0;
  }

  // Waits for the child to end: its exit status, or -1 when a signal ended it.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends the child at once, as a crash would.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Wait();
  }

private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace rztest
