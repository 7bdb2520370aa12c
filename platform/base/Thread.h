// A thread that is created suspended and started later, as the players, the recorder and the long-task
// runner need: its id and its message queue exist from creation, so a device or another thread can be
// told about it (and post to it) before its body runs.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/base/Event.h"
#include "platform/base/Message.h"

namespace platform {

class Thread {
public:
  Thread() = default;
  // A thread that was never resumed ends without running its body; a running one is waited for.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Creates the thread suspended: body runs once Resume is called. False when the system refused the
  // thread (nothing exists then), or when this object already holds a thread.
  bool Create(std::function<void()> body);

  // Lets a created thread run its body. False when there is no suspended thread.
  bool Resume();

  // Waits for the thread to end, without a time limit, and lets it go; the object can create again.
  void Join();

  // Waits for the body to end, at most timeoutMs of the process-wide clock. The thread is not let go.
  WaitResult Wait(uint32_t timeoutMs);

  // Lets a resumed thread run on by itself; it frees itself when its body ends.
  void Detach();

  bool IsCreated() const { return state_ != nullptr; }
  bool HasEnded() const;

  // The thread's id for posting; 0 when none is held.
  ThreadId Id() const;

  // For tests of the failure paths: the next count creations fail as if the system had refused them.
  static void FailNextCreations(int count);

private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
  bool resumed_ = false;
};

}  // namespace platform
