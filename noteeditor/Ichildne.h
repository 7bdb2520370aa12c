// The note editor's window: a piano roll of 84 semitone rows over time, drawn over the document's GS
// spectrum when it has one (spectrum mode) or over a plain background (MIDI-only mode), with the keyboard
// on the left, the time line above, the two scroll bars with their zoom buttons and the status line.
//
// The arithmetic of the view (coordinates, scroll bars, zoom, the visible notes, the spectrum bitmap) is
// noteview::TNoteView; the window mirrors it into its widgets and paints what it computes.
#pragma once

#include <QColor>
#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/DrawingHelpers.h"
#include "app/iMDIchld.h"
#include "core/Quantize.h"
#include "noteeditor/journal/NoteEditing.h"
#include "noteeditor/journal/TNoteProcessor.h"
#include "noteeditor/selection/EditGrid.h"
#include "noteeditor/selection/NoteSelection.h"
#include "noteeditor/selection/SelectionEdits.h"
#include "noteeditor/selection/TapTempo.h"
#include "noteeditor/view/NoteView.h"
#include "noteeditor/view/ScorePreview.h"
#include "platform/base/Message.h"
#include "platform/forms/FormWindow.h"
#include "platform/base/Translation.h"

class QAction;
class QActionGroup;
class QTimer;
class QWheelEvent;
class QMouseEvent;
class QMenu;
class QMenuBar;
class QScrollBar;
class QToolBar;
class QToolButton;
class QPushButton;
class QFrame;
class QLabel;
class QVBoxLayout;
class QCheckBox;
class QComboBox;
class TPaintBox;
class TStatusLine;
class hNEData;
class TMidData;
class hfguess;
namespace controls {
class TFormStorage;
class TQtPlacementForm;
}  // namespace controls

inline constexpr platform::TText kNoteEditorWriteErrorCaption = RZ_TEXT("noteeditor", "Ошибка записи файла Редактор Radedeza");
inline constexpr platform::TText kNoteEditorMidiErrorCaption = RZ_TEXT("noteeditor", "Ошибка окна MIDI");
inline constexpr const char* kNoteEditorSection = "NoteEditor";
inline constexpr int kNoteEditorStorageVersion = 1;
inline constexpr int kPianoBoxWidth = 53;
inline constexpr platform::TText kNoteEditorPlayErrorCaption = RZ_TEXT("noteeditor", "Ошибка проигрывания MIDI");
// The last field of the status line while several notes are selected.
inline constexpr platform::TText kSelectedNotesText = RZ_TEXT("noteeditor", "Выделено нот: %1");
// The head start of the audio window in synchronous play, in milliseconds.
inline constexpr uint32_t kNoteEditorSyncWaitMs = 300;

// The editor's tools and the cursor kinds of the mouse over its rows.
enum TNoteEditorTool : int { ntEdit = 0, ntErase = 1, ntPlay = 2 };
enum TNoteEditorCursor : int {
  ncOutside = 0,   // edit tool, outside the paint box or below the rows
  ncEmpty = 1,     // edit tool, an empty place
  ncStartEdge = 2,
  ncBody = 3,
  ncEndEdge = 4,
  ncMoving = 5,    // moving a whole note
  ncSizing = 6,    // moving a start or an end
  ncErase = 7,
  ncPlay = 8,
};

class TNoteEditor : public TMDIChild {
public:
  explicit TNoteEditor(const TPtr<TWinData>& document);
  ~TNoteEditor() override;

  // The time extent, the first view (zoom 4 px a column, rows 8 px high, at the start and the top), the
  // colours and the layout.
  void Setup();

  bool WriteTo(const std::string& path) override;
  bool ExportTo(const std::string& path, bool& handled) override;
  bool CanTranscribe() override { return false; }
  bool AskToSave() override { return true; }
  // The whole tool bar, the keyboard with the rows of two octaves, the time line, the scroll bar and the
  // status line.
  QSize LeastArrangedSize() const override;

  hNEData* Data() const;
  noteview::TNoteView& View() { return view_; }
  TNoteProcessor& Journal() { return journal_; }
  bool SpectrumMode() const { return view_.SpectrumMode(); }

  // Layout and redraw.
  void UpdateLayout();
  void Redraw();
  // Colours of the plugin's scheme: palette, spectrum, note boxes and play position; then a redraw.
  void ApplyColors();
  void BuildSpectrumPalette();

  // Zoom, keeping the centre of the view.
  void ZoomXInBtnClick();
  void ZoomXOutBtnClick();
  void ZoomYInBtnClick();
  void ZoomYOutBtnClick();
  void doZoomInExecute();
  void doZoomOutExecute();
  void ZoomInBtnClick();
  void ZoomOutBtnClick();
  // Enables the two zoom actions while the view can still grow or shrink.
  void UpdateActions();

  // Painting (the paint boxes' handlers; clip in the box's coordinates).
  void MainPaintBoxPaint(QPainter& canvas, const QRect& clip);
  void PaintNotesOverSpectrum(QPainter& canvas);
  void PaintNotesMidiOnly(QPainter& canvas);
  // Each visible note's pitch bend over it (NoteEditorBends.cpp).
  void PaintBends(QPainter& canvas);
  // The score "Save as" writes of the notes, over them when its action is on (NoteEditorScorePreview.cpp):
  // its grid and bar lines, and each note as written in the colour of its staff and voice.
  void PaintScorePreview(QPainter& canvas);
  void BuildScorePreviewAction(QMenu* menu);
  bool ScorePreviewShown() const { return doScorePreview && doScorePreview->isChecked(); }
  void PianoPaintBoxPaint(QPainter& canvas, const QRect& clip);
  void TimeLinePaintBoxPaint(QPainter& canvas, const QRect& clip);

  // The note boxes: a frame over [start, end] on the key's row, hidden outside the visible time range.
  void ShowNoteBox(int32_t start, int32_t end, int key, bool sounding, QWidget* box, TShapeLook& shape);
  void ShowSelectedBox(TNote* note, QWidget* box, TShapeLook& shape);
  void UpdateNoteBoxes();
  // The status line.
  void ShowNoteStatus(int32_t start, int32_t end, int key, const TNote& note);
  void ShowEmptyStatus(const TNote* note);

  TNote* SelectedNote() const { return selectedNote_; }
  void SetSelectedNote(TNote* note);

  // The selection: the notes the edits of many notes act on. The selected note of a click, a drag or a
  // new note is its only member; a box, a key, a stretch of the time line or "Выделить все" choose many.
  const TNoteSelection& Selection() const { return selection_; }
  size_t SelectedCount() const { return selection_.Count(); }
  void SelectNotes(const std::vector<TNote*>& notes, TSelectMode mode);
  void SelectAll();
  void SelectNone();
  // A click on a key of the keyboard: every note of the key (Shift adds them).
  void SelectKey(int key, bool add);
  // A drag over the time line: the notes that start within (Shift adds them).
  void SelectStartingIn(int64_t t1, int64_t t2, bool add);
  bool IsBanding() const { return bandState_ == 2; }
  // The rubber band in the paint box's coordinates (empty unless banding).
  QRect BandRect() const;
  // The arrow keys' step and the grid's snapping (the grid itself comes with the tempo's beats).
  TEditGrid Grid() const;

  // The edits of the selection, each one undo step; nothing without a selection or during a drag.
  void DeleteSelection();
  void MuteSelection();
  void MoveSelection(int64_t dt, int dk);
  void ResizeSelection(int64_t dStart, int64_t dEnd);
  void StretchSelection(double ratio);
  void DuplicateSelection();
  void CutSelection();
  void CopySelection();
  // Pastes the clipboard's notes (this program's own record, else a MIDI file) at the play cursor.
  void Paste();
  // The time a paste puts the first note at: the play position while playing, else the left of the view.
  int64_t PasteTime();
  // The note dialog on one note, the selection's attributes dialog on more.
  void EditSelection();
  // Asks for a ratio (50 % to 200 %) and stretches the selection's times by it.
  void AskStretchSelection();
  // Does again what the last undo took back.
  void Redo();

  // Editing with the mouse and keys.
  void SetTool(int tool);
  int Tool() const { return tool_; }
  int PreviousTool() const { return previousTool_; }
  bool CreateNotesMode() const { return createNotes_; }
  bool GlueMode() const { return glue_; }
  void SetCreateNotesMode(bool on);
  void SetGlueMode(bool on);
  void UpdateCursor();
  int CursorKind() const { return cursorKind_; }
  int HitZone(const TNote* note, int x, int y) const;
  void BeginDrag();
  void EndDrag();
  bool IsDragging() const { return dragState_ != 0; }
  void CheckAutoScroll();
  void AutoScrollStep(int direction);
  int AutoScrollDirection() const { return autoScrollDirection_; }
  void AutoScrollTimerTimer();
  void CreateNoteAtMouse();
  void DeleteNote(TNote* note);
  void ToggleMute(TNote* note);
  void EditNote(TNote* note);
  void Undo();
  void ShowNote(TNote* note, bool select);
  TNote* NoteUnderMouse() const { return noteUnderMouse_; }
  // The mouse over the main paint box (the note boxes and the play position let it through), in its
  // coordinates; buttons held after the event.
  void MainPaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void MainPaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y);
  void MainPaintBoxMouseUp(Qt::MouseButtons buttons, int x, int y);
  // A turn of the wheel (delta 120 a notch); with Ctrl the vertical bar moves, otherwise the horizontal.
  void MouseWheel(int delta, bool ctrl);
  void FormKeyUp(int key, Qt::KeyboardModifiers modifiers);

  // Scrolls the view so that time t (and the key's row) shows, t a tenth of the width from the left.
  void FollowTo(int64_t t, int key);

  // The time grid of bars and beats (the document's tempo map): drawn over the picture with the bar numbers
  // on the time line when shown; with snapping on, a drag puts the dragged start or end (or the moved
  // note's start) on the grid's nearest line unless Ctrl is held while dragging.
  // The map is the document's own, not a copy (a map read from a file may hold millions of knots), valid
  // until the document's map changes.
  const TempoMap& GridMap() const;
  bool GridShown() const { return gridShown_; }
  void SetGridShown(bool on);
  bool Snapping() const { return snapping_; }
  void SetSnapping(bool on);
  GridDivision GridChoice() const { return gridChoice_; }
  void SetGridChoice(GridDivision grid);
  // A drag's time put on the grid when snapping is on and Ctrl is not held.
  int64_t SnapDragTime(int64_t t) const;
  void PaintGrid(QPainter& canvas);
  void PaintBarNumbers(QPainter& canvas, int width);
  // The quantise dialog over the selected notes, or every note when none is selected; one undo step.
  void AskQuantize();
  bool QuantizeNotes(const QuantizeSettings& settings);
  // The tempo and time signature dialog, and a tap of the beat while playing: they set the document's map;
  // notes keep their times.
  void AskTempoAndMeter();
  void TapTempo();
  void SetGridMap(const TempoMap& map);
  // Beat tracking found no steady beat in the recording (the document says so): a bar under the tool bar
  // says that the tempo and meter are the settings' and offers the tempo and time signature dialog, and the
  // status line's last field says it while no note is shown. Both go once a tempo is set.
  void UpdateBeatNotice();
  bool NoSteadyBeat() const;

  // Playback through the program's MIDI player.
  void PlayRange(int fromMs, int toMs, int speed);
  // The visible stretch; with several notes selected (and selectionAlone) those notes alone.
  void PlayScreen(int speed, bool selectionAlone = true);
  void StartPlay(bool all, int speed);
  void StopPlay(bool withWave);
  void SyncPlay();
  void OnPlayTick();
  void ShowPlayPosition();
  void PlayNote(TNote* note);
  bool IsSynchronous() const { return synchronous_; }
  bool IsFollowing() const { return follow_; }
  // WM_PLAY_TICK, WM_PLAY_END and WM_PLAYER_TAKEN.
  void Dispatch(const platform::Message& message);
  platform::WindowHandle Handle() const { return formWindow_.Handle(); }
  // The player's position in samples.
  int64_t PlayPositionSamples();

  // A new MIDI window of the edited notes; the editor's MIDI file header properties.
  void doGenerateMIDIExecute();
  void doMIDIPropertiesExecute();

  TPaintBox* MainPaintBox = nullptr;
  TPaintBox* SelectedNoteBox = nullptr;
  TPaintBox* MovingNoteBox = nullptr;
  QWidget* PlayPositionShape = nullptr;
  TPaintBox* PianoPaintBox = nullptr;
  TPaintBox* TimeLinePaintBox = nullptr;
  QWidget* EditPanel = nullptr;
  QWidget* RightPanel = nullptr;
  QScrollBar* ScrollBarX = nullptr;
  QScrollBar* ScrollBarY = nullptr;
  QToolButton* ZoomXInBtn = nullptr;
  QToolButton* ZoomXOutBtn = nullptr;
  QToolButton* ZoomYInBtn = nullptr;
  QToolButton* ZoomYOutBtn = nullptr;
  TStatusLine* StatusLine = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* ZoomInBtn = nullptr;
  QToolButton* ZoomOutBtn = nullptr;
  QToolButton* ColorSetupBtn = nullptr;
  QToolButton* SaveMIDIBtn = nullptr;
  QToolButton* UndoBtn = nullptr;
  QToolButton* EditModeBtn = nullptr;
  QToolButton* EraseModeBtn = nullptr;
  QToolButton* NewNoteAttrBtn = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QToolButton* PlayModeBtn = nullptr;
  QMenuBar* MenuBar = nullptr;
  QAction* doZoomIn = nullptr;
  QAction* doZoomOut = nullptr;
  QAction* doGenerateMIDI = nullptr;
  QAction* doMIDIProperties = nullptr;
  QAction* doScorePreview = nullptr;
  // The score of the notes as last laid out, and what it was laid out of (the notes, the grid, whether a
  // transcription), so that a paint lays it out again only after a change.
  noteview::TScorePreview scorePreview_;
  uint64_t scorePreviewStamp_ = 0;
  QAction* doUndo = nullptr;
  QAction* doEditNote = nullptr;
  QAction* doDeleteNote = nullptr;
  QAction* doMuteNote = nullptr;
  QAction* doEditMode = nullptr;
  QAction* doDeleteMode = nullptr;
  QAction* doPlayMode = nullptr;
  QAction* doNewNoteMode = nullptr;
  QAction* doGlueMode = nullptr;
  QAction* doEditNAttr = nullptr;
  QAction* doEditColors = nullptr;
  QAction* doPlayScreen = nullptr;
  QAction* doPlayScreenSlowly = nullptr;
  QAction* doSyncPlay = nullptr;
  QAction* doPlayAll = nullptr;
  QAction* doRedo = nullptr;
  QAction* doSelectAll = nullptr;
  QAction* doSelectNone = nullptr;
  QAction* doCut = nullptr;
  QAction* doCopy = nullptr;
  QAction* doPaste = nullptr;
  QAction* doDuplicate = nullptr;
  QAction* doStretch = nullptr;
  QAction* doMoveLeft = nullptr;
  QAction* doMoveRight = nullptr;
  QAction* doMoveUp = nullptr;
  QAction* doMoveDown = nullptr;
  QAction* doOctaveUp = nullptr;
  QAction* doOctaveDown = nullptr;
  QTimer* AutoScrollTimer = nullptr;
  QMenu* ViewMenu = nullptr;
  QAction* doShowGrid = nullptr;
  QAction* doTempoMeter = nullptr;
  QAction* doTapTempo = nullptr;
  QAction* doQuantize = nullptr;
  QPushButton* SnapBtn = nullptr;
  QFrame* BeatNotice = nullptr;
  QLabel* BeatNoticeLabel = nullptr;
  QPushButton* BeatNoticeBtn = nullptr;
  QComboBox* GridBox = nullptr;

  TShapeLook SelectedNoteShape;
  TShapeLook MovingNoteShape;
  QImage PianoImage;

  controls::TFormStorage& FormStorage1() { return *storage_; }

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  void BuildForm();
  void BuildActions();
  void UpdateStatus();
  // The selected note, dropped when it is no longer in the edited notes.
  TNote* LiveSelected();
  void AfterNotesChanged();
  // Runs a change of the notes while this window's running playback holds still: the player walks the
  // notes on its timer thread, so it is paused for the change (a dialog's included) and resumed after it
  // at the same place (the pause lets the sounding notes go); in a synchronous play the audio window holds
  // with it.
  void ChangeNotes(const std::function<void()>& change);
  bool HoldPlayback();
  void ResumePlayback();
  QAction* AddAction(QMenu* menu, const char* name, const char* caption, const char* hint, const QKeySequence& key,
                     std::function<void()> execute);
  // The bars follow the view; then everything is drawn again.
  void SyncScrollBars();
  void AfterViewChange();
  // The selected note becomes the selection's only member (none for null).
  void SelectOnly(TNote* note);
  // After a change of the notes: the selection keeps only notes still in them.
  void DropGoneSelected();
  // After an undo or a redo: the notes of a step of many notes become the selection, else the note the
  // step was about (none after a creation taken back) is the selected note. A paste or a duplicate taken
  // back gives back the selection it replaced (then true).
  bool SelectAfterStep(bool undone);
  // Keeps the selection before the newest step (a paste or a duplicate) for its undo.
  void RememberSelectionBefore(const std::vector<TNote*>& notes);

  // True while a drag of any kind runs or the journal holds a group: the edits of the selection wait.
  bool Busy() const;
  // The time extent grows when notes went past its end.
  void GrowExtent();
  // The selected notes in note order; the selection's change and what follows it.
  std::vector<TNote*> SelectedNotes() const { return selection_.Notes(); }
  void AfterSelectionEdit(bool changed);
  void BuildSelectionActions(QMenu* edit);
  void BuildGridActions(QMenu* edit);
  void BuildGridTools();
  void BuildBeatNotice(QVBoxLayout* layout);
  void FrameSelectedNotes(QPainter& canvas);
  void PaintBand(QPainter& canvas);
  void BeginBand(TSelectMode mode);
  void EndBand();
  void BeginSelectionDrag();
  void EndSelectionDrag();
  // Notes a drag has pressed on stay at the press until the mouse leaves it (dragX0_, dragLeftPress_).
  void HoldDragAtPress();
  // The offset the selection drag would apply now (Shift held keeps the time).
  TMoveOffset SelectionDragOffset() const;
  void PianoMouseDown(QMouseEvent* event);
  void TimeLineMouse(QMouseEvent* event, int phase);

  forms::TFormWindow formWindow_;
  TNoteProcessor journal_;
  TNoteEditing editing_;
  noteview::TNoteView view_;
  TPtr<hfguess> spectrum_;
  TNote* selectedNote_ = nullptr;
  TNoteSelection selection_;
  // The rubber band: 0 none, 1 pressed on an empty place, 2 dragged (past a few pixels).
  int bandState_ = 0;
  TSelectMode bandMode_ = TSelectMode::Replace;
  int bandX0_ = 0, bandY0_ = 0;
  Qt::KeyboardModifiers pressModifiers_;
  // The drag of a selected note that moves or stretches the whole selection.
  bool selectionDrag_ = false;
  TNote* selectionGrab_ = nullptr;
  bool shiftHeld_ = false;
  bool ctrlHeld_ = false;
  bool gridShown_ = false;
  bool snapping_ = false;
  GridDivision gridChoice_;
  mutable TempoMap steadyGrid_;  // GridMap's steady grid of a document without a map of its own
  QuantizeSettings quantize_;
  TTapTempo taps_;
  // The drag over the time line: its first x, -1 when none.
  int rulerX0_ = -1;
  int rulerX1_ = -1;
  // What the screen's play plays while several notes are selected: a copy of them alone.
  TPtr<TNotes> playSelection_;
  // The selection before each paste or duplicate, by the number of journal steps after it.
  std::map<size_t, std::vector<TNote*>> selectionsBefore_;
  bool rulerAdd_ = false;
  bool updating_ = false;
  bool setUp_ = false;
  int tool_ = ntEdit;
  int previousTool_ = ntEdit;
  bool createNotes_ = false;
  bool glue_ = false;
  bool synchronous_ = false;
  bool follow_ = false;
  bool usedPlayer_ = false;
  bool waveHeld_ = false;
  int mouseX_ = -1;
  int mouseY_ = -1;
  TNote* noteUnderMouse_ = nullptr;
  int cursorKind_ = -1;
  int dragState_ = 0;
  TDragKind dragKind_ = dgMoveNote;
  int64_t grabOffset_ = 0;
  int grabOffsetY_ = 0;
  // Where a drag of notes was pressed, and whether the mouse has left that place since. While snapping is
  // on, notes stay where they are until it has: a click selects a note and must not put it on the grid.
  int dragX0_ = 0, dragY0_ = 0;
  bool dragLeftPress_ = true;
  TNoteSpan newSpan_;
  int autoScrollDirection_ = 0;
  std::unique_ptr<controls::TQtPlacementForm> placementForm_;
  std::unique_ptr<controls::TFormStorage> storage_;
};

TNoteEditor* OpenNoteEditorWindow(const TPtr<TWinData>& document);

// The colour of the pitch bends drawn over the notes: apart from the selection's colour (a scheme colour)
// and readable over the background (a scheme colour).
QColor BendInk(uint32_t selected, uint32_t background);

// Makes the shell open note-editor documents in this window, and transcriptions as scores.
void InstallNoteEditor();

// A new note editor over a recognition's notes (which it takes, with their GS source and name), with the
// bars shown and snapping on: how "Ноты и партитура" opens its result.
TNoteEditor* OpenScoreEditor(const TPtr<TMidData>& transcription);

// A new MIDI document of a copy of the editor's notes (with its GS source and name), opened in a MIDI
// window; failures are shown under "Ошибка окна MIDI".
void MakeMidiFromNoteEditor(const TPtr<hNEData>& document);

// Applies the colour scheme again in every open note editor.
void RefreshNoteEditors();
