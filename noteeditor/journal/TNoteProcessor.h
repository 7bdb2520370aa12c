// The note editor's undo journal and edit front end. Every change the editor makes to its notes goes
// through it, and it records each change so that the user can take back the last step. A step (a group)
// may hold several records: a glue modifies one note and deletes others in one step.
//
// Deleted notes are not destroyed but kept by the journal, so that undo puts the very same objects back
// (a pointer the window keeps to one stays valid); modified notes are restored from copies the journal
// keeps. The journal has no length limit: it grows until the window closes, and destroying it destroys every
// deleted note and copy it holds.
//
// No Qt here: the window calls it, and the tests drive it on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/TNotes.h"
#include "core/TPtr.h"

class NENoteAttributes;

class TNoteProcessor {
public:
  enum TOperationKind : uint8_t {
    okGroupStart = 1,  // the first record of every group
    okCreated = 2,     // note: the new note, in the notes
    okDeleted = 3,     // note: the deleted note, now held by the journal
    okModified = 4,    // note: the changed note, in the notes; copy: the note as it was, held by the journal
    okPending = 5,     // note: the copy taken by BeginModify, held by the journal; copy: the note being
                       // modified. EndModify replaces the record or drops it.
  };
  struct Operation {
    TOperationKind kind;
    TNote* note;
    TNote* copy;
  };

  TNoteProcessor();
  ~TNoteProcessor();
  TNoteProcessor(const TNoteProcessor&) = delete;
  TNoteProcessor& operator=(const TNoteProcessor&) = delete;

  // Edit this notes object from now on (the window passes its document's notes). Records of another
  // notes object would name notes that are not there: a change of object forgets the journal.
  void SetNotes(const TPtr<TNotes>& notes);
  const TPtr<TNotes>& GetNotes() const { return notes_; }

  // out := the notes sounding at t1 and those starting after it up to t2 (the main index's range query).
  void QueryRange(std::vector<TNote*>& out, int32_t t1, int32_t t2) const;

  // Groups nest; the outermost EndGroup closes the group and drops it when it recorded nothing.
  void BeginGroup();
  void EndGroup();
  bool IsGroupOpen() const { return groupOpen_; }
  int Depth() const { return depth_; }

  // The note leaves the notes and is kept by the journal, a record "deleted" in its own group.
  void DeleteNote(TNote* note);
  // Records a note the caller has just made in the notes.
  void NoteCreated(TNote* note);
  // Takes a copy of the note and opens a group that stays open until EndModify.
  void BeginModify(TNote* note);
  // Closes what BeginModify opened. A note equal to its copy records nothing; otherwise a record
  // "modified" and, with glue, the notes of its key that it overlaps are glued to it in the same group.
  // True when the note changed. Without a modification begun, nothing happens and the answer is false.
  bool EndModify(TNote* note, bool glue);
  // A new note [start, end) on the key with the attributes of new notes (volume from their velocity,
  // program, track, channel), audible; with glue, glued to the notes of its key it overlaps. One step.
  TNote* CreateNote(int32_t start, int32_t end, int key, bool glue);
  // Inside a group of the caller: kept spans both notes and takes the larger volume; other is deleted.
  void Glue(TNote* kept, TNote* other);
  // Glues to the note every other note of its key that sounds within [start, end] as the note is now;
  // false, and nothing recorded, when there is none.
  bool GlueOverlapping(TNote* note);

  // The values of a note that an edit of many notes may change.
  struct TValues {
    int32_t start = 0, end = 1;
    uint8_t key = 0;
    int32_t volume = 0;
    int8_t program = 0;
    uint8_t track = 1, channel = 1;
    uint32_t flags = nfAudible;  // the playing mark is never taken from here
  };
  static TValues ValuesOf(const TNote& note);

  // Edits of many notes, each one step (or part of the caller's open group). The indexes take all the
  // notes at once (a sort and a merge), so a step of every note of a long document costs about what one
  // pass over the document costs. Notes not in the edited notes are passed over, as is a second mention.
  //
  // Every note takes the values `change` makes of its own; an end not after the start becomes start + 1.
  // Only the notes that changed are recorded; returns how many did.
  size_t ModifyNotes(const std::vector<TNote*>& notes, const std::function<void(TValues&)>& change);
  // The notes leave the notes and are kept for undo; returns how many.
  size_t DeleteNotes(const std::vector<TNote*>& notes);
  // New notes with these values (user word 0), in the order given.
  std::vector<TNote*> CreateNotes(const std::vector<TValues>& values);

  // Takes back the newest record; nothing while a group is open.
  void UndoOne();
  // Takes back the newest step, its records newest first, and keeps it for Redo. Nothing with a group open
  // or no record.
  void Undo();
  bool CanUndo() const { return !groupOpen_ && !operations_.empty(); }
  // Does again the step the last Undo took back. Any new change forgets what could be done again.
  void Redo();
  bool CanRedo() const { return !groupOpen_ && !redo_.empty(); }
  // The notes the last Undo or Redo left in the notes, each once, in record order.
  const std::vector<TNote*>& LastNotes() const { return lastNotes_; }
  // True when that step was an edit of many notes alike: records of one kind about two notes or more
  // (an erasure, a change or a creation of a selection), not a one-note edit with its glue.
  bool LastStepWasMany() const { return lastStepMany_; }
  // True when the step Undo would take back now is such an edit of many notes.
  bool NextUndoIsMany() const;
  // The note of the newest record (null for none); inNotes tells whether it is in the notes (created or
  // modified) or held by the journal (deleted).
  TNote* PeekUndo(bool& inNotes) const;
  // The note the last undo restored or changed; null after undoing a creation.
  TNote* GetLastNote() const { return lastNote_; }
  // How many steps Undo could take back one after another.
  size_t StepCount() const;

  // The attributes new notes take; the note-editor plugin's when none were given.
  void SetNewNoteAttributes(const NENoteAttributes* attributes) { attributes_ = attributes; }
  const NENoteAttributes& NewNoteAttributes() const;

  const std::vector<Operation>& Operations() const { return operations_; }
  // How many notes the journal holds: deleted notes and copies.
  size_t StoreSize() const;

private:
  // Destroys what a record holds (a deleted note, a copy).
  static void Release(const Operation& op);
  // Destroys what a record of a step taken back holds (a note whose creation was undone, a copy).
  static void ReleaseRedo(const Operation& op);
  void ForgetAll();
  void ForgetRedo();
  void Append(TOperationKind kind, TNote* note, TNote* copy = nullptr);
  // Turns the records of one step around (undo when `back`, redo otherwise): the notes they name leave
  // the indexes at once, take their values, and the ones that end in the notes come back at once.
  void Replay(std::vector<Operation>& records, bool back);

  bool groupOpen_ = false;
  int depth_ = 0;
  TPtr<TNotes> notes_;
  TNote* lastNote_ = nullptr;
  std::vector<Operation> operations_;
  // Steps taken back, newest last, each with its records oldest first (no group start): a created note
  // held here, a deleted note back in the notes, a modified note with a copy of its values after the change.
  std::vector<std::vector<Operation>> redo_;
  std::vector<TNote*> lastNotes_;
  bool lastStepMany_ = false;
  const NENoteAttributes* attributes_ = nullptr;
};
