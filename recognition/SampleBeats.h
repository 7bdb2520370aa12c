// The beat tracker over the samples an analysis reads, and whether the settings ask for it.
#pragma once

#include "core/GsNoteExtras.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "recognition/AnalysisSamples.h"
#include "recognition/beat/BeatTracker.h"

// The beats of samples first..last (both included, clipped to the audio), in seconds from `first`.
// With the notes found there (times from `first`, as the notes'), when a recognition found them; `lead` as
// TrackBeats takes it.
BeatTrack TrackSampleBeats(IAnalysisSamples& samples, int first, int last, const std::vector<BeatNote>* notes = nullptr,
                           bool lead = true);
// The notes of a document for the tracker: seconds at the analysis rate, MIDI keys, velocities as strengths.
std::vector<BeatNote> BeatNotesOf(const TNotes& notes);
// Each note takes the end of the network's hold of it (the held note of its key starting within 30 ms of
// it), where the network's analysis kept its holds: the written note ends where its sound falls, but the
// tracker weighs a note by how long it was held, as it did before ends followed the sound. Notes without
// a hold (a second strike split off a held note) keep their ends.
void HoldBeatNotes(std::vector<BeatNote>& notes, const std::vector<TGsNoteExtras::THeldNote>& held);
// Each note whose start moved back to where its slow attack came in (a row's start, within a sample) starts
// again where the network heard it begin; the notes stay in order of their starts.
void StartBeatNotesWhereHeard(std::vector<BeatNote>& notes, const std::vector<TGsNoteExtras::TEarlyStart>& early);
// The notes a recognition's tracker reads: the document's, started where the network heard them and held as
// the analysis held them, where it kept its holds.
std::vector<BeatNote> TrackedBeatNotes(const TNotes& notes, const TGsNoteExtras* extras);

// Whether a recognition with these settings finds the beat: the setting of its method (the network's own,
// or the one of the other methods).
bool FindsBeats(const halgdat& settings);
