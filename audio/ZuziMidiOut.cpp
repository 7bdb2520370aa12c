/*
 * Implements the process-wide MIDI player. Every playback first releases the current owner, which
 * unloads the player, then loads the notes at kNotesRate, names the window to receive WM_PLAY_END,
 * and plays or cues. Owner-only calls do nothing for any other window. Pause and Resume take the
 * window off or put it on the tick registration. Positions in document milliseconds go through
 * ToPlayerTime. PlayNote and PlayTone build a one-note document and turn any exception into false.
 */
#include "audio/ZuziMidiOut.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "audio/MidiOutTable.h"
#include "audio/PlayTicker.h"
#include "platform/base/Window.h"

using platform::WindowHandle;

ZuziMidiOut::ZuziMidiOut() { BuildMidiOutTable(); }

void ZuziMidiOut::PlayAtSpeed(WindowHandle window, const TPtr<TNotes>& notes, int speed, bool paused) {
  // Runs before the load, so a load or start that throws below leaves the player unloaded and with
  // no owner.
  ReleaseOwner(window);
  if (!player_.Load(notes, kNotesRate)) throw std::runtime_error(player_.GetErrorText());
  player_.SetOwner(window, WM_PLAY_END);
  // A speed of 0 or below becomes 1, so the tempo is never zero.
  player_.SetTempo(speed < 1 ? 1u : static_cast<uint32_t>(speed));
  const bool started = paused ? player_.Pause() : player_.Play();
  if (!started) throw std::runtime_error(player_.GetErrorText());
  // The owner is recorded only once both the load and the start have succeeded.
  owner_ = window;
  RegisterTickWindow(window);
}

void ZuziMidiOut::Play(WindowHandle window, const TPtr<TNotes>& notes, bool paused) {
  PlayAtSpeed(window, notes, 100, paused);
}

void ZuziMidiOut::ReleaseOwner(WindowHandle takingOver) {
  player_.Unload();
  if (!owner_) return;
  UnregisterTickWindow(owner_);
  // A window that takes the player over from itself gets no WM_PLAYER_TAKEN. The message carries
  // this object's address as its first parameter.
  if (owner_ != takingOver) platform::PostMessage(owner_, WM_PLAYER_TAKEN, reinterpret_cast<uintptr_t>(this), 0);
  owner_ = WindowHandle();
}

void ZuziMidiOut::Resume(WindowHandle window) {
  if (!IsOwner(window)) return;
  if (!player_.Play()) throw std::runtime_error(player_.GetErrorText());
  RegisterTickWindow(window);
}

void ZuziMidiOut::Pause(WindowHandle window) {
  if (!IsOwner(window)) return;
  if (!player_.Pause()) throw std::runtime_error(player_.GetErrorText());
  UnregisterTickWindow(window);
}

void ZuziMidiOut::Stop(WindowHandle window) {
  if (IsOwner(window)) ReleaseOwner(window);
}

void ZuziMidiOut::ToPlayerTime(int32_t ms, uint32_t& units, uint32_t& playerMs) const {
  // Negative times clamp to 0. The products are 64-bit, so no int32 input overflows them. Each
  // division truncates, and results beyond uint32 clamp to its maximum.
  const uint64_t docMs = ms < 0 ? 0u : static_cast<uint64_t>(ms);
  const uint64_t u = docMs * player_.GetBaseRate() / 1000;
  const uint64_t m = u * 1000 / player_.GetClock();
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  units = static_cast<uint32_t>(std::min(u, kMax));
  playerMs = static_cast<uint32_t>(std::min(m, kMax));
}

void ZuziMidiOut::Seek(WindowHandle window, int32_t ms) {
  if (!IsOwner(window)) return;
  uint32_t units, playerMs;
  ToPlayerTime(ms, units, playerMs);
  player_.Seek(units, playerMs);
}

void ZuziMidiOut::SetLoopStart(WindowHandle window, int32_t ms) {
  if (!IsOwner(window)) return;
  uint32_t units, playerMs;
  ToPlayerTime(ms, units, playerMs);
  player_.SetLoopStart(units, playerMs);
}

void ZuziMidiOut::SetLoopEnd(WindowHandle window, int32_t ms) {
  if (!IsOwner(window)) return;
  uint32_t units, playerMs;
  ToPlayerTime(ms, units, playerMs);
  player_.SetLoopEnd(units, playerMs);
}

void ZuziMidiOut::SetDevice(const std::string& name) {
  player_.SetDeviceByName(name);
  const std::string error = player_.GetErrorText();
  if (!error.empty()) throw std::runtime_error(error);
}

bool ZuziMidiOut::PlayNote(WindowHandle window, const TNote& note) {
  try {
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    TNote* copy = notes->CopyNote(note);
    copy->Move(0);
    // The copy is made audible even when the original note was not.
    copy->flags.fetch_or(nfAudible);
    Play(window, notes, false);
    return true;
  } catch (...) {
    return false;
  }
}

bool ZuziMidiOut::PlayTone(WindowHandle window, int key, float seconds) {
  // A key beyond the MIDI notes cannot sound.
  if (key < 0 || key + 24 > 127) return false;
  try {
    // Single-precision product, truncated; a length that is not a number or not positive is one unit.
    const float units = seconds * static_cast<float>(kNotesRate);
    int32_t end = 0;
    // The int32 maximum converts to 2147483648.0f, so anything at or above it clamps. A NaN fails
    // both tests and leaves end at 0. For example, 0.5 seconds gives 11025 units.
    if (units >= static_cast<float>(std::numeric_limits<int32_t>::max())) {
      end = std::numeric_limits<int32_t>::max();
    } else if (units > 0) {
      end = static_cast<int32_t>(units);
    }
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->NewNote(0, end, static_cast<uint8_t>(key), 100, 0, 1, 1);
    Play(window, notes, false);
    return true;
  } catch (...) {
    return false;
  }
}

ZuziMidiOut& GetZuziMidiOut() {
  static ZuziMidiOut player;
  return player;
}
