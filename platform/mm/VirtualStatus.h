// Internal to platform/mm: the shared record of what the virtual devices do, which tests read and wait on.
#pragma once

#include <functional>

#include "platform/mm/Devices.h"

namespace platform::mmdetail {

// Changes the record under its lock and wakes every test waiting on it.
void UpdateVirtualStatus(const std::function<void(VirtualStatus&)>& change);

}  // namespace platform::mmdetail
