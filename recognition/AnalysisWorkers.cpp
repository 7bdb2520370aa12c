#include "recognition/AnalysisWorkers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gWorkers{0};

}  // namespace

int AnalysisWorkers() {
  int n = gWorkers.load(std::memory_order_relaxed);
  if (n <= 0) {
    if (const char* text = std::getenv("RZ_ANALYSIS_WORKERS")) n = std::atoi(text);
  }
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, 64);
}

void SetAnalysisWorkers(int workers) { gWorkers.store(std::max(workers, 0), std::memory_order_relaxed); }

void ParallelItems(int workers, int count, const std::function<void(int, int)>& item) {
  workers = std::clamp(workers, 1, std::max(count, 1));
  std::atomic<int> next{0};
  auto run = [&](int worker) {
    for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count; i = next.fetch_add(1, std::memory_order_relaxed))
      item(worker, i);
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(workers - 1));
  for (int w = 1; w < workers; ++w) threads.emplace_back(run, w);
  run(0);
  for (std::thread& t : threads) t.join();
}
