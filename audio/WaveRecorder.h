// Sound comes in through TWaveRecorder: it opens a wave-in device in a PCM format, keeps ten buffers of
// a fixed length queued, and on its own capture thread hands every filled buffer to a consumer (an
// IWaveProcessor) and then to its level meter before giving it back to the device. TWaveFileRecorder is the
// consumer of the sound-recording dialog: it meters the input and records it into a WAV file. Neither
// throws: they answer false and keep an error text (and the recorder a device result code).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/IWaveProcessor.h"
#include "audio/SignalLevel.h"
#include "audio/WaveFileWriter.h"
#include "platform/base/Thread.h"
#include "platform/mm/WaveIn.h"

// The wave-in device choices: 0 is the mapper, n the system's device n - 1.
unsigned GetWaveInDeviceCount();
std::string GetWaveInDeviceName(unsigned choice);
void GetWaveInDeviceName(std::string& out, unsigned choice);
unsigned FindWaveInDevice(const std::string& name);

class TWaveRecorder {
public:
  static constexpr int kBufferCount = 10;

  explicit TWaveRecorder(uint32_t bufferMs);
  virtual ~TWaveRecorder();
  TWaveRecorder(const TWaveRecorder&) = delete;
  TWaveRecorder& operator=(const TWaveRecorder&) = delete;

  // Stores the format and the consumer (null allowed) and makes a new meter for them, which keeps the old
  // one's active flag. A running capture is stopped for the change and started again.
  void SetFormat(uint32_t rate, uint16_t channels, uint16_t bits, IWaveProcessor* processor);
  bool Start();
  void Stop();
  bool SetDevice(unsigned choice);

  unsigned GetErrorCode() const;
  std::string GetErrorText() const;

  // Capturing: a capture thread exists that has not ended by itself.
  bool IsCapturing() const;
  uint32_t SampleRate() const { return rate_; }
  uint16_t Channels() const { return channels_; }
  uint16_t Bits() const { return bits_; }
  uint32_t BufferBytes() const { return bufferBytes_; }
  TSignalLevel& Meter() { return *meter_; }

private:
  void ThreadLoop();
  void Deliver(const platform::WaveHeader& header);
  void CloseDevice();  // under deviceMutex_

  const char* errorText_ = nullptr;
  std::atomic<unsigned> errorCode_{0};
  std::atomic<bool> openFailed_{false};  // the code is that of the device's open
  int deviceId_ = platform::WAVE_MAPPER;
  std::unique_ptr<platform::Thread> thread_;
  platform::HWAVEIN device_;
  std::atomic<bool> stopping_{false};
  // A start that failed lets its thread run only to end at once. (A Stop that follows a good start so
  // closely that the thread has not run yet must still have the returned buffers delivered.)
  std::atomic<bool> abandoned_{false};
  uint32_t rate_ = 44100;
  uint16_t channels_ = 2;
  uint16_t bits_ = 16;
  IWaveProcessor* processor_ = nullptr;
  platform::WaveHeader headers_[kBufferCount];
  const uint32_t bufferMs_;
  uint32_t bufferBytes_ = 0;
  std::vector<char> block_;
  std::unique_ptr<TSignalLevel> meter_;
  // Guards the device, the buffers and the decision, when the capture thread ends, of who closes the
  // device: the thread when it ends by itself, Stop otherwise.
  mutable std::mutex deviceMutex_;
  bool endedByItself_ = false;
};

class TWaveFileRecorder : public IWaveProcessor {
public:
  enum TState : uint8_t { frIdle = 0, frPaused = 1, frRecording = 2 };

  TWaveFileRecorder();
  ~TWaveFileRecorder() override;

  void Process(const short* data, unsigned bytes) override;

  bool StartMonitor(uint32_t rate, uint16_t channels, uint16_t bits);
  bool StopMonitor();
  bool Prepare(const std::string& fileName, uint32_t rate, uint16_t channels, uint16_t bits);
  bool Record();
  bool Pause();
  // Ends the recording and puts its file in place. False, with ErrorText naming the file and the system's
  // reason, when a write failed while recording (what came before stays in the file) or the file could
  // not be put in place (the recording is lost). True when it was saved whole, or none was open.
  bool Stop(bool stopDevice);
  void Close(bool stopDevice);
  bool SetDevice(unsigned choice);
  bool SetDeviceByName(const std::string& name);

  TState State() const { return state_; }
  const std::string& ErrorText() const { return errorText_; }
  // A write to the file failed while recording (a full disk): nothing more is written; Stop tells why.
  bool WriteFailed() const;
  // The last recording's file was put in place (cut short where a write failed).
  bool FileKept() const { return fileKept_; }
  // What the dialog shows: bytes written, and the format they are counted in.
  uint32_t ByteTotal() const;
  uint32_t BytesPerSecond() const { return bytesPerSecond_; }
  uint32_t BlockAlign() const { return blockAlign_; }
  TWaveRecorder& Recorder() { return recorder_; }

private:
  // Closes the file and says what became of it; under writeMutex_. False with errorText_ set on a failure.
  bool CloseFile();

  TWaveRecorder recorder_;
  TWaveFileWriter writer_;
  std::string fileName_;
  int writeFailure_ = 0;  // the system's reason of the first failed write (under writeMutex_)
  bool fileKept_ = false;
  std::string errorText_;
  std::atomic<TState> state_{frIdle};
  bool writing_ = false;  // under writeMutex_
  uint32_t bytesPerSecond_ = 1;
  uint32_t blockAlign_ = 1;
  // Held by each write and by whatever switches writing or closes the file, so neither happens mid-write.
  mutable std::mutex writeMutex_;
};
