// Real-time scheduling for the threads that move captured sound. A sound card keeps capturing while the
// program is busy, but what it captures is lost when no buffer is queued: a capture thread held off by the
// normal scheduler for longer than its queued buffers last (100 ms of 10 ms buffers in live recognition)
// loses input when every core is busy. Under SCHED_FIFO such a thread runs as soon as its buffer is ready.
//
// The thread asks the kernel itself (allowed to root, to CAP_SYS_NICE and where RLIMIT_RTPRIO allows it),
// else RealtimeKit, the desktop's broker of real-time scheduling on the system bus; where both refuse, the
// thread stays under the normal scheduler and works as before.
#pragma once

#include <sys/types.h>
#include <string>

namespace platform {

enum class RealtimeGrant {
  Kernel,       // sched_setscheduler allowed it
  RealtimeKit,  // RealtimeKit made the thread real-time
  Refused,      // the thread stays under the normal scheduler
};

// Priorities below what RealtimeKit grants by default (20): the device thread, which only hands the
// device's data into the queued buffers, before the capture thread, which analyses them.
inline constexpr int kDeviceThreadPriority = 12;
inline constexpr int kCaptureThreadPriority = 10;

// Puts the calling thread under SCHED_FIFO at `priority` (not inherited by child processes). Never
// throws; a refusal costs at most RealtimeKit's answer time (bounded, see the source).
RealtimeGrant MakeCurrentThreadRealtime(int priority);

// Asks RealtimeKit on the system bus to make thread `tid` of this process real-time at `priority`, lowered
// to the most it grants. RealtimeKit grants only to a process whose RLIMIT_RTTIME is at most its own limit,
// so this sets that limit first (a runaway real-time thread is then stopped by the kernel). On a refusal
// `why` gets the reason.
bool AskRealtimeKit(pid_t tid, int priority, std::string* why = nullptr);

}  // namespace platform
