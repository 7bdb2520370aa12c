// Wave output and input over ALSA PCM devices. Each open device has a thread that does every transfer; the
// callers' operations (pause, reset, position) run under the same lock, and the thread leaves it only in
// poll(), which an eventfd interrupts. A played buffer is done once the device has played its last frame
// (not merely taken it into its ring), so the end of playback is not cut short.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/base/ThreadQueue.h"
#include "platform/mm/AlsaErrors.h"
#include "platform/mm/DeviceBackends.h"
#include "platform/mm/RealtimeScheduling.h"

namespace platform::mmdetail {

namespace {

void Silent(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(Silent); });
}

MMRESULT AlsaOpenError(int error) {
  switch (-error) {
    case EBUSY: return MMSYSERR_ALLOCATED;
    case ENOMEM: return MMSYSERR_NOMEM;
    case ENOENT:
    case ENODEV:
    case ENXIO: return MMSYSERR_BADDEVICEID;
    default: return MMSYSERR_NOTENABLED;
  }
}

namespace {

// Opens a PCM in exactly the format asked for (the device or its plug-in may convert), non-blocking.
snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t stream, const WaveFormat& f, MMRESULT& result,
                   const PcmLatency& latency = PcmLatency()) {
  QuietAlsa();
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK);
  if (err < 0) {
    result = AlsaOpenError(err);
    return nullptr;
  }
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  unsigned bufferUs = latency.bufferUs, periodUs = latency.periodUs;
  bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 &&
            snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
            snd_pcm_hw_params_set_format(pcm, hw, f.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE) >= 0 &&
            snd_pcm_hw_params_set_channels(pcm, hw, f.channels) >= 0 &&
            snd_pcm_hw_params_set_rate(pcm, hw, f.samplesPerSec, 0) >= 0;
  if (ok) {
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
    ok = snd_pcm_hw_params(pcm, hw) >= 0;
  }
  if (!ok) {
    snd_pcm_close(pcm);
    result = WAVERR_BADFORMAT;
    return nullptr;
  }
  snd_pcm_uframes_t period = 0;
  snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) >= 0) {
    if (stream == SND_PCM_STREAM_PLAYBACK) snd_pcm_sw_params_set_start_threshold(pcm, sw, period ? period : 1);
    snd_pcm_sw_params_set_avail_min(pcm, sw, period ? period : 1);
    snd_pcm_sw_params(pcm, sw);
  }
  snd_pcm_prepare(pcm);
  result = MMSYSERR_NOERROR;
  return pcm;
}

// The thread of a PCM device and its wake-up.
class PcmThread {
protected:
  ~PcmThread() {
    if (wake_ >= 0) ::close(wake_);
  }
  void Wake() {
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }
  // Waits for the device (when withPcm) or a wake-up, at most timeoutMs (-1 none), with lock released.
  void WaitPoll(std::unique_lock<std::mutex>& lock, snd_pcm_t* pcm, bool withPcm, int timeoutMs) {
    pollfd fds[8];
    int count = 0;
    fds[count++] = pollfd{wake_, POLLIN, 0};
    if (withPcm) {
      int n = snd_pcm_poll_descriptors(pcm, fds + 1, 7);
      if (n > 0) count += n;
    }
    lock.unlock();
    ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
    uint64_t drained;
    (void)!::read(wake_, &drained, sizeof drained);
    lock.lock();
  }

  // Ends the thread; the device's destructor calls it before its members go.
  void End() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
      Wake();
    }
    if (thread_.joinable()) thread_.join();
  }

  int wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::mutex mutex_;
  std::thread thread_;
  bool ending_ = false;
};

class AlsaWaveOut final : public WaveOutDevice, private PcmThread {
public:
  AlsaWaveOut(snd_pcm_t* pcm, const WaveFormat& f, Event* event, int pollMs)
      : pcm_(pcm), format_(f), event_(event), pollMs_(pollMs) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    canPause_ = snd_pcm_hw_params_current(pcm_, hw) >= 0 && snd_pcm_hw_params_can_pause(hw);
    thread_ = std::thread([this] { Run(); });
  }

  ~AlsaWaveOut() override {
    End();
    snd_pcm_close(pcm_);
  }

  MMRESULT Write(WaveHeader* header) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    MarkQueued(header);
    queue_.push_back(Entry{header, 0, 0});
    Wake();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Pause() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    if (paused_) return MMSYSERR_NOERROR;
    paused_ = true;
    if (canPause_ && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_pause(pcm_, 1) >= 0) return MMSYSERR_NOERROR;
    // Without a hardware pause the ring is dropped and what it held is written again on restart.
    const uint64_t played = PlayedFrames();
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    for (Entry& e : queue_) {
      if (e.writtenBytes == 0) continue;
      const uint64_t framesIn = played > e.startFrame ? played - e.startFrame : 0;
      e.writtenBytes = static_cast<uint32_t>(std::min<uint64_t>(framesIn * format_.blockAlign, e.writtenBytes));
    }
    written_ = played;
    MarkPlayed(played);
    return MMSYSERR_NOERROR;
  }

  MMRESULT Restart() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    if (!paused_) return MMSYSERR_NOERROR;
    paused_ = false;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED) snd_pcm_pause(pcm_, 0);
    Wake();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Reset() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return MMSYSERR_INVALHANDLE;
      snd_pcm_drop(pcm_);
      snd_pcm_prepare(pcm_);
      for (Entry& e : queue_) MarkDone(e.header);
      queue_.clear();
      written_ = 0;
      Wake();
    }
    if (event_) event_->Set();
    return MMSYSERR_NOERROR;
  }

  uint64_t PlayedBytes() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return PlayedFrames() * format_.blockAlign;
  }

  bool Holds(const WaveHeader* header) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(queue_.begin(), queue_.end(), [&](const Entry& e) { return e.header == header; });
  }

  MMRESULT Close() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (const MMRESULT refused = MarkClosed(closed_, !queue_.empty())) return refused;
    }
    End();
    if (event_) event_->Set();
    return MMSYSERR_NOERROR;
  }

  const WaveFormat& Format() const override { return format_; }

private:
  struct Entry {
    WaveHeader* header;
    uint64_t startFrame;    // the device frame of its first byte, once written
    uint32_t writtenBytes;  // bytes handed to the device
  };

  // Frames the device has played since open or reset (under the lock).
  uint64_t PlayedFrames() {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_XRUN || snd_pcm_delay(pcm_, &delay) < 0) return written_;
    if (delay < 0) delay = 0;
    return written_ > static_cast<uint64_t>(delay) ? written_ - static_cast<uint64_t>(delay) : 0;
  }

  void MarkPlayed(uint64_t played) {
    bool any = false;
    while (!queue_.empty()) {
      Entry& e = queue_.front();
      const uint32_t usable = e.header->bufferLength - e.header->bufferLength % format_.blockAlign;
      if (e.writtenBytes < usable || e.startFrame + usable / format_.blockAlign > played) break;
      MarkDone(e.header);
      queue_.pop_front();
      any = true;
    }
    if (any && event_) event_->Set();
  }

  // Writes what the ring takes; true when something is left to write.
  bool WriteSome() {
    for (Entry& e : queue_) {
      const uint32_t usable = e.header->bufferLength - e.header->bufferLength % format_.blockAlign;
      if (e.writtenBytes >= usable) continue;
      snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        snd_pcm_recover(pcm_, static_cast<int>(avail), 1);
        return true;
      }
      if (avail == 0) return true;
      if (e.writtenBytes == 0) e.startFrame = written_;
      const snd_pcm_uframes_t frames =
          std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail), (usable - e.writtenBytes) / format_.blockAlign);
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, e.header->data + e.writtenBytes, frames);
      if (n < 0) {
        if (n != -EAGAIN) snd_pcm_recover(pcm_, static_cast<int>(n), 1);
        return true;
      }
      e.writtenBytes += static_cast<uint32_t>(n) * format_.blockAlign;
      written_ += static_cast<uint64_t>(n);
      if (e.writtenBytes < usable) return true;
    }
    return false;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
      bool moreToWrite = false;
      if (!paused_) {
        moreToWrite = WriteSome();
        // A short tail below the start threshold would never start by itself.
        if (!moreToWrite && !queue_.empty() && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
        MarkPlayed(PlayedFrames());
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_XRUN) snd_pcm_prepare(pcm_);
      }
      const bool waitingForPlay = !paused_ && !queue_.empty();
      WaitPoll(lock, pcm_, moreToWrite, waitingForPlay ? pollMs_ : -1);
    }
  }

  snd_pcm_t* const pcm_;
  const WaveFormat format_;
  Event* const event_;
  const int pollMs_;  // how often played buffers are looked for while everything is written
  bool canPause_ = false;
  bool paused_ = false;
  bool closed_ = false;
  uint64_t written_ = 0;  // frames handed to the device since open or reset
  std::deque<Entry> queue_;
};

class AlsaWaveIn final : public WaveInDevice, private PcmThread {
public:
  AlsaWaveIn(snd_pcm_t* pcm, const WaveFormat& f, uint32_t handle, ThreadId thread)
      : pcm_(pcm), format_(f), handle_(handle), callbackThread_(thread), scratch_(f.avgBytesPerSec / 10 + f.blockAlign) {
    thread_ = std::thread([this] { Run(); });
  }

  ~AlsaWaveIn() override {
    End();
    snd_pcm_close(pcm_);
  }

  MMRESULT AddBuffer(WaveHeader* header) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    header->bytesRecorded = 0;
    MarkQueued(header);
    queue_.push_back(header);
    Wake();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    if (started_) return MMSYSERR_NOERROR;
    int err = snd_pcm_start(pcm_);
    if (err < 0) return MMSYSERR_ERROR;
    started_ = true;
    Wake();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    Halt();
    if (!queue_.empty() && queue_.front()->bytesRecorded > 0) Deliver();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Reset() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    Halt();
    while (!queue_.empty()) Deliver();
    return MMSYSERR_NOERROR;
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
    End();
    PostThreadMessage(callbackThread_, MM_WIM_CLOSE, handle_, 0);
    return MMSYSERR_NOERROR;
  }

private:
  void Halt() {
    if (started_) ReadSome();
    started_ = false;
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

  void Deliver() {
    WaveHeader* head = queue_.front();
    queue_.pop_front();
    MarkDone(head);
    PostThreadMessage(callbackThread_, MM_WIM_DATA, handle_, reinterpret_cast<intptr_t>(head));
  }

  // Takes what the device has captured so far into the queued buffers (or drops it when none is queued).
  // One pass takes no more than was there when it began, so a device that always has data (ALSA's null
  // PCM) cannot hold the lock for ever.
  void ReadSome() {
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    if (avail < 0) {
      snd_pcm_recover(pcm_, static_cast<int>(avail), 1);
      snd_pcm_start(pcm_);
      return;
    }
    while (avail > 0) {
      char* target;
      snd_pcm_uframes_t room;
      WaveHeader* head = queue_.empty() ? nullptr : queue_.front();
      if (head) {
        target = head->data + head->bytesRecorded;
        room = (head->bufferLength - head->bytesRecorded) / format_.blockAlign;
      } else {
        target = scratch_.data();
        room = scratch_.size() / format_.blockAlign;
      }
      snd_pcm_sframes_t n =
          snd_pcm_readi(pcm_, target, std::min<snd_pcm_uframes_t>(room, static_cast<snd_pcm_uframes_t>(avail)));
      if (n <= 0) {
        if (n < 0 && n != -EAGAIN) {
          snd_pcm_recover(pcm_, static_cast<int>(n), 1);
          snd_pcm_start(pcm_);
        }
        return;
      }
      avail -= n;
      if (head) {
        head->bytesRecorded += static_cast<uint32_t>(n) * format_.blockAlign;
        if (head->bufferLength - head->bytesRecorded < format_.blockAlign) Deliver();
      }
    }
  }

  void Run() {
    // The card keeps capturing into its ring whatever this thread does; what the ring cannot hold when the
    // thread comes late is lost.
    MakeCurrentThreadRealtime(kDeviceThreadPriority);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
      if (started_) ReadSome();
      WaitPoll(lock, pcm_, started_, -1);
    }
  }

  snd_pcm_t* const pcm_;
  const WaveFormat format_;
  const uint32_t handle_;
  const ThreadId callbackThread_;
  std::vector<char> scratch_;
  bool started_ = false;
  bool closed_ = false;
  std::deque<WaveHeader*> queue_;
};

}  // namespace

std::vector<DeviceEntry> AlsaPcmDevices(bool capture) {
  QuietAlsa();
  std::vector<DeviceEntry> list;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return list;
  for (void** h = hints; *h; ++h) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* ioid = snd_device_name_get_hint(*h, "IOID");
    const bool fits = !ioid || std::string(ioid) == (capture ? "Input" : "Output");
    if (name && fits && std::string(name) != "default") list.push_back(DeviceEntry{name, false, name, 0});
    free(name);
    free(ioid);
  }
  snd_device_name_free_hint(hints);
  return list;
}

std::unique_ptr<WaveOutDevice> OpenAlsaWaveOut(const std::string& name, const WaveFormat& format, Event* event,
                                               MMRESULT& result, const PcmLatency& latency) {
  snd_pcm_t* pcm = OpenPcm(name, SND_PCM_STREAM_PLAYBACK, format, result, latency);
  if (!pcm) return nullptr;
  // Half a period, at least a millisecond: the default period of 20 ms is looked at every 10 ms.
  return std::make_unique<AlsaWaveOut>(pcm, format, event, std::max(1, static_cast<int>(latency.periodUs / 2000)));
}

std::unique_ptr<WaveInDevice> OpenAlsaWaveIn(const std::string& name, const WaveFormat& format, uint32_t handle,
                                             ThreadId callbackThread, MMRESULT& result) {
  snd_pcm_t* pcm = OpenPcm(name, SND_PCM_STREAM_CAPTURE, format, result);
  if (!pcm) return nullptr;
  return std::make_unique<AlsaWaveIn>(pcm, format, handle, callbackThread);
}

}  // namespace platform::mmdetail
