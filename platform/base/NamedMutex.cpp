#include "platform/base/NamedMutex.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <thread>
#include <mutex>

#include "platform/base/NamedObjectStore.h"

namespace platform {

// One mutex file mapped once per process, whatever the number of handles: the lock must sit at one
// address in the process (the thread library keeps the robust mutexes a thread holds in a list through
// them), and the mapping stays while any thread here still holds it.
struct NamedMutex::Entry {
  detail::NamedObjectFile file;
  std::string path;
  int handles = 0;  // under g_registryMutex
  // The thread of this process that holds the mutex and its takes not yet given back, under
  // g_registryMutex. Only the holder releases: a release by another thread is refused here, before it
  // could reach the lock.
  std::thread::id owner;
  int held = 0;
  pthread_mutex_t* Mutex() const { return static_cast<pthread_mutex_t*>(file.view); }
};

namespace {

std::mutex g_registryMutex;
std::map<std::string, std::shared_ptr<NamedMutex::Entry>>& Registry() {
  static auto* registry = new std::map<std::string, std::shared_ptr<NamedMutex::Entry>>;
  return *registry;
}

bool InitialiseMutex(pthread_mutex_t* m) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  const bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
                  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 && pthread_mutex_init(m, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

// Unmaps an entry nobody here uses any more. Called under g_registryMutex.
void Retire(const std::shared_ptr<NamedMutex::Entry>& entry) {
  if (entry->handles > 0 || entry->held > 0) return;
  Registry().erase(entry->path);
  detail::CloseNamedObject(entry->file);
}

timespec RealTimeAfter(uint32_t ms) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  ts.tv_sec += ms / 1000;
  ts.tv_nsec += long(ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_nsec -= 1000000000L;
    ++ts.tv_sec;
  }
  return ts;
}

// One attempt to take m within timeoutMs: the thread library's own timed wait on the real clock; on a
// virtual clock a try, the clock's sleep and a last try, so the time-out falls exactly at the deadline.
int TakeWithin(pthread_mutex_t* m, uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) return pthread_mutex_lock(m);
  int r = pthread_mutex_trylock(m);
  if (r != EBUSY || timeoutMs == 0) return r;
  Clock& clock = CurrentClock();
  if (dynamic_cast<RealClock*>(&clock)) {
    const timespec deadline = RealTimeAfter(timeoutMs);
    while ((r = pthread_mutex_timedlock(m, &deadline)) == EINTR) {
    }
    return r;
  }
  clock.Sleep(timeoutMs);
  return pthread_mutex_trylock(m);
}

}  // namespace

bool NamedMutex::Create(const std::string& name) {
  Close();
  const std::string path = detail::NamedObjectPath('m', name);
  std::lock_guard<std::mutex> lock(g_registryMutex);
  auto& registry = Registry();
  if (auto it = registry.find(path); it != registry.end()) {
    entry_ = it->second;
    ++entry_->handles;
    created_ = false;
    return true;
  }
  auto entry = std::make_shared<Entry>();
  entry->path = path;
  if (!detail::OpenNamedObject('m', name, sizeof(pthread_mutex_t), entry->file)) return false;
  if (entry->file.created && !InitialiseMutex(entry->Mutex())) {
    const int saved = errno;
    detail::CloseNamedObject(entry->file);
    errno = saved ? saved : EINVAL;
    return false;
  }
  entry->handles = 1;
  created_ = entry->file.created;
  registry.emplace(path, entry);
  entry_ = std::move(entry);
  return true;
}

void NamedMutex::Close() {
  if (!entry_) return;
  std::lock_guard<std::mutex> lock(g_registryMutex);
  --entry_->handles;
  Retire(entry_);
  entry_.reset();
  created_ = false;
}

LockResult NamedMutex::Wait(uint32_t timeoutMs) {
  if (!entry_) return LockResult::Failed;
  const int r = TakeWithin(entry_->Mutex(), timeoutMs);
  LockResult result;
  switch (r) {
    case 0:
      result = LockResult::Acquired;
      break;
    case EOWNERDEAD:
      // The holder ended while holding: the lock is ours, and it goes on as a consistent one.
      pthread_mutex_consistent(entry_->Mutex());
      result = LockResult::Abandoned;
      break;
    case EBUSY:
    case ETIMEDOUT:
      return LockResult::Timeout;
    default:
      return LockResult::Failed;
  }
  std::lock_guard<std::mutex> lock(g_registryMutex);
  // An abandoned mutex ends the takes of its dead holder, which may have been a thread of this process.
  if (result == LockResult::Abandoned || entry_->owner != std::this_thread::get_id()) {
    entry_->owner = std::this_thread::get_id();
    entry_->held = 1;
  } else {
    ++entry_->held;
  }
  return result;
}

bool NamedMutex::Release() {
  if (!entry_) return false;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (entry_->held == 0 || entry_->owner != std::this_thread::get_id()) return false;
    if (--entry_->held == 0) entry_->owner = std::thread::id();
  }
  return pthread_mutex_unlock(entry_->Mutex()) == 0;
}

size_t OpenNamedMutexCount() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  return Registry().size();
}

}  // namespace platform
