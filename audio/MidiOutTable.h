// The MIDI-out device table: the program's one door to the MIDI output devices. It numbers the device
// choices (0 the MIDI mapper, n the system's device n - 1), gives their names, and opens each device once
// however many users want it, handing every user a small slot number through which it sends short
// messages, silences the device and finally gives the slot back.
//
// Every operation is safe against every other from any thread: the note player sends from the timer
// thread, the real-time recognizer from the capture thread, the windows open and close on the GUI thread.
// The table is built by the first slot operation (or BuildMidiOutTable) and destroyed with the static
// objects at exit; once its destruction has begun every slot operation is refused (an open answers
// MMSYSERR_ERROR), so a late caller from another thread can never reach a closed device.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/mm/MidiOut.h"

using platform::MMRESULT;

// The one table of the process; the free functions below are its interface.
class TMO {
public:
  // One open device and the number of slots that refer to it.
  struct TREF {
    platform::HMIDIOUT handle;
    int32_t users = 0;
  };
  // One slot: its device's handle, the device choice it was opened for, and whether it may be handed out.
  struct THNDL {
    platform::HMIDIOUT handle;
    uint32_t device = 0;
    uint32_t free = 0;
  };

  TMO();
  // Closes every device still open, without a reset.
  virtual ~TMO();
  TMO(const TMO&) = delete;
  TMO& operator=(const TMO&) = delete;

  std::map<uint32_t, TREF> devices;  // by device choice; present while a slot in use refers to it
  std::vector<THNDL> slots;          // a slot number is an index here
};

// Builds the table now. Whoever must outlive it (the global MIDI player) calls this first, so that the
// table is destroyed after it.
void BuildMidiOutTable();

// The number of device choices: the system's MIDI output devices plus the mapper (at least 1).
uint32_t GetMidiOutDeviceCount();
// "MIDI Mapper" for 0, the system's name of device index - 1 otherwise; empty when it cannot be read.
std::string GetMidiOutDeviceName(uint32_t index);
// The same into out, as the wave device lists also give it.
void GetMidiOutDeviceName(std::string& out, uint32_t index);
// The first choice whose name equals the given one exactly (case matters); 0, the mapper, when none does.
uint32_t FindMidiOutDevice(const std::string& name);

// Opens the device (or shares it when it is open already) and hands out a slot. On failure the slot number
// is left untouched and the result is the system's (MMSYSERR_ERROR while the table is not alive).
MMRESULT OpenMidiOutSlot(uint32_t* slot, uint32_t device);
// Gives a slot back; the device closes with its last user. Bad or free slots are ignored.
void CloseMidiOutSlot(uint32_t slot);
// Resets the controllers and turns every note off on all 16 channels of the slot's device, then resets
// the device. Bad or free slots are ignored.
void ResetMidiOutSlot(uint32_t slot);
// Sends a packed short message (status in the low byte, data bytes in bits 8-15 and 16-23) on the slot.
// MMSYSERR_INVALHANDLE for a bad or free slot; MMSYSERR_ERROR while the table is not alive.
MMRESULT SendMidiOutMessage(uint32_t slot, uint32_t message);

// The system's text for a MIDI-out result, with MMSYSERR_BADDEVICEID shown as MMSYSERR_NODRIVER when the
// mapper is the only choice (there is no device at all rather than a wrong one).
MMRESULT MidiOutReportedError(MMRESULT code);
std::string MidiOutErrorText(MMRESULT code);

// A copy of the table for tests and diagnostics: the open devices and the slot list as they stand.
struct TMidiOutTableState {
  bool alive = false;
  std::map<uint32_t, TMO::TREF> devices;
  std::vector<TMO::THNDL> slots;
};
TMidiOutTableState GetMidiOutTableState();
