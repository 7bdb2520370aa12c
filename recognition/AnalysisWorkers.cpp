/*
 * Chooses how many workers an analysis gets and runs a team of threads over numbered items. A Run
 * publishes the function, count and a raised generation under lock_, wakes the members and works
 * as member 0 itself. Each member takes indices from next_ until they run out, then lowers busy_,
 * and the caller waits on done_ until busy_ is zero. Destruction sets stopping_ and joins.
 */
#include "recognition/AnalysisWorkers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>

#include "recognition/AvailableCpus.h"

namespace {

std::atomic<int> gWorkers{0};

}  // namespace

namespace {

// A count from SetAnalysisWorkers wins over the variable; a negative or unparsable text (atoi
// gives 0) counts as not forced.
int ForcedWorkers() {
  int n = gWorkers.load(std::memory_order_relaxed);
  if (n <= 0) {
    if (const char* text = std::getenv("RZ_ANALYSIS_WORKERS")) n = std::atoi(text);
  }
  return std::max(n, 0);
}

}  // namespace

int AnalysisWorkers() {
  int n = ForcedWorkers();
  if (n <= 0) n = AvailableCpus();
  return std::clamp(n, 1, 64);
}

bool AnalysisWorkersForced() { return ForcedWorkers() > 0; }

// A negative count is stored as 0, the default.
void SetAnalysisWorkers(int workers) { gWorkers.store(std::max(workers, 0), std::memory_order_relaxed); }

TWorkerTeam::TWorkerTeam(int members) {
  members = std::clamp(members, 1, 64);
  threads_.reserve(static_cast<size_t>(members - 1));
  for (int m = 1; m < members; ++m) {
    try {
      threads_.emplace_back(&TWorkerTeam::Serve, this, m);
    } catch (const std::system_error&) {
      break;  // a smaller team does the same work
    }
  }
}

TWorkerTeam::~TWorkerTeam() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void TWorkerTeam::Serve(int member) {
  unsigned seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      // Waiting for a new generation rather than a flag means a Run published before the member
      // began waiting is still seen.
      wake_.wait(hold, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    TakeItems(member);
  }
}

void TWorkerTeam::TakeItems(int member) {
  for (;;) {
    int i;
    TItemFunction function;
    void* context;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (next_ >= count_) {
        // Every member passes here once per Run, so a member that wakes late still finds its Run.
        if (--busy_ == 0) done_.notify_all();
        return;
      }
      i = next_++;
      function = function_;
      context = context_;
    }
    function(context, member, i);
  }
}

void TWorkerTeam::RunItems(int count, TItemFunction function, void* context) {
  if (count <= 0) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    function_ = function;
    context_ = context;
    count_ = count;
    next_ = 0;
    // busy_ includes the caller, so RunItems returns only once every member, even one that got no
    // item, has found the counter exhausted.
    busy_ = Size();
    ++generation_;
  }
  wake_.notify_all();
  TakeItems(0);
  std::unique_lock<std::mutex> hold(lock_);
  done_.wait(hold, [&] { return busy_ == 0; });
}
