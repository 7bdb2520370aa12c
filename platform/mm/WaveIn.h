// Wave input: a device fills the buffers added to it in order and posts MM_WIM_DATA (lParam the header)
// to the callback thread for each one it is done with, as well as MM_WIM_OPEN and MM_WIM_CLOSE.
#pragma once

#include <string>

#include "platform/base/Message.h"
#include "platform/mm/MmSystem.h"

namespace platform {

struct HWAVEIN {
  uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
};

unsigned WaveInGetNumDevs();
MMRESULT WaveInGetDevName(unsigned id, std::string& name);

// Opens a device in a PCM format; the device's messages go to callbackThread's queue.
MMRESULT WaveInOpen(HWAVEIN* out, int deviceId, const WaveFormat& format, ThreadId callbackThread);
// Fails with WAVERR_STILLPLAYING while buffers are queued (reset first).
MMRESULT WaveInClose(HWAVEIN device);
// The text of a failed open of the device: an ALSA device is named by its ALSA name before the code's text
// ("Устройство записи звука ALSA «default» не открывается: ..."); other devices give the code's text alone.
std::string WaveInOpenErrorText(int deviceId, MMRESULT code);

MMRESULT WaveInPrepareHeader(HWAVEIN device, WaveHeader* header);
MMRESULT WaveInUnprepareHeader(HWAVEIN device, WaveHeader* header);
// Queues a prepared buffer to be filled (its bytesRecorded starts at 0).
MMRESULT WaveInAddBuffer(HWAVEIN device, WaveHeader* header);

MMRESULT WaveInStart(HWAVEIN device);
// Stops input; the buffer being filled is returned with what it holds, empty ones stay queued.
MMRESULT WaveInStop(HWAVEIN device);
// Stops input and returns every queued buffer, each with what it holds.
MMRESULT WaveInReset(HWAVEIN device);

}  // namespace platform
