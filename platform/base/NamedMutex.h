// A named mutex: one lock shared by every thread of every process that opens the same name. The thread
// that holds it may take it again (each take needs its own Release). A holder that ends without releasing
// abandons it: the next waiter gets it with the result Abandoned, as good as Acquired. The mutex lives while
// some process has it open (see NamedObjectStore.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Clock.h"

namespace platform {

enum class LockResult { Acquired, Abandoned, Timeout, Failed };

// Both results that leave the caller holding the mutex.
inline bool IsHeld(LockResult r) { return r == LockResult::Acquired || r == LockResult::Abandoned; }

class NamedMutex {
public:
  NamedMutex() = default;
  ~NamedMutex() { Close(); }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the mutex, not held, or opens the existing one. False (errno set) when it cannot be made.
  bool Create(const std::string& name);
  // Closes the handle. Holding does not end with it: a thread still holding keeps the mutex until it
  // releases it through another handle or ends (then it is abandoned).
  void Close();
  bool IsOpen() const { return entry_ != nullptr; }
  // This Create made the mutex.
  bool Created() const { return created_; }

  // Takes the mutex, waiting at most timeoutMs of the process-wide clock (kInfinite: no limit; 0: only a
  // try). Failed when the handle is closed.
  LockResult Wait(uint32_t timeoutMs);
  // Gives back one take; false when the calling thread does not hold the mutex.
  bool Release();

  struct Entry;

private:
  std::shared_ptr<Entry> entry_;
  bool created_ = false;
};

// Mutex files this process has mapped (for tests: none may be left when a test forks).
size_t OpenNamedMutexCount();

}  // namespace platform
