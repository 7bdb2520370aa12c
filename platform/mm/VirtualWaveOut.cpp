// The virtual wave outputs: "Virtual Null Output" plays into nothing, "Virtual File Sink" into a WAV file.
// Both play in real time on the process-wide clock: the position grows with the clock while buffers are
// queued and the device is not paused, and a buffer is done once the clock has passed its last byte.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/mm/DeviceBackends.h"
#include "platform/mm/VirtualStatus.h"
#include "platform/mm/WavFile.h"

namespace platform {
namespace mmdetail {

namespace {

std::mutex g_attemptsMutex;
std::vector<WaveFormat> g_attempts;
std::atomic<int> g_failWrites{0};

bool TakeWriteFailure() {
  int pending = g_failWrites.load();
  while (pending > 0)
    if (g_failWrites.compare_exchange_weak(pending, pending - 1)) return true;
  return false;
}

class VirtualWaveOut;
std::mutex g_liveMutex;
std::set<VirtualWaveOut*> g_live;
bool g_stalled = false;  // under g_liveMutex

class VirtualWaveOut final : public WaveOutDevice {
public:
  VirtualWaveOut(const WaveFormat& format, Event* event) : format_(format), event_(event) {}

  ~VirtualWaveOut() override { EndThread(); }

  bool Start(const std::string& sinkPath, MMRESULT& result) {
    if (!sinkPath.empty() && !sink_.Create(sinkPath, format_)) {
      result = MMSYSERR_NOTENABLED;
      return false;
    }
    {
      std::lock_guard<std::mutex> live(g_liveMutex);
      stalled_ = g_stalled;
      g_live.insert(this);
    }
    thread_ = std::thread([this] { Run(); });
    UpdateVirtualStatus([](VirtualStatus& s) { ++s.waveOutOpen; });
    return true;
  }

  MMRESULT Write(WaveHeader* header) override {
    if (TakeWriteFailure()) return MMSYSERR_NOMEM;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return MMSYSERR_INVALHANDLE;
      MarkQueued(header);
      Change([&] {
        queue_.push_back(header);
        queuedBytes_ += header->bufferLength;
      });
    }
    cv_.notify_all();
    UpdateVirtualStatus([](VirtualStatus& s) { ++s.waveOutQueued; });
    return MMSYSERR_NOERROR;
  }

  MMRESULT Pause() override { return SetPaused(true); }
  MMRESULT Restart() override { return SetPaused(false); }

  MMRESULT Reset() override {
    size_t returned = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return MMSYSERR_INVALHANDLE;
      // What the device has played of its queued buffers still reaches the sink.
      uint64_t played = Played(CurrentClock().NowMs()) - completed_;
      for (WaveHeader* h : queue_) {
        const uint64_t part = std::min<uint64_t>(played, h->bufferLength);
        Sink(h->data, part);
        played -= part;
      }
      Change([&] {
        for (WaveHeader* h : queue_) MarkDone(h);
        returned = queue_.size();
        queue_.clear();
        queuedBytes_ = 0;
      });
      completed_ = frozen_ = 0;
    }
    cv_.notify_all();
    UpdateVirtualStatus([&](VirtualStatus& s) { s.waveOutQueued -= returned; });
    if (event_) event_->Set();
    return MMSYSERR_NOERROR;
  }

  uint64_t PlayedBytes() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return Played(CurrentClock().NowMs());
  }

  bool Holds(const WaveHeader* header) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(queue_.begin(), queue_.end(), header) != queue_.end();
  }

  MMRESULT Close() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (const MMRESULT refused = MarkClosed(closed_, !queue_.empty())) return refused;
    }
    EndThread();
    sink_.Close();
    UpdateVirtualStatus([](VirtualStatus& s) { --s.waveOutOpen; });
    if (event_) event_->Set();
    return MMSYSERR_NOERROR;
  }

  const WaveFormat& Format() const override { return format_; }

  void SetStalled(bool stalled) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Change([&] { stalled_ = stalled; });
    }
    cv_.notify_all();
  }

private:
  bool Active() const { return !queue_.empty() && !paused_ && !stalled_; }

  // Bytes played by the time now (under the lock): the running segment grows with the clock up to the end of
  // the last queued buffer, whether or not the thread has handed back the ones before it yet; a device that
  // is not active stands still.
  uint64_t Played(uint64_t now) const {
    if (!Active()) return frozen_;
    uint64_t bytes = segmentBytes_ + (now - segmentStartMs_) * format_.avgBytesPerSec / 1000;
    bytes -= bytes % format_.blockAlign;
    return std::min<uint64_t>(bytes, completed_ + queuedBytes_);
  }

  // Runs a change of the queue or of the pause and stall flags, starting or ending the running segment.
  template <class F>
  void Change(F&& change) {
    const uint64_t now = CurrentClock().NowMs();
    const bool wasActive = Active();
    if (wasActive) frozen_ = Played(now);
    change();
    if (!wasActive && Active()) {
      segmentBytes_ = frozen_;
      segmentStartMs_ = now;
    }
  }

  MMRESULT SetPaused(bool paused) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return MMSYSERR_INVALHANDLE;
      Change([&] { paused_ = paused; });
    }
    cv_.notify_all();
    UpdateVirtualStatus([&](VirtualStatus& s) { s.waveOutPaused = paused; });
    return MMSYSERR_NOERROR;
  }

  void Sink(const char* data, uint64_t bytes) {
    if (bytes == 0) return;
    sink_.Append(data, static_cast<uint32_t>(bytes));
    UpdateVirtualStatus([&](VirtualStatus& s) { s.waveOutPlayedBytes += bytes; });
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
      if (!Active()) {
        cv_.wait(lock);
        continue;
      }
      WaveHeader* head = queue_.front();
      const uint64_t endBytes = completed_ + head->bufferLength;
      const uint64_t doneAt =
          segmentStartMs_ + ((endBytes - segmentBytes_) * 1000 + format_.avgBytesPerSec - 1) / format_.avgBytesPerSec;
      Clock& clock = CurrentClock();
      if (clock.NowMs() < doneAt) {
        clock.WaitStep(lock, cv_, doneAt);
        continue;
      }
      Sink(head->data, head->bufferLength);
      completed_ = endBytes;
      queuedBytes_ -= head->bufferLength;
      queue_.pop_front();
      if (queue_.empty()) frozen_ = completed_;
      MarkDone(head);
      UpdateVirtualStatus([](VirtualStatus& s) { --s.waveOutQueued; });
      if (event_) event_->Set();
    }
  }

  void EndThread() {
    {
      std::lock_guard<std::mutex> live(g_liveMutex);
      g_live.erase(this);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  const WaveFormat format_;
  Event* const event_;
  WavFileSink sink_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<WaveHeader*> queue_;
  bool paused_ = false;
  bool stalled_ = false;
  bool closed_ = false;
  bool ending_ = false;
  uint64_t completed_ = 0;       // bytes of the buffers done since open or reset
  uint64_t queuedBytes_ = 0;     // bytes of the buffers still queued
  uint64_t frozen_ = 0;          // the position while not active
  uint64_t segmentBytes_ = 0;    // the position when the running segment began
  uint64_t segmentStartMs_ = 0;  // and the clock then
};

}  // namespace

std::vector<DeviceEntry> VirtualWaveOutDevices() {
  return {DeviceEntry{kVirtualNullOutput, true, "", 0}, DeviceEntry{kVirtualFileSink, true, "", 1}};
}

std::unique_ptr<WaveOutDevice> OpenVirtualWaveOut(int index, const WaveFormat& format, Event* event,
                                                  MMRESULT& result) {
  DeviceSettings settings = GetDeviceSettings();
  {
    std::lock_guard<std::mutex> lock(g_attemptsMutex);
    g_attempts.push_back(format);
  }
  if (settings.acceptOutputFormat && !settings.acceptOutputFormat(format)) {
    result = WAVERR_BADFORMAT;
    return nullptr;
  }
  auto device = std::make_unique<VirtualWaveOut>(format, event);
  if (!device->Start(index == 1 ? settings.sinkFile : std::string(), result)) return nullptr;
  result = MMSYSERR_NOERROR;
  return device;
}

}  // namespace mmdetail

std::vector<WaveFormat> VirtualWaveOutOpenAttempts() {
  std::lock_guard<std::mutex> lock(mmdetail::g_attemptsMutex);
  return mmdetail::g_attempts;
}

void ClearVirtualWaveOutOpenAttempts() {
  std::lock_guard<std::mutex> lock(mmdetail::g_attemptsMutex);
  mmdetail::g_attempts.clear();
}

void SetVirtualWaveOutStalled(bool stalled) {
  std::lock_guard<std::mutex> live(mmdetail::g_liveMutex);
  mmdetail::g_stalled = stalled;
  for (mmdetail::VirtualWaveOut* device : mmdetail::g_live) device->SetStalled(stalled);
}

void FailNextVirtualWaveOutWrites(int count) { mmdetail::g_failWrites.store(count); }

}  // namespace platform
