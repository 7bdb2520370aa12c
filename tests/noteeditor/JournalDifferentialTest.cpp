// Random edit sequences against a plain model of the note list: every edit is checked against the model,
// every undo against the snapshot taken before the step it takes back (the very same note objects with the
// same values), then everything is undone, and the whole sequence is replayed on the restored document
// and compared with the snapshots of the first run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/journal/NoteEditing.h"
#include "noteeditor/journal/NoteFields.h"
#include "tests/noteeditor/JournalTestUtil.h"

namespace {

using journaltest::Identity;
using journaltest::IdentityOf;
using journaltest::IndexesHold;
using journaltest::JournalHolds;
using journaltest::PlainNote;
using journaltest::Ranked;
using journaltest::Snapshot;
using journaltest::Steps;

constexpr int32_t kDocumentLength = 3 * 22050;

// The editor's velocity code of a volume, and the volume new and edited notes take for a code: below 120
// the loudest volume that shows the code (found by search), from 120 on the plain quotient.
int FullCodeOf(int32_t volume) { return volume < -2772 ? 0 : (volume * 30 + 30) / 693 + 120; }
int CodeOf(int32_t volume) { return FullCodeOf(volume) % 256; }
int32_t ModelVolume(int code) {
  if (code >= 120) return (code * 693 - 83160) / 30;
  int32_t best = INT32_MIN;
  for (int32_t v = -4000; v <= 4000; ++v)
    if (FullCodeOf(v) == code) best = v;
  return best;
}

// One user action, kept so that the sequence can be played again.
struct Action {
  enum Kind { kCreate, kDelete, kMute, kDrag, kEdit, kCancel, kUndo, kPlaying } kind = kCreate;
  size_t rank = 0;  // the target among the notes in rank order
  int64_t t = 0;
  int key = 0;
  bool glue = false;
  TDragKind drag = dgMoveNote;
  bool apply = true;
  bool playingDuringDrag = false;
  bool inPlace = false;  // a drag released where it was pressed
  TNoteDialogFields fields;
};

class Model {
public:
  std::vector<PlainNote> notes;
  NENoteAttributes attributes;

  std::vector<PlainNote> Sorted() const {
    auto s = notes;
    std::sort(s.begin(), s.end());
    return s;
  }
  // The index of a note of these values (any of equal ones: they stand for each other).
  size_t Find(const PlainNote& n) const {
    return static_cast<size_t>(std::find(notes.begin(), notes.end(), n) - notes.begin());
  }

  // The notes of the kept note's key sounding within its span as it is now join it; they leave the list.
  void Glue(size_t kept) {
    PlainNote k = notes[kept];
    PlainNote merged = k;
    std::vector<PlainNote> rest;
    for (size_t i = 0; i < notes.size(); ++i) {
      if (i == kept) continue;
      const PlainNote& o = notes[i];
      if (o.key == k.key && o.start <= k.end && o.end > k.start) {
        merged.start = std::min(merged.start, o.start);
        merged.end = std::max(merged.end, o.end);
        merged.volume = std::max(merged.volume, o.volume);
      } else {
        rest.push_back(o);
      }
    }
    rest.push_back(merged);
    notes = rest;
  }

  void Create(int64_t t, int key, bool glue) {
    PlainNote n;
    const int64_t samples = static_cast<int64_t>(std::trunc(attributes.duration * 22050.0));
    n.start = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(t, kDocumentLength), 0));
    n.end = static_cast<int32_t>(std::min<int64_t>(t + samples, kDocumentLength));
    if (n.end <= n.start) n.end = n.start + 1;
    n.key = std::clamp(key, 0, 83);
    n.volume = ModelVolume(static_cast<int>(attributes.velocity));
    n.program = static_cast<int8_t>(attributes.program);
    n.track = static_cast<uint8_t>(attributes.track);
    n.channel = static_cast<uint8_t>(attributes.channel);
    n.flags = nfAudible;
    notes.push_back(n);
    if (glue) Glue(notes.size() - 1);
  }

  // Returns whether the note changed.
  bool Drag(size_t i, TDragKind kind, int64_t t, int key, bool apply, bool glue) {
    PlainNote& n = notes[i];
    const PlainNote before = n;
    if (apply) {
      const int32_t len = n.end - n.start;
      switch (kind) {
        case dgMoveNote: {
          const int32_t s = static_cast<int32_t>(std::clamp<int64_t>(t, 0, kDocumentLength));
          const int32_t e = std::min(s + len, kDocumentLength);
          n.start = s;
          n.end = std::max(e, s + 1);
          n.key = std::clamp(key, 0, 83);
          break;
        }
        case dgMoveStart: {
          const int64_t s = std::max<int64_t>(std::min<int64_t>(t, n.end), 0);
          n.start = static_cast<int32_t>(std::min<int64_t>(s, n.end - 1));
          break;
        }
        case dgMoveEnd: {
          const int64_t e = std::min<int64_t>(std::max<int64_t>(t + len, n.start), kDocumentLength);
          n.end = static_cast<int32_t>(std::max<int64_t>(e, n.start + 1));
          break;
        }
      }
    }
    const bool changed = !(n == before);
    if (changed && glue) Glue(i);
    return changed;
  }

  bool Edit(size_t i, const TNoteDialogFields& f) {
    PlainNote& n = notes[i];
    const PlainNote before = n;
    const double shownTime = n.start / 22050.0, shownDuration = (n.end - n.start) / 22050.0;
    if (f.time != shownTime) {
      const int32_t len = n.end - n.start;
      n.start = static_cast<int32_t>(std::trunc(f.time * 22050.0));
      n.end = n.start + len;
    }
    n.key = static_cast<int>(std::trunc(f.octave * 12 + f.keyIndex));
    const int code = static_cast<int>(std::trunc(f.velocity)) % 256;
    if (code != CodeOf(n.volume)) n.volume = ModelVolume(code);
    if (f.duration != shownDuration) n.end = std::max(n.start + static_cast<int32_t>(std::trunc(f.duration * 22050.0)), n.start + 1);
    n.channel = static_cast<int>(std::trunc(f.channel));
    n.track = static_cast<int>(std::trunc(f.track));
    n.program = f.program;
    if (n.start >= kDocumentLength) {
      const int32_t len = n.end - n.start;
      n.start = std::max(kDocumentLength - 2, 0);
      n.end = n.start + len;
    }
    if (n.end >= kDocumentLength) n.end = std::max(std::max(kDocumentLength - 1, 0), n.start + 1);
    return !(n == before);
  }
};

// The document, its journal and the model, with the random source that made the document; the actions
// are made up by the first pass and replayed from the log by the second.
class Harness {
public:
  explicit Harness(unsigned seed) : seed_(seed), random_(seed) {
    model_.attributes.velocity = static_cast<uint32_t>(Pick(0, 127));
    model_.attributes.duration = Pick(10, 500) / 1000.0;
    model_.attributes.program = static_cast<uint32_t>(Pick(-1, 127));
    model_.attributes.track = static_cast<uint32_t>(Pick(1, 31));
    model_.attributes.channel = static_cast<uint32_t>(Pick(1, 16));
    for (int i = 0; i < 25; ++i) {
      const int32_t s = static_cast<int32_t>(Pick(0, kDocumentLength - 100));
      TNote* n = notes_.NewNote(s, s + static_cast<int32_t>(Pick(1, 8000)), static_cast<uint8_t>(RandomKey()),
                                static_cast<int32_t>(Pick(-3000, 400)), static_cast<int8_t>(Pick(-1, 127)),
                                static_cast<uint8_t>(Pick(1, 31)), static_cast<uint8_t>(Pick(1, 16)));
      n->user = static_cast<uint32_t>(Pick(0, 1000));
      n->flags = static_cast<uint32_t>((Pick(0, 1) ? nfAudible : 0u) | (Pick(0, 1) ? nfReserved : 0u) |
                                       (Pick(0, 1) ? nfProvisional : 0u));
    }
    initial_ = IdentityOf(notes_);
    ResetModel();
    journal_.SetNotes(document_->notes);
    journal_.SetNewNoteAttributes(&model_.attributes);
    edits_.SetLength(kDocumentLength);
  }

  // Plays `count` actions: made up and logged with the snapshot after each, or taken from the log and
  // compared with the snapshots of the first pass.
  void Play(int count, bool replay);
  // Undoes every step, each back to the very objects and values before it, down to the document of the
  // start and an empty journal.
  void UndoAll();

private:
  int64_t Pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random_); }
  bool Chance(int percent) { return Pick(0, 99) < percent; }
  int RandomKey() {
    static const int keys[] = {10, 11, 12, 10, 11, 0, 83};
    return keys[Pick(0, 6)];
  }
  Action MakeAction();
  void ResetModel() {
    model_.notes.clear();
    for (const TNote* n : notes_.notes) model_.notes.push_back(journaltest::Plain(*n));
  }

  unsigned seed_;
  std::mt19937 random_;
  TPtr<hNEData> document_ = MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>::New(), "random");
  TNotes& notes_ = *document_->notes;
  Model model_;
  TNoteProcessor journal_;
  TNoteEditing edits_{journal_, document_.Get()};
  Identity initial_;
  std::vector<Identity> before_;  // the document before each step still in the journal
  std::vector<Action> log_;
  std::vector<std::vector<PlainNote>> after_;
};

Action Harness::MakeAction() {
  Action a;
  const int roll = static_cast<int>(Pick(0, 99));
  a.kind = notes_.notes.empty() ? Action::kCreate
           : roll < 18          ? Action::kCreate
           : roll < 28          ? Action::kDelete
           : roll < 36          ? Action::kMute
           : roll < 64          ? Action::kDrag
           : roll < 74          ? Action::kEdit
           : roll < 78          ? Action::kCancel
           : roll < 92          ? Action::kUndo
                                : Action::kPlaying;
  a.rank = notes_.notes.empty() ? 0 : static_cast<size_t>(Pick(0, static_cast<int64_t>(notes_.notes.size()) - 1));
  a.t = Pick(-3000, kDocumentLength + 3000);
  a.key = Chance(5) ? static_cast<int>(Pick(-5, 90)) : RandomKey();
  a.glue = Chance(60);
  a.drag = static_cast<TDragKind>(Pick(0, 2));
  a.apply = Chance(85);
  a.playingDuringDrag = Chance(15);
  a.inPlace = Chance(15);
  if (a.kind == Action::kEdit || a.kind == Action::kCancel) {
    const TNote* target = Ranked(notes_)[a.rank];
    TNoteDialogFields f = ReadNoteDialogFields(*target);
    if (Chance(40)) f.time = Pick(0, kDocumentLength * 12 / 10) / 22050.0;
    if (Chance(40)) {
      f.keyIndex = static_cast<int>(Pick(0, 11));
      f.octave = static_cast<double>(Pick(0, 6));
    }
    if (Chance(40)) f.velocity = static_cast<double>(Pick(0, 127));
    if (Chance(40)) f.duration = Pick(1, 20000) / 22050.0;
    if (Chance(20)) f.channel = static_cast<double>(Pick(1, 16));
    if (Chance(20)) f.track = static_cast<double>(Pick(1, 31));
    if (Chance(20)) f.program = static_cast<int>(Pick(-1, 127));
    a.fields = f;
  }
  return a;
}

void Harness::Play(int count, bool replay) {
  for (int step = 0; step < count; ++step) {
    const Action a = replay ? log_[static_cast<size_t>(step)] : MakeAction();
    if (!replay) log_.push_back(a);
    SCOPED_TRACE(::testing::Message() << "seed " << seed_ << ", step " << step << ", action " << a.kind
                                      << (replay ? " (replay)" : ""));
    TNote* target = notes_.notes.empty() ? nullptr : Ranked(notes_)[a.rank];
    const size_t i = target ? model_.Find(journaltest::Plain(*target)) : 0;
    if (target) {
      ASSERT_LT(i, model_.notes.size()) << "the target is not in the model";
    }
    const Identity was = IdentityOf(notes_);
    const std::vector<PlainNote> wasPlain = Snapshot(notes_);
    const int stepsBefore = Steps(journal_);
    document_->saved = true;
    bool undone = false;

    switch (a.kind) {
      case Action::kCreate:
        ASSERT_NE(edits_.CreateNoteAt(a.t, a.key, a.glue), nullptr);
        model_.Create(a.t, a.key, a.glue);
        break;
      case Action::kDelete:
        ASSERT_TRUE(edits_.DeleteNote(target));
        model_.notes.erase(model_.notes.begin() + static_cast<ptrdiff_t>(i));
        break;
      case Action::kMute: {
        ASSERT_TRUE(edits_.ToggleMute(target));
        model_.notes[i].flags ^= nfAudible;
        break;
      }
      case Action::kDrag: {
        // Released where it was pressed: the time under the mouse minus the grab offset is the start.
        const int64_t t = a.inPlace ? target->StartTime() : a.t;
        const int key = a.inPlace ? target->key : a.key;
        ASSERT_TRUE(edits_.BeginDrag(target));
        if (a.playingDuringDrag) target->flags.fetch_xor(nfPlaying);
        edits_.EndDrag(a.drag, DragTarget(a.drag, *target, t, key, kDocumentLength), a.apply, a.glue);
        model_.Drag(i, a.drag, t, key, a.apply, a.glue);
        break;
      }
      case Action::kEdit:
      case Action::kCancel: {
        const bool ok = a.kind == Action::kEdit;
        edits_.EditNote(target, [&](TNote& note) {
          WriteNoteDialogFields(note, a.fields);
          return ok;
        });
        if (ok) model_.Edit(i, a.fields);
        break;
      }
      case Action::kUndo:
        undone = edits_.Undo();
        ASSERT_EQ(undone, !before_.empty());
        if (undone) {
          ASSERT_EQ(IdentityOf(notes_), before_.back()) << "undo did not restore the step";
          before_.pop_back();
          ResetModel();
        }
        break;
      case Action::kPlaying:
        if (target) target->flags.fetch_xor(nfPlaying);  // playback marks a note; no edit
        break;
    }

    const std::vector<PlainNote> now = Snapshot(notes_);
    ASSERT_EQ(now, model_.Sorted()) << "the document left the model";
    ASSERT_TRUE(IndexesHold(notes_));
    ASSERT_TRUE(JournalHolds(journal_));
    ASSERT_FALSE(edits_.IsBusy());
    if (a.kind == Action::kCreate) {
      // Always a step: glued into a note of its own attributes, a new note can leave the list as it was.
      ASSERT_EQ(Steps(journal_), stepsBefore + 1);
      ASSERT_FALSE(document_->saved);
      before_.push_back(was);
    } else if (a.kind != Action::kUndo) {
      // A step exactly when something changed, and the document unsaved exactly then.
      const bool differs = now != wasPlain;
      ASSERT_EQ(Steps(journal_), stepsBefore + (differs ? 1 : 0));
      ASSERT_EQ(document_->saved, !differs);
      if (differs) before_.push_back(was);
    } else {
      ASSERT_EQ(document_->saved, !undone);
    }
    if (replay) {
      ASSERT_EQ(now, after_[static_cast<size_t>(step)]) << "the replay went elsewhere";
    } else {
      after_.push_back(now);
    }
  }
}

void Harness::UndoAll() {
  SCOPED_TRACE(::testing::Message() << "seed " << seed_ << ", undoing all");
  while (!before_.empty()) {
    ASSERT_TRUE(edits_.Undo());
    ASSERT_EQ(IdentityOf(notes_), before_.back());
    before_.pop_back();
  }
  ASSERT_FALSE(edits_.Undo());
  ASSERT_EQ(IdentityOf(notes_), initial_);
  ASSERT_TRUE(journal_.Operations().empty());
  ASSERT_EQ(journal_.StoreSize(), 0u);
  ASSERT_TRUE(IndexesHold(notes_));
  ResetModel();
}

class JournalDifferential : public ::testing::TestWithParam<unsigned> {};

TEST_P(JournalDifferential, EditsUndoAllAndReplay) {
  const unsigned seed = GetParam();
  Harness h(seed);
  const int kActions = 600;
  h.Play(kActions, false);
  if (HasFatalFailure()) return;
  h.UndoAll();
  if (HasFatalFailure()) return;
  // Played again on the restored document, the sequence goes through the same states.
  h.Play(kActions, true);
  if (HasFatalFailure()) return;
  h.UndoAll();
}

INSTANTIATE_TEST_SUITE_P(Seeds, JournalDifferential, ::testing::Values(1u, 2u, 3u, 4u, 20261212u, 777u));

}  // namespace
