#include "recognition/network/RunNetwork.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "recognition/network/NetworkKernels.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkWeights.h"

namespace nk = network_kernels;

namespace {

static_assert(kNetworkWindowSamples == nk::kSamples && kNetworkWindowFrames == nk::kFrames);
static_assert(kNetworkKeys == nk::kKeys && kNetworkContourBins == nk::kContour);

// One worker's window work space, zero at the start (the kernels keep its margins zero). Its pages come
// zeroed from the system, in pages of 2 MB where it gives them: zeroing 10 MB and faulting it in 4 KB pages
// had cost a short run more than its windows.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kWorkBytes = (nk::kWorkFloats * sizeof(float) + kHugePage - 1) / kHugePage * kHugePage;
struct TFreeWork {
  void operator()(float* p) const { munmap(p, kWorkBytes); }
};
std::unique_ptr<float, TFreeWork> NewWork() {
  // Mapped a huge page larger, then trimmed to a huge page's boundary.
  void* mapped = mmap(nullptr, kWorkBytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<char*>(mapped);
  const std::size_t skip = (kHugePage - reinterpret_cast<std::uintptr_t>(base) % kHugePage) % kHugePage;
  if (skip > 0) munmap(base, skip);
  munmap(base + skip + kWorkBytes, kHugePage - skip);
  madvise(base + skip, kWorkBytes, MADV_HUGEPAGE);
  return std::unique_ptr<float, TFreeWork>(reinterpret_cast<float*>(base + skip));
}

// The frames of one window, waiting for their turn.
struct TWindowFrames {
  int first = 0, count = 0;
  std::vector<float> note, onset, contour;
};

class TRun {
public:
  TRun(const TNetworkModel& model, long long samples, const TNetworkSampleReader& read, const TNetworkFrameSink& sink,
       const TNetworkRunOptions& options)
      : weights_(model.Weights().view), samples_(samples), read_(read), sink_(sink), options_(options),
        frames_(NetworkFrameCount(samples)), windows_(NetworkWindowCount(samples)),
        workers_(std::max(1, std::min(options.workers, std::max(windows_, 1)))), compute_(nk::ChosenWindowFunction()),
        working_(options.startWorking > 0 ? std::min(options.startWorking, workers_) : workers_) {}

  void Go() {
    Progress(0);
    if (windows_ == 0) return;
    try {
      const int started = StartWorkers(working_);
      {
        std::lock_guard<std::mutex> guard(lock_);  // the workers read it under the lock
        working_ = started;
      }
      Deliver();
    } catch (...) {
      Stop();
      for (std::thread& t : threads_) t.join();
      throw;
    }
    Stop();
    for (std::thread& t : threads_) t.join();
  }

private:
  bool Cancelled() const { return options_.cancel && options_.cancel->load(std::memory_order_relaxed); }
  bool Stopping() const { return stop_.load(std::memory_order_relaxed) || Cancelled(); }

  void Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
    wake_.notify_all();
    rest_.notify_all();
  }

  // The calling thread: workers 0 .. count - 1 run (a worker starts when the team first has it work); the
  // workers running. Once one runs, a thread the system refuses leaves the team smaller.
  int StartWorkers(int count) {
    while (static_cast<int>(threads_.size()) < count) {
      const int index = static_cast<int>(threads_.size());
      try {
        threads_.emplace_back([this, index] { Work(index); });
      } catch (const std::system_error&) {
        if (threads_.empty()) throw;
        break;
      }
    }
    return static_cast<int>(threads_.size());
  }

  void Progress(int done) {
    if (options_.progress) options_.progress(done, windows_);
  }

  // The calling thread, without the lock: asks how many workers go on taking windows.
  void Steer() {
    if (!options_.steer) return;
    const long lost = lostCores_.exchange(0);
    const int asked =
        std::clamp(options_.steer(lost, static_cast<double>(quarters_.load()) / kQuartersPerWindow), 1, workers_);
    if (asked == working_) return;  // only this thread changes it
    const int working = std::min(asked, StartWorkers(asked));
    std::lock_guard<std::mutex> guard(lock_);
    working_ = working;
    rest_.notify_all();
  }

  // The times the calling thread was switched out while it could run, since it began.
  static long InvoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
  }

  // A worker between the stages of its window (the first three count a quarter of a window each) or at its
  // end (the rest of the window): the work done, and (when the team is steered) the times it lost its core
  // since the last such point.
  void Checkpoint(bool windowEnd) {
    const int quarters = windowEnd ? kQuartersPerWindow - windowQuarters_ : windowQuarters_ < kQuartersPerWindow - 1;
    windowQuarters_ = windowEnd ? 0 : windowQuarters_ + quarters;
    quarters_.fetch_add(quarters, std::memory_order_relaxed);
    if (!options_.steer) return;
    const long now = InvoluntarySwitches();
    lostCores_.fetch_add(now - workerSwitches_, std::memory_order_relaxed);
    workerSwitches_ = now;
  }

  // The calling thread: hands the windows to the sink in order, reports progress, watches the cancel flag.
  void Deliver() {
    std::unique_lock<std::mutex> guard(lock_);
    while (delivered_ < windows_) {
      if (error_) std::rethrow_exception(error_);
      if (Cancelled()) throw TNetworkCancelled();
      const auto ready = finished_.find(delivered_);
      if (ready != finished_.end()) {
        TWindowFrames frames = std::move(ready->second);
        finished_.erase(ready);
        guard.unlock();
        if (sink_)
          sink_(frames.first, frames.count, frames.note.data(), frames.onset.data(),
                options_.contour ? frames.contour.data() : nullptr);
        Progress(delivered_ + 1);
        Steer();
        guard.lock();
        ++delivered_;
        wake_.notify_all();
        continue;
      }
      wake_.wait_for(guard, std::chrono::milliseconds(options_.steer ? 10 : 50));
      if (!finished_.count(delivered_) && !error_) {
        const int done = delivered_;
        guard.unlock();
        Progress(done);
        Steer();
        guard.lock();
      }
    }
  }

  // Worker `index`: takes windows in order, no more than 2 * workers ahead of the delivery, while it is
  // among those working. Its work space is made when it first takes one.
  void Work(int index) {
    try {
      std::unique_ptr<float, TFreeWork> work;
      std::vector<float> input;
      if (options_.steer) workerSwitches_ = InvoluntarySwitches();
      for (;;) {
        int window;
        {
          std::unique_lock<std::mutex> guard(lock_);
          for (;;) {
            if (stop_ || next_ >= windows_) return;
            if (index >= working_)
              rest_.wait(guard);  // a resting worker wakes only when the team changes
            else if (next_ >= delivered_ + 2 * workers_)
              wake_.wait(guard);
            else
              break;
          }
          window = next_++;
        }
        if (!work) {
          work = NewWork();
          input.resize(nk::kSamples);
        }
        TWindowFrames frames;
        // Resting does not count as losing the core.
        if (options_.steer) workerSwitches_ = InvoluntarySwitches();
        if (!Compute(window, input.data(), work.get(), frames)) return;
        Checkpoint(true);
        std::lock_guard<std::mutex> guard(lock_);
        finished_.emplace(window, std::move(frames));
        wake_.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> guard(lock_);
      if (!error_) error_ = std::current_exception();
      stop_ = true;
      wake_.notify_all();
    }
  }

  // Window w hears samples from w * 36,352 - 3,840 on; silence outside the signal.
  bool Compute(int window, float* input, float* work, TWindowFrames& frames) {
    const long long start = static_cast<long long>(window) * kNetworkWindowHop - kNetworkEdgeFrames * kNetworkFrameHop;
    const long long from = std::max(start, 0LL), to = std::min(start + nk::kSamples, samples_);
    std::fill(input, input + nk::kSamples, 0.0f);
    if (to > from) {
      std::lock_guard<std::mutex> guard(readLock_);
      read_(input + (from - start), from, static_cast<int>(to - from));
    }
    frames.first = window * kNetworkKeptFrames;
    frames.count = std::min(kNetworkKeptFrames, frames_ - frames.first);
    frames.note.resize(static_cast<std::size_t>(frames.count) * kNetworkKeys);
    frames.onset.resize(frames.note.size());
    if (options_.contour) frames.contour.resize(static_cast<std::size_t>(frames.count) * kNetworkContourBins);
    nk::TWindowRequest request{};
    request.samples = input;
    request.first = kNetworkEdgeFrames;
    request.last = kNetworkEdgeFrames + frames.count;
    request.note = frames.note.data();
    request.onset = frames.onset.data();
    request.contour = options_.contour ? frames.contour.data() : nullptr;
    request.stopped = [](const void* run) {
      TRun* self = const_cast<TRun*>(static_cast<const TRun*>(run));
      self->Checkpoint(false);
      return self->Stopping();
    };
    request.stopContext = this;
    compute_(weights_, request, work);
    return !Stopping();
  }

  const nk::TKernelWeights& weights_;
  const long long samples_;
  const TNetworkSampleReader& read_;
  const TNetworkFrameSink& sink_;
  const TNetworkRunOptions& options_;
  const int frames_, windows_, workers_;
  const nk::TWindowFunction compute_;

  static constexpr int kQuartersPerWindow = 4;
  static thread_local long workerSwitches_;  // a worker's involuntary switches at its last checkpoint
  static thread_local int windowQuarters_;   // the quarters its window has counted

  std::mutex lock_, readLock_;
  std::condition_variable wake_, rest_;
  std::vector<std::thread> threads_;  // started and joined by the calling thread
  int working_;  // the workers that take windows (the first ones); changed by the calling thread, under lock_
  std::atomic<long> lostCores_{0};
  std::atomic<long> quarters_{0};
  std::atomic<bool> stop_{false};
  std::exception_ptr error_;
  int next_ = 0, delivered_ = 0;
  std::map<int, TWindowFrames> finished_;
};

thread_local long TRun::workerSwitches_ = 0;
thread_local int TRun::windowQuarters_ = 0;

}  // namespace

int NetworkFrameCount(long long samples) { return samples <= 0 ? 0 : static_cast<int>(samples / kNetworkFrameHop + 1); }

int NetworkWindowCount(long long samples) {
  return (NetworkFrameCount(samples) + kNetworkKeptFrames - 1) / kNetworkKeptFrames;
}

void RunNetwork(const TNetworkModel& model, long long samples, const TNetworkSampleReader& read,
                const TNetworkFrameSink& sink, const TNetworkRunOptions& options) {
  TRun(model, samples, read, sink, options).Go();
}

TNetworkFrames RunNetwork(const TNetworkModel& model, long long samples, const TNetworkSampleReader& read,
                          const TNetworkRunOptions& options) {
  TNetworkFrames frames;
  frames.frames = NetworkFrameCount(samples);
  frames.note.resize(static_cast<std::size_t>(frames.frames) * kNetworkKeys);
  frames.onset.resize(frames.note.size());
  if (options.contour) frames.contour.resize(static_cast<std::size_t>(frames.frames) * kNetworkContourBins);
  RunNetwork(model, samples, read,
             [&](int first, int count, const float* note, const float* onset, const float* contour) {
               std::copy(note, note + count * kNetworkKeys, frames.note.begin() + first * kNetworkKeys);
               std::copy(onset, onset + count * kNetworkKeys, frames.onset.begin() + first * kNetworkKeys);
               if (contour)
                 std::copy(contour, contour + count * kNetworkContourBins,
                           frames.contour.begin() + static_cast<std::size_t>(first) * kNetworkContourBins);
             },
             options);
  return frames;
}

TNetworkFrames RunNetwork(const TNetworkModel& model, const float* samples, long long count,
                          const TNetworkRunOptions& options) {
  return RunNetwork(model, count, [samples](float* out, long long first, int n) { std::copy(samples + first, samples + first + n, out); },
                    options);
}

TNetworkFrames RunNetwork(const TNetworkModel& model, const int16_t* samples, long long count,
                          const TNetworkRunOptions& options) {
  return RunNetwork(model, count,
                    [samples](float* out, long long first, int n) {
                      for (int i = 0; i < n; ++i) out[i] = samples[first + i] / 32768.0f;
                    },
                    options);
}
