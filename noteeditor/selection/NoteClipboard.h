// The forms in which copied notes travel on the clipboard, without Qt: a Standard MIDI File (what other
// programs read and write as audio/midi), the plain text of `rz-transcribe --list` (one note a line:
// start and end in seconds, MIDI key, volume, track, channel), and the program's own exact record of the
// notes between its editors (muted notes, volumes and programs kept as they are).
//
// Times of a clip run from its earliest note's start, which is 0; the text for other programs gives them on
// the editor's time line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "noteeditor/selection/SelectionEdits.h"

class TNotes;

// The clipboard's names of the three forms.
inline constexpr const char* kClipMidiMime = "audio/midi";
inline constexpr const char* kClipNotesMime = "application/x-ro-zaru-notes";

// A Standard MIDI File of the clip's sounding notes, with the tempo, meter and key of `header` (may be
// null: the defaults of a new document).
std::vector<uint8_t> ClipToMidi(const std::vector<TNoteValues>& clip, const TNotes* header);
// The notes of a Standard MIDI File, as MIDI import reads them, times from the earliest start. False, with
// nothing in `clip`, when the bytes are no MIDI file the import takes.
bool ClipFromMidi(const uint8_t* bytes, size_t size, std::vector<TNoteValues>& clip);

// One line a note, as `rz-transcribe --list` prints it.
std::string ClipToText(const std::vector<TNoteValues>& clip);
// The text the editor puts on the clipboard for other programs: a heading line ("# ...", in the user's
// language) naming the columns, then a line a note in the format of ClipToText with the times moved back
// to the editor's time line (origin: the clip's time 0 there, in samples) and the MIDI velocity the MIDI
// file gives the note as a seventh column.
std::string ClipToListing(const std::vector<TNoteValues>& clip, int64_t origin);

// The program's own record: a first line "RO-ZARU notes 1", then one note a line: start, end, key, volume,
// program, track, channel, flags (decimal).
std::string ClipToRecord(const std::vector<TNoteValues>& clip);
// False, with nothing in `clip`, for text that is not such a record or holds a value out of its range.
bool ClipFromRecord(const std::string& text, std::vector<TNoteValues>& clip);
