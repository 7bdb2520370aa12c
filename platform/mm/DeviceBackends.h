// Internal to platform/mm: the device objects behind the handles, the lists that name them, and the
// backends that make them (ALSA and the virtual devices).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Event.h"
#include "platform/base/Message.h"
#include "platform/mm/MmSystem.h"

namespace platform::mmdetail {

class WaveOutDevice {
public:
  virtual ~WaveOutDevice() = default;
  virtual MMRESULT Write(WaveHeader* header) = 0;
  virtual MMRESULT Pause() = 0;
  virtual MMRESULT Restart() = 0;
  virtual MMRESULT Reset() = 0;
  // Bytes played since open or the last reset.
  virtual uint64_t PlayedBytes() = 0;
  virtual bool Holds(const WaveHeader* header) = 0;
  // WAVERR_STILLPLAYING while buffers are queued; otherwise the device ends and its thread with it.
  virtual MMRESULT Close() = 0;
  virtual const WaveFormat& Format() const = 0;
};

class WaveInDevice {
public:
  virtual ~WaveInDevice() = default;
  virtual MMRESULT AddBuffer(WaveHeader* header) = 0;
  virtual MMRESULT Start() = 0;
  virtual MMRESULT Stop() = 0;
  virtual MMRESULT Reset() = 0;
  virtual bool Holds(const WaveHeader* header) = 0;
  virtual MMRESULT Close() = 0;
};

class MidiOutDevice {
public:
  virtual ~MidiOutDevice() = default;
  virtual MMRESULT ShortMsg(uint32_t message) = 0;
  virtual MMRESULT Reset() = 0;
  virtual void Close() = 0;
};

// A buffer's flags as a device takes it into its queue, and as it hands it back done.
inline void MarkQueued(WaveHeader* header) {
  header->flags.fetch_and(~WHDR_DONE, std::memory_order_acq_rel);
  header->flags.fetch_or(WHDR_INQUEUE, std::memory_order_acq_rel);
}
inline void MarkDone(WaveHeader* header) {
  header->flags.fetch_or(WHDR_DONE, std::memory_order_acq_rel);
  header->flags.fetch_and(~WHDR_INQUEUE, std::memory_order_acq_rel);
}

// The decision of a wave device's Close, taken under its lock: MMSYSERR_INVALHANDLE once closed and
// WAVERR_STILLPLAYING while it holds buffers; otherwise the device counts as closed from now on (its
// other operations answer MMSYSERR_INVALHANDLE) and the caller ends its thread.
inline MMRESULT MarkClosed(bool& closed, bool holdsBuffers) {
  if (closed) return MMSYSERR_INVALHANDLE;
  if (holdsBuffers) return WAVERR_STILLPLAYING;
  closed = true;
  return MMSYSERR_NOERROR;
}

// One entry of a device list: a real ALSA device or a virtual one.
struct DeviceEntry {
  std::string name;
  bool isVirtual = false;
  std::string alsaName;  // PCM name, or "client:port" of a sequencer port
  int virtualIndex = 0;
  bool isSynth = false;  // the embedded synthesizer (MIDI output)
};

// The ring of an ALSA output: its length and its period (how often the device thread looks at it).
struct PcmLatency {
  unsigned bufferUs = 200000;
  unsigned periodUs = 20000;
};

// The settings' MIDI log file (RZ_MIDI_LOG) alone: a virtual MIDI device asks for it at every event, and a
// copy of all the settings each time was most of what an event cost.
std::string MidiLogFile();

// The lists in order (the mapper is not among them).
std::vector<DeviceEntry> ListWaveOut();
std::vector<DeviceEntry> ListWaveIn();
std::vector<DeviceEntry> ListMidiOut();
// The device the mapper stands for; false when there is none.
bool WaveOutMapper(DeviceEntry& entry);
bool WaveInMapper(DeviceEntry& entry);
bool MidiOutMapper(DeviceEntry& entry);
// The mapper's choice among the MIDI outputs listed: the first that sounds (a virtual device, a sequencer
// port other than "Midi Through", or the embedded synthesizer); false for an empty list.
bool ChooseMidiMapper(const std::vector<DeviceEntry>& list, DeviceEntry& entry);

// The ALSA name of a wave device id (WAVE_MAPPER included) of the list; false for a virtual device or an id
// that names none.
bool AlsaNameOf(const std::vector<DeviceEntry>& list, int deviceId, bool capture, std::string& alsaName);

// A PCM format the devices can take: 8 or 16 bits, 1 to 8 channels, consistent sizes.
bool IsValidPcm(const WaveFormat& format);

std::unique_ptr<WaveOutDevice> OpenAlsaWaveOut(const std::string& pcm, const WaveFormat& format, Event* event,
                                               MMRESULT& result, const PcmLatency& latency = PcmLatency());
std::unique_ptr<WaveInDevice> OpenAlsaWaveIn(const std::string& pcm, const WaveFormat& format, uint32_t handle,
                                             ThreadId callbackThread, MMRESULT& result);
std::unique_ptr<MidiOutDevice> OpenAlsaMidiOut(const std::string& port, MMRESULT& result);
std::vector<DeviceEntry> AlsaPcmDevices(bool capture);
std::vector<DeviceEntry> AlsaMidiPorts();

std::unique_ptr<WaveOutDevice> OpenVirtualWaveOut(int index, const WaveFormat& format, Event* event,
                                                  MMRESULT& result);
std::unique_ptr<WaveInDevice> OpenVirtualWaveIn(int index, const WaveFormat& format, uint32_t handle,
                                                ThreadId callbackThread, MMRESULT& result);
std::unique_ptr<MidiOutDevice> OpenVirtualMidiOut(int index, MMRESULT& result);
std::vector<DeviceEntry> VirtualWaveOutDevices();
std::vector<DeviceEntry> VirtualWaveInDevices();
std::vector<DeviceEntry> VirtualMidiDevices();
// The text of WAVERR_SOURCEFILE: the virtual WAV source's file named on the first line, why it cannot be used
// on the second (of the last such failure).
std::string SourceFileErrorText();

// The embedded synthesizer (platform/mm/Synth.h): its list entry, its device (MIDIERR_NOSOUNDFONT without a
// soundfont, MIDIERR_SYNTHOUTPUT when its wave output does not open), and the text of the last such failure,
// which names the wave output.
std::vector<DeviceEntry> SynthDevices();
std::unique_ptr<MidiOutDevice> OpenSynthMidiOut(MMRESULT& result);
std::string SynthOutputErrorText();

// Handles to devices: values are never reused, so a stale handle finds nothing.
template <class Device>
class HandleTable {
public:
  // A new handle value, before its device exists (the device may need to know it).
  uint32_t Reserve() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t id = next_++;
    if (id == 0) id = next_++;
    return id;
  }
  void Put(uint32_t id, std::shared_ptr<Device> device) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[id] = std::move(device);
  }
  std::shared_ptr<Device> Find(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second;
  }
  void Remove(uint32_t id) {
    std::shared_ptr<Device> last;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(id);
    if (it == devices_.end()) return;
    last = std::move(it->second);
    devices_.erase(it);
  }

private:
  std::mutex mutex_;
  std::unordered_map<uint32_t, std::shared_ptr<Device>> devices_;
  uint32_t next_ = 1;
};

// Whether a buffer may be queued: MMSYSERR_INVALPARAM without one, WAVERR_UNPREPARED unless prepared,
// WAVERR_STILLPLAYING while it is queued already.
inline MMRESULT CheckQueueable(const WaveHeader* header) {
  if (!header) return MMSYSERR_INVALPARAM;
  if (!header->Has(WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->Has(WHDR_INQUEUE)) return WAVERR_STILLPLAYING;
  return MMSYSERR_NOERROR;
}

// Closing a handle: the handle goes once its device has closed.
template <class Device>
MMRESULT CloseHandle(HandleTable<Device>& handles, uint32_t id) {
  std::shared_ptr<Device> device = handles.Find(id);
  if (!device) return MMSYSERR_INVALHANDLE;
  const MMRESULT result = device->Close();
  if (result == MMSYSERR_NOERROR) handles.Remove(id);
  return result;
}

// Unpreparing a buffer: WAVERR_STILLPLAYING while it is queued or the device still holds it.
template <class Device>
MMRESULT UnprepareHeader(HandleTable<Device>& handles, uint32_t id, WaveHeader* header) {
  std::shared_ptr<Device> device = handles.Find(id);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header) return MMSYSERR_INVALPARAM;
  if (header->Has(WHDR_INQUEUE) || device->Holds(header)) return WAVERR_STILLPLAYING;
  header->flags.fetch_and(~WHDR_PREPARED, std::memory_order_acq_rel);
  return MMSYSERR_NOERROR;
}

}  // namespace platform::mmdetail
