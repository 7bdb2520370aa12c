// The refusal of a system resource, shared by the cursor table ("Out of system resources") and the timers
// ("Not enough timers available").
#pragma once

#include "platform/base/Exception.h"

namespace controls {

class EOutOfResources : public platform::Exception {
public:
  using platform::Exception::Exception;
};

}  // namespace controls
