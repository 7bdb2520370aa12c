// Files of this process may not grow past a size while a ScopedFileSizeLimit lives: a write past it fails
// with EFBIG, as a write to a full disk fails (the signal such a write raises is ignored meanwhile). The
// limit is the process's, so it holds for every thread; the old limit and signal action come back at the end.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace rztest {

class ScopedFileSizeLimit {
public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction_);
    const rlimit small{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
  rlimit old_{};
  struct sigaction oldAction_ {};
};

}  // namespace rztest
