// Calls that any thread hands to the GUI thread. They wait in a queue of our own and only a bare event goes
// through Qt's queue to wake the GUI thread, so every hand-over is ordered by our own lock (and seen as
// ordered by the thread sanitizer, which does not see inside Qt).
#pragma once

#include <functional>

namespace forms {

// Queues call for the GUI thread's message loop; without an application it is dropped. Any thread.
void PostToGuiThread(std::function<void()> call);

// True on the GUI thread, and everywhere while there is no application.
bool OnGuiThread();

}  // namespace forms
