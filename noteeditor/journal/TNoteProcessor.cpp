#include "noteeditor/journal/TNoteProcessor.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "documents/TNEState.h"
#include "noteeditor/journal/NoteFields.h"

namespace {

// Ends a group on every way out of an operation, a failure included, so that the journal never stays
// open behind the window's back.
class TGroupEnd {
public:
  explicit TGroupEnd(TNoteProcessor& journal) : journal_(journal) {}
  ~TGroupEnd() { journal_.EndGroup(); }
  TGroupEnd(const TGroupEnd&) = delete;
  TGroupEnd& operator=(const TGroupEnd&) = delete;

private:
  TNoteProcessor& journal_;
};

// A group from here to the end of the scope.
class TGroupScope : public TGroupEnd {
public:
  explicit TGroupScope(TNoteProcessor& journal) : TGroupEnd((journal.BeginGroup(), journal)) {}
};

// A copy of the note that belongs to no notes object: the journal never asks its copies questions by
// time, and an index over them would cost memory growing with the square of the copies of one note.
TNote* MakeCopy(const TNote& note) {
  auto copy = std::make_unique<TNote>();
  copy->Init(nullptr, note.StartTime(), note.EndTime(), note.key, note.volume, note.program, note.track,
             note.channel);
  copy->user = note.user;
  copy->flags.store(note.flags.load() & ~nfPlaying);
  return copy.release();
}

}  // namespace

TNoteProcessor::TNoteProcessor() : notes_(TPtr<TNotes>::New()) {}

TNoteProcessor::~TNoteProcessor() { ForgetAll(); }

void TNoteProcessor::SetNotes(const TPtr<TNotes>& notes) {
  TPtr<TNotes> next = notes ? notes : TPtr<TNotes>::New();
  if (next.Get() == notes_.Get()) return;
  ForgetAll();
  notes_ = next;
}

void TNoteProcessor::QueryRange(std::vector<TNote*>& out, int32_t t1, int32_t t2) const {
  out.clear();
  notes_->GetNotesInRange(out, t1, t2);
}

void TNoteProcessor::Append(TOperationKind kind, TNote* note, TNote* copy) {
  operations_.push_back({kind, note, copy});
}

void TNoteProcessor::BeginGroup() {
  if (groupOpen_) {
    ++depth_;
    return;
  }
  Append(okGroupStart, nullptr);
  groupOpen_ = true;
  depth_ = 1;
}

void TNoteProcessor::EndGroup() {
  if (!groupOpen_) return;
  if (--depth_ > 0) return;
  groupOpen_ = false;
  if (!operations_.empty() && operations_.back().kind == okGroupStart) operations_.pop_back();
}

void TNoteProcessor::DeleteNote(TNote* note) {
  if (!note || note->owner != notes_.Get()) return;
  TGroupScope group(*this);
  Append(okDeleted, note);
  notes_->RemoveNote(note);
  note->owner = nullptr;
}

void TNoteProcessor::NoteCreated(TNote* note) {
  if (!note) return;
  TGroupScope group(*this);
  Append(okCreated, note);
}

void TNoteProcessor::BeginModify(TNote* note) {
  if (!note || note->owner != notes_.Get()) return;
  BeginGroup();
  try {
    std::unique_ptr<TNote> copy(MakeCopy(*note));
    // The pending record keeps the note it is about beside the copy, so that EndModify knows it.
    Append(okPending, copy.get(), note);
    copy.release();
  } catch (...) {
    EndGroup();
    throw;
  }
}

bool TNoteProcessor::EndModify(TNote* note, bool glue) {
  if (!note || operations_.empty()) return false;
  Operation& last = operations_.back();
  if (last.kind != okPending || last.copy != note) return false;
  TGroupEnd closing(*this);  // the group BeginModify opened, held open until the glue is done
  TNote* copy = last.note;
  if (SameNote(*note, *copy)) {
    operations_.pop_back();
    delete copy;
    return false;
  }
  last = {okModified, note, copy};
  if (glue) GlueOverlapping(note);
  return true;
}

TNote* TNoteProcessor::CreateNote(int32_t start, int32_t end, int key, bool glue) {
  const NENoteAttributes& a = NewNoteAttributes();
  TGroupScope group(*this);
  operations_.reserve(operations_.size() + 1);  // the record of the new note cannot fail after it is made
  TNote* note = notes_->NewNote(start, end, static_cast<uint8_t>(std::clamp(key, 0, 255)),
                                VolumeOfVelocityCode(static_cast<int64_t>(a.velocity)),
                                static_cast<int8_t>(a.program), static_cast<uint8_t>(a.track),
                                static_cast<uint8_t>(a.channel));
  NoteCreated(note);
  if (glue) GlueOverlapping(note);
  return note;
}

void TNoteProcessor::Glue(TNote* kept, TNote* other) {
  if (!kept || !other || kept == other || kept->owner != notes_.Get() || other->owner != notes_.Get()) return;
  const int32_t start = std::min(kept->StartTime(), other->StartTime());
  const int32_t end = std::max(kept->EndTime(), other->EndTime());
  const int32_t volume = std::max(kept->volume, other->volume);
  BeginModify(kept);
  kept->SetStart(start);
  kept->SetEnd(end);
  kept->volume = volume;
  EndModify(kept, false);
  DeleteNote(other);
}

bool TNoteProcessor::GlueOverlapping(TNote* note) {
  if (!note || note->owner != notes_.Get()) return false;
  std::vector<TNote*> candidates;
  notes_->GetNotesInKeyRange(candidates, note->key, note->key, note->StartTime(), note->EndTime());
  candidates.erase(std::remove(candidates.begin(), candidates.end(), note), candidates.end());
  if (candidates.empty()) return false;
  TGroupScope group(*this);
  for (TNote* other : candidates) Glue(note, other);
  return true;
}

void TNoteProcessor::UndoOne() {
  // The records of an open group belong to a step still being made.
  if (groupOpen_ || operations_.empty()) return;
  const Operation op = operations_.back();
  switch (op.kind) {
    case okCreated:
      // Newer records are gone, so the note is in the notes; one that is not belongs to no one here.
      if (op.note->owner == notes_.Get()) {
        notes_->RemoveNote(op.note);
        delete op.note;
      }
      lastNote_ = nullptr;
      break;
    case okDeleted:
      // May fail for want of memory; the record then stays, with the note still held here.
      notes_->InsertNote(op.note, op.note->StartTime(), op.note->EndTime(), op.note->key, op.note->volume,
                         op.note->program, op.note->track, op.note->channel);
      lastNote_ = op.note;
      break;
    case okModified:
      RestoreNote(*op.note, *op.copy);
      delete op.copy;
      lastNote_ = op.note;
      break;
    case okPending:  // only a group closed around an unfinished modification leaves one
      delete op.note;
      break;
    case okGroupStart:
      break;
  }
  operations_.pop_back();
}

void TNoteProcessor::Undo() {
  if (!CanUndo()) return;
  while (!operations_.empty() && operations_.back().kind != okGroupStart) UndoOne();
  if (!operations_.empty()) operations_.pop_back();
}

TNote* TNoteProcessor::PeekUndo(bool& inNotes) const {
  inNotes = false;
  if (operations_.empty()) return nullptr;
  const Operation& op = operations_.back();
  switch (op.kind) {
    case okCreated:
    case okModified:
      inNotes = true;
      return op.note;
    case okDeleted:
    case okPending:
      return op.note;
    case okGroupStart:
      break;
  }
  return nullptr;
}

const NENoteAttributes& TNoteProcessor::NewNoteAttributes() const {
  return attributes_ ? *attributes_ : GetNENoteAttributes();
}

size_t TNoteProcessor::StoreSize() const {
  size_t held = 0;
  for (const Operation& op : operations_)
    if (op.kind == okDeleted || op.kind == okModified || op.kind == okPending) ++held;
  return held;
}

void TNoteProcessor::Release(const Operation& op) {
  switch (op.kind) {
    case okDeleted:
    case okPending:
      delete op.note;
      break;
    case okModified:
      delete op.copy;
      break;
    case okCreated:
    case okGroupStart:
      break;
  }
}

void TNoteProcessor::ForgetAll() {
  for (const Operation& op : operations_) Release(op);
  operations_.clear();
  groupOpen_ = false;
  depth_ = 0;
  lastNote_ = nullptr;
}
