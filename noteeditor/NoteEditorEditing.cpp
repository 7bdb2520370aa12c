// How the user edits in the note editor's window: the tools, the cursor over the notes, the mouse mapped
// onto the edit operations (every change through the journal), the moving box of a drag with its
// automatic scrolling, undo that first shows what it takes back, the wheel and the keys; and playback
// through the program's MIDI player with the play-position line.
#include <QAction>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "app/Ibackgnd.h"
#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "app/iChildW.h"
#include "audio/NotesPlayer.h"
#include "audio/PlayMessages.h"
#include "audio/ZuziMidiOut.h"
#include "core/NoSteadyBeat.h"
#include "documents/TGSData.h"
#include "documents/TQUILState.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/NEDialogs.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/journal/EditGeometry.h"
#include "platform/base/Clock.h"
#include "platform/forms/Guard.h"
#include "platform/base/Translation.h"
#include "noteeditor/StatusLine.h"

using platform::Tr;

namespace {

Qt::CursorShape CursorOfKind(int kind) {
  switch (kind) {
    case ncOutside: return Qt::ForbiddenCursor;
    case ncStartEdge:
    case ncEndEdge:
    case ncSizing: return Qt::SizeHorCursor;
    case ncBody:
    case ncMoving: return Qt::DragMoveCursor;
    case ncErase: return Qt::PointingHandCursor;
    case ncPlay: return Qt::ForbiddenCursor;
    default: return Qt::ArrowCursor;
  }
}

QString StatusText(const char* text) { return QString::fromUtf8(text); }
// How far the mouse moves from the press before a press on an empty place becomes a rubber band, and a
// press on a note a drag that snaps it to the grid.
constexpr int kBandStart = 3;

int64_t SamplesToMs(int64_t samples) { return samples * 1000 / noteview::kSampleRate; }
int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

TWaveChild* SourceWaveWindow() {
  TQUILState* list = GetQUILState();
  return list ? dynamic_cast<TWaveChild*>(list->GetSourceWaveWindow()) : nullptr;
}

}  // namespace

// --- selection, tools, cursor ---

TNote* TNoteEditor::LiveSelected() {
  if (selectedNote_ && selectedNote_->owner != journal_.GetNotes().Get()) {
    selection_.Remove(selectedNote_);
    selectedNote_ = nullptr;
  }
  return selectedNote_;
}

void TNoteEditor::SetTool(int tool) {
  if (tool_ == ntPlay && tool != ntPlay) StopPlay(true);
  if (tool_ == ntPlay || tool != ntPlay)
    tool_ = tool;
  else
    StartPlay(false, 100);
  if (tool_ != ntPlay) previousTool_ = tool_;
  UpdateCursor();
  Redraw();
}

void TNoteEditor::SetCreateNotesMode(bool on) {
  createNotes_ = on;
  UpdateActions();
}

void TNoteEditor::SetGlueMode(bool on) {
  glue_ = on;
  UpdateActions();
}

int TNoteEditor::HitZone(const TNote* note, int x, int y) const {
  if (!note || view_.YToKey(y) != note->key) return hzNone;
  return NoteHitZone(view_.SampleToX(note->StartTime()), view_.SampleToX(note->EndTime()),
                     view_.SampleToX(view_.Length()), x);
}

void TNoteEditor::UpdateCursor() {
  noteUnderMouse_ = view_.NoteAt(mouseX_, mouseY_);
  int kind = ncEmpty;
  if (tool_ == ntEdit) {
    const int rowsBottom = std::min(view_.RowHeight() * noteview::kRows, MainPaintBox->height());
    if (mouseX_ < 0 || mouseX_ >= MainPaintBox->width() || mouseY_ < 0 || mouseY_ >= rowsBottom) {
      kind = ncOutside;
    } else if (dragState_ || selectionDrag_) {
      kind = dragKind_ == dgMoveNote ? ncMoving : ncSizing;
    } else {
      int zone = HitZone(noteUnderMouse_, mouseX_, mouseY_);
      // The selected note wins over notes drawn above it.
      if (TNote* selected = LiveSelected()) {
        const int selectedZone = HitZone(selected, mouseX_, mouseY_);
        if (selectedZone != hzNone) {
          noteUnderMouse_ = selected;
          zone = selectedZone;
        }
      }
      kind = zone == hzStart ? ncStartEdge : zone == hzBody ? ncBody : zone == hzEnd ? ncEndEdge : ncEmpty;
    }
  } else {
    kind = tool_ == ntErase ? ncErase : ncPlay;
  }
  if (kind != cursorKind_) {
    cursorKind_ = kind;
    const QCursor cursor(CursorOfKind(kind));
    MainPaintBox->setCursor(cursor);
    SelectedNoteBox->setCursor(cursor);
    MovingNoteBox->setCursor(cursor);
    RefreshScreenCursor();
  }
}

// --- the mouse ---

void TNoteEditor::MainPaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
  UpdateCursor();
  if (tool_ == ntEdit) {
    pressModifiers_ = modifiers;
    const bool shift = modifiers & Qt::ShiftModifier, ctrl = modifiers & Qt::ControlModifier;
    if (button == Qt::LeftButton) {
      // A press on an empty place starts a rubber band; without a drag it is the click it always was.
      if (shift && ctrl) {
        if (noteUnderMouse_)
          SelectNotes({noteUnderMouse_}, TSelectMode::Toggle);
        else if (cursorKind_ != ncOutside && !Busy())
          BeginBand(TSelectMode::Toggle);
      } else if (shift) {
        if (noteUnderMouse_)
          PlayNote(noteUnderMouse_);
        else if (cursorKind_ != ncOutside && !Busy())
          BeginBand(TSelectMode::Add);
      } else if (ctrl) {
        if (noteUnderMouse_)
          ToggleMute(noteUnderMouse_);
        else if (cursorKind_ != ncOutside && !Busy())
          BeginBand(TSelectMode::Toggle);
        else
          SetSelectedNote(nullptr);
      } else if (noteUnderMouse_) {
        if (selection_.Count() > 1 && selection_.Contains(noteUnderMouse_))
          BeginSelectionDrag();
        else
          BeginDrag();
      } else if (cursorKind_ != ncOutside && !Busy()) {
        BeginBand(TSelectMode::Replace);
      } else {
        SetSelectedNote(nullptr);
        if (createNotes_) CreateNoteAtMouse();
      }
    } else if (button == Qt::RightButton && noteUnderMouse_) {
      if (selection_.Count() > 1 && selection_.Contains(noteUnderMouse_))
        EditSelection();
      else
        EditNote(noteUnderMouse_);
    }
  } else if (tool_ == ntErase) {
    MainPaintBoxMouseMove(button == Qt::LeftButton ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(button), x, y);
  }
}

void TNoteEditor::MainPaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
  if (bandState_ == 1 && (std::abs(x - bandX0_) >= kBandStart || std::abs(y - bandY0_) >= kBandStart)) bandState_ = 2;
  if (bandState_ == 2) MainPaintBox->update();
  if ((dragState_ || selectionDrag_) && (std::abs(x - dragX0_) >= kBandStart || std::abs(y - dragY0_) >= kBandStart))
    dragLeftPress_ = true;
  UpdateNoteBoxes();
  UpdateCursor();
  if (tool_ == ntEdit && dragState_) CheckAutoScroll();
  if (tool_ == ntErase && (buttons & Qt::LeftButton)) DeleteNote(noteUnderMouse_);
}

void TNoteEditor::MainPaintBoxMouseUp(Qt::MouseButtons buttons, int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
  if (tool_ == ntEdit && !(buttons & Qt::LeftButton) && dragState_) {
    UpdateCursor();
    EndDrag();
  }
  if (!(buttons & Qt::LeftButton) && bandState_) EndBand();
  if (!(buttons & Qt::LeftButton) && selectionDrag_) {
    UpdateCursor();
    EndSelectionDrag();
  }
}

void TNoteEditor::BeginDrag() {
  TNote* note = noteUnderMouse_;
  if (!note || !editing_.BeginDrag(note)) return;
  dragState_ = 1;
  SelectOnly(note);
  HoldDragAtPress();
  newSpan_ = TNoteSpan{note->StartTime(), note->EndTime(), note->key};
  grabOffset_ = static_cast<int64_t>(view_.XToSample(mouseX_)) - note->StartTime();
  grabOffsetY_ = mouseY_ - view_.KeyToY(note->key) - view_.RowHeight() / 2;
  dragKind_ = cursorKind_ == ncStartEdge ? dgMoveStart : cursorKind_ == ncEndEdge ? dgMoveEnd : dgMoveNote;
  UpdateNoteBoxes();
  UpdateCursor();
}

void TNoteEditor::HoldDragAtPress() {
  dragX0_ = mouseX_;
  dragY0_ = mouseY_;
  // Without snapping the pressed note follows the mouse exactly, so it stays put until the mouse moves.
  dragLeftPress_ = !snapping_;
}

void TNoteEditor::UpdateStatus() {
  if (selection_.Count() > 1 && tool_ != ntErase) {
    // Several notes: the note under the mouse, and in the last field how many are selected.
    ShowEmptyStatus(noteUnderMouse_);
    StatusLine->SetText(7, StatusText(kSelectedNotesText.Shown()).arg(selection_.Count()));
    return;
  }
  TNote* shown = nullptr;
  if (tool_ == ntEdit) {
    shown = LiveSelected() ? selectedNote_ : noteUnderMouse_;
  } else if (tool_ == ntErase) {
    shown = noteUnderMouse_;
  } else {
    shown = LiveSelected();
  }
  ShowEmptyStatus(shown);
  // With no note to show, the last field says what the grid stands on.
  if (!shown && NoSteadyBeat()) StatusLine->SetText(7, StatusText(kNoSteadyBeatText.Shown()));
}

void TNoteEditor::EndDrag() {
  UpdateNoteBoxes();
  dragState_ = 0;
  const bool changed = editing_.EndDrag(dragKind_, newSpan_, cursorKind_ != ncOutside, glue_);
  MovingNoteBox->hide();
  AutoScrollTimer->stop();
  autoScrollDirection_ = 0;
  if (changed) {
    view_.CollectVisibleNotes();
    UpdateCursor();
    Redraw();
  } else {
    UpdateNoteBoxes();
    UpdateActions();
  }
}

void TNoteEditor::CheckAutoScroll() {
  autoScrollDirection_ = ::AutoScrollDirection(mouseX_, mouseY_, MainPaintBox->width(), MainPaintBox->height());
  if (autoScrollDirection_ != 0) {
    if (!AutoScrollTimer->isActive()) AutoScrollTimer->start();
  } else {
    AutoScrollTimer->stop();
  }
}

void TNoteEditor::AutoScrollTimerTimer() {
  if (!dragState_) {
    AutoScrollTimer->stop();
    return;
  }
  AutoScrollStep(autoScrollDirection_);
}

void TNoteEditor::AutoScrollStep(int direction) {
  const noteview::TScrollBar& x = view_.BarX();
  const noteview::TScrollBar& y = view_.BarY();
  switch (direction) {
    case 1: view_.SetBarXPosition(x.position - x.small); break;
    case 2: view_.SetBarXPosition(x.position + x.small); break;
    case 3: view_.SetBarYPosition(y.position - y.small); break;
    case 4: view_.SetBarYPosition(y.position + y.small); break;
    default: return;
  }
  AfterViewChange();
}

// --- the edits ---

void TNoteEditor::AfterNotesChanged() {
  view_.CollectVisibleNotes();
  UpdateCursor();
  Redraw();
}

void TNoteEditor::CreateNoteAtMouse() {
  if (cursorKind_ != ncEmpty) return;
  TNote* note = editing_.CreateNoteAt(view_.XToSample(mouseX_), view_.YToKey(mouseY_), glue_);
  if (!note) return;
  SelectOnly(note);
  AfterNotesChanged();
}

void TNoteEditor::DeleteNote(TNote* note) {
  bool deleted = false;
  ChangeNotes([&] { deleted = editing_.DeleteNote(note); });
  if (!deleted) return;
  if (note == selectedNote_) selectedNote_ = nullptr;
  selection_.Remove(note);
  if (note == noteUnderMouse_) noteUnderMouse_ = nullptr;
  AfterNotesChanged();
}

void TNoteEditor::ToggleMute(TNote* note) {
  // A note muted while it sounds would never be let go (a muted note's end is not sent): the hold lets
  // every sounding note go.
  bool toggled = false;
  ChangeNotes([&] { toggled = editing_.ToggleMute(note); });
  if (!toggled) return;
  Redraw();
}

void TNoteEditor::EditNote(TNote* note) {
  if (!note || editing_.IsBusy() || note->owner != journal_.GetNotes().Get()) return;
  SelectOnly(note);
  UpdateNoteBoxes();
  bool changed = false;
  ChangeNotes([&] { changed = editing_.EditNote(note, [](TNote& n) { return EditNoteAttributes(&n); }); });
  if (changed) AfterNotesChanged();
}

void TNoteEditor::ChangeNotes(const std::function<void()>& change) {
  const bool held = HoldPlayback();
  try {
    change();
  } catch (...) {
    if (held) forms::Guarded(kNoteEditorPlayErrorCaption.Shown(), [this] { ResumePlayback(); });
    throw;
  }
  if (held) ResumePlayback();
}

bool TNoteEditor::HoldPlayback() {
  waveHeld_ = false;
  if (tool_ != ntPlay || !usedPlayer_) return false;
  ZuziMidiOut& zuzi = GetZuziMidiOut();
  if (zuzi.GetOwner() != Handle() || zuzi.Player().GetState() != TNotesPlayer::npPlaying) return false;
  zuzi.Pause(Handle());
  if (synchronous_) {
    TWaveChild* wave = SourceWaveWindow();
    if (wave && wave->PlayFlags().playing) {
      wave->Pause();
      waveHeld_ = true;
    }
  }
  return true;
}

void TNoteEditor::ResumePlayback() {
  const bool wave = waveHeld_;
  waveHeld_ = false;
  ZuziMidiOut& zuzi = GetZuziMidiOut();
  // Something may have ended the playback meanwhile (the end of a dialog's wait, another window).
  if (tool_ != ntPlay || zuzi.GetOwner() != Handle() || zuzi.Player().GetState() != TNotesPlayer::npPaused) return;
  const TNotesPlayer& player = zuzi.Player();
  if (player.GetPositionUnits() >= std::min(player.GetRangeEndUnits(), player.GetLength())) {
    // Nothing is left to play after the change: the playback ends as at the end of its notes.
    StopPlay(false);
    SetTool(previousTool_);
    if (wave)
      if (TWaveChild* w = SourceWaveWindow()) w->PlaySelection(false);
    return;
  }
  const bool ok = RunReported(kNoteEditorPlayErrorCaption.Shown(), [&] {
    zuzi.Resume(Handle());
    if (wave)
      if (TWaveChild* w = SourceWaveWindow()) w->PlaySelection(false);
  });
  if (!ok) StopPlay(true);
}

void TNoteEditor::ShowNote(TNote* note, bool select) {
  if (note) {
    view_.MakeVisible((static_cast<int64_t>(note->StartTime()) + note->EndTime()) / 2, note->key);
    SyncScrollBars();
  }
  // A note of a selection of several keeps the selection.
  if (select && !(note && selection_.Count() > 1 && selection_.Contains(note))) SelectOnly(note);
  UpdateNoteBoxes();
}

void TNoteEditor::Undo() {
  if (!journal_.CanUndo() || selectionDrag_ || bandState_) return;
  bool inNotes = false;
  TNote* note = journal_.PeekUndo(inNotes);
  // A step of many notes is taken back at once: its newest note says little about where it lies.
  if (journal_.NextUndoIsMany() || view_.IsNoteVisible(note)) {
    editing_.Undo();
    const bool restored = SelectAfterStep(true);
    view_.CollectVisibleNotes();
    if (!restored && (selectedNote_ || !journal_.LastStepWasMany())) ShowNote(selectedNote_, true);
    view_.CollectVisibleNotes();
    UpdateCursor();
    Redraw();
  } else {
    // Far out of view: the first undo only shows what the next one takes back.
    ShowNote(note, inNotes);
    Redraw();
  }
}

// --- wheel and keys ---

void TNoteEditor::MouseWheel(int delta, bool ctrl) {
  if (ctrl) {
    const noteview::TScrollBar& bar = view_.BarY();
    if (!bar.visible) return;
    view_.SetBarYPosition(WheelScrollPosition(bar.position, delta, bar.page));
  } else {
    const noteview::TScrollBar& bar = view_.BarX();
    if (!bar.visible) return;
    view_.SetBarXPosition(WheelScrollPosition(bar.position, delta, bar.page));
  }
  AfterViewChange();
}

void TNoteEditor::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  forms::Guarded("", [&] { MouseWheel(delta, ctrl); });
  event->accept();
}

void TNoteEditor::FormKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad's plus zooms in when released. Its minus reaches the zoom-out action's "-" shortcut when
  // pressed (the shortcut map takes a keypad key for the plain one), so it is not handled twice here.
  if (key == Qt::Key_Plus && (modifiers & Qt::KeypadModifier) && doZoomIn->isEnabled()) doZoomIn->trigger();
}

void TNoteEditor::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) forms::Guarded("", [&] { FormKeyUp(event->key(), event->modifiers()); });
  TMDIChild::keyReleaseEvent(event);
}

// --- playback ---

int64_t TNoteEditor::PlayPositionSamples() {
  const TNotesPlayer& player = GetZuziMidiOut().Player();
  const int64_t ms = static_cast<int64_t>(player.GetPositionUnits()) * 1000 / std::max<int64_t>(player.GetBaseRate(), 1);
  return ms * noteview::kSampleRate / 1000;
}

void TNoteEditor::PlayRange(int fromMs, int toMs, int speed) {
  hNEData* neData = Data();
  if (!neData || !neData->notes) throw std::runtime_error(kNoDataText);
  usedPlayer_ = true;
  ZuziMidiOut& player = GetZuziMidiOut();
  player.PlayAtSpeed(Handle(), playSelection_ ? playSelection_ : neData->notes, speed, true);
  player.SetLoopStart(Handle(), fromMs);
  player.SetLoopEnd(Handle(), toMs);
  player.Seek(Handle(), fromMs);
  ShowPlayPosition();
}

void TNoteEditor::PlayScreen(int speed, bool selectionAlone) {
  playSelection_ = TPtr<TNotes>();
  if (selectionAlone && selection_.Count() > 1) {
    // Several notes selected: the screen's play plays them alone, from the first one's start to the last
    // one's end, on a copy (the player walks its notes on its own thread while the edits go on).
    const std::vector<TNote*> notes = SelectedNotes();
    std::vector<TNotes::TNewNote> entries;
    int64_t from = INT64_MAX, to = 0;
    for (const TNote* n : notes) {
      entries.push_back({n->StartTime(), n->EndTime(), n->key, n->volume, n->program, n->track, n->channel});
      from = std::min<int64_t>(from, n->StartTime());
      to = std::max<int64_t>(to, n->EndTime());
    }
    TPtr<TNotes> copy = TPtr<TNotes>::New();
    const std::vector<TNote*> made = copy->NewNotes(entries);
    for (size_t i = 0; i < made.size(); ++i) {
      made[i]->flags.store(notes[i]->flags.load() & ~nfPlaying);
      made[i]->bend = notes[i]->bend;
    }
    playSelection_ = copy;
    PlayRange(ClampInt(SamplesToMs(from)), ClampInt(SamplesToMs(to)), speed);
    return;
  }
  PlayRange(ClampInt(SamplesToMs(view_.XToSample(0))), ClampInt(SamplesToMs(view_.XToSample(MainPaintBox->width()))),
            speed);
}

void TNoteEditor::StartPlay(bool all, int speed) {
  const bool ok = RunReported(kNoteEditorPlayErrorCaption.Shown(), [&] {
    if (tool_ == ntPlay && synchronous_) {
      if (TWaveChild* wave = SourceWaveWindow()) wave->Stop();
    }
    if (all) {
      playSelection_ = TPtr<TNotes>();
      PlayRange(0, ClampInt(SamplesToMs(view_.Length())), speed);
      view_.ScrollToTime(0);
      SyncScrollBars();
    } else {
      PlayScreen(speed);
    }
    GetZuziMidiOut().Resume(Handle());
    tool_ = ntPlay;
    synchronous_ = false;
    follow_ = all;
    UpdateCursor();
  });
  if (!ok) {
    tool_ = previousTool_;
    UpdateCursor();
  }
  Redraw();
}

void TNoteEditor::StopPlay(bool withWave) {
  if (tool_ != ntPlay) return;
  if (usedPlayer_) GetZuziMidiOut().Stop(Handle());
  if (synchronous_ && withWave) {
    if (TWaveChild* wave = SourceWaveWindow()) wave->Stop();
    synchronous_ = false;
  }
  tool_ = previousTool_;
  UpdateCursor();
  ShowPlayPosition();
  Redraw();
}

void TNoteEditor::SyncPlay() {
  hNEData* neData = Data();
  const TPtr<TGSData> gs = neData ? neData->source : TPtr<TGSData>();
  TWaveChild* wave = FindSourceWaveWindow(gs);
  if (!wave) return;
  const bool ok = RunReported(kNoteEditorPlayErrorCaption.Shown(), [&] {
    PlayScreen(100, false);
    if (gs) {
      const int64_t begin = static_cast<int64_t>(gs->begin) + view_.XToSample(0);
      const int64_t end = std::min<int64_t>(gs->end, static_cast<int64_t>(gs->begin) + view_.XToSample(MainPaintBox->width()));
      wave->Stop();
      wave->SelectAndCue(ClampInt(begin), ClampInt(end));
    } else {
      wave->Stop();
      wave->Pause();
    }
    platform::Sleep(kNoteEditorSyncWaitMs);
    PlayModeBtn->setDown(true);
    GetZuziMidiOut().Resume(Handle());
    wave->PlaySelection(false);
    tool_ = ntPlay;
    synchronous_ = true;
    follow_ = false;
    UpdateCursor();
  });
  if (!ok) {
    tool_ = previousTool_;
    UpdateCursor();
  }
  Redraw();
}

void TNoteEditor::OnPlayTick() {
  if (tool_ != ntPlay) return;
  ZuziMidiOut& zuzi = GetZuziMidiOut();
  // A tick queued before another window took the player is not about these notes.
  if (!usedPlayer_ || zuzi.GetOwner() != Handle()) return;
  zuzi.Player().UpdatePosition();
  const int width = MainPaintBox->width();
  const int x = view_.SampleToX(PlayPositionSamples());
  if (follow_ && x >= width * 9 / 10 && !view_.IsScrolledToEnd()) {
    view_.ScrollToTime(view_.XToSample(x - width / 10));
    AfterViewChange();
  }
  ShowPlayPosition();
}

void TNoteEditor::ShowPlayPosition() {
  if (tool_ == ntPlay && usedPlayer_) {
    const int x = std::clamp(view_.SampleToX(PlayPositionSamples()), -10, MainPaintBox->width() + 10);
    // The line ends with the lowest row, above whatever of the paint box lies below the rows.
    const int rowsBottom = std::clamp(view_.KeyToY(0) + view_.RowHeight(), 0, MainPaintBox->height());
    PlayPositionShape->setGeometry(x, 0, 2, rowsBottom);
    PlayPositionShape->show();
    PlayPositionShape->raise();
  } else {
    PlayPositionShape->hide();
  }
}

void TNoteEditor::PlayNote(TNote* note) {
  if (!note) return;
  usedPlayer_ = true;
  GetZuziMidiOut().PlayNote(Handle(), *note);
}

void TNoteEditor::Dispatch(const platform::Message& message) {
  switch (message.message) {
    case WM_PLAY_TICK:
      OnPlayTick();
      break;
    case WM_PLAY_END:
      StopPlay(false);
      SetTool(previousTool_);
      break;
    case WM_PLAYER_TAKEN:
      SetTool(previousTool_);
      break;
    default:
      break;
  }
}
