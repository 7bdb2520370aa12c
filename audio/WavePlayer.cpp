/*
 * Plays an identified audio file through a wave-out device from a thread of its own. Pause or Play
 * from the stopped state call Prepare, which opens the device in a format it accepts, opens the
 * reader's stream in that format, splits one block into eight buffers and creates the thread. The
 * thread feeds the buffers while holding lock_ and leaves the lock only to wait for the device.
 * Holder calls that move the position set resync_ and reset the device so the thread re-seeks the
 * reader. A position in milliseconds is base_ plus the device's own counter.
 */
#include "audio/WavePlayer.h"

#include <algorithm>
#include <new>

#include "platform/base/Clock.h"
#include "platform/base/Window.h"
#include "platform/base/Translation.h"

using namespace platform;

namespace {

constexpr platform::TText kBadState = RZ_TEXT("audio", "Неправильное состояние.");
constexpr platform::TText kNoMemory = RZ_TEXT("audio", "Нет памяти.");
constexpr platform::TText kNoThread = RZ_TEXT("audio", "Не удается создать новую нить.");
constexpr platform::TText kBadDevice = RZ_TEXT("audio", "Идентификатор устройства вне диапазона.");

}  // namespace

// ---- device list ----

unsigned GetWaveOutDeviceCount() { return WaveOutGetNumDevs() + 1; }

// Choice 0 is the mapper and choice n is system device n - 1. A device the system cannot name
// gives an empty string.
std::string GetWaveOutDeviceName(unsigned choice) {
  if (choice == 0) return "Wave Mapper";
  std::string name;
  if (WaveOutGetDevName(choice - 1, name) != MMSYSERR_NOERROR) return "";
  return name;
}

void GetWaveOutDeviceName(std::string& out, unsigned choice) { out = GetWaveOutDeviceName(choice); }

// An unknown name gives 0, so it selects the mapper.
unsigned FindWaveOutDevice(const std::string& name) {
  const unsigned count = GetWaveOutDeviceCount();
  for (unsigned choice = 0; choice < count; ++choice)
    if (GetWaveOutDeviceName(choice) == name) return choice;
  return 0;
}

// ---- the lock ----

// Holds the player's lock and knows whether it does, so the playback thread can leave it around its waits.
class TWavePlayer::TAutoMutex {
public:
  explicit TAutoMutex(CriticalSection& section) : section_(section) { Enter(); }
  // Leaves only when held, so a lock that WaitForDevice has given up is not left twice.
  ~TAutoMutex() {
    if (held_) section_.Leave();
  }
  void Enter() {
    section_.Enter();
    held_ = true;
  }
  void Leave() {
    held_ = false;
    section_.Leave();
  }

private:
  CriticalSection& section_;
  bool held_ = false;
};

// ---- life ----

TWavePlayer::TWavePlayer() = default;

TWavePlayer::~TWavePlayer() {
  Close();
  // A thread that ended by itself was moved to endedThread_ and still has to be joined.
  if (endedThread_) endedThread_->Join();
}

bool TWavePlayer::Open(const std::string& fileName) {
  // Reopening first drops the old file together with any playback of it.
  Close();
  TAutoMutex lock(lock_);
  if (!reader_.Identify(fileName)) {
    errorText_ = reader_.LastError();
    return false;
  }
  const TWaveReader::TFileFormat& f = reader_.FileFormat();
  if (f.rate == 0) {  // nothing can be timed without a rate
    errorText_ = TWaveReader::ErrorText(TWaveReader::reBadRate);
    reader_.Close();
    return false;
  }
  // Rounded up to a whole millisecond in 64 bits: 44101 frames at 44100 Hz give 44101000 / 44100 =
  // 1000, remainder 100, so the length is 1001 ms.
  const uint64_t scaled = static_cast<uint64_t>(f.frames) * 1000;
  length_ = static_cast<uint32_t>(scaled / f.rate + (scaled % f.rate ? 1 : 0));
  position_ = base_ = 0;
  rangeStart_ = 0;
  rangeEnd_ = length_;
  state_ = wpStopped;
  return true;
}

void TWavePlayer::Close() {
  Stop(true);
  TAutoMutex lock(lock_);
  reader_.Close();
  // With rangeEnd_ 0, every position is outside the range.
  length_ = position_ = base_ = rangeStart_ = rangeEnd_ = rangeEndFrame_ = 0;
  state_ = wpClosed;
  errorText_.clear();
  errorCode_ = 0;
}

// ---- preparing the device and the thread ----

bool TWavePlayer::OpenDevice() {
  const TWaveReader::TFileFormat& f = reader_.FileFormat();
  // For rates above 11024 the order is the file's rate, 44100, 22050, 11025. For 8000 Hz it is
  // 11025, 8000, 44100, 22050. The rate loop is outermost, so a rate is kept before the channels
  // or the width is changed.
  const uint32_t rates[4] = {f.rate > 11024 ? f.rate : 11025u, f.rate > 11024 ? 44100u : f.rate,
                             f.rate > 11024 ? 22050u : 44100u, f.rate > 11024 ? 11025u : 22050u};
  const uint16_t channels[3] = {f.channels, 2, 1};
  const uint16_t widths[3] = {f.bits, 16, 8};
  for (uint32_t rate : rates)
    for (uint16_t c : channels)
      for (uint16_t b : widths) {
        // A format whose alignment or byte rate would not fit its fields is no device format.
        const uint32_t align = uint32_t(c) * b / 8;
        // For example, one channel of 4 bits gives an alignment of 0, which is skipped.
        if (align == 0 || align > UINT16_MAX || uint64_t(align) * rate > UINT32_MAX) continue;
        WaveFormat format;
        format.channels = c;
        format.samplesPerSec = rate;
        format.bitsPerSample = b;
        format.blockAlign = static_cast<uint16_t>(align);
        format.avgBytesPerSec = align * rate;
        HWAVEOUT device;
        const MMRESULT result = WaveOutOpen(&device, deviceId_, format, event_.get());
        // Keeps each attempt's result, so after a total failure GetErrorCode tells the last
        // refusal.
        errorCode_ = result;
        if (result == MMSYSERR_NOERROR) {
          device_ = device;
          format_ = format;
          return true;
        }
      }
  return false;
}

bool TWavePlayer::Prepare() {
  state_ = wpPaused;
  // stop_ stays true on every failure path below and is cleared only as the last step, once the
  // thread exists.
  stop_ = true;
  if (endedThread_) {  // it has left the lock for good; only its last steps may remain
    endedThread_->Join();
    endedThread_.reset();
  }
  // A fresh auto-reset event for each preparation; the device signals it when it returns buffers,
  // and Wake sets it for the holder.
  event_ = std::make_unique<Event>(Event::AutoReset);

  if (!OpenDevice()) {
    // device_ is cleared so that CloseDevice does not flush or close a device that never opened;
    // it still resets the buffers, the stream and the state.
    device_ = HWAVEOUT{};
    CloseDevice();
    // The device's own text tells why, naming an ALSA device by its ALSA name.
    errorText_ = WaveOutOpenErrorText(deviceId_, GetErrorCode());
    return false;
  }
  // The reader converts the file to whatever format the device took.
  if (!reader_.OpenStream(format_.samplesPerSec, format_.channels, format_.bitsPerSample)) {
    errorText_ = reader_.LastError();
    CloseDevice();
    return false;
  }
  // 250 ms at 22050 Hz gives 5512 frames (rounded down). The floor of 1 covers rates below 4 Hz.
  framesPerBuffer_ = std::max<uint32_t>(1, kBufferMs * format_.samplesPerSec / 1000);
  try {
    // One block for all eight buffers: at 44100 Hz stereo 16-bit that is 8 × 11025 × 4 = 352800
    // bytes.
    block_.assign(static_cast<size_t>(kBufferCount) * framesPerBuffer_ * format_.blockAlign, 0);
  } catch (const std::bad_alloc&) {
    errorText_ = kNoMemory;
    CloseDevice();
    return false;
  }
  for (int i = 0; i < kBufferCount; ++i) {
    queued_[i] = false;
    headers_[i].Clear();
    headers_[i].data = block_.data() + static_cast<size_t>(i) * framesPerBuffer_ * format_.blockAlign;
  }
  if (OutsideRange(position_)) position_ = rangeStart_;

  thread_ = std::make_unique<Thread>();
  threadResumed_ = false;
  if (!thread_->Create([this] { ThreadLoop(); })) {
    thread_.reset();
    errorText_ = kNoThread;
    CloseDevice();
    return false;
  }
  // resync_ makes the thread seek the reader to position_ and fill every buffer before anything
  // else.
  resync_ = true;
  base_ = position_;
  // For example, a range end of 1500 ms at 22050 Hz gives frame 33075.
  rangeEndFrame_ = static_cast<uint32_t>(static_cast<uint64_t>(rangeEnd_) * format_.samplesPerSec / 1000);
  stop_ = false;
  return true;
}

// ---- operations of the holder ----

bool TWavePlayer::Pause() {
  TAutoMutex lock(lock_);
  switch (state_) {
    case wpPlaying:
      // The thread holds back at its next check point; it never stops inside the lock.
      WaveOutPause(device_);
      state_ = wpPaused;
      // Lets WaitForDevice tell a wait that a pause overlapped from a hung device.
      ++pauses_;
      return true;
    case wpStopped:
      // From stopped, pausing only prepares, and Prepare leaves the state paused (cued).
      return Prepare();
    default:
      errorText_ = kBadState;
      return false;
  }
}

bool TWavePlayer::Play() {
  TAutoMutex lock(lock_);
  if (state_ == wpStopped) {
    if (!Prepare()) return false;
  } else if (state_ != wpPaused) {
    errorText_ = kBadState;
    return false;
  }
  // Play from outside the range starts again at the range start; the reset drops what the device
  // still held.
  if (OutsideRange(position_)) {
    resync_ = true;
    position_ = base_ = rangeStart_;
    WaveOutReset(device_);
  }
  WaveOutRestart(device_);
  state_ = wpPlaying;
  // The thread is resumed once; later plays only wake it.
  if (!threadResumed_) {
    threadResumed_ = true;
    thread_->Resume();
  }
  Wake();
  return true;
}

void TWavePlayer::Stop(bool rewind) {
  // The thread is moved out under the lock and joined after the lock is left, because the thread
  // needs the lock to finish.
  std::unique_ptr<Thread> thread;
  {
    TAutoMutex lock(lock_);
    // With no thread (stopped, closed, or ended by itself), the call returns here and does not
    // rewind either.
    if (!thread_) return;
    stop_ = true;
    WaveOutReset(device_);
    if (state_ == wpPaused) state_ = wpPlaying;
    if (!threadResumed_) {
      threadResumed_ = true;
      thread_->Resume();  // a cued thread that never ran sees the stop and closes the device
    }
    Wake();
    thread = std::move(thread_);
  }
  thread->Join();
  if (rewind) SetPosition(0);
}

uint32_t TWavePlayer::GetPosition() {
  TAutoMutex lock(lock_);
  // During a resync the device counter no longer matches base_, so position_ (the seek target) is
  // answered. While paused, the device is read but position_ is not updated.
  if (!resync_ && device_) {
    const uint32_t position = GetDevicePosition();
    if (state_ == wpPlaying) position_ = position;
  }
  return position_;
}

void TWavePlayer::SetPosition(uint32_t ms) {
  TAutoMutex lock(lock_);
  // When stopped, the value is only stored, and Prepare starts from it.
  base_ = position_ = ms;
  if (state_ == wpPlaying || state_ == wpPaused) {
    resync_ = true;
    WaveOutReset(device_);
  }
}

void TWavePlayer::SetStart(uint32_t ms) {
  TAutoMutex lock(lock_);
  rangeStart_ = ms;
  // Playback before the new start jumps to it.
  if (state_ == wpPlaying && GetPosition() < ms) {
    resync_ = true;
    base_ = position_ = rangeStart_;
    WaveOutReset(device_);
  }
}

void TWavePlayer::SetEnd(uint32_t ms) {
  TAutoMutex lock(lock_);
  rangeEnd_ = ms;
  if (reader_.IsStreamOpen())
    rangeEndFrame_ = static_cast<uint32_t>(static_cast<uint64_t>(ms) * format_.samplesPerSec / 1000);
  // Playback at or past the new end goes back to the range start.
  if (state_ == wpPlaying && GetPosition() >= ms) {
    resync_ = true;
    base_ = position_ = rangeStart_;
    WaveOutReset(device_);
  }
}

bool TWavePlayer::SetDevice(unsigned choice) {
  int id;
  {
    TAutoMutex lock(lock_);
    errorText_.clear();
    errorCode_ = 0;
    if (choice >= GetWaveOutDeviceCount()) {
      errorText_ = kBadDevice;
      return false;
    }
    // Choice 0 gives WAVE_MAPPER and choice n gives device n - 1; the same device returns at once.
    id = choice == 0 ? WAVE_MAPPER : static_cast<int>(choice) - 1;
    if (id == deviceId_) return true;
  }
  // Stop(false) keeps the position, so playing or cueing again on the new device goes on from the
  // same place.
  const TState was = state_;
  Stop(false);
  {
    TAutoMutex lock(lock_);
    deviceId_ = id;
  }
  if (was == wpPlaying) Play();
  if (was == wpPaused) Pause();
  return true;
}

bool TWavePlayer::SetDeviceByName(const std::string& name) { return SetDevice(FindWaveOutDevice(name)); }

unsigned TWavePlayer::GetErrorCode() const {
  const unsigned code = errorCode_;
  // A bad device id while only the mapper exists (no system device) is reported as a missing
  // driver.
  if (code == MMSYSERR_BADDEVICEID && GetWaveOutDeviceCount() == 1) return MMSYSERR_NODRIVER;
  return code;
}

std::string TWavePlayer::GetErrorText() const {
  {
    TAutoMutex lock(lock_);
    // A text set by the player comes before the device's code.
    if (!errorText_.empty()) return errorText_;
  }
  const unsigned code = GetErrorCode();
  return code ? WaveOutGetErrorText(code) : std::string();
}

WaveFormat TWavePlayer::OutputFormat() const {
  TAutoMutex lock(lock_);
  return device_ ? format_ : WaveFormat{};
}

// ---- the playback thread ----

void TWavePlayer::Wake() {
  if (event_) event_->Set();
}

// Waits for the device to return a buffer, at most kDeviceWaitMs. While paused it waits for as long as
// the pause lasts: a paused device returns nothing, and that is no sign of a hung one. Nor is a time limit
// that ran out while the device was paused, even when playback went on before this thread looked again:
// that wait ends as if woken, and the device has its whole time again.
WaitResult TWavePlayer::WaitForDevice(TAutoMutex& lock) {
  for (;;) {
    // Both the pause and the pause count are captured before the lock is left, so they are
    // compared with what holds after the wait.
    const bool paused = state_ == wpPaused && !stop_;
    const uint32_t pauses = pauses_;
    Event* event = event_.get();
    lock.Leave();
    const WaitResult result = event->Wait(paused ? kInfinite : kDeviceWaitMs);
    lock.Enter();
    // Woken while still paused and not stopped: it waits again.
    if (state_ == wpPaused && !stop_) continue;
    // For example, a 2000 ms wait that ran out while the device was paused, or during which a
    // pause began, is answered as Signalled rather than Timeout.
    return paused || pauses != pauses_ ? WaitResult::Signalled : result;
  }
}

void TWavePlayer::ThreadLoop() {
  // The thread holds the lock throughout, except inside WaitForDevice.
  TAutoMutex lock(lock_);
  // draining is true once everything up to the range end is queued; only waiting and releasing
  // remain.
  bool draining = false;
  for (;;) {
    if (!draining) {
      // Steps 1 to 4: keep the device fed.
      if (stop_) break;
      if (state_ == wpPaused) {
        WaitForDevice(lock);
        continue;
      }
      if (resync_) {
        position_ = base_;
        FlushDevice();
        // Clears signals from buffers the flush returned, so that the next wait is for new ones.
        event_->Reset();
        reader_.Seek(static_cast<uint32_t>(static_cast<uint64_t>(position_) * format_.samplesPerSec / 1000));
        ReleaseDoneBuffers();
        resync_ = false;
        if (FillBuffers()) {
          draining = true;
          continue;
        }
      }
      if (AnyBufferQueued()) {
        if (resync_) continue;
        // The device returned nothing for 2000 ms. The thread treats it as stalled and resyncs
        // from where the device counter got to.
        if (WaitForDevice(lock) == WaitResult::Timeout) {
          resync_ = true;
          // GetDevicePosition adds the old base_ before base_ is replaced.
          position_ = base_ = GetDevicePosition();
          continue;
        }
      }
      ReleaseDoneBuffers();
      if (resync_) continue;
      if (!stop_) position_ = GetDevicePosition();
      if (FillBuffers()) draining = true;
      continue;
    }
    // Steps 5 and 6: everything up to the range end is queued; wait until it has been played.
    if (stop_ || !AnyBufferQueued()) break;
    if (resync_) {
      draining = false;
      continue;
    }
    if (WaitForDevice(lock) == WaitResult::Timeout) {
      resync_ = true;
      position_ = base_ = GetDevicePosition();
      draining = false;
      continue;
    }
    if (resync_) {
      draining = false;
      continue;
    }
    if (stop_) continue;
    ReleaseDoneBuffers();
    position_ = GetDevicePosition();
    // Reaching the range end is a natural end.
    if (position_ >= rangeEnd_) break;
  }
  // Finish.
  CloseDevice();
  // A natural end is told by stop_ still being false; Stop sets it before waking the thread.
  if (!stop_) {
    // A natural end: tell the owner, and give up the thread so that a later Stop finds none.
    if (ownerWindow) PostMessage(ownerWindow, noticeMessage, reinterpret_cast<uintptr_t>(this), 0);
    // Joined by the next Prepare or by the destructor.
    endedThread_ = std::move(thread_);
  }
}

uint32_t TWavePlayer::GetDevicePosition() {
  MMTime time;
  time.type = TimeFormat::Bytes;
  // Asks for bytes; the device may answer in another unit. A failed query keeps the last position.
  if (WaveOutGetPosition(device_, time) != MMSYSERR_NOERROR) return position_;
  switch (time.type) {
    case TimeFormat::Ms:
      return base_ + time.value;
    case TimeFormat::Samples:
      if (format_.samplesPerSec == 0) return position_;
      // For example, base_ 1000 and 22050 samples at 44100 Hz give 1000 + 500 = 1500 ms.
      return base_ + static_cast<uint32_t>(static_cast<uint64_t>(time.value) * 1000 / format_.samplesPerSec);
    case TimeFormat::Bytes:
      if (format_.avgBytesPerSec == 0) return position_;
      return base_ + static_cast<uint32_t>(static_cast<uint64_t>(time.value) * 1000 / format_.avgBytesPerSec);
  }
  // Any other unit keeps the last position.
  return position_;
}

bool TWavePlayer::FillBuffers() {
  for (int i = 0; i < kBufferCount; ++i) {
    if (queued_[i]) continue;
    const uint32_t at = reader_.Position();
    if (at >= rangeEndFrame_) return true;
    // At most one buffer and never past the range end; rangeEndFrame_ - at cannot wrap, since at
    // is below it here.
    const uint32_t frames = reader_.Read(headers_[i].data, std::min(rangeEndFrame_ - at, framesPerBuffer_));
    // A reader that gives nothing (its end or a failure) counts as all data queued.
    if (frames == 0) return true;
    WaveHeader& h = headers_[i];
    h.bufferLength = frames * format_.blockAlign;
    h.flags.store(0);
    h.loops = 0;
    h.bytesRecorded = 0;
    // A buffer the device refuses is skipped: its audio is lost and playback goes on.
    if (WaveOutPrepareHeader(device_, &h) == MMSYSERR_NOERROR && WaveOutWrite(device_, &h) == MMSYSERR_NOERROR)
      queued_[i] = true;
  }
  // Every free buffer was filled and data remains before the range end.
  return false;
}

bool TWavePlayer::AnyBufferQueued() const {
  for (int i = 0; i < kBufferCount; ++i)
    if (queued_[i] && !headers_[i].Has(WHDR_DONE)) return true;
  return false;
}

void TWavePlayer::ReleaseDoneBuffers() {
  for (int i = 0; i < kBufferCount; ++i) {
    // A returned buffer is free; only free buffers are unprepared, and their flags are cleared for
    // the next fill.
    if (headers_[i].Has(WHDR_DONE)) queued_[i] = false;
    if (!queued_[i] && headers_[i].Has(WHDR_PREPARED)) {
      WaveOutUnprepareHeader(device_, &headers_[i]);
      headers_[i].flags.store(0);
    }
  }
}

void TWavePlayer::FlushDevice() {
  // With no block there are no prepared buffers: Prepare has not allocated yet, or CloseDevice
  // already ran.
  if (block_.empty()) return;
  WaveOutReset(device_);
  while (AnyBufferQueued()) platform::Sleep(0);
  ReleaseDoneBuffers();
}

void TWavePlayer::CloseDevice() {
  state_ = wpStopped;
  if (device_) {
    FlushDevice();
    WaveOutClose(device_);
    device_ = HWAVEOUT{};
  }
  block_.clear();
  // Gives the buffer memory back between playbacks.
  block_.shrink_to_fit();
  for (int i = 0; i < kBufferCount; ++i) {
    headers_[i].Clear();
    queued_[i] = false;
  }
  // Only the stream closes; the file stays identified, so Prepare can open a stream again.
  reader_.CloseStream();
}
