#include "recognition/network/RunNetwork.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "recognition/network/NetworkKernels.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkWeights.h"

namespace nk = network_kernels;

namespace {

static_assert(kNetworkWindowSamples == nk::kSamples && kNetworkWindowFrames == nk::kFrames);
static_assert(kNetworkKeys == nk::kKeys && kNetworkContourBins == nk::kContour);

// One worker's window work space, zero at the start (the kernels keep its margins zero).
struct TFreeAligned {
  void operator()(float* p) const { std::free(p); }
};
std::unique_ptr<float, TFreeAligned> NewWork() {
  const std::size_t bytes = (nk::kWorkFloats * sizeof(float) + 63) / 64 * 64;
  auto* p = static_cast<float*>(std::aligned_alloc(64, bytes));
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, bytes);
  return std::unique_ptr<float, TFreeAligned>(p);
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
        workers_(std::max(1, std::min(options.workers, std::max(windows_, 1)))), compute_(nk::ChosenWindowFunction()) {}

  void Go() {
    Progress(0);
    if (windows_ == 0) return;
    std::vector<std::thread> threads;
    try {
      for (int i = 0; i < workers_; ++i) threads.emplace_back([this] { Work(); });
      Deliver();
    } catch (...) {
      Stop();
      for (std::thread& t : threads) t.join();
      throw;
    }
    for (std::thread& t : threads) t.join();
  }

private:
  bool Cancelled() const { return options_.cancel && options_.cancel->load(std::memory_order_relaxed); }
  bool Stopping() const { return stop_.load(std::memory_order_relaxed) || Cancelled(); }

  void Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
    wake_.notify_all();
  }

  void Progress(int done) {
    if (options_.progress) options_.progress(done, windows_);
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
        guard.lock();
        ++delivered_;
        wake_.notify_all();
        continue;
      }
      wake_.wait_for(guard, std::chrono::milliseconds(50));
      if (!finished_.count(delivered_) && !error_) {
        const int done = delivered_;
        guard.unlock();
        Progress(done);
        guard.lock();
      }
    }
  }

  // A worker: takes windows in order, no more than 2 * workers ahead of the delivery.
  void Work() {
    try {
      auto work = NewWork();
      std::vector<float> input(nk::kSamples);
      for (;;) {
        int window;
        {
          std::unique_lock<std::mutex> guard(lock_);
          wake_.wait(guard, [&] { return stop_ || next_ >= windows_ || next_ < delivered_ + 2 * workers_; });
          if (stop_ || next_ >= windows_) return;
          window = next_++;
        }
        TWindowFrames frames;
        if (!Compute(window, input.data(), work.get(), frames)) return;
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
    request.stopped = [](const void* run) { return static_cast<const TRun*>(run)->Stopping(); };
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

  std::mutex lock_, readLock_;
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
  std::exception_ptr error_;
  int next_ = 0, delivered_ = 0;
  std::map<int, TWindowFrames> finished_;
};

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
