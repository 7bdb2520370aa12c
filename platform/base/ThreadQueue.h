// Per-thread message queues. Every thread has its queue from birth (a thread made by Thread already has it
// while it is still suspended), so a message posted to it before it ever looks at its queue is kept. A post
// to a thread that has ended fails.
#pragma once

#include "platform/base/Event.h"
#include "platform/base/Message.h"

namespace platform {

// The calling thread's id (threads not made by Thread get one at their first call).
ThreadId CurrentThreadId();

// Appends a thread message (no window) to the thread's queue; false when no such thread lives.
bool PostThreadMessage(ThreadId thread, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Appends a message to the thread's queue as it stands; false when no such thread lives.
bool PostToThreadQueue(ThreadId thread, const Message& message);

// Takes the next message of the calling thread's queue, waiting as long as it is empty. Returns false
// when the message taken is WM_QUIT (the message is still stored in out).
bool GetMessage(Message& out);

// Looks at the next message without waiting: false when the queue is empty; with remove it is taken.
bool PeekMessage(Message& out, bool remove);

// Looks, without waiting, at the first message of the calling thread's queue that is for the window (with
// no window: any message) and whose number lies in first..last (0..0: any number): false when there is
// none; with remove that one is taken out and the others keep their order.
bool PeekMessage(Message& out, WindowHandle window, uint32_t first, uint32_t last, bool remove);

// Waits until the calling thread's queue holds a message, at most timeoutMs of the process-wide clock.
WaitResult WaitMessage(uint32_t timeoutMs = kInfinite);

// Posts WM_QUIT with the exit code as wParam to the calling thread.
void PostQuitMessage(int exitCode);

}  // namespace platform
