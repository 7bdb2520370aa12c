// Calls that any thread hands to the GUI thread. They wait in a queue of our own and only a bare event goes
// through Qt's queue to wake the GUI thread, so every hand-over is ordered by our own lock (and seen as
// ordered by the thread sanitizer, which does not see inside Qt).
#pragma once

#include <QEvent>

#include <functional>

class QObject;

namespace forms {

// Queues call for the GUI thread's message loop; without an application it is dropped. Any thread.
void PostToGuiThread(std::function<void()> call);

// Posts a bare event of type to receiver, from any thread (Qt drops it if receiver is gone before the GUI
// thread takes it). The event is made by Qt's own code: its hand-over through Qt's queue is then wholly
// Qt's, where the thread sanitizer does not look, and an event made by our code on one thread and read on
// another would look unordered to it.
void PostBareEvent(QObject* receiver, QEvent::Type type);

// True on the GUI thread, and everywhere while there is no application.
bool OnGuiThread();

}  // namespace forms
