// Pitch bends in a written MIDI file. A bend acts on a whole channel, so a note with a bend needs a channel
// to itself while it sounds, as MPE gives each note its own: notes keep their tracks and move to another of
// the 15 melodic channels (never the drums' tenth) where their own is taken. The bend range is 2 semitones,
// set by RPN 0 at the start of every channel the file uses, as most synthesizers assume anyway.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/NoteBend.h"

inline constexpr double kBendRangeCents = 200;
inline constexpr uint16_t kBendCentre = 8192;

// A 14-bit bend value of a deviation in cents (clamped to the range).
uint16_t BendValueOfCents(double cents);

// A note as the file places it: its ticks, its channel (1..16) and whether it bends.
struct TChannelNote {
  uint32_t start, end;
  uint8_t channel;
  bool bends;
};

// The channel each note is written on, notes given in start order. A note keeps its channel unless another
// note sounding there at the same time would share a bend with it: a note that bends needs a channel where
// nothing sounds, one that does not a channel where no bending note sounds; the lowest such channel is
// taken. When every channel is taken, a bending note takes the one whose notes end first, and one that does
// not keeps its own. Notes of the tenth channel (drums) stay there, and no other note goes there.
std::vector<uint8_t> ChannelsForBends(const std::vector<TChannelNote>& notes);

// A bend event: its tick and value.
struct TBendEvent {
  uint32_t tick;
  uint16_t value;
};

// The bend events of a note from its start to its end tick: one at its start tick, then one on each later
// tick where the bend's value has moved by at least `minStep` units. `tickOf` gives the tick of a time in
// samples.
std::vector<TBendEvent> BendEventsOf(const TNoteBend& bend, int32_t start, int32_t end, uint32_t startTick,
                                     uint32_t endTick, const std::function<uint32_t(int32_t)>& tickOf,
                                     int minStep = 41);
