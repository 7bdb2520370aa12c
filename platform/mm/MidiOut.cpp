/*
 * Opens MIDI output devices by list index or through the mapper and hands back numeric handles.
 * MidiOutOpen claims the device's key in a process-wide set before opening the backend, so a
 * second open of the same device answers MMSYSERR_ALLOCATED. The opened device is wrapped in
 * Occupied and stored in the handle table. Later calls look the handle up and go through the
 * wrapper. Closing removes the handle first, then closes the device and frees its key.
 */
#include "platform/mm/MidiOut.h"

#include <set>

#include "platform/mm/DeviceBackends.h"

namespace platform {

using mmdetail::DeviceEntry;
using mmdetail::MidiOutDevice;

namespace {

mmdetail::HandleTable<MidiOutDevice>& Handles() {
  // The table is never deleted, so it stays usable during static destruction at exit.
  static auto* table = new mmdetail::HandleTable<MidiOutDevice>;
  return *table;
}

// A device is open for one user at a time, as on the system the program was made for: that is why the
// program's device table shares one open device among its users.
std::mutex g_openMutex;
std::set<std::string>& OpenDevices() {
  static auto* open = new std::set<std::string>;
  return *open;
}

// One key per device, whichever way it was reached: "synth", "virtual:" plus the index (for
// example "virtual:1"), or "alsa:" plus the ALSA name. A mapper open and a numbered open of the
// same device therefore collide.
std::string Key(const DeviceEntry& e) {
  if (e.isSynth) return "synth";
  return e.isVirtual ? "virtual:" + std::to_string(e.virtualIndex) : "alsa:" + e.alsaName;
}

// An open device and the list entry it occupies. A call that races with the close is either carried out
// before it or answered with MMSYSERR_INVALHANDLE.
class Occupied final : public MidiOutDevice {
public:
  Occupied(std::unique_ptr<MidiOutDevice> device, std::string key) : device_(std::move(device)), key_(std::move(key)) {}
  MMRESULT ShortMsg(uint32_t message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_ ? MMSYSERR_INVALHANDLE : device_->ShortMsg(message);
  }
  MMRESULT Reset() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_ ? MMSYSERR_INVALHANDLE : device_->Reset();
  }
  // closed_ keeps a second Close from closing the backend twice or erasing the key twice. The key
  // is freed only after the backend has closed, and the two mutexes are never held together.
  void Close() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return;
      closed_ = true;
      device_->Close();
    }
    std::lock_guard<std::mutex> lock(g_openMutex);
    OpenDevices().erase(key_);
  }

private:
  std::mutex mutex_;
  bool closed_ = false;
  std::unique_ptr<MidiOutDevice> device_;
  std::string key_;
};

}  // namespace

// Each call lists the devices again; the ALSA part is reused from Devices.cpp if it was read
// within the last second.
unsigned MidiOutGetNumDevs() { return static_cast<unsigned>(mmdetail::ListMidiOut().size()); }

MMRESULT MidiOutGetDevName(unsigned id, std::string& name) {
  std::vector<DeviceEntry> list = mmdetail::ListMidiOut();
  if (id >= list.size()) return MMSYSERR_BADDEVICEID;
  name = list[id].name;
  return MMSYSERR_NOERROR;
}

MMRESULT MidiOutOpen(HMIDIOUT* out, int deviceId) {
  if (!out) return MMSYSERR_INVALPARAM;
  DeviceEntry entry;
  if (deviceId == MIDI_MAPPER) {
    if (!mmdetail::MidiOutMapper(entry)) return MMSYSERR_BADDEVICEID;
  } else {
    std::vector<DeviceEntry> list = mmdetail::ListMidiOut();
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= list.size()) return MMSYSERR_BADDEVICEID;
    entry = list[deviceId];
  }
  const std::string key = Key(entry);
  {
    std::lock_guard<std::mutex> lock(g_openMutex);
    // The insert fails when the key is already present, that is, when the device is open
    // elsewhere.
    if (!OpenDevices().insert(key).second) return MMSYSERR_ALLOCATED;
  }
  MMRESULT result = MMSYSERR_NOERROR;
  std::unique_ptr<MidiOutDevice> device = entry.isSynth     ? mmdetail::OpenSynthMidiOut(result)
                                          : entry.isVirtual ? mmdetail::OpenVirtualMidiOut(entry.virtualIndex, result)
                                                            : mmdetail::OpenAlsaMidiOut(entry.alsaName, result);
  if (!device) {
    std::lock_guard<std::mutex> lock(g_openMutex);
    OpenDevices().erase(key);
    // A backend that returns no device but leaves the result at MMSYSERR_NOERROR still yields an
    // error, so the caller never sees success without a handle.
    return result == MMSYSERR_NOERROR ? MMSYSERR_ERROR : result;
  }
  uint32_t id = Handles().Reserve();
  Handles().Put(id, std::make_shared<Occupied>(std::move(device), key));
  out->value = id;
  return MMSYSERR_NOERROR;
}

MMRESULT MidiOutClose(HMIDIOUT handle) {
  std::shared_ptr<MidiOutDevice> device = Handles().Find(handle.value);
  if (!device) return MMSYSERR_INVALHANDLE;
  // The handle is removed before closing, so new calls get MMSYSERR_INVALHANDLE. A call that
  // already holds the shared pointer waits on Occupied's mutex and then finds the device closed.
  Handles().Remove(handle.value);
  device->Close();
  return MMSYSERR_NOERROR;
}

MMRESULT MidiOutShortMsg(HMIDIOUT handle, uint32_t message) {
  std::shared_ptr<MidiOutDevice> device = Handles().Find(handle.value);
  return device ? device->ShortMsg(message) : MMSYSERR_INVALHANDLE;
}

MMRESULT MidiOutReset(HMIDIOUT handle) {
  std::shared_ptr<MidiOutDevice> device = Handles().Find(handle.value);
  return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

}  // namespace platform
