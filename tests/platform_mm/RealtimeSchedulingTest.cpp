#include "platform/mm/RealtimeScheduling.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/TestSupport.h"

using namespace platform;

namespace {

struct Scheduling {
  int policy = -1;
  int priority = -1;
};

Scheduling OfThisThread() {
  sched_param param{};
  Scheduling s;
  s.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  if (sched_getparam(0, &param) == 0) s.priority = param.sched_priority;
  return s;
}

// Runs body on a thread of its own, so that what it does to its scheduling stays there.
void OnOwnThread(const std::function<void()>& body) { std::thread(body).join(); }

// The stand-in RealtimeKit of fake_realtimekit.py on a private bus, whose address goes into
// DBUS_SYSTEM_BUS_ADDRESS for the object's life. It ends when its standard input closes.
class FakeRealtimeKit {
public:
  FakeRealtimeKit(const std::string& log, int maxPriority, long rttimeMax, const std::string& mode = "") {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    const std::string script = rztest::SourcePath("tests/platform_mm/fake_realtimekit.py");
    const std::string prio = std::to_string(maxPriority), rttime = std::to_string(rttimeMax);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(rztest::Python(), rztest::Python(), script.c_str(), log.c_str(), prio.c_str(), rttime.c_str(),
            mode.empty() ? nullptr : mode.c_str(), nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    // The broker prints the bus's address once it serves; 30 s is a safety net against a hang.
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 30000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (old) oldAddress_ = old, hadAddress_ = true;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~FakeRealtimeKit() {
    if (hadAddress_)
      setenv("DBUS_SYSTEM_BUS_ADDRESS", oldAddress_.c_str(), 1);
    else
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  FakeRealtimeKit(const FakeRealtimeKit&) = delete;
  FakeRealtimeKit& operator=(const FakeRealtimeKit&) = delete;

  bool Serving() const { return address_.rfind("unix:", 0) == 0; }

private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string address_, oldAddress_;
  bool hadAddress_ = false;
};

// What one request to the broker gave, made in a child process: a grant lowers the process's RLIMIT_RTTIME
// for good (raising it again takes a privilege even root may lack in a container).
struct Outcome {
  bool granted = false;
  long tid = 0;
  int policy = -1, priority = -1;
  std::string why;
};

Outcome AskInChild(const rztest::TempDir& dir, rlim_t limitBefore) {
  const std::string result = dir / "outcome";
  const pid_t child = fork();
  if (child == 0) {
    if (limitBefore != RLIM_INFINITY) {
      rlimit lower{limitBefore, limitBefore};
      if (setrlimit(RLIMIT_RTTIME, &lower) != 0) _exit(2);
    }
    Outcome o;
    o.tid = gettid();
    o.granted = AskRealtimeKit(static_cast<pid_t>(o.tid), kDeviceThreadPriority, &o.why);
    const Scheduling s = OfThisThread();
    std::ostringstream text;
    text << o.granted << ' ' << o.tid << ' ' << s.policy << ' ' << s.priority << ' ' << o.why;
    rztest::WriteFileText(result, text.str());
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  Outcome o;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return o.why = "the child failed", o;
  std::istringstream text(rztest::ReadFileText(result));
  text >> o.granted >> o.tid >> o.policy >> o.priority;
  std::getline(text >> std::ws, o.why);
  return o;
}

}  // namespace

TEST(RealtimeSchedulingTest, TheKernelsGrantBelongsToTheThreadAndIsNotInherited) {
  RealtimeGrant grant = RealtimeGrant::Refused;
  Scheduling inThread, inChild;
  OnOwnThread([&] {
    grant = MakeCurrentThreadRealtime(kCaptureThreadPriority);
    inThread = OfThisThread();
    const pid_t child = fork();
    if (child == 0) _exit((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_OTHER ? 0 : 1);
    int status = -1;
    waitpid(child, &status, 0);
    inChild.policy = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SCHED_OTHER : -1;
  });
  EXPECT_EQ(OfThisThread().policy, SCHED_OTHER) << "another thread's grant reached this one";
  EXPECT_EQ(inChild.policy, SCHED_OTHER) << "a child process inherited real-time scheduling";
  switch (grant) {
    case RealtimeGrant::Kernel:
      EXPECT_EQ(inThread.policy, SCHED_FIFO);
      EXPECT_EQ(inThread.priority, kCaptureThreadPriority);
      break;
    case RealtimeGrant::RealtimeKit: EXPECT_NE(inThread.policy, SCHED_OTHER); break;
    case RealtimeGrant::Refused: EXPECT_EQ(inThread.policy, SCHED_OTHER); break;
  }
}

// What a broker sees and answers, case by case: the priority asked is lowered to what it grants, and the
// process's real-time CPU limit is at most the broker's when it is asked (a lower one stays).
TEST(RealtimeSchedulingTest, RealtimeKitIsAskedAsItExpects) {
  const struct {
    const char* name;
    int maxPriority;
    long rttimeMax;
    const char* mode;
    rlim_t limitBefore;  // RLIM_INFINITY: as the process has it
    bool granted;
    int loggedPriority;  // 0: no call reaches the broker
    rlim_t loggedLimit;
    const char* why;
  } cases[] = {
      {"grants, priority lowered", 7, 150000, "", RLIM_INFINITY, true, 7, 150000, ""},
      {"grants the priority asked", 20, 200000, "", RLIM_INFINITY, true, kDeviceThreadPriority, 200000, ""},
      {"a lower limit stays", 20, 200000, "", 50000, true, kDeviceThreadPriority, 50000, ""},
      {"refuses the call", 20, 200000, "refuse", RLIM_INFINITY, false, kDeviceThreadPriority, 200000, "not allowed"},
      {"grants no priority", 0, 200000, "", RLIM_INFINITY, false, 0, 0, "grants no real-time"},
      {"no broker on the bus", 20, 200000, "no-service", RLIM_INFINITY, false, 0, 0, "RealtimeKit1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rztest::TempDir dir;
    const std::string log = dir / "calls";
    FakeRealtimeKit broker(log, c.maxPriority, c.rttimeMax, c.mode);
    ASSERT_TRUE(broker.Serving());
    const Outcome o = AskInChild(dir, c.limitBefore);
    EXPECT_EQ(o.granted, c.granted) << o.why;
    if (!c.granted) {
      EXPECT_NE(o.why.find(c.why), std::string::npos) << o.why;
    }
    if (c.loggedPriority == 0) {
      EXPECT_FALSE(rztest::FileExists(log));
      continue;
    }
    std::istringstream calls(rztest::ReadFileText(log));
    long thread = 0, limitSoft = 0, limitHard = 0;
    int priority = 0;
    ASSERT_TRUE(calls >> thread >> priority >> limitSoft >> limitHard);
    EXPECT_EQ(thread, o.tid);
    EXPECT_EQ(priority, c.loggedPriority);
    EXPECT_EQ(limitSoft, long(c.loggedLimit));
    EXPECT_EQ(limitHard, long(c.loggedLimit));
    // Where the broker may change other processes' threads (as root), the grant is real.
    if (c.granted && geteuid() == 0) {
      EXPECT_EQ(o.policy, SCHED_RR);
      EXPECT_EQ(o.priority, c.loggedPriority);
    }
  }
}

TEST(RealtimeSchedulingTest, NoSystemBusIsARefusalWithItsReason) {
  const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string kept = old ? old : "";
  rztest::TempDir dir;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir / "no-bus").c_str(), 1);
  std::string why;
  bool granted = true;
  OnOwnThread([&] { granted = AskRealtimeKit(gettid(), kCaptureThreadPriority, &why); });
  if (old)
    setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1);
  else
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_FALSE(granted);
  EXPECT_FALSE(why.empty());
}
