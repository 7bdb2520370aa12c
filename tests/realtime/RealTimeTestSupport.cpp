/*
 * Turns the virtual MIDI log into strings that tests compare, and gives two polling loops for
 * threaded tests. One runs an operation on a second thread and answers each pending recorder
 * command with a frame on the calling thread. The other waits in real time until a condition holds
 * or a timeout passes. Both sleep briefly between checks rather than wait on a signal.
 */
#include "tests/realtime/RealTimeTestSupport.h"

#include <cstdio>

namespace rttest {

std::string MidiText(int device, uint32_t message) {
  char text[32];
  // Writes the device, a colon, then the message as at least six zero-padded upper-case hex
  // digits; 32 bytes hold any int and any 32-bit value.
  std::snprintf(text, sizeof text, "%d:%06X", device, message);
  return text;
}

std::vector<std::string> VirtualDeviceFixture::MidiMessages() {
  std::vector<std::string> out;
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog())
    if (e.kind == platform::MidiLogEntry::Message) out.push_back(MidiText(e.device, e.message));
  return out;
}

std::vector<std::string> VirtualDeviceFixture::MidiLog() {
  std::vector<std::string> out;
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog()) {
    switch (e.kind) {
      case platform::MidiLogEntry::Open: out.push_back("open " + std::to_string(e.device)); break;
      case platform::MidiLogEntry::Close: out.push_back("close " + std::to_string(e.device)); break;
      case platform::MidiLogEntry::Reset: out.push_back("reset " + std::to_string(e.device)); break;
      case platform::MidiLogEntry::Message: out.push_back(MidiText(e.device, e.message)); break;
    }
  }
  return out;
}

int RunAsDialog(TNoteRecorder& recorder, const std::function<void()>& op, const std::function<void()>& frame) {
  std::atomic<bool> done{false};
  std::thread dialog([&] {
    op();
    done.store(true);
  });
  int frames = 0;
  while (!done.load()) {
    // Frame is called only while op has left a command waiting, so the count returned is the
    // number of commands answered; otherwise the thread sleeps 20 µs.
    if (recorder.PendingCommand() != rcNone) {
      frame();
      ++frames;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  // The lambda holds done by reference, so the thread must be joined before done goes out of
  // scope.
  dialog.join();
  return frames;
}

bool WaitFor(const std::function<bool()>& done, int realTimeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  while (!done()) {
    // The deadline is checked only after done() fails, so a condition that holds at the deadline
    // still returns true.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

}  // namespace rttest
