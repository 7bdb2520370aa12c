// TWavePlayer plays an audio file of any kind the reader knows through a wave-out device: it offers the
// device the file's own format first (then common ones), lets the reader convert the file to what the
// device took, and streams it from a thread of its own through eight buffers of 250 ms. It keeps a play
// range in milliseconds and a position that follows the device's own counter, and posts a notice to its
// owner window when playback reaches the end of the range by itself. It never throws: failures leave an
// error text or a device result code.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/WaveReader.h"
#include "platform/base/CriticalSection.h"
#include "platform/base/Event.h"
#include "platform/base/Message.h"
#include "platform/base/Thread.h"
#include "platform/mm/WaveOut.h"

// The wave-out device choices: 0 is the mapper, n the system's device n - 1.
unsigned GetWaveOutDeviceCount();
// "Wave Mapper" for 0; the device's name otherwise; empty when there is no such device.
std::string GetWaveOutDeviceName(unsigned choice);
void GetWaveOutDeviceName(std::string& out, unsigned choice);
// The first choice whose name is exactly the given one; 0 (the mapper) when none is.
unsigned FindWaveOutDevice(const std::string& name);

class TWavePlayer {
public:
  enum TState : uint8_t { wpClosed = 0, wpStopped = 1, wpPaused = 2, wpPlaying = 3 };

  static constexpr int kBufferCount = 8;
  static constexpr uint32_t kBufferMs = 250;
  static constexpr uint32_t kDeviceWaitMs = 2000;

  TWavePlayer();
  virtual ~TWavePlayer();
  TWavePlayer(const TWavePlayer&) = delete;
  TWavePlayer& operator=(const TWavePlayer&) = delete;

  bool Open(const std::string& fileName);
  void Close();
  // From stopped: prepares the device and the thread and stays paused (cued); from playing: pauses.
  bool Pause();
  // From stopped: prepares first; from paused: goes on.
  bool Play();
  void Stop(bool rewind);

  uint32_t GetPosition();
  void SetPosition(uint32_t ms);
  void SetStart(uint32_t ms);
  void SetEnd(uint32_t ms);
  bool SetDevice(unsigned choice);
  bool SetDeviceByName(const std::string& name);

  unsigned GetErrorCode() const;
  std::string GetErrorText() const;

  TState State() const { return state_.load(); }
  uint32_t Length() const { return length_; }
  uint32_t RangeStart() const { return rangeStart_; }
  uint32_t RangeEnd() const { return rangeEnd_; }
  // The format the device took, while one is open.
  platform::WaveFormat OutputFormat() const;

  // Set by the holder before it plays: the window told of a natural end, and the message it gets (wParam
  // the player, lParam 0).
  platform::WindowHandle ownerWindow;
  uint32_t noticeMessage = 0;

private:
  class TAutoMutex;

  bool Prepare();
  bool OpenDevice();
  void ThreadLoop();
  platform::WaitResult WaitForDevice(TAutoMutex& lock);
  uint32_t GetDevicePosition();
  bool FillBuffers();  // true when the data up to the range end is all queued
  void ReleaseDoneBuffers();
  bool AnyBufferQueued() const;
  void FlushDevice();
  void CloseDevice();
  void Wake();
  bool OutsideRange(uint32_t ms) const { return ms < rangeStart_ || ms >= rangeEnd_; }

  TWaveReader reader_;
  std::atomic<TState> state_{wpClosed};
  std::string errorText_;
  std::atomic<unsigned> errorCode_{0};
  int deviceId_ = platform::WAVE_MAPPER;
  std::unique_ptr<platform::Thread> thread_;
  bool threadResumed_ = false;
  // A thread that ended by itself; it has left every lock and is joined before the next one starts.
  std::unique_ptr<platform::Thread> endedThread_;
  std::unique_ptr<platform::Event> event_;
  platform::HWAVEOUT device_;
  platform::WaveFormat format_;
  bool stop_ = false;
  bool resync_ = false;
  uint32_t pauses_ = 0;  // counts the pauses: a device wait during which one began proves no hung device
  uint32_t base_ = 0;
  uint32_t rangeStart_ = 0;
  uint32_t rangeEnd_ = 0;
  uint32_t rangeEndFrame_ = 0;
  uint32_t position_ = 0;
  uint32_t length_ = 0;
  platform::WaveHeader headers_[kBufferCount];
  bool queued_[kBufferCount] = {};
  uint32_t framesPerBuffer_ = 0;
  std::vector<char> block_;
  mutable platform::CriticalSection lock_;
};
