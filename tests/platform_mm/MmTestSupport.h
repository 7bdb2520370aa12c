// Shared by the device tests: virtual devices only, a virtual clock, and a thread that collects what a
// wave-in device posts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Thread.h"
#include "platform/base/ThreadQueue.h"
#include "platform/mm/Devices.h"
#include "platform/mm/MmSystem.h"

namespace mmtest {

inline platform::WaveFormat Pcm(uint32_t rate, uint16_t channels, uint16_t bits) {
  platform::WaveFormat f;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.blockAlign * rate;
  return f;
}

// Lists only the virtual devices for the test's lifetime, then puts the previous settings back.
class VirtualDevicesOnly {
public:
  explicit VirtualDevicesOnly(platform::DeviceSettings settings = {}) : previous_(platform::GetDeviceSettings()) {
    settings.alsa = false;
    settings.virtualDevices = true;
    platform::SetDeviceSettings(settings);
  }
  ~VirtualDevicesOnly() { platform::SetDeviceSettings(previous_); }

private:
  platform::DeviceSettings previous_;
};

// A thread with a message loop that keeps every message it receives until WM_QUIT.
class MessageCollector {
public:
  MessageCollector() {
    thread_.Create([this] {
      platform::Message m;
      while (platform::GetMessage(m)) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(m);
        cv_.notify_all();
      }
    });
    thread_.Resume();
  }
  ~MessageCollector() {
    platform::PostThreadMessage(thread_.Id(), platform::WM_QUIT, 0, 0);
    thread_.Join();
  }
  platform::ThreadId Id() const { return thread_.Id(); }

  // Waits (real time) until count messages of the kind have arrived; those that have.
  std::vector<platform::Message> WaitFor(uint32_t message, size_t count, int realTimeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return Of(message).size() >= count; });
    return Of(message);
  }

private:
  std::vector<platform::Message> Of(uint32_t message) const {
    std::vector<platform::Message> out;
    for (const platform::Message& m : messages_)
      if (m.message == message) out.push_back(m);
    return out;
  }

  platform::Thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<platform::Message> messages_;
};

}  // namespace mmtest
