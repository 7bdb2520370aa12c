// The written beat followed on its own where the pulse the meter was read from does not keep step with it.
// A pulse of three eighths over a beat of two (the 3+3+2 of a tresillo or a driving bass line suggests one)
// meets the beat only every third step; it cannot hold its place against the bars, slips by half a beat
// through a passage and back, and the beats laid between its steps slip with it. Tracking again at the
// written beat's own period keeps every beat on the music's beats.
#pragma once

#include "recognition/beat/NoteMetre.h"
#include "recognition/beat/OnsetEnvelope.h"
#include "recognition/beat/TempoPath.h"

// Whether a beat of `beatPulses` pulses shares no grid with the pulse: neither a whole number of pulses nor
// a whole part of one.
bool BeatOutOfStepWithPulse(double beatPulses);

// `metre` with its beats tracked again over `strength` (the strength the pulse followed) at the pulse path's
// period times the written beat's length in pulses, from within half a beat of its first beat on: the new
// chain at the part of a beat where the band comes in together when it does (its first notes, a bass and a
// voice), else where most of the metre's beats lie; its bars where most of the metre's beats put theirs.
// `metre` unchanged where the new chain is too short or meets none of the metre's beats.
NoteMetre FollowWrittenBeat(const OnsetEnvelope& strength, const TempoPath& pulse, const NoteMetre& metre,
                            const std::vector<BeatNote>& notes);
