// The note editor's selection in its window: choosing notes with a rubber band, the keyboard and the time
// line, framing the selected notes as the selected note is framed, the drag of a selected note that moves
// or stretches them all, and the edits of the selection (each one undo step) with redo, the clipboard and
// the selection's dialogs.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <unordered_set>

#include "app/DrawingHelpers.h"
#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/SelectionDialogs.h"
#include "noteeditor/StatusLine.h"
#include "noteeditor/selection/NoteClipboard.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// Tr's result is read as UTF-8 bytes; here it titles the move submenu.
QString SelText(const char* text) { return QString::fromUtf8(text); }
// The scheme stores red in the lowest byte, green in the next and blue in the third. For example,
// 0x0000FF gives pure red. Any fourth byte is ignored.
QColor SchemeColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// --- choosing ---

void TNoteEditor::SelectOnly(TNote* note) {
  // The framed note and the selection are set together, so the framed note is the selection's only
  // member. Nothing is repainted here; SetSelectedNote adds the box update and the repaint.
  selectedNote_ = note;
  selection_.Clear();
  selection_.Add(note);
}

void TNoteEditor::SetSelectedNote(TNote* note) {
  SelectOnly(note);
  // The note boxes follow selectedNote_, so they are brought up to date after it changes and
  // before the paint.
  UpdateNoteBoxes();
  MainPaintBox->update();
}

void TNoteEditor::SelectNotes(const std::vector<TNote*>& notes, TSelectMode mode) {
  // TSelectMode chooses whether the notes replace the selection or are added to it.
  selection_.Apply(notes, mode);
  // A selection of several notes has no note of its own: each is framed alike.
  selectedNote_ = selection_.Count() == 1 ? selection_.Notes().front() : nullptr;
  UpdateNoteBoxes();
  MainPaintBox->update();
}

void TNoteEditor::SelectAll() {
  const TPtr<TNotes>& notes = journal_.GetNotes();
  // Nothing changes while a gesture or an edit is under way, so the selection cannot shift under a
  // drag in progress. A document without a notes object selects nothing.
  if (Busy() || !notes) return;
  SelectNotes(std::vector<TNote*>(notes->notes.begin(), notes->notes.end()), TSelectMode::Replace);
}

void TNoteEditor::SelectNone() {
  if (Busy()) return;
  SelectNotes({}, TSelectMode::Replace);
}

void TNoteEditor::SelectKey(int key, bool add) {
  // A key outside the rows leaves the selection as it was, rather than selecting nothing.
  if (Busy() || key < 0 || key >= noteview::kRows) return;
  SelectNotes(NotesOfKey(*journal_.GetNotes(), key), add ? TSelectMode::Add : TSelectMode::Replace);
}

void TNoteEditor::SelectStartingIn(int64_t t1, int64_t t2, bool add) {
  if (Busy()) return;
  // Both t1 and t2 are sample times. As TimeLineMouse passes them, t2 is the last sample of the
  // swept range.
  SelectNotes(NotesStartingIn(*journal_.GetNotes(), t1, t2), add ? TSelectMode::Add : TSelectMode::Replace);
}

void TNoteEditor::DropGoneSelected() {
  // After an edit or an undo, the selection may hold notes that are no longer in the document.
  // DropGone is given the current notes object, and the framed note is cleared if the selection no
  // longer contains it.
  selection_.DropGone(journal_.GetNotes().Get());
  if (selectedNote_ && !selection_.Contains(selectedNote_)) selectedNote_ = nullptr;
}

// Busy means any gesture in progress: an edit under way, a single-note drag, a drag of the
// selection, or a band that is pressed (state 1) or drawn (state 2). The selection commands check
// this first.
bool TNoteEditor::Busy() const { return editing_.IsBusy() || dragState_ != 0 || selectionDrag_ || bandState_ != 0; }

TEditGrid TNoteEditor::Grid() const {
  // Snapping applies only while it is switched on and Ctrl is not held. Otherwise the grid is
  // built from the notes alone, without the grid map or the grid choice.
  if (snapping_ && !ctrlHeld_) return TEditGrid(journal_.GetNotes().Get(), GridMap(), gridChoice_);
  return TEditGrid(journal_.GetNotes().Get());
}

QRect TNoteEditor::BandRect() const {
  // Only a band that has been dragged (state 2) has a rectangle. The null QRect returned otherwise
  // tells PaintBand to draw nothing. The corners are sorted, so dragging up or to the left gives
  // the same box as the other way.
  if (bandState_ != 2) return QRect();
  return QRect(QPoint(std::min(bandX0_, mouseX_), std::min(bandY0_, mouseY_)),
               QPoint(std::max(bandX0_, mouseX_), std::max(bandY0_, mouseY_)));
}

void TNoteEditor::BeginBand(TSelectMode mode) {
  // State 1 is a press that has not become a band yet; EndBand treats it as a click. The press
  // point is kept as the band's fixed corner.
  bandState_ = 1;
  bandMode_ = mode;
  bandX0_ = mouseX_;
  bandY0_ = mouseY_;
}

void TNoteEditor::EndBand() {
  // The state and the rectangle are read before the state is cleared, because BandRect is empty
  // once bandState_ is 0.
  const int state = bandState_;
  const QRect band = BandRect();
  bandState_ = 0;
  if (state == 2) {
    // This is the last pixel row of the key rows in window coordinates. Clamping the band's top
    // and bottom to 0..rowsBottom keeps YToKey on the rows. The max with 0 covers rows that end
    // above the window's top.
    const int rowsBottom = noteview::kRows * view_.RowHeight() - view_.ScrollY() - 1;
    const int top = view_.YToKey(std::clamp(band.top(), 0, std::max(rowsBottom, 0)));
    const int bottom = view_.YToKey(std::clamp(band.bottom(), 0, std::max(rowsBottom, 0)));
    // The right edge plus one makes the band's last pixel column count in full. The keys are kept
    // to 0..83, one for each of the 84 rows.
    const std::vector<TNote*> touched = NotesInBox(*journal_.GetNotes(), view_.XToSample(band.left()),
                                                   view_.XToSample(band.right() + 1), std::clamp(top, 0, 83),
                                                   std::clamp(bottom, 0, 83));
    SelectNotes(touched, bandMode_);
    return;
  }
  // A click: as an empty place answers a click (Ctrl and a plain click drop the selection; a plain click
  // creates a note when that is on).
  MainPaintBox->update();
  // A Shift-click on an empty place keeps the selection as it is.
  if (pressModifiers_ & Qt::ShiftModifier) return;
  SetSelectedNote(nullptr);
  if (!(pressModifiers_ & Qt::ControlModifier) && createNotes_) {
    // The note goes where the button was pressed, not where it was released. The press point is
    // put back into the mouse position, and the cursor is recomputed, before CreateNoteAtMouse
    // reads them.
    mouseX_ = bandX0_;
    mouseY_ = bandY0_;
    UpdateCursor();
    CreateNoteAtMouse();
  }
}

// --- the drag of a selected note ---

void TNoteEditor::BeginSelectionDrag() {
  TNote* note = noteUnderMouse_;
  // Only a press on a note starts this drag. The grabbed note is the one the offsets are measured
  // from; the rest of the selection follows it.
  if (!note || Busy()) return;
  selectionDrag_ = true;
  selectionGrab_ = note;
  HoldDragAtPress();
  newSpan_ = TNoteSpan{note->StartTime(), note->EndTime(), note->key};
  // This is where in the note the press fell, in samples. For example, a press 500 samples after
  // the note's start keeps the start 500 samples left of the mouse for the whole drag.
  grabOffset_ = static_cast<int64_t>(view_.XToSample(mouseX_)) - note->StartTime();
  // This is the distance from the row's centre, so the key changes when the mouse has moved a
  // row's height from where it grabbed, not at the row's top edge.
  grabOffsetY_ = mouseY_ - view_.KeyToY(note->key) - view_.RowHeight() / 2;
  // The cursor's kind at the press decides the drag: on an edge, that edge of each selected note
  // moves; anywhere else, the notes move.
  dragKind_ = cursorKind_ == ncStartEdge ? dgMoveStart : cursorKind_ == ncEndEdge ? dgMoveEnd : dgMoveNote;
  UpdateNoteBoxes();
}

TMoveOffset TNoteEditor::SelectionDragOffset() const {
  TNote* note = selectionGrab_;
  // With no grabbed note, or without a left-button press, the result is a default TMoveOffset.
  if (!note || !dragLeftPress_) return {};
  const TEditGrid grid = Grid();
  // This is where the grabbed note's start would be: the mouse's time less the grab offset.
  const int64_t t = static_cast<int64_t>(view_.XToSample(mouseX_)) - grabOffset_;
  TMoveOffset o;
  if (dragKind_ == dgMoveNote) {
    // Shift holds the time, so the notes change only in pitch. Otherwise the snapped start sets
    // the step for all of them. For example, a note at 1000 whose snapped t is 1500 gives dt 500.
    o.dt = shiftHeld_ ? 0 : grid.Snap(t) - note->StartTime();
    // The key under the mouse, less the grab offset, is kept to 0..kRows-1 and taken as a
    // difference from the grabbed note's key. ClampMove then gets dt and dk together with every
    // selected note.
    o.dk = std::clamp(view_.YToKey(static_cast<int64_t>(mouseY_) - grabOffsetY_), 0, noteview::kRows - 1) - note->key;
    return ClampMove(SelectedNotes(), o.dt, o.dk);
  }
  // The grabbed edge follows the mouse; dt is how far.
  o.dt = dragKind_ == dgMoveStart ? grid.Snap(t) - note->StartTime() : grid.Snap(t + note->Length()) - note->EndTime();
  // For the end edge, t plus the length is where the end would be, so the end snaps rather than
  // the start. Unlike a move, an edge offset does not go through ClampMove, and Shift has no
  // effect on it.
  return o;
}

void TNoteEditor::EndSelectionDrag() {
  // The offset is read while selectionGrab_ is still set, because SelectionDragOffset needs it.
  // Clearing selectionDrag_ before the edit means Busy no longer counts this drag.
  const TMoveOffset o = SelectionDragOffset();
  const TDragKind kind = dragKind_;
  selectionDrag_ = false;
  selectionGrab_ = nullptr;
  MovingNoteBox->hide();
  // A release outside the rows changes nothing, as for one note.
  if (cursorKind_ == ncOutside) {
    UpdateNoteBoxes();
    return;
  }
  // A move uses both dt and dk. An edge drag passes dt only as the change to the start or to the
  // end.
  if (kind == dgMoveNote)
    MoveSelection(o.dt, o.dk);
  else if (kind == dgMoveStart)
    ResizeSelection(o.dt, 0);
  else
    ResizeSelection(0, o.dt);
  UpdateNoteBoxes();
}

// --- the keyboard and the time line ---

void TNoteEditor::PianoMouseDown(QMouseEvent* event) {
  // Only the left button with the edit tool selects; Shift adds the key's notes to the selection.
  if (event->button() != Qt::LeftButton || tool_ != ntEdit) return;
  SelectKey(view_.YToKey(event->position().toPoint().y()), event->modifiers() & Qt::ShiftModifier);
}

void TNoteEditor::TimeLineMouse(QMouseEvent* event, int phase) {
  const int x = event->position().toPoint().x();
  // Phase 0 is the press. Any other phase counts only while rulerX0_ is at least 0, which marks a
  // sweep under way; phase 2 ends the sweep.
  if (phase == 0) {
    if (event->button() != Qt::LeftButton || tool_ != ntEdit || Busy()) return;
    rulerX0_ = rulerX1_ = x;
    rulerAdd_ = event->modifiers() & Qt::ShiftModifier;
  } else if (rulerX0_ >= 0) {
    rulerX1_ = x;
    if (phase == 2) {
      const int x0 = rulerX0_;
      rulerX0_ = -1;
      // The sweep may run in either direction. The range runs from the start of the left pixel to
      // the last sample of the right pixel, so a click without moving selects the notes that start
      // within that one pixel.
      SelectStartingIn(view_.XToSample(std::min(x0, x)), view_.XToSample(std::max(x0, x) + 1) - 1, rulerAdd_);
    }
  }
  TimeLinePaintBox->update();
  MainPaintBox->update();
}

// --- drawing ---

void TNoteEditor::FrameSelectedNotes(QPainter& canvas) {
  if (selection_.Empty()) return;
  const NEColorStructure& colors = GetNEColors();
  const int pen = view_.PenWidth();
  const int width = MainPaintBox->width();
  // Each x is clamped to this margin beyond either side of the window. A note running far off
  // screen then gets a small box, and the frame's side line that lies off screen stays outside the
  // window.
  const int margin = pen + 2;
  TShapeLook look = SelectedNoteShape;
  look.pen = SchemeColor(colors.selected);
  look.penWidth = pen;
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  for (TNote* note : view_.VisibleNotes()) {
    // The selected note has its box; the others of the selection are framed the same way here.
    if (note == selectedNote_ || note->key >= noteview::kRows || !selection_.Contains(note)) continue;
    const int x = std::clamp(view_.SampleToX(note->StartTime()), -margin, width + margin);
    const int xe = std::clamp(view_.SampleToX(note->EndTime()), -margin, width + margin);
    const QRect box(x, view_.KeyToY(note->key), std::max(xe - x, pen), view_.RowHeight());
    // In spectrum mode, a note without nfAudible is framed dotted. The flags are atomic and are
    // read with a relaxed load.
    look.dotted = !(note->flags.load(std::memory_order_relaxed) & nfAudible) && SpectrumMode();
    canvas.save();
    // The frame is painted at the origin with the box's size, so the painter is moved to the box
    // and restored for each note.
    canvas.translate(box.topLeft());
    PaintShapeFrame(canvas, QRect(0, 0, box.width(), box.height()), look);
    canvas.restore();
  }
  canvas.restore();
}

void TNoteEditor::PaintBand(QPainter& canvas) {
  const QRect band = BandRect();
  // Only a band that is being dragged is drawn, dashed in the scheme's selection colour.
  if (band.isNull()) return;
  canvas.save();
  canvas.setPen(QPen(SchemeColor(GetNEColors().selected), 1, Qt::DashLine));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(band);
  canvas.restore();
}

// --- the edits ---

void TNoteEditor::GrowExtent() {
  const TPtr<TNotes>& notes = journal_.GetNotes();
  // The view grows only when an edit leaves a note ending past its length. Then the extent, the
  // editing length and the layout are updated in that order.
  if (!notes || notes->GetLastTime() <= view_.Length()) return;
  view_.ComputeExtent(spectrum_.Get());
  editing_.SetLength(view_.Length());
  UpdateLayout();
}

void TNoteEditor::AfterSelectionEdit(bool changed) {
  // An edit that changed nothing only refreshes the note boxes.
  if (!changed) {
    UpdateNoteBoxes();
    return;
  }
  DropGoneSelected();
  // A note under the mouse whose owner is no longer the current notes object is forgotten before
  // the extent and the rest of the view are updated.
  if (noteUnderMouse_ && noteUnderMouse_->owner != journal_.GetNotes().Get()) noteUnderMouse_ = nullptr;
  GrowExtent();
  AfterNotesChanged();
}

void TNoteEditor::DeleteSelection() {
  if (Busy()) return;
  bool changed = false;
  // The lambda reports whether any note changed, and that choice decides how much
  // AfterSelectionEdit does.
  ChangeNotes([&] { changed = DeleteSelected(editing_, SelectedNotes()); });
  AfterSelectionEdit(changed);
}

void TNoteEditor::MuteSelection() {
  if (Busy()) return;
  bool changed = false;
  ChangeNotes([&] { changed = ToggleMuteSelected(editing_, SelectedNotes()); });
  AfterSelectionEdit(changed);
}

void TNoteEditor::MoveSelection(int64_t dt, int dk) {
  // A move is allowed during a selection drag, though Busy is true then. Every other busy state
  // blocks it.
  if (Busy() && !selectionDrag_) return;
  bool changed = false;
  ChangeNotes([&] { changed = MoveSelected(editing_, SelectedNotes(), dt, dk); });
  AfterSelectionEdit(changed);
}

void TNoteEditor::ResizeSelection(int64_t dStart, int64_t dEnd) {
  if (Busy() && !selectionDrag_) return;
  bool changed = false;
  ChangeNotes([&] { changed = ResizeSelected(editing_, SelectedNotes(), dStart, dEnd); });
  AfterSelectionEdit(changed);
}

void TNoteEditor::StretchSelection(double ratio) {
  if (Busy()) return;
  bool changed = false;
  ChangeNotes([&] { changed = StretchSelected(editing_, SelectedNotes(), ratio); });
  AfterSelectionEdit(changed);
}

void TNoteEditor::DuplicateSelection() {
  if (Busy() || selection_.Empty()) return;
  const std::vector<TNote*> originals = SelectedNotes();
  // These end as the earliest start and the latest end in the selection. INT64_MAX and 0 make sure
  // any note lowers or raises them.
  int64_t first = INT64_MAX, last = 0;
  for (const TNote* n : originals) {
    first = std::min<int64_t>(first, n->StartTime());
    last = std::max<int64_t>(last, n->EndTime());
  }
  // Whole bars while the bars show, else whole steps of the grid: the copy lies on the grid as the notes do.
  const int64_t offset = DuplicateOffset(GridMap(), first, last, gridShown_, gridChoice_);
  std::vector<TNote*> made;
  ChangeNotes([&] { made = DuplicateSelected(editing_, originals, offset); });
  // When no copy was made there is no step to remember, and the selection stays as it was.
  if (made.empty()) return;
  // The selection before the duplicate is stored under the new step count, so undoing this step
  // can bring it back.
  RememberSelectionBefore(originals);
  SelectNotes(made, TSelectMode::Replace);
  AfterSelectionEdit(true);
  // The view follows to the copies' start and to the first copy's key.
  FollowTo(first + offset, made.front()->key);
}

void TNoteEditor::FollowTo(int64_t t, int key) {
  // The copy's start comes into view a tenth of the width from the left, as playback follows its line.
  const int width = MainPaintBox->width();
  const int x = view_.SampleToX(t);
  // The view scrolls only when the start lies left of the window or in its last tenth. For
  // example, with a width of 1000, a start at x 950 scrolls until it sits at about x 100.
  if (x < 0 || x >= width * 9 / 10) {
    const int64_t margin = static_cast<int64_t>(view_.XToSample(width / 10)) - view_.XToSample(0);
    // The margin is the sample length of a tenth of the width. The scroll target never goes below
    // 0.
    view_.ScrollToTime(std::max<int64_t>(t - margin, 0));
  }
  // A key outside the rows skips the vertical part.
  if (key < noteview::kRows) view_.MakeVisible(std::max<int64_t>(view_.XToSample(width / 2), 0), key);
  view_.CollectVisibleNotes();
  AfterViewChange();
}

void TNoteEditor::RememberSelectionBefore(const std::vector<TNote*>& notes) {
  // The step just made is the newest: what a later step left behind is forgotten with the redo the step
  // replaced.
  const size_t steps = journal_.StepCount();
  selectionsBefore_.erase(selectionsBefore_.lower_bound(steps), selectionsBefore_.end());
  // The key is the step count just after this step. After the step is undone, SelectAfterStep
  // looks up StepCount()+1, which is this same key.
  selectionsBefore_[steps] = notes;
}

void TNoteEditor::CopySelection() {
  if (Busy() || selection_.Empty()) return;
  const std::vector<TNote*> notes = SelectedNotes();
  const std::vector<TNoteValues> clip = CopyNotes(notes);
  const std::vector<uint8_t> smf = ClipToMidi(clip, journal_.GetNotes().Get());
  // The earliest start is the origin the listing's times are given from.
  int64_t origin = INT64_MAX;
  for (const TNote* n : notes) origin = std::min<int64_t>(origin, n->StartTime());
  auto* mime = new QMimeData;
  mime->setData(kClipNotesMime, QByteArray::fromStdString(ClipToRecord(clip)));
  mime->setData(kClipMidiMime, QByteArray(reinterpret_cast<const char*>(smf.data()), static_cast<qsizetype>(smf.size())));
  // The text names its columns and gives the times the editor's time line shows.
  mime->setText(QString::fromStdString(ClipToListing(clip, origin)));
  // The clipboard takes ownership of the mime data passed to setMimeData.
  QApplication::clipboard()->setMimeData(mime);
}

void TNoteEditor::CutSelection() {
  if (Busy() || selection_.Empty()) return;
  // The copy is made before the delete, while the notes still exist.
  CopySelection();
  DeleteSelection();
}

int64_t TNoteEditor::PasteTime() {
  // With the play tool, once a player has been used, a paste goes to the play position. Otherwise
  // it goes to the window's left edge, and never below 0.
  if (tool_ == ntPlay && usedPlayer_) return PlayPositionSamples();
  return std::max<int64_t>(view_.XToSample(0), 0);
}

void TNoteEditor::Paste() {
  if (Busy()) return;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime) return;
  std::vector<TNoteValues> clip;
  // The editor's own record format is preferred over MIDI. With neither format present, the clip
  // stays empty and nothing happens.
  if (mime->hasFormat(kClipNotesMime)) {
    ClipFromRecord(mime->data(kClipNotesMime).toStdString(), clip);
  } else if (mime->hasFormat(kClipMidiMime)) {
    const QByteArray bytes = mime->data(kClipMidiMime);
    ClipFromMidi(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()), clip);
  }
  if (clip.empty()) return;
  std::vector<TNote*> made;
  const int64_t at = PasteTime();
  // The selection is recorded before the paste so that undo can restore it.
  const std::vector<TNote*> before = SelectedNotes();
  ChangeNotes([&] { made = PasteNotes(editing_, clip, at); });
  if (made.empty()) return;
  RememberSelectionBefore(before);
  SelectNotes(made, TSelectMode::Replace);
  AfterSelectionEdit(true);
}

void TNoteEditor::EditSelection() {
  if (Busy() || selection_.Empty()) return;
  const std::vector<TNote*> notes = SelectedNotes();
  // A single note goes to the single-note editor instead.
  if (notes.size() == 1) {
    EditNote(notes.front());
    return;
  }
  // The dialog shows the first note's values and the number of notes. An empty result means
  // Cancel.
  const std::optional<TAttributeChange> change = NESelectionAttributesForm().Execute(*notes.front(), notes.size());
  if (!change) return;
  bool changed = false;
  ChangeNotes([&] { changed = ChangeAttributes(editing_, SelectedNotes(), *change); });
  AfterSelectionEdit(changed);
}

void TNoteEditor::AskStretchSelection() {
  if (Busy() || selection_.Empty()) return;
  const std::optional<double> percent = NEStretchForm().Execute();
  // The dialog's 50..200 percent becomes a ratio of 0.5..2; for example, 150 gives 1.5.
  if (percent) StretchSelection(*percent / 100.0);
}

bool TNoteEditor::SelectAfterStep(bool undone) {
  // The note under the mouse may have gone with the step, so it is cleared.
  noteUnderMouse_ = nullptr;
  if (undone) {
    // A paste or a duplicate taken back gives back the selection it replaced. The step's own notes are
    // gone; the notes selected before it are in the notes again as they were right after it.
    const auto before = selectionsBefore_.find(journal_.StepCount() + 1);
    if (before != selectionsBefore_.end()) {
      const TPtr<TNotes>& notes = journal_.GetNotes();
      // Only stored pointers found in this set are kept. A stored note that is gone is dropped
      // without being read.
      const std::unordered_set<const TNote*> present(notes->notes.begin(), notes->notes.end());
      std::vector<TNote*> kept;
      for (TNote* n : before->second)
        if (present.count(n)) kept.push_back(n);
      selection_.Apply(kept, TSelectMode::Replace);
      selectedNote_ = selection_.Count() == 1 ? kept.front() : nullptr;
      // True tells the caller that the selection came from the remembered one.
      return true;
    }
  }
  // Otherwise the step's own notes are selected: all of them when it touched many, else its one
  // note.
  if (journal_.LastStepWasMany()) {
    selection_.Apply(journal_.LastNotes(), TSelectMode::Replace);
    selectedNote_ = selection_.Count() == 1 ? journal_.LastNotes().front() : nullptr;
  } else {
    SelectOnly(journal_.GetLastNote());
  }
  return false;
}

void TNoteEditor::Redo() {
  if (Busy() || !journal_.CanRedo()) return;
  bool done = false;
  ChangeNotes([&] { done = editing_.Redo(); });
  if (!done) return;
  SelectAfterStep(false);
  GrowExtent();
  // The visible notes are gathered after the extent grows and again after ShowNote, so the redraw
  // uses the list for the view as ShowNote left it.
  view_.CollectVisibleNotes();
  if (selectedNote_) ShowNote(selectedNote_, true);
  view_.CollectVisibleNotes();
  UpdateCursor();
  Redraw();
}

// --- the menu ---

void TNoteEditor::BuildSelectionActions(QMenu* edit) {
  doRedo = AddAction(edit, "doRedo", Tr("noteeditor", "Повторить"), Tr("noteeditor", "Повторить отменённое действие"),
                     QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { Redo(); });
  // Redo answers both Ctrl+Y and Ctrl+Shift+Z; setShortcuts replaces the single shortcut AddAction
  // set.
  doRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  edit->addSeparator();
  doCut = AddAction(edit, "doCut", Tr("noteeditor", "Вырезать"), Tr("noteeditor", "Вырезать выделенные ноты"),
                    QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CutSelection(); });
  doCopy = AddAction(edit, "doCopy", Tr("noteeditor", "Копировать"), Tr("noteeditor", "Копировать выделенные ноты"),
                     QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopySelection(); });
  doPaste = AddAction(edit, "doPaste", Tr("noteeditor", "Вставить"), Tr("noteeditor", "Вставить ноты у курсора проигрывания"),
                      QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste(); });
  doDuplicate = AddAction(edit, "doDuplicate", Tr("noteeditor", "Дублировать"), Tr("noteeditor", "Копия выделенных нот следом за ними, на целое число тактов или шагов сетки позже"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this] { DuplicateSelection(); });
  edit->addSeparator();
  doSelectAll = AddAction(edit, "doSelectAll", Tr("noteeditor", "Выделить все"), Tr("noteeditor", "Выделить все ноты"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [this] { SelectAll(); });
  doSelectNone = AddAction(edit, "doSelectNone", Tr("noteeditor", "Снять выделение"), Tr("noteeditor", "Снять выделение"),
                           QKeySequence(Qt::Key_Escape), [this] { SelectNone(); });
  edit->addSeparator();
  // The moves sit in a submenu. The arrows step by one grid step or one semitone, and Shift with
  // an arrow moves by an octave of 12 keys.
  QMenu* move = edit->addMenu(SelText(Tr("noteeditor", "Сдвинуть")));
  doMoveLeft = AddAction(move, "doMoveLeft", Tr("noteeditor", "Раньше на шаг"), Tr("noteeditor", "Сдвинуть выделенные ноты раньше на шаг сетки"),
                         QKeySequence(Qt::Key_Left), [this] { MoveSelection(-Grid().Step(), 0); });
  doMoveRight = AddAction(move, "doMoveRight", Tr("noteeditor", "Позже на шаг"), Tr("noteeditor", "Сдвинуть выделенные ноты позже на шаг сетки"),
                          QKeySequence(Qt::Key_Right), [this] { MoveSelection(Grid().Step(), 0); });
  doMoveUp = AddAction(move, "doMoveUp", Tr("noteeditor", "Выше на полутон"), Tr("noteeditor", "Сдвинуть выделенные ноты выше на полутон"),
                       QKeySequence(Qt::Key_Up), [this] { MoveSelection(0, 1); });
  doMoveDown = AddAction(move, "doMoveDown", Tr("noteeditor", "Ниже на полутон"), Tr("noteeditor", "Сдвинуть выделенные ноты ниже на полутон"),
                         QKeySequence(Qt::Key_Down), [this] { MoveSelection(0, -1); });
  doOctaveUp = AddAction(move, "doOctaveUp", Tr("noteeditor", "Выше на октаву"), Tr("noteeditor", "Сдвинуть выделенные ноты выше на октаву"),
                         QKeySequence(Qt::SHIFT | Qt::Key_Up), [this] { MoveSelection(0, 12); });
  doOctaveDown = AddAction(move, "doOctaveDown", Tr("noteeditor", "Ниже на октаву"), Tr("noteeditor", "Сдвинуть выделенные ноты ниже на октаву"),
                           QKeySequence(Qt::SHIFT | Qt::Key_Down), [this] { MoveSelection(0, -12); });
  doStretch = AddAction(edit, "doStretch", Tr("noteeditor", "Растянуть по времени..."), Tr("noteeditor", "Растянуть выделенные ноты по времени"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] { AskStretchSelection(); });
}
