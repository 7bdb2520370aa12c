// The edits of the selected notes, each one undo step of the journal: erase, mute or sound again, move by
// a time and a number of semitones, move the starts or ends, stretch in time by a ratio, change the
// attributes, paste notes at a time and duplicate. Nothing happens while a drag holds the journal or when
// no note is given; every change marks the document unsaved.
//
// Moves keep the selection's shape: when a note would pass time 0 or the end of the keys, the offset of
// the whole selection stops there (clamped, not refused). Notes on the editor's rows (keys 0..83) stay on
// them; notes outside them (MIDI keys below 24 or above 107, from a MIDI file) stay within MIDI's 0..127.
// Past the document's end notes may go: the document grows with them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "noteeditor/journal/NoteEditing.h"
#include "noteeditor/journal/TNoteProcessor.h"

using TNoteValues = TNoteProcessor::TValues;

// The MIDI key of a note's key (key 0 is MIDI 24) and back.
inline int MidiKeyOf(int key) { return (key + 24) & 255; }
inline uint8_t KeyOfMidi(int midi) { return static_cast<uint8_t>((midi - 24) & 255); }

// The offsets a move of the notes may take: dt held so that no start passes 0 (and no end the largest
// time), dk so that every note stays on the editor's rows or, off them, within MIDI 0..127.
struct TMoveOffset {
  int64_t dt = 0;
  int dk = 0;
};
TMoveOffset ClampMove(const std::vector<TNote*>& notes, int64_t dt, int dk);

bool DeleteSelected(TNoteEditing& editing, const std::vector<TNote*>& notes);
// Mutes every note, or sounds every note again when all of them are muted already.
bool ToggleMuteSelected(TNoteEditing& editing, const std::vector<TNote*>& notes);
// Moves every note by dt samples and dk semitones (clamped as ClampMove says).
bool MoveSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, int64_t dt, int dk);
// Moves every start by dStart and every end by dEnd; a start stays at or after 0 and below its end, an end
// above its start.
bool ResizeSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, int64_t dStart, int64_t dEnd);
// The notes' times from the earliest start on, times the ratio (held within 0.5..2): starts and lengths
// grow or shrink together, the earliest start stays.
bool StretchSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, double ratio);

// The fields of the attributes dialog on a selection: only those given change. A velocity given as a code
// sets the volume of that code; a percentage scales each note's own velocity code (held within 1..127).
struct TAttributeChange {
  std::optional<int> velocity;
  std::optional<double> velocityPercent;
  std::optional<int> channel;
  std::optional<int> track;
  std::optional<int> program;
};
bool ChangeAttributes(TNoteEditing& editing, const std::vector<TNote*>& notes, const TAttributeChange& change);

// The values of the notes with times from the earliest start (which becomes 0), in note order.
std::vector<TNoteValues> CopyNotes(const std::vector<TNote*>& notes);
// New notes of the values (times from 0) placed from time `at` on; the new notes, in order.
std::vector<TNote*> PasteNotes(TNoteEditing& editing, const std::vector<TNoteValues>& clip, int64_t at);
// Copies of the notes right after them: shifted by the span from the earliest start to the latest end.
std::vector<TNote*> DuplicateSelected(TNoteEditing& editing, const std::vector<TNote*>& notes);
// Copies of the notes shifted by offset samples (DuplicateOffset gives the editor's).
std::vector<TNote*> DuplicateSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, int64_t offset);
