// The cores an analysis uses. Work that splits into independent items (the rows of the FFT method, the
// bands of the resonator methods) is handed to a team of threads; each item is computed exactly as on one
// core, so results do not depend on the number of workers.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The number of workers of an analysis: set by SetAnalysisWorkers, else the RZ_ANALYSIS_WORKERS variable,
// else the processors the process may keep busy (its affinity mask within its CPU quota, AvailableCpus);
// at least 1, at most 64.
int AnalysisWorkers();
// 0 returns to the default.
void SetAnalysisWorkers(int workers);
// Whether SetAnalysisWorkers or RZ_ANALYSIS_WORKERS chose the number: an analysis then takes that many,
// where by default it takes no more than its work can use and may use fewer while others need the cores.
bool AnalysisWorkersForced();

// A team of threads that stays for one analysis. The calling thread is member 0 and works too.
class TWorkerTeam {
public:
  // Starts members - 1 threads (fewer when the system refuses one).
  explicit TWorkerTeam(int members);
  // Stops and joins the threads.
  ~TWorkerTeam();
  TWorkerTeam(const TWorkerTeam&) = delete;
  TWorkerTeam& operator=(const TWorkerTeam&) = delete;

  int Size() const { return static_cast<int>(threads_.size()) + 1; }

  // Runs item(member, i) for every i in [0, count), taken in order from a shared counter by every member;
  // returns when all are done. item must not throw.
  template <class Item>
  void Run(int count, Item& item) {
    RunItems(count, [](void* context, int member, int i) { (*static_cast<Item*>(context))(member, i); }, &item);
  }

private:
  using TItemFunction = void (*)(void* context, int member, int item);

  void RunItems(int count, TItemFunction function, void* context);
  void TakeItems(int member);
  void Serve(int member);

  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  unsigned generation_ = 0;  // raised by every Run
  bool stopping_ = false;
  int busy_ = 0;  // members not yet through the current Run
  // The current Run, under lock_.
  TItemFunction function_ = nullptr;
  void* context_ = nullptr;
  int count_ = 0;
  int next_ = 0;
};
