// Wave output: a device plays the buffers written to it in order and sets the caller's event whenever it
// is done with one (and when it opens and closes). Device ids: WAVE_MAPPER or 0 .. WaveOutGetNumDevs()-1.
#pragma once

#include <string>

#include "platform/base/Event.h"
#include "platform/mm/MmSystem.h"

namespace platform {

// An open wave-out device; 0 is none. Values are never reused, so a stale handle answers
// MMSYSERR_INVALHANDLE instead of reaching another device.
struct HWAVEOUT {
  uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
};

unsigned WaveOutGetNumDevs();
// The name of device id (0-based); MMSYSERR_BADDEVICEID when there is no such device.
MMRESULT WaveOutGetDevName(unsigned id, std::string& name);

// Opens a device in a PCM format. The event, which must outlive the device, is set when a buffer is done,
// after a reset, and when the device opens and closes. WAVERR_BADFORMAT when the device refuses the format.
MMRESULT WaveOutOpen(HWAVEOUT* out, int deviceId, const WaveFormat& format, Event* event);
// Fails with WAVERR_STILLPLAYING while buffers are queued (reset first).
MMRESULT WaveOutClose(HWAVEOUT device);
// The text of a failed open of the device: an ALSA device is named by its ALSA name before the code's text
// ("Устройство вывода звука ALSA «default» не открывается: ..."); other devices give the code's text alone.
std::string WaveOutOpenErrorText(int deviceId, MMRESULT code);

MMRESULT WaveOutPrepareHeader(HWAVEOUT device, WaveHeader* header);
// WAVERR_STILLPLAYING while the device still holds the buffer.
MMRESULT WaveOutUnprepareHeader(HWAVEOUT device, WaveHeader* header);
// Queues a prepared buffer (WAVERR_UNPREPARED otherwise); the device sets WHDR_DONE when it has played it.
MMRESULT WaveOutWrite(HWAVEOUT device, WaveHeader* header);

MMRESULT WaveOutPause(HWAVEOUT device);
MMRESULT WaveOutRestart(HWAVEOUT device);
// Stops playback, marks every queued buffer done and sets the position back to 0. A paused device stays
// paused.
MMRESULT WaveOutReset(HWAVEOUT device);
// The playback position since the device was opened or last reset, in the units asked for when the device
// supports them (the answer's type says which it gave).
MMRESULT WaveOutGetPosition(HWAVEOUT device, MMTime& time);

}  // namespace platform
