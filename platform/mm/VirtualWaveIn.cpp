// The virtual wave inputs: "Virtual Sine" delivers a sine in whatever PCM format it is opened with,
// "Virtual WAV Source" the samples of a WAV file (then silence, or the file again when it loops) in the
// format it is opened with: the file's own bytes when that is the file's format, else converted as ALSA's
// plug layer converts for a sound card. Both capture in real time on the process-wide clock: a buffer is done once the clock has
// passed its last byte, and what falls while no buffer is queued is lost, as on a sound card.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/ThreadQueue.h"
#include "platform/mm/DeviceBackends.h"
#include "platform/mm/PcmConverter.h"
#include "platform/mm/RealtimeScheduling.h"
#include "platform/mm/VirtualStatus.h"
#include "platform/mm/WavFile.h"

namespace platform::mmdetail {

namespace {

// Bytes of the input as a function of their place in the stream since the device opened.
class Source {
public:
  virtual ~Source() = default;
  virtual void Fill(char* out, uint64_t offset, uint32_t bytes) = 0;
};

class SineSource final : public Source {
public:
  SineSource(const WaveFormat& f, double hz, double amplitude) : format_(f), hz_(hz), amplitude_(amplitude) {}

  void Fill(char* out, uint64_t offset, uint32_t bytes) override {
    const uint32_t bytesPerSample = format_.bitsPerSample / 8;
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint64_t at = offset + i;
      const uint64_t frame = at / format_.blockAlign;
      const uint32_t byteInSample = static_cast<uint32_t>(at % format_.blockAlign % bytesPerSample);
      // The phase is taken modulo one period from the frame index, so it stays exact however long it runs.
      const double cycles = std::fmod(static_cast<double>(frame) * hz_ / format_.samplesPerSec, 1.0);
      const double v = amplitude_ * std::sin(2.0 * M_PI * cycles);
      if (bytesPerSample == 2) {
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0)));
        out[i] = static_cast<char>(byteInSample == 0 ? (s & 0xFF) : (s >> 8));
      } else {
        out[i] = static_cast<char>(128 + std::lround(v * 127.0));
      }
    }
  }

private:
  WaveFormat format_;
  double hz_;
  double amplitude_;
};

class WavSource final : public Source {
public:
  WavSource(std::vector<char> data, const WaveFormat& f, bool loops)
      : data_(std::move(data)), silence_(f.bitsPerSample == 8 ? char(0x80) : char(0)), loops_(loops) {}

  void Fill(char* out, uint64_t offset, uint32_t bytes) override {
    const uint64_t size = data_.size();
    for (uint32_t i = 0; i < bytes; ++i) {
      uint64_t at = offset + i;
      if (loops_ && size) at %= size;
      out[i] = at < size ? data_[static_cast<size_t>(at)] : silence_;
    }
  }

private:
  std::vector<char> data_;
  char silence_;
  bool loops_;
};

class ConvertedWavSource final : public Source {
public:
  explicit ConvertedWavSource(PcmConverter converter) : converter_(std::move(converter)) {}
  void Fill(char* out, uint64_t offset, uint32_t bytes) override { converter_.Fill(out, offset, bytes); }

private:
  PcmConverter converter_;
};

class VirtualWaveIn final : public WaveInDevice {
public:
  VirtualWaveIn(const WaveFormat& f, std::unique_ptr<Source> source, uint32_t handle, ThreadId thread)
      : format_(f), source_(std::move(source)), handle_(handle), callbackThread_(thread) {
    thread_ = std::thread([this] { Run(); });
    UpdateVirtualStatus([](VirtualStatus& s) { ++s.waveInOpen; });
  }

  ~VirtualWaveIn() override { EndThread(); }

  MMRESULT AddBuffer(WaveHeader* header) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return MMSYSERR_INVALHANDLE;
      header->bytesRecorded = 0;
      MarkQueued(header);
      queue_.push_back(header);
      UpdateVirtualStatus([](VirtualStatus& s) { ++s.waveInQueued; });
    }
    cv_.notify_all();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Start() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return MMSYSERR_INVALHANDLE;
      if (started_) return MMSYSERR_NOERROR;
      started_ = true;
      segmentStartMs_ = CurrentClock().NowMs();
      segmentBytes_ = produced_;
      UpdateVirtualStatus([](VirtualStatus& s) { s.waveInStarted = true; });
    }
    cv_.notify_all();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return MMSYSERR_INVALHANDLE;
      Halt();
      if (!queue_.empty() && queue_.front()->bytesRecorded > 0) Deliver();
    }
    cv_.notify_all();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Reset() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return MMSYSERR_INVALHANDLE;
      Halt();
      while (!queue_.empty()) Deliver();
    }
    cv_.notify_all();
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
    EndThread();
    UpdateVirtualStatus([](VirtualStatus& s) { --s.waveInOpen; });
    PostThreadMessage(callbackThread_, MM_WIM_CLOSE, handle_, 0);
    return MMSYSERR_NOERROR;
  }

private:
  // The bytes the input has produced by the clock's now (under the lock).
  uint64_t Target(uint64_t now) const {
    if (!started_) return produced_;
    uint64_t bytes = segmentBytes_ + (now - segmentStartMs_) * format_.avgBytesPerSec / 1000;
    return bytes - bytes % format_.blockAlign;
  }

  // Brings the buffers up to the clock: what was produced goes into the queued buffers in order, and
  // full ones go back to the caller; with no buffer queued it is lost.
  void Pump(uint64_t now) {
    const uint64_t target = Target(now);
    while (produced_ < target) {
      if (queue_.empty()) {
        produced_ = target;
        break;
      }
      WaveHeader* head = queue_.front();
      const uint32_t n = static_cast<uint32_t>(
          std::min<uint64_t>(head->bufferLength - head->bytesRecorded, target - produced_));
      source_->Fill(head->data + head->bytesRecorded, produced_, n);
      head->bytesRecorded += n;
      produced_ += n;
      if (head->bytesRecorded == head->bufferLength) Deliver();
    }
  }

  void Halt() {
    Pump(CurrentClock().NowMs());
    if (started_) UpdateVirtualStatus([](VirtualStatus& s) { s.waveInStarted = false; });
    started_ = false;
  }

  // Hands the buffer at the head back to the caller's thread.
  void Deliver() {
    WaveHeader* head = queue_.front();
    queue_.pop_front();
    const uint32_t bytes = head->bytesRecorded;
    MarkDone(head);
    UpdateVirtualStatus([&](VirtualStatus& s) {
      --s.waveInQueued;
      s.waveInCapturedBytes += bytes;
    });
    PostThreadMessage(callbackThread_, MM_WIM_DATA, handle_, reinterpret_cast<intptr_t>(head));
  }

  void Run() {
    // A sound card fills its buffers whatever else the machine does; this thread stands in for it.
    MakeCurrentThreadRealtime(kDeviceThreadPriority);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
      Clock& clock = CurrentClock();
      Pump(clock.NowMs());
      if (!started_ || queue_.empty()) {
        cv_.wait(lock);
        continue;
      }
      const WaveHeader* head = queue_.front();
      const uint64_t endBytes = produced_ + (head->bufferLength - head->bytesRecorded);
      const uint64_t doneAt =
          segmentStartMs_ + ((endBytes - segmentBytes_) * 1000 + format_.avgBytesPerSec - 1) / format_.avgBytesPerSec;
      clock.WaitStep(lock, cv_, doneAt);
    }
  }

  void EndThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  const WaveFormat format_;
  std::unique_ptr<Source> source_;
  const uint32_t handle_;
  const ThreadId callbackThread_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<WaveHeader*> queue_;
  bool started_ = false;
  bool closed_ = false;
  bool ending_ = false;
  uint64_t produced_ = 0;       // bytes taken from the source since open
  uint64_t segmentBytes_ = 0;   // produced_ when input last started
  uint64_t segmentStartMs_ = 0;
};

// The last source file that could not be used, and why.
std::mutex g_sourceFailureMutex;
std::string g_failedSource, g_sourceFailure;  // under g_sourceFailureMutex

void SourceFileFailed(const std::string& path, const std::string& why) {
  std::lock_guard<std::mutex> lock(g_sourceFailureMutex);
  g_failedSource = path;
  g_sourceFailure = why;
}

// The source file's samples and format; false with the reason recorded when the file cannot be used.
bool ReadSourceFile(const std::string& path, WaveFormat& format, std::vector<char>& data) {
  ContainerRefusal refusal;
  errno = 0;
  if (!ReadPcmWav(path, format, data, 256u << 20, &refusal)) {
    std::string why;
    if (!refusal) {
      char buffer[256];
      why = strerror_r(errno != 0 ? errno : EIO, buffer, sizeof buffer);  // the GNU strerror_r
    } else {
      const bool codingRefused = refusal.field && (std::strcmp(refusal.field, "wFormatTag") == 0 ||
                                                   std::strcmp(refusal.field, "SubFormat") == 0);
      why = (codingRefused ? kSourceNotPcmText : kSourceDamagedText).Shown();
    }
    SourceFileFailed(path, why);
    return false;
  }
  if (!PcmConverter::CanRead(format)) {
    SourceFileFailed(path, kSourceNotPcmText.Shown());
    return false;
  }
  return true;
}

bool SameFormat(const WaveFormat& a, const WaveFormat& b) {
  return a.channels == b.channels && a.samplesPerSec == b.samplesPerSec && a.bitsPerSample == b.bitsPerSample &&
         a.blockAlign == b.blockAlign;
}

}  // namespace

std::vector<DeviceEntry> VirtualWaveInDevices() {
  return {DeviceEntry{kVirtualSine, true, "", 0}, DeviceEntry{kVirtualWavSource, true, "", 1}};
}

std::unique_ptr<WaveInDevice> OpenVirtualWaveIn(int index, const WaveFormat& format, uint32_t handle,
                                                ThreadId callbackThread, MMRESULT& result) {
  DeviceSettings settings = GetDeviceSettings();
  if (settings.acceptInputFormat && !settings.acceptInputFormat(format)) {
    result = WAVERR_BADFORMAT;
    return nullptr;
  }
  std::unique_ptr<Source> source;
  if (index == 0) {
    source = std::make_unique<SineSource>(format, settings.sineHz, settings.sineAmplitude);
  } else {
    WaveFormat fileFormat;
    std::vector<char> data;
    if (settings.sourceFile.empty()) {
      result = MMSYSERR_NOTENABLED;
      return nullptr;
    }
    if (!ReadSourceFile(settings.sourceFile, fileFormat, data)) {
      result = WAVERR_SOURCEFILE;
      return nullptr;
    }
    if (SameFormat(fileFormat, format)) {
      data.resize(data.size() - data.size() % format.blockAlign);
      source = std::make_unique<WavSource>(std::move(data), format, settings.sourceLoops);
    } else {
      source = std::make_unique<ConvertedWavSource>(
          PcmConverter(std::move(data), fileFormat, format, settings.sourceLoops));
    }
  }
  result = MMSYSERR_NOERROR;
  return std::make_unique<VirtualWaveIn>(format, std::move(source), handle, callbackThread);
}

std::string SourceFileErrorText() {
  std::lock_guard<std::mutex> lock(g_sourceFailureMutex);
  return platform::SourceFileErrorText(g_failedSource, g_sourceFailure);
}

}  // namespace platform::mmdetail

namespace platform {

std::string SourceFileErrorText(const std::string& path, const std::string& reason) {
  return Fill(Tr("mm", "Не удается открыть файл <%1> для чтения."), {path}) + "\n" + reason;
}

}  // namespace platform
