// The window messages of playback, shared by the players, the play-position ticker and the windows that
// handle them.
#pragma once

#include <cstdint>

#include "platform/base/Message.h"

// Playback reached its end by itself (or its timer could not be armed again); wParam is the player.
constexpr uint32_t WM_PLAY_END = platform::WM_APP + 1002;
// Another window has taken the global MIDI player; wParam is the ZuziMidiOut object.
constexpr uint32_t WM_PLAYER_TAKEN = platform::WM_USER + 1003;
// Time to read the play position (every 50 ms while a window is registered); wParam is the ticker.
constexpr uint32_t WM_PLAY_TICK = platform::WM_APP + 1004;
