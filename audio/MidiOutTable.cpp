#include "audio/MidiOutTable.h"

#include <mutex>

namespace {

using namespace platform;

constexpr uint32_t kChannels = 16;
constexpr uint32_t kResetAllControllers = 121;
constexpr uint32_t kAllNotesOff = 123;

// The lock and the state are constant-initialised: they exist before any constructor runs and after every
// destructor, so a call at any moment of the process finds out under the lock whether the table lives.
// The table itself is built by the first call that needs it (or by BuildMidiOutTable) and destroyed with
// the static objects at exit, before the device layer it closes its devices through.
enum class TableState { NotBuilt, Alive, Destroyed };
std::mutex g_lock;
TableState g_state = TableState::NotBuilt;

// The live table, or null once its destruction has begun. Call with the lock held.
TMO* LiveTable() {
  if (g_state == TableState::Destroyed) return nullptr;
  static TMO table;
  return &table;
}

// The system's device id of a choice: the mapper for 0, else the device choice - 1.
int SystemDeviceId(uint32_t choice) { return choice == 0 ? MIDI_MAPPER : static_cast<int>(choice - 1); }

// The slot in use with that number, or null. Call with the lock held.
TMO::THNDL* SlotInUse(TMO& table, uint32_t slot) {
  if (slot >= table.slots.size()) return nullptr;
  TMO::THNDL& s = table.slots[slot];
  return s.free ? nullptr : &s;
}

}  // namespace

// Runs inside LiveTable, with the lock held.
TMO::TMO() { g_state = TableState::Alive; }

TMO::~TMO() {
  std::lock_guard lock(g_lock);
  g_state = TableState::Destroyed;
  // Devices still open are closed without a reset: whoever held them is gone.
  for (auto& [choice, ref] : devices) MidiOutClose(ref.handle);
  devices.clear();
  slots.clear();
  slots.shrink_to_fit();
}

void BuildMidiOutTable() {
  std::lock_guard lock(g_lock);
  LiveTable();
}

uint32_t GetMidiOutDeviceCount() { return MidiOutGetNumDevs() + 1; }

std::string GetMidiOutDeviceName(uint32_t index) {
  if (index == 0) return "MIDI Mapper";
  std::string name;
  if (MidiOutGetDevName(index - 1, name) != MMSYSERR_NOERROR) return std::string();
  return name;
}

void GetMidiOutDeviceName(std::string& out, uint32_t index) { out = GetMidiOutDeviceName(index); }

uint32_t FindMidiOutDevice(const std::string& name) {
  const uint32_t count = GetMidiOutDeviceCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (GetMidiOutDeviceName(i) == name) return i;
  }
  return 0;
}

MMRESULT OpenMidiOutSlot(uint32_t* slot, uint32_t device) {
  std::lock_guard lock(g_lock);
  TMO* live = LiveTable();
  if (!live) return MMSYSERR_ERROR;
  TMO& table = *live;

  HMIDIOUT handle;
  auto found = table.devices.find(device);
  if (found != table.devices.end()) {
    handle = found->second.handle;
    ++found->second.users;
  } else {
    const MMRESULT result = MidiOutOpen(&handle, SystemDeviceId(device));
    if (result != MMSYSERR_NOERROR) return result;
    table.devices.emplace(device, TMO::TREF{handle, 1});
  }

  for (size_t i = 0; i < table.slots.size(); ++i) {
    TMO::THNDL& s = table.slots[i];
    if (s.free) {
      s = TMO::THNDL{handle, device, 0};
      *slot = static_cast<uint32_t>(i);
      return MMSYSERR_NOERROR;
    }
  }
  *slot = static_cast<uint32_t>(table.slots.size());
  table.slots.push_back(TMO::THNDL{handle, device, 0});
  return MMSYSERR_NOERROR;
}

void CloseMidiOutSlot(uint32_t slot) {
  std::lock_guard lock(g_lock);
  TMO* live = LiveTable();
  if (!live) return;
  TMO& table = *live;
  TMO::THNDL* s = SlotInUse(table, slot);
  if (!s) return;

  auto found = table.devices.find(s->device);
  if (found != table.devices.end() && --found->second.users <= 0) {
    MidiOutClose(found->second.handle);
    table.devices.erase(found);
  }
  if (slot + 1 == table.slots.size()) {
    table.slots.pop_back();
  } else {
    s->free = 1;
  }
}

void ResetMidiOutSlot(uint32_t slot) {
  std::lock_guard lock(g_lock);
  TMO* live = LiveTable();
  if (!live) return;
  const TMO::THNDL* s = SlotInUse(*live, slot);
  if (!s) return;
  for (uint32_t controller : {kResetAllControllers, kAllNotesOff}) {
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
      MidiOutShortMsg(s->handle, (0xB0 + channel) | (controller << 8));
    }
  }
  MidiOutReset(s->handle);
}

MMRESULT SendMidiOutMessage(uint32_t slot, uint32_t message) {
  std::lock_guard lock(g_lock);
  TMO* live = LiveTable();
  if (!live) return MMSYSERR_ERROR;
  const TMO::THNDL* s = SlotInUse(*live, slot);
  if (!s) return MMSYSERR_INVALHANDLE;
  return MidiOutShortMsg(s->handle, message);
}

MMRESULT MidiOutReportedError(MMRESULT code) {
  if (code == MMSYSERR_BADDEVICEID && GetMidiOutDeviceCount() == 1) return MMSYSERR_NODRIVER;
  return code;
}

std::string MidiOutErrorText(MMRESULT code) { return MidiOutGetErrorText(MidiOutReportedError(code)); }

TMidiOutTableState GetMidiOutTableState() {
  std::lock_guard lock(g_lock);
  TMidiOutTableState state;
  state.alive = g_state == TableState::Alive;
  if (state.alive) {
    state.devices = LiveTable()->devices;
    state.slots = LiveTable()->slots;
  }
  return state;
}
