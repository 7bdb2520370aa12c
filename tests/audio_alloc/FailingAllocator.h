// A global operator new that can be told to fail once: the n-th allocation from now throws bad_alloc.
#pragma once

#include <cstddef>

namespace alloctest {

// Arms the failure: after `successes` more allocations succeed, the next one fails (once).
void FailAllocationAfter(long successes);
// Disarms it; true when the armed failure happened.
bool Disarm();
// The largest single allocation since the last call (in bytes), which starts the next count.
std::size_t TakeLargestAllocation();

}  // namespace alloctest
