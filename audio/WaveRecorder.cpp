/*
 * Captures audio from a wave-in device and, through TWaveFileRecorder, writes it to a WAV file.
 * TWaveRecorder opens the device in its set format and queues kBufferCount buffers cut from one
 * block. A capture thread gets each filled buffer as an MM_WIM_DATA message, gives it to the
 * processor and the level meter, and queues it again until Stop. TWaveFileRecorder is that
 * processor: it monitors through its own TWaveRecorder and, from Prepare to Stop, writes each
 * delivered buffer while Record has set writing_, with writeMutex_ guarding the writer against the
 * capture thread. Calls go Prepare, then Record or Pause, then Stop.
 */
#include "audio/WaveRecorder.h"

#include <cerrno>
#include <new>

#include "audio/WaveExpansionTask.h"
#include "core/FileReplace.h"
#include "core/ObjectFile.h"
#include "platform/base/ThreadQueue.h"
#include "platform/mm/RealtimeScheduling.h"
#include "platform/base/Translation.h"

using namespace platform;

namespace {

// The fixed texts kept in errorText_; Start also uses kNoChannels and kNoRate for formats whose
// sizes overflow the device format's fields.
constexpr platform::TText kNoRate = RZ_TEXT("audio", "Нулевой SamplesPerSec.");
constexpr platform::TText kNoChannels = RZ_TEXT("audio", "Нуль каналов.");
constexpr platform::TText kBadBits = RZ_TEXT("audio", "Некорректный BitsPerSample.");
constexpr platform::TText kNoProcessor = RZ_TEXT("audio", "Нулевой WaveProcessor.");
constexpr platform::TText kNoThread = RZ_TEXT("audio", "Не удается создать новую нить.");
constexpr platform::TText kNoMemory = RZ_TEXT("audio", "Нет памяти.");
constexpr platform::TText kBadDevice = RZ_TEXT("audio", "Идентификатор устройства вне диапазона.");
constexpr platform::TText kBadState = RZ_TEXT("audio", "Неправильное состояние.");
constexpr platform::TText kNotPrepared = RZ_TEXT("audio", "Запись не подготовлена.");

// The meter's two time arguments, given alike to every meter built here.
constexpr float kPowerTime = 0.01f;
constexpr float kDcTime = 1.0f;

}  // namespace

// ---- device list ----

unsigned GetWaveInDeviceCount() { return WaveInGetNumDevs() + 1; }

// Choice 0 is the mapper and choice n is device n−1, which is why the count is one more than the
// devices; a name that cannot be read gives an empty string.
std::string GetWaveInDeviceName(unsigned choice) {
  if (choice == 0) return "Wave Mapper";
  std::string name;
  if (WaveInGetDevName(choice - 1, name) != MMSYSERR_NOERROR) return "";
  return name;
}

void GetWaveInDeviceName(std::string& out, unsigned choice) { out = GetWaveInDeviceName(choice); }

// Exact name match over every choice; a name found nowhere gives 0, the mapper.
unsigned FindWaveInDevice(const std::string& name) {
  const unsigned count = GetWaveInDeviceCount();
  for (unsigned choice = 0; choice < count; ++choice)
    if (GetWaveInDeviceName(choice) == name) return choice;
  return 0;
}

// ---- TWaveRecorder ----

TWaveRecorder::TWaveRecorder(uint32_t bufferMs)
    : bufferMs_(bufferMs), meter_(std::make_unique<TSignalLevel>(44100, 2, 16, kPowerTime, kDcTime)) {}

TWaveRecorder::~TWaveRecorder() { Stop(); }

void TWaveRecorder::SetFormat(uint32_t rate, uint16_t channels, uint16_t bits, IWaveProcessor* processor) {
  // The capture thread feeds the meter and the consumer: they may only change while it does not run.
  const bool wasCapturing = IsCapturing();
  if (wasCapturing) Stop();
  rate_ = rate;
  channels_ = channels;
  bits_ = bits;
  processor_ = processor;
  // The new meter keeps the old one's active flag, so a format change does not switch metering on
  // or off.
  auto meter = std::make_unique<TSignalLevel>(rate, channels, bits, kPowerTime, kDcTime);
  meter->active = meter_->active.load();
  meter_ = std::move(meter);
  if (wasCapturing) Start();
}

// A thread that ended by itself (ThreadLoop closed the device) reads as not capturing, though
// thread_ is held until Stop or Start lets it go.
bool TWaveRecorder::IsCapturing() const {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  return thread_ && !endedByItself_;
}

bool TWaveRecorder::Start() {
  if (IsCapturing()) return true;
  if (thread_) Stop();  // a thread that ended by itself is let go first
  if (rate_ == 0) return errorText_ = kNoRate, false;
  if (channels_ == 0) return errorText_ = kNoChannels, false;
  if (bits_ != 8 && bits_ != 16) return errorText_ = kBadBits, false;
  // The device format holds the block alignment in 16 bits and the bytes per second in 32.
  const uint32_t align = uint32_t(channels_) * (bits_ / 8);
  // Example: 16 bits over 40000 channels gives 80000, past 65535, and is refused as a channel
  // error.
  if (align > UINT16_MAX) return errorText_ = kNoChannels, false;
  // Example: alignment 4 at 2^30 Hz gives 2^32 bytes per second, one past UINT32_MAX, refused as a
  // rate error.
  if (uint64_t(align) * rate_ > UINT32_MAX) return errorText_ = kNoRate, false;
  if (!processor_) return errorText_ = kNoProcessor, false;
  meter_->Reset();
  // stopping_ stays set until every buffer is queued, so a thread let run by a failure ends
  // without queueing again.
  stopping_ = true;
  abandoned_ = false;

  auto thread = std::make_unique<Thread>();
  if (!thread->Create([this] { ThreadLoop(); })) {
    errorText_ = kNoThread;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    thread_ = std::move(thread);
    endedByItself_ = false;
  }
  // A failure below lets the thread run (it sees the stopping flag and ends at once) and stops.
  auto fail = [this](const char* text, MMRESULT code) {
    abandoned_ = true;
    thread_->Resume();
    Stop();
    errorText_ = text;
    if (code) errorCode_ = code;
    return false;
  };

  WaveFormat f;
  f.channels = channels_;
  f.samplesPerSec = rate_;
  f.bitsPerSample = bits_;
  f.blockAlign = static_cast<uint16_t>(align);
  f.avgBytesPerSec = align * rate_;
  HWAVEIN device;
  // Device messages go to the thread's id, which is how MM_WIM_DATA reaches ThreadLoop's
  // GetMessage.
  MMRESULT result = WaveInOpen(&device, deviceId_, f, thread_->Id());
  errorCode_ = result;
  // openFailed_ makes GetErrorText give the open-specific text for this code.
  openFailed_ = result != MMSYSERR_NOERROR;
  if (result != MMSYSERR_NOERROR) return fail(nullptr, result);

  // Example: 100 ms at 44100 Hz is 4410 frames; at 16-bit stereo (alignment 4) each buffer is
  // 17640 bytes. At least one frame.
  const uint64_t frames = std::max<uint64_t>(1, static_cast<uint64_t>(bufferMs_) * rate_ / 1000);
  {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    device_ = device;
    bufferBytes_ = static_cast<uint32_t>(frames * f.blockAlign);
    for (WaveHeader& h : headers_) h.Clear();
    // A failed allocation leaves block_ empty, which the check below reports as no memory.
    try {
      block_.assign(static_cast<size_t>(kBufferCount) * bufferBytes_, 0);
    } catch (const std::bad_alloc&) {
      block_.clear();
    }
  }
  if (block_.empty()) return fail(kNoMemory, 0);

  // Every header gets its own slice of block_ and must be prepared and queued before the device
  // starts.
  for (int i = 0; i < kBufferCount; ++i) {
    WaveHeader& h = headers_[i];
    h.data = block_.data() + static_cast<size_t>(i) * bufferBytes_;
    h.bufferLength = bufferBytes_;
    result = WaveInPrepareHeader(device_, &h);
    if (result == MMSYSERR_NOERROR) result = WaveInAddBuffer(device_, &h);
    if (result != MMSYSERR_NOERROR) return fail(nullptr, result);
  }
  // Cleared only now, so the thread queues returned buffers again.
  stopping_ = false;
  thread_->Resume();
  result = WaveInStart(device_);
  // Not the open path: errorText_ and openFailed_ are cleared so GetErrorText gives the general
  // text for the code.
  if (result != MMSYSERR_NOERROR) {
    Stop();
    errorText_ = nullptr;
    errorCode_ = result;
    openFailed_ = false;
    return false;
  }
  return true;
}

// The thread is joined outside deviceMutex_ because ThreadLoop takes that mutex as it ends; the
// device is closed only after the thread has stopped using it.
void TWaveRecorder::Stop() {
  std::unique_ptr<Thread> thread;
  {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (thread_) {
      stopping_ = true;
      // The device hands back every queued buffer: each still reaches the consumer and the meter before the
      // thread takes WM_QUIT.
      if (device_) WaveInReset(device_);
      PostThreadMessage(thread_->Id(), WM_QUIT, 0, 0);
      thread = std::move(thread_);
    }
  }
  if (thread) {
    thread->Resume();  // a thread never started ends at once
    thread->Join();
    std::lock_guard<std::mutex> lock(deviceMutex_);
    CloseDevice();
    endedByItself_ = false;
  }
  meter_->Reset();
}

// Both callers hold deviceMutex_. Only headers still marked prepared are unprepared.
void TWaveRecorder::CloseDevice() {
  if (device_) {
    WaveInReset(device_);
    for (WaveHeader& h : headers_)
      if (h.Has(WHDR_PREPARED)) WaveInUnprepareHeader(device_, &h);
    WaveInClose(device_);
    device_ = HWAVEIN{};
  }
  block_.clear();
  for (WaveHeader& h : headers_) h.Clear();
}

void TWaveRecorder::Deliver(const WaveHeader& header) {
  // The processor gets the bytes as 16-bit samples with their byte count, also for 8-bit formats.
  if (processor_) processor_->Process(reinterpret_cast<const short*>(header.data), header.bytesRecorded);
  meter_->Process(header.data, header.bytesRecorded);
}

void TWaveRecorder::ThreadLoop() {
  // Set by Start's failure path: the thread returns before touching the device.
  if (abandoned_) return;
  // Input that falls while no buffer is queued is lost: a busy machine must not hold this thread off for
  // as long as the queued buffers last.
  platform::MakeCurrentThreadRealtime(platform::kCaptureThreadPriority);
  Message m;
  while (GetMessage(m)) {
    if (m.message != MM_WIM_DATA || m.lParam == 0) continue;
    auto* header = reinterpret_cast<WaveHeader*>(m.lParam);
    Deliver(*header);
    // A header the device will not unprepare ends the loop.
    if (header->Has(WHDR_PREPARED) && WaveInUnprepareHeader(device_, header) != MMSYSERR_NOERROR) break;
    // While stopping, returned buffers are still delivered but not queued again.
    if (stopping_) continue;
    header->bufferLength = bufferBytes_;
    header->bytesRecorded = 0;
    header->flags.store(0);
    header->loops = 0;
    if (WaveInPrepareHeader(device_, header) == MMSYSERR_NOERROR) WaveInAddBuffer(device_, header);
  }
  // The device would not give a buffer back: unless a Stop is under way, the thread closes the device.
  std::lock_guard<std::mutex> lock(deviceMutex_);
  // A Stop under way closes the device itself after the join.
  if (stopping_) return;
  CloseDevice();
  endedByItself_ = true;
}

// Clears the last error first; the same device is a no-op, otherwise capture is stopped and
// restarted on the new device if it ran.
bool TWaveRecorder::SetDevice(unsigned choice) {
  errorText_ = nullptr;
  errorCode_ = 0;
  openFailed_ = false;
  if (choice >= GetWaveInDeviceCount()) {
    errorText_ = kBadDevice;
    return false;
  }
  const int id = choice == 0 ? WAVE_MAPPER : static_cast<int>(choice) - 1;
  if (id == deviceId_) return true;
  const bool wasCapturing = IsCapturing();
  Stop();
  deviceId_ = id;
  if (wasCapturing) Start();
  return true;
}

unsigned TWaveRecorder::GetErrorCode() const {
  const unsigned code = errorCode_;
  // With no device but the mapper (count 1), a bad device id is reported as no driver.
  if (code == MMSYSERR_BADDEVICEID && GetWaveInDeviceCount() == 1) return MMSYSERR_NODRIVER;
  return code;
}

// A fixed text wins, then the open-specific text for a failed open, then the general text for the
// code, else empty.
std::string TWaveRecorder::GetErrorText() const {
  if (errorText_) return errorText_;
  const unsigned code = GetErrorCode();
  if (code && openFailed_) return WaveInOpenErrorText(deviceId_, code);
  return code ? WaveInGetErrorText(code) : std::string();
}

// ---- TWaveFileRecorder ----

TWaveFileRecorder::TWaveFileRecorder() : recorder_(100) {}

// Stops the device too, so no buffer reaches this object after it is gone.
TWaveFileRecorder::~TWaveFileRecorder() { Stop(true); }

// Runs on the capture thread for each buffer; a short write counts as failed, with EFBIG when the
// writer names no reason.
void TWaveFileRecorder::Process(const short* data, unsigned bytes) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  if (!writing_ || writer_.Write(data, bytes) == bytes) return;
  // A full disk (or a file grown to the 4 GiB a WAV file can hold): the file keeps what came before, without
  // a gap that later writes would leave, and Stop names the failure.
  writeFailure_ = writer_.FailureReason() != 0 ? writer_.FailureReason() : EFBIG;
  // Later buffers are dropped rather than written after a gap.
  writing_ = false;
}

bool TWaveFileRecorder::WriteFailed() const {
  std::lock_guard<std::mutex> lock(writeMutex_);
  return writeFailure_ != 0;
}

// Callers hold writeMutex_. A file closed without error text is kept, and a failure seen in
// Process is still reported; otherwise the writer's own reason is.
bool TWaveFileRecorder::CloseFile() {
  if (!writer_.IsOpen()) return true;
  writer_.Close();
  fileKept_ = writer_.ErrorText().empty();
  const int reason = fileKept_ ? writeFailure_ : writer_.FailureReason();
  writeFailure_ = 0;
  if (reason == 0) return true;
  errorText_ = WithSystemReason(WriteFailedText(fileName_), reason);
  return false;
}

uint32_t TWaveFileRecorder::ByteTotal() const {
  std::lock_guard<std::mutex> lock(writeMutex_);
  return writer_.ByteTotal();
}

// A capture already running in the same format is kept. Example: 48000 Hz, 2 channels, 16 bits
// gives alignment 4 and 192000 bytes per second; zero or overflowing values leave the previous
// ones.
bool TWaveFileRecorder::StartMonitor(uint32_t rate, uint16_t channels, uint16_t bits) {
  if (state_ != frIdle) return errorText_ = kBadState, false;
  if (recorder_.IsCapturing() && recorder_.SampleRate() == rate && recorder_.Channels() == channels &&
      recorder_.Bits() == bits)
    return true;
  recorder_.Stop();
  recorder_.SetFormat(rate, channels, bits, this);
  const uint32_t align = channels * (bits / 8u);
  const uint64_t perSecond = uint64_t(rate) * align;
  if (align) blockAlign_ = align;
  if (perSecond != 0 && perSecond <= UINT32_MAX) bytesPerSecond_ = uint32_t(perSecond);
  if (!recorder_.Start()) return errorText_ = recorder_.GetErrorText(), false;
  errorText_.clear();
  return true;
}

bool TWaveFileRecorder::StopMonitor() {
  if (state_ != frIdle) return errorText_ = kBadState, false;
  recorder_.Stop();
  errorText_.clear();
  return true;
}

// The old file is closed under the lock before the monitor starts, so no buffer is written to it;
// a new file opens paused.
bool TWaveFileRecorder::Prepare(const std::string& fileName, uint32_t rate, uint16_t channels, uint16_t bits) {
  if (state_ != frIdle) return errorText_ = kBadState, false;
  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    writing_ = false;
    writer_.Close();
    writeFailure_ = 0;
    fileKept_ = false;
  }
  if (!StartMonitor(rate, channels, bits)) return false;
  std::lock_guard<std::mutex> lock(writeMutex_);
  fileName_ = fileName;
  if (!writer_.Open(fileName, rate, channels, bits)) {
    // A file that cannot be made is named, with the system's reason below, as the saves name theirs; a
    // format the writer refuses names none.
    errorText_ = writer_.FailureReason() != 0
                     ? WithSaveOpenReason(CannotWriteTargetText(fileName), fileName, writer_.FailureReason())
                     : writer_.ErrorText();
    return false;
  }
  state_ = frPaused;
  errorText_.clear();
  return true;
}

// Only from paused; writing_ is set under the lock Process reads it under.
bool TWaveFileRecorder::Record() {
  if (state_ == frRecording) return true;
  if (state_ != frPaused) return errorText_ = kNotPrepared, false;
  std::lock_guard<std::mutex> lock(writeMutex_);
  writing_ = true;
  state_ = frRecording;
  return true;
}

bool TWaveFileRecorder::Pause() {
  if (state_ == frPaused) return true;
  if (state_ != frRecording) return errorText_ = kBadState, false;
  std::lock_guard<std::mutex> lock(writeMutex_);
  writing_ = false;
  state_ = frPaused;
  return true;
}

// writing_ is cleared before the device stops, so the buffers the device hands back are not
// written; the error text is cleared only when the device stopped and the file was saved.
bool TWaveFileRecorder::Stop(bool stopDevice) {
  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    writing_ = false;
  }
  if (stopDevice) recorder_.Stop();
  bool saved;
  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    saved = CloseFile();
  }
  state_ = frIdle;
  if (stopDevice && saved) errorText_.clear();
  return saved;
}

void TWaveFileRecorder::Close(bool stopDevice) {
  Stop(stopDevice);
  std::lock_guard<std::mutex> lock(writeMutex_);
  // The writer is reset only after Stop has closed the file.
  writer_.Reset();
}

bool TWaveFileRecorder::SetDevice(unsigned choice) {
  const bool ok = recorder_.SetDevice(choice);
  errorText_ = recorder_.GetErrorText();
  // A device change that left nothing capturing ends an open recording and returns to idle.
  if (!recorder_.IsCapturing()) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (writer_.IsOpen()) {
      writing_ = false;
      // The recording ends with the device: a file that could not be saved is named before the device's text.
      const std::string deviceText = errorText_;
      if (!CloseFile() && !deviceText.empty()) errorText_ += "\n" + deviceText;
      state_ = frIdle;
    }
  }
  return ok;
}

// A name not found selects the mapper.
bool TWaveFileRecorder::SetDeviceByName(const std::string& name) { return SetDevice(FindWaveInDevice(name)); }
