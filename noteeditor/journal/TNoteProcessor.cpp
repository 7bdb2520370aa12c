/*
 * The note journal. It owns the notes object through TPtr and records every change in operations_,
 * a flat list in which okGroupStart markers divide the undo steps; redo_ holds the steps that Undo
 * took back. A record names its note and, for a modification, a detached copy holding the other
 * values. A pending record stores the two fields the other way round: note is the copy and copy is
 * the live note. Records in the undo list own deleted notes and copies; records in the redo list
 * own created notes that were taken back. Groups nest by depth, only the outermost leaves a
 * marker, and an empty group leaves none. Any new change forgets redo.
 */
#include "noteeditor/journal/TNoteProcessor.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "documents/TNEState.h"
#include "noteeditor/journal/NoteFields.h"

namespace {

// Ends a group on every way out of an operation, a failure included, so that the journal never stays
// open behind the window's back.
class TGroupEnd {
public:
  explicit TGroupEnd(TNoteProcessor& journal) : journal_(journal) {}
  // The destructor closes the group on every way out, a thrown exception included.
  ~TGroupEnd() { journal_.EndGroup(); }
  TGroupEnd(const TGroupEnd&) = delete;
  TGroupEnd& operator=(const TGroupEnd&) = delete;

private:
  TNoteProcessor& journal_;
};

// A group from here to the end of the scope.
class TGroupScope : public TGroupEnd {
public:
  // The comma expression opens the group before the base stores the reference. If BeginGroup
  // throws, no guard exists, so nothing is closed that was never opened.
  explicit TGroupScope(TNoteProcessor& journal) : TGroupEnd((journal.BeginGroup(), journal)) {}
};

// A copy of the note that belongs to no notes object: the journal never asks its copies questions by
// time, and an index over them would cost memory growing with the square of the copies of one note.
TNote* MakeCopy(const TNote& note) {
  // unique_ptr frees the copy if Init throws.
  auto copy = std::make_unique<TNote>();
  copy->Init(nullptr, note.StartTime(), note.EndTime(), note.key, note.volume, note.program, note.track,
             note.channel);
  copy->user = note.user;
  copy->flags.store(note.flags.load() & ~nfPlaying);
  copy->bend = note.bend;
  return copy.release();
}

// Gives a note that lies in no index the values; its playing mark stays its own.
void PutValues(TNote& note, const TNoteProcessor::TValues& v) {
  int32_t start = v.start, end = v.end;
  // A span that is empty or reversed becomes one sample long. The min keeps start + 1 from
  // overflowing, so start = end = 500 becomes 500..501.
  if (end <= start) {
    start = std::min(start, std::numeric_limits<int32_t>::max() - 1);
    end = start + 1;
  }
  // The times are written directly because the note lies in no index at this point; the callers
  // remove it first and insert it afterwards.
  note.start.time = start;
  note.end.time = end;
  note.key = v.key;
  note.volume = v.volume;
  note.program = v.program;
  note.track = v.track;
  note.channel = v.channel;
  uint32_t now = note.flags.load();
  // The compare-exchange loop replaces every flag except the playing bit, retrying when playback
  // changes that bit in between.
  while (!note.flags.compare_exchange_weak(now, (v.flags & ~nfPlaying) | (now & nfPlaying))) {
  }
}

bool SameValues(const TNoteProcessor::TValues& a, const TNoteProcessor::TValues& b) {
  return a.start == b.start && a.end == b.end && a.key == b.key && a.volume == b.volume && a.program == b.program &&
         a.track == b.track && a.channel == b.channel && ((a.flags ^ b.flags) & ~nfPlaying) == 0;
}

// The notes of the list that lie in `notes`, each once, in the list's order.
std::vector<TNote*> OwnNotes(const std::vector<TNote*>& list, const TNotes* notes) {
  std::vector<TNote*> out;
  out.reserve(list.size());
  std::unordered_set<const TNote*> seen;
  seen.reserve(list.size());
  // Null notes, notes of another notes object and repeated pointers are dropped, so each note is
  // changed and recorded at most once.
  for (TNote* note : list)
    if (note && note->owner == notes && seen.insert(note).second) out.push_back(note);
  return out;
}

}  // namespace

TNoteProcessor::TValues TNoteProcessor::ValuesOf(const TNote& note) {
  TValues v;
  v.start = note.StartTime();
  v.end = note.EndTime();
  v.key = note.key;
  v.volume = note.volume;
  v.program = note.program;
  v.track = note.track;
  v.channel = note.channel;
  v.flags = note.flags.load() & ~nfPlaying;
  return v;
}

size_t TNoteProcessor::ModifyNotes(const std::vector<TNote*>& list, const std::function<void(TValues&)>& change) {
  std::vector<TNote*> changed;
  std::vector<TValues> next;
  for (TNote* note : OwnNotes(list, notes_.Get())) {
    const TValues now = ValuesOf(*note);
    TValues v = now;
    change(v);
    // The change is normalised the way PutValues would store it, so the comparison below sees the
    // values the note will really take.
    if (v.end <= v.start) {
      v.start = std::min(v.start, std::numeric_limits<int32_t>::max() - 1);
      v.end = v.start + 1;
    }
    if (SameValues(now, v)) continue;
    changed.push_back(note);
    next.push_back(v);
  }
  if (changed.empty()) return 0;
  // Everything that can fail for want of memory happens before the notes change.
  std::vector<std::unique_ptr<TNote>> copies;
  copies.reserve(changed.size());
  for (TNote* note : changed) copies.emplace_back(MakeCopy(*note));
  operations_.reserve(operations_.size() + changed.size() + 1);
  TGroupScope group(*this);
  // The notes leave the index before their values change and go back in afterwards, so the index
  // never holds a note under stale times.
  notes_->RemoveNotes(changed);
  for (size_t i = 0; i < changed.size(); ++i) PutValues(*changed[i], next[i]);
  try {
    notes_->InsertNotes(changed);
  } catch (...) {
    // If insertion throws, the old values are put back and the notes reinserted before rethrowing,
    // and no record is kept.
    for (size_t i = 0; i < changed.size(); ++i) PutValues(*changed[i], ValuesOf(*copies[i]));
    notes_->InsertNotes(changed);
    throw;
  }
  ForgetRedo();
  // The copies pass to the records, which then own them.
  for (size_t i = 0; i < changed.size(); ++i) operations_.push_back({okModified, changed[i], copies[i].release()});
  return changed.size();
}

size_t TNoteProcessor::DeleteNotes(const std::vector<TNote*>& list) {
  const std::vector<TNote*> mine = OwnNotes(list, notes_.Get());
  if (mine.empty()) return 0;
  operations_.reserve(operations_.size() + mine.size() + 1);
  TGroupScope group(*this);
  notes_->RemoveNotes(mine);
  ForgetRedo();
  for (TNote* note : mine) {
    // A cleared owner marks the note as held by the journal; InDocument and OwnNotes then reject
    // it.
    note->owner = nullptr;
    operations_.push_back({okDeleted, note, nullptr});
  }
  return mine.size();
}

std::vector<TNote*> TNoteProcessor::CreateNotes(const std::vector<TValues>& values) {
  if (values.empty()) return {};
  std::vector<TNotes::TNewNote> entries;
  entries.reserve(values.size());
  for (const TValues& v : values)
    entries.push_back({v.start, v.end, v.key, v.volume, v.program, v.track, v.channel});
  operations_.reserve(operations_.size() + values.size() + 1);
  TGroupScope group(*this);
  std::vector<TNote*> made = notes_->NewNotes(entries);
  ForgetRedo();
  for (size_t i = 0; i < made.size(); ++i) {
    // The notes object takes no flags when it makes notes, so they are set here, without the
    // playing bit.
    made[i]->flags.store(values[i].flags & ~nfPlaying);
    operations_.push_back({okCreated, made[i], nullptr});
  }
  return made;
}

// Replays one step, taking it back or doing it again. Every note of the step that is in the notes
// is taken out first. Each modification then swaps its note's values with its copy, in the order
// the records are met. Finally only the notes whose last record met ends them in the notes are
// inserted again. Example: a note created, then modified, then deleted within one step ends out
// going forward, and going back it ends out too, since its creation is met last.
void TNoteProcessor::Replay(std::vector<Operation>& records, bool back) {
  // Where each note named ends: in the notes or held. Records are met newest first going back and oldest
  // first going forward, so the last one met for a note decides.
  std::unordered_map<TNote*, bool> endsIn;
  endsIn.reserve(records.size());
  std::vector<TNote*> order;
  order.reserve(records.size());
  auto visit = [&](const Operation& op) {
    bool in = true;
    if (op.kind == okCreated) in = !back;
    if (op.kind == okDeleted) in = back;
    auto [it, fresh] = endsIn.try_emplace(op.note, in);
    if (fresh)
      order.push_back(op.note);
    else
      it->second = in;
  };
  if (back)
    for (auto r = records.rbegin(); r != records.rend(); ++r) visit(*r);
  else
    for (const Operation& op : records) visit(op);
  std::vector<TNote*> out;
  for (TNote* note : order)
    if (note->owner == notes_.Get()) out.push_back(note);
  notes_->RemoveNotes(out);
  for (TNote* note : out) note->owner = nullptr;
  // Swapping rather than copying keeps the record usable the other way, so the same records serve
  // both undo and redo.
  auto swap = [](const Operation& op) {
    const TValues now = ValuesOf(*op.note);
    PutValues(*op.note, ValuesOf(*op.copy));
    PutValues(*op.copy, now);
  };
  if (back)
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
      if (r->kind == okModified) swap(*r);
    }
  else
    for (const Operation& op : records)
      if (op.kind == okModified) swap(op);
  std::vector<TNote*> in;
  for (TNote* note : order)
    if (endsIn[note]) in.push_back(note);
  notes_->InsertNotes(in);
  // The note of the oldest record going back (none for a creation), of the newest going forward.
  const Operation& decisive = back ? records.front() : records.back();
  // Going back, the step's oldest record names the note, unless it is a creation whose note is now
  // gone. Going forward, the newest record names it, unless it is a deletion.
  lastNote_ = decisive.kind == okCreated && back ? nullptr : decisive.kind == okDeleted && !back ? nullptr : decisive.note;
  // A step counts as many when it touches at least two notes and all its records have one kind.
  lastStepMany_ = order.size() >= 2 && std::all_of(records.begin(), records.end(), [&](const Operation& op) {
    return op.kind == records.front().kind;
  });
  lastNotes_.clear();
  std::unordered_set<const TNote*> listed;
  // The step's notes that are now in the notes, each once, in record order.
  for (const Operation& op : records)
    if (op.note->owner == notes_.Get() && listed.insert(op.note).second) lastNotes_.push_back(op.note);
}

TNoteProcessor::TNoteProcessor() : notes_(TPtr<TNotes>::New()) {}

TNoteProcessor::~TNoteProcessor() { ForgetAll(); }

void TNoteProcessor::SetNotes(const TPtr<TNotes>& notes) {
  // A null argument gets a fresh empty notes object. Setting the object already in use keeps the
  // history.
  TPtr<TNotes> next = notes ? notes : TPtr<TNotes>::New();
  if (next.Get() == notes_.Get()) return;
  // The records point into the old notes object, so the whole history is released before
  // switching.
  ForgetAll();
  notes_ = next;
}

void TNoteProcessor::QueryRange(std::vector<TNote*>& out, int32_t t1, int32_t t2) const {
  out.clear();
  notes_->GetNotesInRange(out, t1, t2);
}

void TNoteProcessor::Append(TOperationKind kind, TNote* note, TNote* copy) {
  operations_.push_back({kind, note, copy});
  // Creations and deletions forget redo here. Modifications forget it only in EndModify, once they
  // are known to have changed something.
  if (kind == okCreated || kind == okDeleted) ForgetRedo();
}

void TNoteProcessor::BeginGroup() {
  if (groupOpen_) {
    // A nested group only deepens the count; the step stays the outermost group's.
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
  // A group that recorded nothing removes its own marker, so no empty undo step is left.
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
    // The group opened above is closed again when making or recording the copy fails.
    EndGroup();
    throw;
  }
}

bool TNoteProcessor::EndModify(TNote* note, bool glue) {
  if (!note || operations_.empty()) return false;
  Operation& last = operations_.back();
  // Only the note's own pending record, when it is the last record, can be closed; otherwise
  // nothing is done.
  if (last.kind != okPending || last.copy != note) return false;
  // The guard closes BeginModify's group only after the glue, whose own groups nest inside it, so
  // the modification and the merges undo as one step.
  TGroupEnd closing(*this);  // the group BeginModify opened, held open until the glue is done
  TNote* copy = last.note;
  // An unchanged note leaves no record: the pending record and its copy are dropped.
  if (SameNote(*note, *copy)) {
    operations_.pop_back();
    delete copy;
    return false;
  }
  // The record is rewritten in the normal field order: the live note, then its copy.
  last = {okModified, note, copy};
  ForgetRedo();
  if (glue) GlueOverlapping(note);
  return true;
}

TNote* TNoteProcessor::CreateNote(int32_t start, int32_t end, int key, bool glue) {
  const NENoteAttributes& a = NewNoteAttributes();
  TGroupScope group(*this);
  // With this capacity, NoteCreated's push_back cannot fail once the note exists. Its nested group
  // adds no marker.
  operations_.reserve(operations_.size() + 1);  // the record of the new note cannot fail after it is made
  // The new-note velocity code is turned into a volume.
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
  // The kept note takes the union of both spans and the louder volume. For example, kept 100..300
  // at volume -500 and other 250..600 at -200 give 100..600 at -200.
  const int32_t start = std::min(kept->StartTime(), other->StartTime());
  const int32_t end = std::max(kept->EndTime(), other->EndTime());
  const int32_t volume = std::max(kept->volume, other->volume);
  BeginModify(kept);
  // The start only moves earlier and the end only later, so setting the start first never crosses
  // the old end.
  kept->SetStart(start);
  kept->SetEnd(end);
  kept->volume = volume;
  EndModify(kept, false);
  DeleteNote(other);
}

bool TNoteProcessor::GlueOverlapping(TNote* note) {
  if (!note || note->owner != notes_.Get()) return false;
  std::vector<TNote*> candidates;
  // Notes of the same key whose time overlaps the note's span; the note itself is then removed
  // from the list.
  notes_->GetNotesInKeyRange(candidates, note->key, note->key, note->StartTime(), note->EndTime());
  candidates.erase(std::remove(candidates.begin(), candidates.end(), note), candidates.end());
  if (candidates.empty()) return false;
  // One group around all the merges makes them a single undo step.
  TGroupScope group(*this);
  for (TNote* other : candidates) Glue(note, other);
  return true;
}

void TNoteProcessor::UndoOne() {
  // The records of an open group belong to a step still being made.
  if (groupOpen_ || operations_.empty()) return;
  ForgetRedo();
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
  // Scans back to the newest group marker; the records after it form the last step.
  size_t first = operations_.size();
  while (first > 0 && operations_[first - 1].kind != okGroupStart) --first;
  std::vector<Operation> records;
  records.reserve(operations_.size() - first);
  for (size_t i = first; i < operations_.size(); ++i) {
    // Only a group closed around an unfinished modification leaves a pending record: its copy goes.
    if (operations_[i].kind == okPending)
      delete operations_[i].note;
    else
      records.push_back(operations_[i]);
  }
  // The step's records are removed together with their marker at first - 1.
  operations_.resize(first > 0 ? first - 1 : 0);
  // A step made only of pending records leaves no redo entry.
  if (records.empty()) return;
  // Room is reserved before Replay, so the push_back after the notes have changed cannot fail.
  redo_.reserve(redo_.size() + 1);
  Replay(records, true);
  redo_.push_back(std::move(records));
}

bool TNoteProcessor::NextUndoIsMany() const {
  if (!CanUndo()) return false;
  size_t first = operations_.size();
  while (first > 0 && operations_[first - 1].kind != okGroupStart) --first;
  // A step with fewer than two records never counts as many.
  if (operations_.size() - first < 2) return false;
  const TOperationKind kind = operations_[first].kind;
  return std::all_of(operations_.begin() + static_cast<std::ptrdiff_t>(first), operations_.end(),
                     [kind](const Operation& op) { return op.kind == kind; });
}

void TNoteProcessor::Redo() {
  if (!CanRedo()) return;
  std::vector<Operation> records = std::move(redo_.back());
  redo_.pop_back();
  operations_.reserve(operations_.size() + records.size() + 1);
  Replay(records, false);
  // The step goes back after a fresh marker, so it can be undone again as one step.
  operations_.push_back({okGroupStart, nullptr, nullptr});
  operations_.insert(operations_.end(), records.begin(), records.end());
}

TNote* TNoteProcessor::PeekUndo(bool& inNotes) const {
  inNotes = false;
  if (operations_.empty()) return nullptr;
  const Operation& op = operations_.back();
  switch (op.kind) {
    case okCreated:
    case okModified:
      // A created or modified note is in the notes; for a pending record the returned pointer is
      // the detached copy.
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
  // A set attributes object takes the place of the editor-wide new-note attributes.
  return attributes_ ? *attributes_ : GetNENoteAttributes();
}

// Counts the records that hold a note or a copy outside the notes.
size_t TNoteProcessor::StoreSize() const {
  size_t held = 0;
  for (const Operation& op : operations_)
    if (op.kind == okDeleted || op.kind == okModified || op.kind == okPending) ++held;
  return held;
}

// In the undo list a deleted note and a pending copy sit in the note field, and a modification's
// copy sits in the copy field. Created notes belong to the notes object.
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

void TNoteProcessor::ReleaseRedo(const Operation& op) {
  switch (op.kind) {
    // In the redo list a created note has been taken out of the notes and is held only by its
    // record.
    case okCreated:
      delete op.note;
      break;
    case okModified:
      delete op.copy;
      break;
    case okDeleted:  // back in the notes
    case okPending:
    case okGroupStart:
      break;
  }
}

void TNoteProcessor::ForgetRedo() {
  for (const auto& step : redo_)
    for (const Operation& op : step) ReleaseRedo(op);
  redo_.clear();
}

void TNoteProcessor::ForgetAll() {
  ForgetRedo();
  lastNotes_.clear();
  lastStepMany_ = false;
  // Each record frees what it holds before the list is emptied.
  for (const Operation& op : operations_) Release(op);
  operations_.clear();
  groupOpen_ = false;
  depth_ = 0;
  lastNote_ = nullptr;
}

size_t TNoteProcessor::StepCount() const {
  // Each marker starts one step, so this is the number of steps that can be undone.
  return static_cast<size_t>(std::count_if(operations_.begin(), operations_.end(),
                                           [](const Operation& op) { return op.kind == okGroupStart; }));
}
