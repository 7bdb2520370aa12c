// The note editor's edits as plain operations on its document: moving a note or one of its ends, creating,
// erasing, muting, gluing, editing one note in the note dialog, and undo. The window maps the mouse and the
// keys to them; every change goes through the journal and marks the document unsaved.
//
// Times are samples at 22050 per second; the document's length (the window's time extent) limits where
// edits put notes. Keys of the editor's rows are 0..83.
#pragma once

#include <cstdint>
#include <functional>

#include "noteeditor/journal/TNoteProcessor.h"

class TWinData;

// What a drag does to its note.
enum TDragKind : int {
  dgMoveNote = 0,   // the whole note, to another time and key
  dgMoveStart = 1,  // its start
  dgMoveEnd = 2,    // its end
};

// Where a dragged note would go if released now.
struct TNoteSpan {
  int32_t start = 0;
  int32_t end = 0;
  int key = 0;
};

// The target of a drag of the note: t is the time under the mouse minus the grab offset (time under the
// mouse at the press minus the note's start), key the row under the mouse less the vertical grab offset.
//   move:  start = t held within [0, length], end = min(start + note's length, length), key within 0..83;
//   start: start = t held within [0, note's end], end and key the note's;
//   end:   end = t + note's length held within [note's start, length], start and key the note's.
TNoteSpan DragTarget(TDragKind kind, const TNote& note, int64_t t, int key, int32_t length);

// The rows of the editor.
inline constexpr int kEditorRows = 84;

class TNoteEditing {
public:
  // The document is the one whose notes the journal edits; its saved flag is cleared by every change.
  // It may be null (nothing to mark).
  explicit TNoteEditing(TNoteProcessor& journal, TWinData* document = nullptr);

  // The document's length in samples, as the window computes its time extent.
  void SetLength(int32_t length) { length_ = length; }
  int32_t Length() const { return length_; }

  // True while a drag (a journal group) is open: every other edit and undo then does nothing.
  bool IsBusy() const { return journal_.IsGroupOpen(); }

  // A new note at time t on the key (held within 0..83), as long as the duration of the new-note attributes
  // and stopped at the document's length; a start at or past the end gives a note one sample long. With
  // glue, merged with the notes of its key it overlaps, in the same undo step. Null while busy.
  TNote* CreateNoteAt(int64_t t, int key, bool glue);
  // Erases the note (kept by the journal for undo). False while busy or without a note.
  bool DeleteNote(TNote* note);
  // Inverts the note's audible bit. False while busy or without a note.
  bool ToggleMute(TNote* note);

  // The press on a note: opens the modification that its release closes.
  bool BeginDrag(TNote* note);
  TNote* DraggedNote() const { return dragged_; }
  // The release. With apply (the release happened over the rows) the note takes the target: a move takes
  // start, end and key; a start move the start (kept below the end); an end move the end (kept above the
  // start). Without apply nothing changes. Then the modification is closed, with glue gluing the note to
  // the notes of its key it overlaps in the same step. True when the note changed.
  bool EndDrag(TDragKind kind, const TNoteSpan& target, bool apply, bool glue);

  // The note dialog: `dialog` shows the note, writes its fields on OK and answers true, or answers false
  // for Cancel (nothing then stays recorded). After OK a note starting at or past the document's end is
  // moved to start at length - 2 and an end at or past it is set to length - 1 (neither before 0). True
  // when the note changed.
  bool EditNote(TNote* note, const std::function<bool(TNote&)>& dialog);

  // Takes back the last step. False when there is none or while busy.
  bool Undo();
  // Does again the step the last undo took back. False when there is none or while busy.
  bool Redo();
  TWinData* Document() const { return document_; }
  TNoteProcessor& Journal() { return journal_; }
  // Marks the document unsaved (every change does).
  void Touch();

private:

  TNoteProcessor& journal_;
  TWinData* document_;
  int32_t length_ = 0;
  TNote* dragged_ = nullptr;
};
