// Internal to platform/mm: ALSA's own messages are kept off the terminal (the lists ask for devices that
// may not exist), and its errors become the result codes callers know.
#pragma once

#include "platform/mm/MmSystem.h"

namespace platform::mmdetail {

void QuietAlsa();
MMRESULT AlsaOpenError(int error);

}  // namespace platform::mmdetail
