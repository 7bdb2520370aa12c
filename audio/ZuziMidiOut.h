// The global MIDI player: the program's one note player, lent to one window at a time. Starting playback
// takes the player over from whichever window held it and tells that window so (WM_PLAYER_TAKEN); every
// other operation is ignored unless it comes from the current owner, the choice of device excepted. While
// the player sounds for a window, the window is registered with the play-position ticker.
//
// GUI thread only. Failures of the player are thrown as std::runtime_error with its error text.
#pragma once

#include <cstdint>
#include <string>

#include "audio/NotesPlayer.h"
#include "audio/PlayMessages.h"

class ZuziMidiOut {
public:
  // The units per second of every note document of the program.
  static constexpr uint32_t kNotesRate = 22050;

  // Builds the MIDI-out device table first, so that the table outlives the player.
  ZuziMidiOut();
  ZuziMidiOut(const ZuziMidiOut&) = delete;
  ZuziMidiOut& operator=(const ZuziMidiOut&) = delete;

  // Takes the player for the window, loads the notes and plays them at speed percent, or cues them
  // (device open, nothing sounding) when paused is set.
  void PlayAtSpeed(platform::WindowHandle window, const TPtr<TNotes>& notes, int speed, bool paused);
  void Play(platform::WindowHandle window, const TPtr<TNotes>& notes, bool paused);
  // Unloads the player and lets the owner go, telling it when another window takes over.
  void ReleaseOwner(platform::WindowHandle takingOver);

  // Owner only.
  void Resume(platform::WindowHandle window);
  void Pause(platform::WindowHandle window);
  void Stop(platform::WindowHandle window);
  // Times in milliseconds of the notes' own time (at 100 % speed); below 0 counts as 0.
  void Seek(platform::WindowHandle window, int32_t ms);
  void SetLoopStart(platform::WindowHandle window, int32_t ms);
  void SetLoopEnd(platform::WindowHandle window, int32_t ms);

  // Any caller: the output device by exact name (the mapper when no device has it).
  void SetDevice(const std::string& name);

  // Plays a sounding copy of the note alone, moved to time 0; false when anything failed.
  bool PlayNote(platform::WindowHandle window, const TNote& note);
  // Plays one note of the key (a band, 0 to 83) for the given seconds at volume 100; false on failure.
  bool PlayTone(platform::WindowHandle window, int key, float seconds);

  platform::WindowHandle GetOwner() const { return owner_; }
  // The windows read the position through it after UpdatePosition.
  TNotesPlayer& Player() { return player_; }

private:
  bool IsOwner(platform::WindowHandle window) const { return owner_ && window == owner_; }
  // The player's (units, ms) of a time in document milliseconds.
  void ToPlayerTime(int32_t ms, uint32_t& units, uint32_t& playerMs) const;

  platform::WindowHandle owner_;
  TNotesPlayer player_;
};

// The process-wide player, made at the first call and destroyed at exit before the MIDI-out device table.
ZuziMidiOut& GetZuziMidiOut();
