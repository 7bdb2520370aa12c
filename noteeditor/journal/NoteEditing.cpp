/*
 * Implements the editor's edits on top of the journal. Each edit refuses while a journal group is
 * open, and refuses a note that is not in the journal's current notes. It then makes its change
 * through a journal call or a BeginModify/EndModify pair, and marks the document unsaved.
 * DragTarget only computes where a drag would put a note. BeginDrag and EndDrag must come in
 * pairs: the group BeginDrag opens keeps every other edit refused until EndDrag closes it.
 */
#include "noteeditor/journal/NoteEditing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "documents/TNEState.h"
#include "documents/TWinData.h"
#include "noteeditor/journal/NoteFields.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp(v, kInt32Min, kInt32Max)); }

// The length in samples of a duration in seconds, truncated; a duration that is not a number counts as 0.
int64_t DurationSamples(double seconds) {
  // The product is clamped before the cast, so an infinite or huge duration cannot overflow
  // int64_t.
  const double samples = seconds * 22050.0;
  if (std::isnan(samples)) return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(samples), -1e15, 1e15));
}

bool InDocument(const TNoteProcessor& journal, const TNote* note) {
  // The journal clears the owner of a note it deletes, so an erased note fails this test, as does
  // a note of another notes object.
  return note && note->owner == journal.GetNotes().Get();
}

}  // namespace

TNoteSpan DragTarget(TDragKind kind, const TNote& note, int64_t t, int key, int32_t length) {
  // d is taken in 64 bits, so the length cannot overflow even for extreme times.
  const int64_t start = note.StartTime(), end = note.EndTime(), d = end - start;
  TNoteSpan s{note.StartTime(), note.EndTime(), note.key};
  switch (kind) {
    case dgMoveNote: {
      // With length 1000 and a note spanning 100..300 (d 200), t 900 gives start 900 and end
      // min(1100, 1000) = 1000.
      const int64_t newStart = std::min<int64_t>(std::max<int64_t>(t, 0), length);
      s.start = Clamp32(newStart);
      s.end = Clamp32(std::min<int64_t>(newStart + d, length));
      s.key = std::clamp(key, 0, kEditorRows - 1);
      break;
    }
    case dgMoveStart:
      s.start = Clamp32(std::max<int64_t>(std::min(t, end), 0));
      break;
    case dgMoveEnd:
      // t is the note's new start, so adding the length gives its new end. A note spanning
      // 100..300 with t 150 ends at 350, held between 100 and the length.
      s.end = Clamp32(std::min<int64_t>(std::max(t + d, start), length));
      break;
  }
  return s;
}

TNoteEditing::TNoteEditing(TNoteProcessor& journal, TWinData* document) : journal_(journal), document_(document) {}

void TNoteEditing::Touch() {
  if (document_) document_->saved = false;
}

TNote* TNoteEditing::CreateNoteAt(int64_t t, int key, bool glue) {
  if (IsBusy()) return nullptr;
  const int64_t length = length_;
  const int64_t start = std::max<int64_t>(std::min(t, length), 0);
  const int64_t end = std::min(t + DurationSamples(journal_.NewNoteAttributes().duration), length);
  // The key is held to the editor's rows 0..83.
  TNote* note = journal_.CreateNote(Clamp32(start), Clamp32(end), std::clamp(key, 0, kEditorRows - 1), glue);
  Touch();
  return note;
}

bool TNoteEditing::DeleteNote(TNote* note) {
  if (IsBusy() || !InDocument(journal_, note)) return false;
  journal_.DeleteNote(note);
  Touch();
  return true;
}

bool TNoteEditing::ToggleMute(TNote* note) {
  if (IsBusy() || !InDocument(journal_, note)) return false;
  journal_.BeginModify(note);
  // The flags are changed atomically because playback writes the playing mark in the same word
  // from its own thread.
  note->flags.fetch_xor(nfAudible);
  journal_.EndModify(note, false);
  Touch();
  return true;
}

bool TNoteEditing::BeginDrag(TNote* note) {
  if (IsBusy() || !InDocument(journal_, note)) return false;
  // BeginModify opens a group, so IsBusy stays true until EndDrag closes it through EndModify.
  journal_.BeginModify(note);
  dragged_ = note;
  return true;
}

bool TNoteEditing::EndDrag(TDragKind kind, const TNoteSpan& target, bool apply, bool glue) {
  TNote* note = dragged_;
  if (!note) return false;
  // The drag is forgotten first, so a second EndDrag without a BeginDrag answers false.
  dragged_ = nullptr;
  if (apply) {
    switch (kind) {
      case dgMoveNote:
        // Move places the start and keeps the length, and SetEnd then gives the target end. The
        // key is clamped to fit the uint8_t key field.
        note->Move(target.start);
        note->SetEnd(target.end);
        note->owner->SetNoteKey(note, static_cast<uint8_t>(std::clamp(target.key, 0, 255)));
        break;
      case dgMoveStart:
        note->SetStart(std::min(target.start, note->EndTime()));
        break;
      case dgMoveEnd:
        note->SetEnd(std::max(target.end, note->StartTime()));
        break;
    }
  }
  // EndModify answers false and drops the record when the note ended equal to its copy, for
  // example after a release outside the rows.
  const bool changed = journal_.EndModify(note, glue);
  if (changed) Touch();
  return changed;
}

bool TNoteEditing::EditNote(TNote* note, const std::function<bool(TNote&)>& dialog) {
  if (IsBusy() || !InDocument(journal_, note)) return false;
  journal_.BeginModify(note);
  bool ok = false;
  try {
    // The note's modification is open while the dialog runs, so whatever it writes is compared
    // with the copy taken here.
    ok = dialog(*note);
  } catch (...) {
    // Whatever the dialog wrote before it failed stays undoable.
    if (journal_.EndModify(note, false)) Touch();
    // Rethrowing after EndModify leaves the group closed, so the editor is not stuck busy.
    throw;
  }
  if (ok) {
    // With length 1000, a start of 1200 moves to 998, keeping the length; an end then at or past
    // 1000 becomes 999. A length of 0 gives 0 for both.
    if (note->StartTime() >= length_) note->Move(std::max(length_ - 2, 0));
    if (note->EndTime() >= length_) note->SetEnd(std::max(length_ - 1, 0));
  } else {
    // Cancel: whatever the dialog may have written is put back, so nothing stays recorded.
    const TNoteProcessor::Operation& pending = journal_.Operations().back();
    if (pending.kind == TNoteProcessor::okPending && pending.copy == note) RestoreNote(*note, *pending.note);
  }
  const bool changed = journal_.EndModify(note, false);
  if (changed) Touch();
  return changed;
}

bool TNoteEditing::Undo() {
  // Touch runs only after a real undo, so the saved flag is kept when there is nothing to take
  // back.
  if (!journal_.CanUndo()) return false;
  journal_.Undo();
  Touch();
  return true;
}

bool TNoteEditing::Redo() {
  if (!journal_.CanRedo()) return false;
  journal_.Redo();
  Touch();
  return true;
}
