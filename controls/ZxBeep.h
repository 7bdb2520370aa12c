// The message beep of the control library (a refused key, a step on a read-only field). Tests replace the
// sound with a counter.
#pragma once

#include <functional>

namespace controls {

void MessageBeep();
// Null returns to the system's beep.
void SetMessageBeepHook(std::function<void()> hook);

}  // namespace controls
