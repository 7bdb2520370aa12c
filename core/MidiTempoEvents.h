// A tempo map as a MIDI file holds it: tempo events of whole microseconds a quarter note and time
// signatures at their ticks, and the map those events make, by which the notes' ticks are counted.
#pragma once

#include <cstdint>
#include <vector>

#include "core/TempoMap.h"

struct MidiTempoEvent {
  uint32_t tick;
  uint32_t microsecondsPerQuarter;  // 1 to 0xFFFFFF
};

struct MidiMeterEvent {
  uint32_t tick;
  Meter meter;
};

struct MidiTempoEvents {
  std::vector<MidiTempoEvent> tempos;  // the first at tick 0
  std::vector<MidiMeterEvent> meters;  // the first at tick 0; a pickup bar has one of its own length
  TempoMap written;                    // the map of these events: what a reader of the file computes
};

// The events of the map at `division` ticks a quarter note. Every knot of the map falls on a tick (the
// map's knots lie on whole beats, which the division divides); the tempo of each stretch is rounded to
// whole microseconds with the error carried on, so that each knot's time in the file stays within a
// microsecond of the map's however many stretches come before it. Stretches of one tempo give one event.
MidiTempoEvents MakeMidiTempoEvents(const TempoMap& map, int division);
