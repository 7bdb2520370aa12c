/*
 * Routes wave-out calls to devices kept in a handle table, as wave input does, but completion is
 * signalled through the caller's Event rather than thread messages. WaveOutOpen resolves the id
 * through ListWaveOut or the mapper and opens a virtual or ALSA device. Only then does it reserve
 * and store an id. The other calls look the id up, forward to the device and answer
 * MMSYSERR_INVALHANDLE for an unknown one. WaveOutGetPosition turns the device's played byte count
 * into the unit asked for.
 */
#include "platform/mm/WaveOut.h"

#include "platform/mm/DeviceBackends.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace platform {

using mmdetail::DeviceEntry;
using mmdetail::WaveOutDevice;

namespace {

mmdetail::HandleTable<WaveOutDevice>& Handles() {
  static auto* table = new mmdetail::HandleTable<WaveOutDevice>;  // outlives late closers at exit
  return *table;
}

}  // namespace

unsigned WaveOutGetNumDevs() { return static_cast<unsigned>(mmdetail::ListWaveOut().size()); }

MMRESULT WaveOutGetDevName(unsigned id, std::string& name) {
  std::vector<DeviceEntry> list = mmdetail::ListWaveOut();
  if (id >= list.size()) return MMSYSERR_BADDEVICEID;
  name = list[id].name;
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOutOpen(HWAVEOUT* out, int deviceId, const WaveFormat& format, Event* event) {
  if (!out) return MMSYSERR_INVALPARAM;
  DeviceEntry entry;
  if (deviceId == WAVE_MAPPER) {
    if (!mmdetail::WaveOutMapper(entry)) return MMSYSERR_BADDEVICEID;
  } else {
    std::vector<DeviceEntry> list = mmdetail::ListWaveOut();
    // A negative id other than WAVE_MAPPER is refused before the size_t cast.
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= list.size()) return MMSYSERR_BADDEVICEID;
    entry = list[deviceId];
  }
  if (!mmdetail::IsValidPcm(format)) return WAVERR_BADFORMAT;
  MMRESULT result = MMSYSERR_NOERROR;
  std::unique_ptr<WaveOutDevice> device = entry.isVirtual
                                              ? mmdetail::OpenVirtualWaveOut(entry.virtualIndex, format, event, result)
                                              : mmdetail::OpenAlsaWaveOut(entry.alsaName, format, event, result);
  // A null device with result still MMSYSERR_NOERROR is reported as MMSYSERR_ERROR, so failure
  // never looks like success.
  if (!device) return result == MMSYSERR_NOERROR ? MMSYSERR_ERROR : result;
  // The id is taken only once the device exists, since the opener here is not given one.
  uint32_t id = Handles().Reserve();
  Handles().Put(id, std::shared_ptr<WaveOutDevice>(std::move(device)));
  out->value = id;
  // Set after Put, so a waiter woken by the event can already use the handle.
  if (event) event->Set();  // the device has opened
  return MMSYSERR_NOERROR;
}

std::string WaveOutOpenErrorText(int deviceId, MMRESULT code) {
  std::string alsaName;
  if (mmdetail::AlsaNameOf(mmdetail::ListWaveOut(), deviceId, false, alsaName))
    return platform::Fill(Tr("mm", "Устройство вывода звука ALSA «%1» не открывается: %2"),
                          {alsaName, WaveOutGetErrorText(code)});
  return WaveOutGetErrorText(code);
}

MMRESULT WaveOutClose(HWAVEOUT handle) { return mmdetail::CloseHandle(Handles(), handle.value); }

MMRESULT WaveOutPrepareHeader(HWAVEOUT handle, WaveHeader* header) {
  std::shared_ptr<WaveOutDevice> device = Handles().Find(handle.value);
  if (!device) return MMSYSERR_INVALHANDLE;
  // A zero-length buffer may have a null data pointer; only a length without data is refused.
  if (!header || (!header->data && header->bufferLength)) return MMSYSERR_INVALPARAM;
  // Preparing twice is accepted and leaves the flags as they are.
  if (header->Has(WHDR_PREPARED)) return MMSYSERR_NOERROR;
  header->flags.fetch_or(WHDR_PREPARED, std::memory_order_acq_rel);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOutUnprepareHeader(HWAVEOUT handle, WaveHeader* header) {
  return mmdetail::UnprepareHeader(Handles(), handle.value, header);
}

MMRESULT WaveOutWrite(HWAVEOUT handle, WaveHeader* header) {
  std::shared_ptr<WaveOutDevice> device = Handles().Find(handle.value);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (const MMRESULT refused = mmdetail::CheckQueueable(header)) return refused;
  return device->Write(header);
}

MMRESULT WaveOutPause(HWAVEOUT handle) {
  std::shared_ptr<WaveOutDevice> device = Handles().Find(handle.value);
  return device ? device->Pause() : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveOutRestart(HWAVEOUT handle) {
  std::shared_ptr<WaveOutDevice> device = Handles().Find(handle.value);
  return device ? device->Restart() : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveOutReset(HWAVEOUT handle) {
  std::shared_ptr<WaveOutDevice> device = Handles().Find(handle.value);
  return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveOutGetPosition(HWAVEOUT handle, MMTime& time) {
  std::shared_ptr<WaveOutDevice> device = Handles().Find(handle.value);
  if (!device) return MMSYSERR_INVALHANDLE;
  // Example: 44100 Hz, 16-bit stereo gives avgBytesPerSec 176400 and blockAlign 4. After 352800
  // bytes have played, Ms gives 2000 and Samples gives 88200.
  const WaveFormat& f = device->Format();
  uint64_t bytes = device->PlayedBytes();
  switch (time.type) {
    case TimeFormat::Ms:
      // The product bytes * 1000 is formed in 64 bits before the division; the cast then keeps
      // only the low 32 bits of the quotient.
      time.value = static_cast<uint32_t>(bytes * 1000 / f.avgBytesPerSec);
      break;
    case TimeFormat::Samples:
      // Samples are whole frames: a partial frame at the end is dropped by the integer division.
      time.value = static_cast<uint32_t>(bytes / f.blockAlign);
      break;
    default:
      // Any other requested unit is answered in bytes, and the type is rewritten so the caller can
      // tell.
      time.type = TimeFormat::Bytes;
      time.value = static_cast<uint32_t>(bytes);
      break;
  }
  return MMSYSERR_NOERROR;
}

}  // namespace platform
