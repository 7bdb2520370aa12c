// The virtual MIDI outputs: each open, message, reset and close is logged with the timer's time, in memory
// for tests and, when RZ_MIDI_LOG names a file, as a line of text appended to it.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/mm/DeviceBackends.h"
#include "platform/mm/Timer.h"
#include "platform/mm/VirtualStatus.h"

namespace platform {
namespace mmdetail {

namespace {

// g_logMutex guards the in-memory log, the appends to the file, and the open-failure count and
// result together, so the lines in the file come in the same order as the entries in g_log.
std::mutex g_logMutex;
std::vector<MidiLogEntry> g_log;
// Opens still to refuse. FailNextVirtualMidiOpens(2, r) makes the next two opens return null with
// r, and the third succeeds.
int g_failOpens = 0;  // under g_logMutex
MMRESULT g_failResult = MMSYSERR_ERROR;

const char* KindName(MidiLogEntry::Kind kind) {
  switch (kind) {
    case MidiLogEntry::Open: return "open";
    case MidiLogEntry::Message: return "msg";
    case MidiLogEntry::Reset: return "reset";
    case MidiLogEntry::Close: return "close";
  }
  return "?";
}

// The time is read before the lock is taken, so two threads logging at once may store their
// entries out of time order. The file is reopened and closed for each entry, and if it cannot be
// opened the entry is still kept in memory.
void Log(int device, MidiLogEntry::Kind kind, uint32_t message) {
  const MidiLogEntry entry{TimeGetTime(), device, kind, message};
  const std::string file = MidiLogFile();
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(entry);
    if (!file.empty()) {
      if (FILE* f = std::fopen(file.c_str(), "a")) {
        // With time 1500, device 0 and message 0x7F3C90, the line is "1500 0 msg 7F3C90". Open,
        // reset and close entries show 000000.
        std::fprintf(f, "%u %d %s %06X\n", entry.timeMs, device, KindName(kind), message);
        std::fclose(f);
      }
    }
  }
  // The status counter is raised after the log lock is released, so the two locks are never held
  // together.
  UpdateVirtualStatus([](VirtualStatus& s) { ++s.midiEvents; });
}

class VirtualMidiOut final : public MidiOutDevice {
public:
  // The open is logged as the device is constructed, so a successful open always leaves an entry.
  // Only Close logs the close.
  explicit VirtualMidiOut(int index) : index_(index) { Log(index_, MidiLogEntry::Open, 0); }
  MMRESULT ShortMsg(uint32_t message) override {
    // Only the low 24 bits are logged, which are the status byte and two data bytes; the top byte
    // is dropped.
    Log(index_, MidiLogEntry::Message, message & 0xFFFFFF);
    return MMSYSERR_NOERROR;
  }
  MMRESULT Reset() override {
    Log(index_, MidiLogEntry::Reset, 0);
    return MMSYSERR_NOERROR;
  }
  void Close() override { Log(index_, MidiLogEntry::Close, 0); }

private:
  int index_;
};

}  // namespace

std::vector<DeviceEntry> VirtualMidiDevices() {
  return {DeviceEntry{kVirtualMidiLog1, true, "", 0}, DeviceEntry{kVirtualMidiLog2, true, "", 1}};
}

// The failure count is checked and decremented under the lock, so concurrent opens never consume
// the same failure twice. result is set on both paths.
std::unique_ptr<MidiOutDevice> OpenVirtualMidiOut(int index, MMRESULT& result) {
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_failOpens > 0) {
      --g_failOpens;
      result = g_failResult;
      return nullptr;
    }
  }
  result = MMSYSERR_NOERROR;
  return std::make_unique<VirtualMidiOut>(index);
}

}  // namespace mmdetail

std::vector<MidiLogEntry> VirtualMidiLog() {
  std::lock_guard<std::mutex> lock(mmdetail::g_logMutex);
  return mmdetail::g_log;
}

void ClearVirtualMidiLog() {
  std::lock_guard<std::mutex> lock(mmdetail::g_logMutex);
  mmdetail::g_log.clear();
}

void FailNextVirtualMidiOpens(int count, MMRESULT result) {
  std::lock_guard<std::mutex> lock(mmdetail::g_logMutex);
  mmdetail::g_failOpens = count;
  mmdetail::g_failResult = result;
}

}  // namespace platform
