/*
 * Routes wave-in calls to devices kept in a handle table. WaveInOpen resolves the id through
 * ListWaveIn or the mapper, then opens a virtual or ALSA device and stores it under a fresh id.
 * Every later call looks the id up and forwards to the device, or answers MMSYSERR_INVALHANDLE.
 * The shared_ptr that Find returns keeps the device alive until the call returns.
 */
#include "platform/mm/WaveIn.h"

#include "platform/base/ThreadQueue.h"
#include "platform/mm/DeviceBackends.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace platform {

using mmdetail::DeviceEntry;
using mmdetail::WaveInDevice;

namespace {

// Allocated once and never deleted, so the table stays usable by calls made during static
// destruction at exit.
mmdetail::HandleTable<WaveInDevice>& Handles() {
  static auto* table = new mmdetail::HandleTable<WaveInDevice>;
  return *table;
}

}  // namespace

unsigned WaveInGetNumDevs() { return static_cast<unsigned>(mmdetail::ListWaveIn().size()); }

MMRESULT WaveInGetDevName(unsigned id, std::string& name) {
  std::vector<DeviceEntry> list = mmdetail::ListWaveIn();
  if (id >= list.size()) return MMSYSERR_BADDEVICEID;
  name = list[id].name;
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInOpen(HWAVEIN* out, int deviceId, const WaveFormat& format, ThreadId callbackThread) {
  if (!out) return MMSYSERR_INVALPARAM;
  DeviceEntry entry;
  if (deviceId == WAVE_MAPPER) {
    if (!mmdetail::WaveInMapper(entry)) return MMSYSERR_BADDEVICEID;
  } else {
    std::vector<DeviceEntry> list = mmdetail::ListWaveIn();
    // A negative id other than WAVE_MAPPER is refused here, before the size_t cast could turn it
    // into a huge index.
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= list.size()) return MMSYSERR_BADDEVICEID;
    entry = list[deviceId];
  }
  if (!mmdetail::IsValidPcm(format)) return WAVERR_BADFORMAT;
  // The id is reserved before the device is opened because the opener is given it, together with
  // the callback thread.
  uint32_t id = Handles().Reserve();
  MMRESULT result = MMSYSERR_NOERROR;
  std::unique_ptr<WaveInDevice> device =
      entry.isVirtual ? mmdetail::OpenVirtualWaveIn(entry.virtualIndex, format, id, callbackThread, result)
                      : mmdetail::OpenAlsaWaveIn(entry.alsaName, format, id, callbackThread, result);
  // An opener that returns no device but leaves result unset still yields an error,
  // MMSYSERR_ERROR.
  if (!device) return result == MMSYSERR_NOERROR ? MMSYSERR_ERROR : result;
  Handles().Put(id, std::shared_ptr<WaveInDevice>(std::move(device)));
  out->value = id;
  // Posted only after Put, so a callback that receives MM_WIM_OPEN can already use the id.
  PostThreadMessage(callbackThread, MM_WIM_OPEN, id, 0);
  return MMSYSERR_NOERROR;
}

std::string WaveInOpenErrorText(int deviceId, MMRESULT code) {
  std::string alsaName;
  // The device list is read afresh, so the name is the one the id maps to at the time of this
  // call.
  if (mmdetail::AlsaNameOf(mmdetail::ListWaveIn(), deviceId, true, alsaName))
    return platform::Fill(Tr("mm", "Устройство записи звука ALSA «%1» не открывается: %2"),
                          {alsaName, WaveInGetErrorText(code)});
  return WaveInGetErrorText(code);
}

MMRESULT WaveInClose(HWAVEIN handle) { return mmdetail::CloseHandle(Handles(), handle.value); }

MMRESULT WaveInPrepareHeader(HWAVEIN handle, WaveHeader* header) {
  std::shared_ptr<WaveInDevice> device = Handles().Find(handle.value);
  if (!device) return MMSYSERR_INVALHANDLE;
  // Input needs real storage: a null data pointer or a zero length is refused, unlike wave-out
  // prepare, which accepts an empty buffer.
  if (!header || !header->data || header->bufferLength == 0) return MMSYSERR_INVALPARAM;
  header->flags.fetch_or(WHDR_PREPARED, std::memory_order_acq_rel);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInUnprepareHeader(HWAVEIN handle, WaveHeader* header) {
  return mmdetail::UnprepareHeader(Handles(), handle.value, header);
}

MMRESULT WaveInAddBuffer(HWAVEIN handle, WaveHeader* header) {
  std::shared_ptr<WaveInDevice> device = Handles().Find(handle.value);
  if (!device) return MMSYSERR_INVALHANDLE;
  // A nonzero code from CheckQueueable is returned as is, before the device sees the header.
  if (const MMRESULT refused = mmdetail::CheckQueueable(header)) return refused;
  return device->AddBuffer(header);
}

MMRESULT WaveInStart(HWAVEIN handle) {
  std::shared_ptr<WaveInDevice> device = Handles().Find(handle.value);
  return device ? device->Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveInStop(HWAVEIN handle) {
  std::shared_ptr<WaveInDevice> device = Handles().Find(handle.value);
  return device ? device->Stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveInReset(HWAVEIN handle) {
  std::shared_ptr<WaveInDevice> device = Handles().Find(handle.value);
  return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

}  // namespace platform
