// Notes that end where their line moves on.
//
// A synthesizer's release, a string's ring and a room's tail sound on at a note's pitch after the key was
// let go, often without falling, so the level at the key cannot tell the release and the network's output
// holds the note through that tail, past the next note of its line. A line moves by steps and small leaps:
// when a note is struck a few semitones from one that still sounds, and no other sounding note lies nearer
// to it in pitch, that note has taken over the line, and the one before it ends there. A note struck right
// after another (a chord spread over a few frames) takes nothing over; nor does a leap wider than a line
// makes, which is another voice; nor a note struck where a note of its own key ends (the network's second
// part of a held note). A note whose pitch bends (a glide, a slide, a vibrato) is one sound that its bend
// follows across keys: it neither takes a line over nor ends where another is struck.
#pragma once

#include <vector>

#include "recognition/network/NetworkNotes.h"

struct TNetworkLineEndSettings {
  int reach = 7;       // semitones from the struck note within which a sounding note is of its line
  int after = 6;       // frames after a note's start from which a struck note can take over from it
  int endsBefore = 1;  // the note ends this many frames before the note that took over
};

// The notes, each ending `endsBefore` frames before the first note that takes its line over (keeping at least
// `shortest` frames, or its own when fewer). A note struck at frame t takes over from the notes sounding
// there (started at least `after` frames before t, ending after t, of another key than its own) that lie
// nearest to it in pitch, when they lie within `reach` semitones of it, unless a note of its key ends within a
// frame of t. bent[i] tells whether notes[i] bends (empty: none does): a bent note takes nothing over and
// keeps its end. Every note is judged against the notes as given; the notes' order and everything but their
// frames stay.
std::vector<TNetworkNote> EndNotesWhereTheirLineMovesOn(std::vector<TNetworkNote> notes, int shortest,
                                                        const std::vector<bool>& bent = {},
                                                        const TNetworkLineEndSettings& settings = {});
