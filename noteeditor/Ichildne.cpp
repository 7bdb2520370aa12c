/*
 * Runs the note editor's window for one document: the constructor takes the document's spectrum
 * and notes into a journal shared by the editing and view objects, then builds the menus, tool
 * bar, paint boxes, scroll bars, status line and stored placement. Setup must run once after
 * construction, as OpenNoteEditorWindow arranges; until it sets setUp_, resizes, cursor and
 * overlay updates and status refreshes are skipped or reduced. Every view change goes through
 * view_, after which AfterViewChange copies the view's bar state to the scroll bars under the
 * updating_ flag and repaints. Saving picks the editor's own format, MIDI or sheet music from the
 * path and filter; free functions at the end open editor and score windows, make MIDI documents
 * and recolour every open editor.
 */
#include "noteeditor/Ichildne.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "app/DocumentShell.h"
#include "app/DocumentWindowSupport.h"
#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "app/ScoreCommand.h"
#include "app/ToolBarGlyphs.h"
#include "app/iMidiProp.h"
#include "audio/NotesPlayer.h"
#include "audio/ZuziMidiOut.h"
#include "controls/ZxPlacement.h"
#include "core/Iregistry.h"
#include "core/halgdat.h"
#include "core/ProductInfo.h"
#include "documents/TMidData.h"
#include "documents/hNEData.h"
#include "noteeditor/EditorSaveFormat.h"
#include "noteeditor/NEDialogs.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/PianoPicture.h"
#include "noteeditor/StatusLine.h"
#include "platform/forms/Guard.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// Every caption in this file goes through here, so UTF-8 text, such as the Russian strings from
// Tr, reaches Qt intact.
QString Q(const char* text) { return QString::fromUtf8(text); }

// Buttons take no focus, so a click leaves the keyboard focus where it was. Auto-raise draws them
// flat until the mouse is over them.
QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(Q(text));
  button->setToolTip(Q(hint));
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  return button;
}

// The handler runs inside forms::Guarded, as every handler this file connects does; context ends
// the connection when that object is destroyed.
void OnClick(QToolButton* button, QObject* context, std::function<void()> click) {
  QObject::connect(button, &QToolButton::clicked, context, [click] { forms::Guarded("", click); });
}

// A layout keeps room for a widget hidden this way, so its neighbours do not move when it is
// hidden or shown.
void KeepPlaceWhenHidden(QWidget* widget) {
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

// A box over the main paint box that lets the mouse through to it.
TPaintBox* MakeOverlay(QWidget* parent, const char* name) {
  // Translucent and without a system background, the box paints only its own frame over the main
  // box. Being transparent for mouse events, every click and move still reaches the main box. It
  // starts hidden and is shown where a note needs its frame.
  auto* box = new TPaintBox(parent, name);
  box->setAttribute(Qt::WA_OpaquePaintEvent, false);
  box->setAttribute(Qt::WA_NoSystemBackground);
  box->setAttribute(Qt::WA_TranslucentBackground);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->hide();
  return box;
}

// Captions of the status line's eight sections, paired index by index with kStatusWidths;
// BuildForm's loop reads all eight from both.
constexpr platform::TText kStatusSections[8] = {RZ_TEXT("noteeditor", "Заглушена"), RZ_TEXT("noteeditor", "Время:"), RZ_TEXT("noteeditor", "Нота:"), RZ_TEXT("noteeditor", "Громк:"), RZ_TEXT("noteeditor", "Длит:"), RZ_TEXT("noteeditor", "Канал:"), RZ_TEXT("noteeditor", "Трек:"), RZ_TEXT("noteeditor", "Инструмент:")};
// Widths in pixels of each status section, in the same order as kStatusSections.
const int kStatusWidths[8] = {50, 130, 100, 80, 120, 80, 85, 250};

}  // namespace

// editing_ and view_ are both built on journal_, so an edit made through one is seen by the other.
// Window messages given to formWindow_ are passed on to Dispatch.
TNoteEditor::TNoteEditor(const TPtr<TWinData>& document)
    : TMDIChild(document),
      formWindow_([this](const platform::Message& message) { Dispatch(message); }),
      editing_(journal_, document.Get()),
      view_(journal_) {
  SetHelpContext(20000);
  // A save with no extension typed gets ".wne", and the name field opens on that pattern.
  SaveDlg.DefaultExt = "wne";
  SaveDlg.FileName = "*.wne";
  // The editor's own files, MIDI files and sheet music: a save writes the kind its name or its type says.
  SaveDlg.Filter = EditorSaveFilter();
  SaveDlg.Title = Tr("noteeditor", "Сохранить файлы Редактор Radedeza");
  setMinimumSize(250, 120);
  setFocusPolicy(Qt::StrongFocus);
  // Data() is null when the document is not a note editor document; the spectrum is then taken
  // only if that document has a source.
  hNEData* neData = Data();
  if (neData && neData->source) spectrum_ = neData->source->spectrum;
  if (neData) journal_.SetNotes(neData->notes);
  // The status line exists only after BuildForm, so the size below can read its length; the window
  // is never narrower than 760 pixels.
  BuildForm();
  // Wide enough for the whole status line, its last field ("Инструмент: ...") included.
  resize(std::max(760, StatusLine->length()), 520);
}

// The stored placement gets its end-of-form step first. The player is stopped for this window's
// handle only when this window used it, so another window's playback goes on.
TNoteEditor::~TNoteEditor() {
  if (storage_) storage_->FormDestroy();
  if (usedPlayer_) GetZuziMidiOut().Stop(Handle());
}

// dynamic_cast gives null when the document is of another kind, and every caller checks for that.
// const_cast lets this const method call Document().
hNEData* TNoteEditor::Data() const { return dynamic_cast<hNEData*>(const_cast<TNoteEditor*>(this)->Document().Get()); }

// The shortcut works only while focus is in this editor or its children, so two open editors do
// not fight over the same keys. The action is also added to the window itself, which keeps its
// shortcut live when menu is null. An empty key sequence leaves the action with no shortcut.
QAction* TNoteEditor::AddAction(QMenu* menu, const char* name, const char* caption, const char* hint,
                                const QKeySequence& key, std::function<void()> execute) {
  auto* action = new QAction(Q(caption), this);
  action->setObjectName(name);
  action->setToolTip(Q(hint));
  action->setStatusTip(Q(hint));
  if (!key.isEmpty()) action->setShortcut(key);
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(action, &QAction::triggered, this, [execute] { forms::Guarded("", execute); });
  if (menu) menu->addAction(action);
  addAction(action);
  return action;
}

// Lays the window out top to bottom: menu bar, tool bar, beat notice, a three-by-three grid for
// keyboard, time line, note area and scroll bars, then the status line. The status line's stored
// sections are loaded last.
void TNoteEditor::BuildForm() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  MenuBar = new QMenuBar(this);
  // BuildActions must come before the tool bar: the buttonActions table below reads doEditColors
  // and the other actions, which would still be null otherwise.
  BuildActions();
  layout->setMenuBar(MenuBar);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setIconSize(QSize(16, 16));
  ZoomInBtn = MakeToolButton(ToolBar1, "ZoomInBtn", Tr("noteeditor", "Увеличить"), Tr("noteeditor", "Увеличить масштаб нотного редактора"));
  ZoomOutBtn = MakeToolButton(ToolBar1, "ZoomOutBtn", Tr("noteeditor", "Уменьшить"), Tr("noteeditor", "Уменьшить масштаб нотного редактора"));
  ColorSetupBtn = MakeToolButton(ToolBar1, "ColorSetupBtn", Tr("noteeditor", "Цвета"), Tr("noteeditor", "Настроить цветовую схему нотного редактора"));
  SaveMIDIBtn = MakeToolButton(ToolBar1, "SaveMIDIBtn", "MIDI", Tr("noteeditor", "Создать MIDI-файл из текущего содержимого редактора"));
  UndoBtn = MakeToolButton(ToolBar1, "UndoBtn", Tr("noteeditor/undo", "Отменить"), Tr("noteeditor", "Отменить последнее действие"));
  EditModeBtn = MakeToolButton(ToolBar1, "EditModeBtn", Tr("noteeditor", "Правка"), Tr("noteeditor", "Включить режим редактирования"));
  EraseModeBtn = MakeToolButton(ToolBar1, "EraseModeBtn", Tr("noteeditor", "Стереть"), Tr("noteeditor", "Включить режим стирания"));
  NewNoteAttrBtn = MakeToolButton(ToolBar1, "NewNoteAttrBtn", Tr("noteeditor", "Параметры"), Tr("noteeditor", "Редактировать параметры новой ноты"));
  CheckBox1 = new QCheckBox(Q(Tr("noteeditor", "Создавать Ноты")), ToolBar1);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setFocusPolicy(Qt::NoFocus);
  CheckBox2 = new QCheckBox(Q(Tr("noteeditor", "Склеивать")), ToolBar1);
  CheckBox2->setObjectName("CheckBox2");
  CheckBox2->setFocusPolicy(Qt::NoFocus);
  PlayModeBtn = MakeToolButton(ToolBar1, "PlayModeBtn", Tr("noteeditor", "Играть"), Tr("noteeditor", "Режим проигрывания"));
  const std::pair<QToolButton*, TToolGlyph> glyphs[] = {
      {ZoomInBtn, TToolGlyph::ZoomIn},       {ZoomOutBtn, TToolGlyph::ZoomOut},
      {ColorSetupBtn, TToolGlyph::Colours},  {SaveMIDIBtn, TToolGlyph::MakeMidi},
      {UndoBtn, TToolGlyph::Undo},           {EditModeBtn, TToolGlyph::EditMode},
      {EraseModeBtn, TToolGlyph::EraseMode}, {NewNoteAttrBtn, TToolGlyph::NoteAttributes},
      {PlayModeBtn, TToolGlyph::PlayMode}};
  // Each tool button shows its glyph; the texts set above remain as the buttons' text.
  for (const auto& [button, glyph] : glyphs) ShowGlyph(button, glyph);
  // Three groups split by separators: view and file buttons, edit tools with their two check
  // boxes, and play mode. The grid tools are added after them.
  for (QWidget* w : std::initializer_list<QWidget*>{ZoomInBtn, ZoomOutBtn, ColorSetupBtn, SaveMIDIBtn, UndoBtn})
    ToolBar1->addWidget(w);
  ToolBar1->addSeparator();
  for (QWidget* w : std::initializer_list<QWidget*>{EditModeBtn, EraseModeBtn, NewNoteAttrBtn, CheckBox1, CheckBox2})
    ToolBar1->addWidget(w);
  ToolBar1->addSeparator();
  ToolBar1->addWidget(PlayModeBtn);
  BuildGridTools();
  OnClick(ZoomInBtn, this, [this] { ZoomInBtnClick(); });
  OnClick(ZoomOutBtn, this, [this] { ZoomOutBtnClick(); });
  const std::pair<QToolButton*, QAction*> buttonActions[] = {
      {ColorSetupBtn, doEditColors}, {SaveMIDIBtn, doGenerateMIDI}, {UndoBtn, doUndo},
      {EditModeBtn, doEditMode},     {EraseModeBtn, doDeleteMode},  {NewNoteAttrBtn, doEditNAttr},
      {PlayModeBtn, doPlayMode}};
  // Each button triggers its menu action, so a click and the menu item run the same handler. The
  // pointer is copied into a so the lambda captures it by value.
  for (const auto& [button, action] : buttonActions) {
    QAction* a = action;
    QObject::connect(button, &QToolButton::clicked, this, [a] { a->trigger(); });
  }
  // Checkable, so UpdateActions can show the current tool as pressed.
  for (QToolButton* b : {EditModeBtn, EraseModeBtn, PlayModeBtn}) b->setCheckable(true);
  // clicked fires only on a user's click, not on setChecked, so UpdateActions can set the boxes
  // without calling these handlers again.
  QObject::connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { SetCreateNotesMode(on); });
  QObject::connect(CheckBox2, &QCheckBox::clicked, this, [this](bool on) { SetGlueMode(on); });
  layout->addWidget(ToolBar1);
  BuildBeatNotice(layout);

  // Column 0 holds the keyboard, column 1 the time line and note area, and column 2 the vertical
  // bar. Row 2 holds the horizontal bar across all three columns.
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);

  // TopPanel: the time line over the rows, beside the keyboard's width.
  TimeLinePaintBox = new TPaintBox(this, "TimeLinePaintBox");
  TimeLinePaintBox->setFixedHeight(30);
  TimeLinePaintBox->onPaint = [this](QPainter& p, const QRect& clip) { TimeLinePaintBoxPaint(p, clip); };
  // One handler serves all three mouse phases: 0 for press, 1 for move and 2 for release.
  TimeLinePaintBox->onMouseDown = [this](QMouseEvent* e) { TimeLineMouse(e, 0); };
  TimeLinePaintBox->onMouseMove = [this](QMouseEvent* e) { TimeLineMouse(e, 1); };
  TimeLinePaintBox->onMouseUp = [this](QMouseEvent* e) { TimeLineMouse(e, 2); };
  grid->addWidget(TimeLinePaintBox, 0, 1);

  PianoPaintBox = new TPaintBox(this, "PianoPaintBox");
  // kPianoBoxWidth is also the bottom panel's left margin, so the horizontal bar starts under the
  // note area and not under the keys.
  PianoPaintBox->setFixedWidth(kPianoBoxWidth);
  PianoPaintBox->onPaint = [this](QPainter& p, const QRect& clip) { PianoPaintBoxPaint(p, clip); };
  PianoPaintBox->onMouseDown = [this](QMouseEvent* e) { PianoMouseDown(e); };
  grid->addWidget(PianoPaintBox, 1, 0);

  EditPanel = new QWidget(this);
  EditPanel->setObjectName("EditPanel");
  auto* editLayout = new QVBoxLayout(EditPanel);
  editLayout->setContentsMargins(0, 0, 0, 0);
  MainPaintBox = new TPaintBox(EditPanel, "MainPaintBox");
  MainPaintBox->setMinimumSize(16, 16);
  // With tracking on, moves arrive with no button held, so the cursor can follow the mouse over
  // notes.
  MainPaintBox->setMouseTracking(true);
  MainPaintBox->onPaint = [this](QPainter& p, const QRect& clip) { MainPaintBoxPaint(p, clip); };
  // Before Setup the view has no extent yet, so a resize is ignored; Setup ends by laying out with
  // the box's size at that moment.
  MainPaintBox->onResize = [this] {
    if (setUp_) UpdateLayout();
  };
  MainPaintBox->onMouseDown = [this](QMouseEvent* e) {
    // The modifier flags are stored before each handler runs, so the handlers and the code they
    // call read the state of this event.
    ctrlHeld_ = e->modifiers() & Qt::ControlModifier;
    MainPaintBoxMouseDown(e->button(), e->modifiers(), e->position().toPoint().x(), e->position().toPoint().y());
  };
  MainPaintBox->onMouseMove = [this](QMouseEvent* e) {
    shiftHeld_ = e->modifiers() & Qt::ShiftModifier;
    ctrlHeld_ = e->modifiers() & Qt::ControlModifier;
    MainPaintBoxMouseMove(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
  };
  MainPaintBox->onMouseUp = [this](QMouseEvent* e) {
    shiftHeld_ = e->modifiers() & Qt::ShiftModifier;
    ctrlHeld_ = e->modifiers() & Qt::ControlModifier;
    MainPaintBoxMouseUp(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
  };
  MainPaintBox->onWheel = [this](int delta, bool ctrl) { MouseWheel(delta, ctrl); };
  // Fires every 100 ms once something starts it; each tick runs AutoScrollTimerTimer inside
  // Guarded.
  AutoScrollTimer = new QTimer(this);
  AutoScrollTimer->setObjectName("AutoScrollTimer");
  AutoScrollTimer->setInterval(100);
  QObject::connect(AutoScrollTimer, &QTimer::timeout, this, [this] { forms::Guarded("", [this] { AutoScrollTimerTimer(); }); });
  editLayout->addWidget(MainPaintBox);
  // The overlays and play line are children of the main box, so their geometry is in its
  // coordinates and they clip to it.
  SelectedNoteBox = MakeOverlay(MainPaintBox, "SelectedNoteBox");
  SelectedNoteBox->onPaint = [this](QPainter& p, const QRect&) { PaintShapeFrame(p, SelectedNoteBox->rect(), SelectedNoteShape); };
  MovingNoteBox = MakeOverlay(MainPaintBox, "MovingNoteBox");
  MovingNoteBox->onPaint = [this](QPainter& p, const QRect&) { PaintShapeFrame(p, MovingNoteBox->rect(), MovingNoteShape); };
  // A 2-pixel-wide line, placed, sized and shown by ShowPlayPosition during playback.
  PlayPositionShape = new QWidget(MainPaintBox);
  PlayPositionShape->setObjectName("PlayPositionShape");
  PlayPositionShape->setAttribute(Qt::WA_TransparentForMouseEvents);
  PlayPositionShape->setAutoFillBackground(true);
  PlayPositionShape->setGeometry(0, 0, 2, 10);
  PlayPositionShape->hide();
  grid->addWidget(EditPanel, 1, 1);

  RightPanel = new QWidget(this);
  RightPanel->setObjectName("RightPanel");
  // 18 pixels, the same as the square zoom buttons below the bar.
  RightPanel->setFixedWidth(18);
  auto* rightLayout = new QVBoxLayout(RightPanel);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  ScrollBarY = new QScrollBar(Qt::Vertical, RightPanel);
  ScrollBarY->setObjectName("ScrollBarY");
  ZoomYOutBtn = MakeToolButton(RightPanel, "ZoomYOutBtn", "-", Tr("noteeditor", "Уменьшить высоту нот"));
  ZoomYInBtn = MakeToolButton(RightPanel, "ZoomYInBtn", "+", Tr("noteeditor", "Увеличить высоту нот"));
  for (QToolButton* b : {ZoomYOutBtn, ZoomYInBtn}) b->setFixedSize(18, 18);
  ShowGlyph(ZoomYOutBtn, TToolGlyph::Minus, 12);
  ShowGlyph(ZoomYInBtn, TToolGlyph::Plus, 12);
  // A hidden bar keeps its place, so that the zoom buttons stay at the panel's end.
  KeepPlaceWhenHidden(ScrollBarY);
  rightLayout->addWidget(ScrollBarY, 1);
  rightLayout->addWidget(ZoomYOutBtn);
  rightLayout->addWidget(ZoomYInBtn);
  grid->addWidget(RightPanel, 1, 2);

  auto* bottom = new QWidget(this);
  bottom->setObjectName("BottomMainPanel");
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(kPianoBoxWidth, 0, 0, 0);
  bottomLayout->setSpacing(0);
  ScrollBarX = new QScrollBar(Qt::Horizontal, bottom);
  ScrollBarX->setObjectName("ScrollBarX");
  ZoomXInBtn = MakeToolButton(bottom, "ZoomXInBtn", "+", Tr("noteeditor", "Растянуть по времени"));
  ZoomXOutBtn = MakeToolButton(bottom, "ZoomXOutBtn", "-", Tr("noteeditor", "Сжать по времени"));
  for (QToolButton* b : {ZoomXInBtn, ZoomXOutBtn}) b->setFixedSize(18, 18);
  ShowGlyph(ZoomXInBtn, TToolGlyph::Plus, 12);
  ShowGlyph(ZoomXOutBtn, TToolGlyph::Minus, 12);
  KeepPlaceWhenHidden(ScrollBarX);
  bottomLayout->addWidget(ScrollBarX, 1);
  bottomLayout->addWidget(ZoomXInBtn);
  bottomLayout->addWidget(ZoomXOutBtn);
  // The bottom strip is as tall as its 18-pixel buttons.
  bottom->setFixedHeight(18);
  grid->addWidget(bottom, 2, 0, 1, 3);
  // Only the note area's row and column stretch, so extra window space goes to the notes and the
  // keyboard and time line keep their fixed sizes.
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid, 1);

  StatusLine = new TStatusLine(this);
  for (int i = 0; i < 8; ++i) StatusLine->AddSection(Q(kStatusSections[i]), kStatusWidths[i]);
  // The status line is one text line tall, plus 8 pixels.
  StatusLine->setFixedHeight(StatusLine->fontMetrics().height() + 8);
  layout->addWidget(StatusLine);

  OnClick(ZoomXInBtn, this, [this] { ZoomXInBtnClick(); });
  OnClick(ZoomXOutBtn, this, [this] { ZoomXOutBtnClick(); });
  OnClick(ZoomYInBtn, this, [this] { ZoomYInBtnClick(); });
  OnClick(ZoomYOutBtn, this, [this] { ZoomYOutBtnClick(); });
  // SyncScrollBars sets the bars' values, which emits valueChanged; updating_ drops those signals
  // so the view's own position is not fed back into it. A user's scroll moves the view, then syncs
  // the bars and repaints.
  QObject::connect(ScrollBarX, &QScrollBar::valueChanged, this, [this](int value) {
    if (updating_) return;
    forms::Guarded("", [&] {
      view_.SetBarXPosition(value);
      AfterViewChange();
    });
  });
  QObject::connect(ScrollBarY, &QScrollBar::valueChanged, this, [this](int value) {
    if (updating_) return;
    forms::Guarded("", [&] {
      view_.SetBarYPosition(value);
      AfterViewChange();
    });
  });

  PianoImage = MakePianoPicture();

  // The status line's sections come back from the last run.
  placementForm_ = std::make_unique<controls::TQtPlacementForm>(this, false, controls::TFormStyle::fsMDIChild);
  storage_ = std::make_unique<controls::TFormStorage>(placementForm_.get());
  controls::TFormStorage& s = *storage_;
  s.IniFileName = std::string(kRegistryRootKey) + ProductString;
  s.IniSection = kNoteEditorSection;
  s.SetUseRegistry(true);
  s.SetRegistryRoot(controls::TFormPlacement::prCurrentUser);
  s.SetVersion(kNoteEditorStorageVersion);
  s.SetOptions({});
  s.RegistryStorePath = GetZuziReg().StorePath();
  // The status line's sections are the only property stored.
  s.SetStoredProps({"StatusLine.Sections"});
  // The stored sections bring back their widths; their texts are the last window's last note, so this
  // window's own status takes their place before they are shown.
  s.OnRestorePlacement = [this](controls::TFormPlacement&) {
    // Before Setup the view has no note under the mouse to describe, so the empty status fills the
    // sections.
    if (setUp_)
      UpdateStatus();
    else
      ShowEmptyStatus(nullptr);
    StatusLine->ApplySections();
  };
  s.Loaded();
}

// Runs once after construction. The extent is computed first because the editing object takes its
// length from it, and the view is set up with the main box's current size. setUp_ is set before
// ApplyColors and UpdateLayout so their repaint includes the cursor, overlays and play line.
void TNoteEditor::Setup() {
  view_.ComputeExtent(spectrum_.Get());
  editing_.SetLength(view_.Length());
  SelectOnly(nullptr);
  tool_ = previousTool_ = ntEdit;
  dragState_ = 0;
  createNotes_ = glue_ = synchronous_ = false;
  cursorKind_ = -1;
  BuildSpectrumPalette();
  view_.Setup(MainPaintBox->width(), MainPaintBox->height());
  // The notes are in view from the start: the view keeps the middle of the keys they use in its middle
  // (the top octaves are seldom where a melody lies).
  if (hNEData* neData = Data(); neData && neData->notes) {
    // low is the lowest key with notes and high the highest. With notes on keys 40 and 60 the home
    // key is 50. With no notes low stays -1 and the view's home key is left as it was.
    int low = -1, high = -1;
    for (int key = 0; key < noteview::kRows; ++key) {
      if (neData->notes->keyMaps[key].notes.empty()) continue;
      if (low < 0) low = key;
      high = key;
    }
    if (low >= 0) view_.SetHomeKey((low + high) / 2);
  }
  // Bars and beats show from the start when the document holds a found map.
  gridShown_ = Data() && Data()->notes && Data()->notes->tempoMap.has_value();
  doShowGrid->setChecked(gridShown_);
  UpdateBeatNotice();
  setUp_ = true;
  ApplyColors();
  UpdateLayout();
}

// Height for 24 note rows plus the fixed parts. With a 10-pixel row height that is 240 pixels,
// plus the menu bar, tool bar, 30-pixel time line, 18-pixel bottom strip and status line. The
// width is the tool bar's preferred width.
QSize TNoteEditor::LeastArrangedSize() const {
  const int rows = 24 * view_.RowHeight();
  const int width = ToolBar1->sizeHint().width();
  const int height = MenuBar->sizeHint().height() + ToolBar1->sizeHint().height() + TimeLinePaintBox->height() + rows +
                     ScrollBarX->parentWidget()->height() + StatusLine->height();
  return QSize(width, height);
}

// The base class writes the file; the wrapper reports any failure under the note editor's write
// caption.
bool TNoteEditor::WriteTo(const std::string& path) {
  return WriteDocumentReported(this, path, kNoteEditorWriteErrorCaption.Shown(),
                               [this](const std::string& p) { return TMDIChild::WriteTo(p); });
}

// handled tells the caller whether this method dealt with the save. It is false only for the
// editor's own format, for which the method also returns false and the caller writes the file
// itself. For every other format, the result is that of the reported run.
bool TNoteEditor::ExportTo(const std::string& path, bool& handled) {
  hNEData* document = Data();
  const TEditorSaveFormat format = EditorSaveFormat(path, SaveDlg.FilterIndex);
  handled = format != TEditorSaveFormat::Own;
  switch (format) {
    case TEditorSaveFormat::Own: return false;
    case TEditorSaveFormat::Refused:
      // Never the editor's bytes under a name that says another kind of file.
      return RunReported(kNoteEditorWriteErrorCaption.Shown(), [&] { throw std::runtime_error(EditorSaveRefusalText(path)); });
    case TEditorSaveFormat::SheetMusic:
      // The durations lie on the grid the editor snaps to.
      return WriteSheetMusicReported(document, document ? document->notes.Get() : nullptr, path,
                                     kNoteEditorWriteErrorCaption.Shown(), GridChoice(), document && document->source);
    case TEditorSaveFormat::Midi:
      // The file "Make MIDI file" and its window's save give, without the window.
      return RunReported(kNoteEditorWriteErrorCaption.Shown(), [&] {
        // Without a document or notes there is nothing to write, and the reported run shows
        // kNoDataText.
        if (!document || !document->notes) throw std::runtime_error(kNoDataText);
        TPtr<TMidData> midi = TPtr<TMidData>::New();
        midi->source = document->source;
        // A copy as "Make MIDI file" takes: its notes in the copy's order give the same bytes.
        midi->notes = CloneNotes(*document->notes);
        midi->WriteFile(path);
      });
  }
  return false;
}

// Spontaneous show events come from the window system, for example when a minimised window comes
// back. Only the application's own show runs the stored placement's show step.
void TNoteEditor::showEvent(QShowEvent* event) {
  TMDIChild::showEvent(event);
  if (!event->spontaneous() && storage_) forms::Guarded("", [this] { storage_->FormShow(); });
}

// The base handler decides whether the close goes ahead; the stored placement is told that
// decision. The player is stopped only for an accepted close.
void TNoteEditor::closeEvent(QCloseEvent* event) {
  TMDIChild::closeEvent(event);
  if (storage_) storage_->FormCloseQuery(event->isAccepted());
  // The player stops only when it plays for this window.
  if (event->isAccepted() && usedPlayer_) GetZuziMidiOut().Stop(Handle());
}

// The previous updating_ value is restored instead of cleared, so a call made inside another
// updating section leaves the flag set for it. The range is set before the value, so a position
// outside the old range is not clamped.
void TNoteEditor::SyncScrollBars() {
  const bool was = updating_;
  updating_ = true;
  const noteview::TScrollBar& x = view_.BarX();
  const noteview::TScrollBar& y = view_.BarY();
  ScrollBarX->setVisible(x.visible);
  SetupScrollBar(ScrollBarX, x.max, x.page, x.large, x.small);
  ScrollBarX->setValue(x.position);
  ScrollBarY->setVisible(y.visible);
  SetupScrollBar(ScrollBarY, y.max, y.page, y.large, y.small);
  ScrollBarY->setValue(y.position);
  updating_ = was;
}

// The view takes the main box's current size before the bars and the picture follow it.
void TNoteEditor::UpdateLayout() {
  view_.Resize(MainPaintBox->width(), MainPaintBox->height());
  AfterViewChange();
}

void TNoteEditor::AfterViewChange() {
  SyncScrollBars();
  Redraw();
}

// Repaints are only scheduled. The cursor, note overlays and play line are placed only after
// Setup, when the view has its extent.
void TNoteEditor::Redraw() {
  MainPaintBox->update();
  PianoPaintBox->update();
  TimeLinePaintBox->update();
  if (!setUp_) return;
  UpdateCursor();
  UpdateNoteBoxes();
  ShowPlayPosition();
}

// Brings every action and button in line with the tool, selection, journal and busy state. Undo
// needs the edit or erase tool; redo and the selection commands also need Busy() to be false.
void TNoteEditor::UpdateActions() {
  doZoomIn->setEnabled(view_.CanZoomIn());
  doZoomOut->setEnabled(view_.CanZoomOut());
  ZoomInBtn->setEnabled(view_.CanZoomIn());
  ZoomOutBtn->setEnabled(view_.CanZoomOut());
  const bool editing = tool_ == ntEdit || tool_ == ntErase;
  doUndo->setEnabled(editing && journal_.CanUndo());
  UndoBtn->setEnabled(doUndo->isEnabled());
  LiveSelected();
  const bool selected = !selection_.Empty();
  for (QAction* a : {doEditNote, doDeleteNote, doMuteNote}) a->setEnabled(selected);
  // With several notes selected the three act on all of them, and say so.
  const bool many = selection_.Count() > 1;
  const std::pair<QAction*, const char*> named[] = {
      {doEditNote, many ? Tr("noteeditor", "Редактировать ноты") : Tr("noteeditor", "Редактировать ноту")},
      {doDeleteNote, many ? Tr("noteeditor", "Стереть ноты") : Tr("noteeditor", "Стереть ноту")},
      {doMuteNote, many ? Tr("noteeditor", "Заглушить(Вернуть) ноты") : Tr("noteeditor", "Заглушить(Вернуть) ноту")}};
  for (const auto& [action, text] : named) {
    action->setText(Q(text));
    action->setToolTip(Q(text));
    action->setStatusTip(Q(text));
  }
  const bool free = !Busy();
  doRedo->setEnabled(editing && free && journal_.CanRedo());
  for (QAction* a : {doCut, doCopy, doDuplicate, doStretch, doMoveLeft, doMoveRight, doMoveUp, doMoveDown, doOctaveUp,
                     doOctaveDown})
    a->setEnabled(selected && free);
  doSelectNone->setEnabled(selected);
  doSelectAll->setEnabled(free);
  doPaste->setEnabled(free);
  doEditMode->setChecked(tool_ == ntEdit);
  doDeleteMode->setChecked(tool_ == ntErase);
  doPlayMode->setChecked(tool_ == ntPlay);
  EditModeBtn->setChecked(tool_ == ntEdit);
  EraseModeBtn->setChecked(tool_ == ntErase);
  PlayModeBtn->setChecked(tool_ == ntPlay);
  // In play mode the button is also held down, not only checked.
  PlayModeBtn->setDown(tool_ == ntPlay);
  doNewNoteMode->setEnabled(tool_ == ntEdit);
  doNewNoteMode->setChecked(createNotes_);
  CheckBox1->setEnabled(tool_ == ntEdit);
  CheckBox1->setChecked(createNotes_);
  doGlueMode->setEnabled(tool_ == ntEdit);
  doGlueMode->setChecked(glue_);
  CheckBox2->setEnabled(tool_ == ntEdit);
  CheckBox2->setChecked(glue_);
  doPlayScreen->setText(Q(tool_ == ntPlay ? Tr("noteeditor", "Стоп") : Tr("noteeditor", "Проиграть экран")));
  doTapTempo->setEnabled(tool_ == ntPlay);
  // Quantize needs a notes list with at least one note; GetNotes() is checked for null before its
  // list is read.
  doQuantize->setEnabled(free && journal_.GetNotes() && !journal_.GetNotes()->notes.empty());
}

void TNoteEditor::BuildActions() {
  QMenu* edit = MenuBar->addMenu(Q(Tr("noteeditor", "&Редактировать")));
  // "Отменить" here undoes, where the dialogs' "Отменить" cancels: a context of its own keeps the two apart.
  doUndo = AddAction(edit, "doUndo", Tr("noteeditor/undo", "Отменить"), Tr("noteeditor", "Отменить последнее действие"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                     [this] { Undo(); });
  // setShortcuts replaces the one key given above, so Ctrl+Z, Ctrl+Backspace and Alt+Backspace all
  // undo.
  doUndo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Backspace),
                        QKeySequence(Qt::ALT | Qt::Key_Backspace)});
  // E, Delete and M act on the selected note, or on every note of a selection of several.
  doEditNote = AddAction(edit, "doEditNote", Tr("noteeditor", "Редактировать ноту"), Tr("noteeditor", "Редактировать ноту"), QKeySequence(Qt::Key_E),
                         [this] {
                           // A single note, or no selection beyond the live note, gets the
                           // one-note dialog. Otherwise, including when no live note is selected,
                           // the selection's version runs.
                           if (LiveSelected() && selection_.Count() <= 1)
                             EditNote(LiveSelected());
                           else
                             EditSelection();
                         });
  doDeleteNote = AddAction(edit, "doDeleteNote", Tr("noteeditor", "Стереть ноту"), Tr("noteeditor", "Стереть ноту"), QKeySequence(Qt::Key_Delete),
                           [this] {
                             if (LiveSelected() && selection_.Count() <= 1)
                               DeleteNote(LiveSelected());
                             else
                               DeleteSelection();
                           });
  doMuteNote = AddAction(edit, "doMuteNote", Tr("noteeditor", "Заглушить(Вернуть) ноту"), Tr("noteeditor", "Заглушить(Вернуть) ноту"), QKeySequence(Qt::Key_M),
                         [this] {
                           if (LiveSelected() && selection_.Count() <= 1)
                             ToggleMute(LiveSelected());
                           else
                             MuteSelection();
                         });
  BuildSelectionActions(edit);
  BuildGridActions(edit);

  QMenu* play = MenuBar->addMenu(Q(Tr("noteeditor", "Проиграть")));
  // Space toggles: in play mode it stops, otherwise it plays the visible notes. The slow variant
  // passes 50 where normal play passes 100.
  doPlayScreen = AddAction(play, "doPlayScreen", Tr("noteeditor", "Проиграть экран"), Tr("noteeditor", "Проиграть все видимые ноты"), QKeySequence(Qt::Key_Space),
                           [this] {
                             if (tool_ == ntPlay)
                               StopPlay(true);
                             else
                               StartPlay(false, 100);
                           });
  doPlayScreenSlowly = AddAction(play, "doPlayScreenSlowly", Tr("noteeditor", "Проиграть замеделенно"),
                                 Tr("noteeditor", "Проиграть все видимые ноты в замедленном темпе"), QKeySequence(Qt::SHIFT | Qt::Key_Space),
                                 [this] { StartPlay(false, 50); });
  doSyncPlay = AddAction(play, "doSyncPlay", Tr("noteeditor", "Проиграть экран синхронно"), Tr("noteeditor", "Проиграть одновременно с исходным звуком"),
                         QKeySequence(Qt::CTRL | Qt::Key_Space), [this] { SyncPlay(); });
  // The first argument is true only here, for the whole composition instead of the visible notes.
  doPlayAll = AddAction(play, "doPlayAll", Tr("noteeditor", "Проиграть Все"), Tr("noteeditor", "Проиграть всю композицию"),
                        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space), [this] { StartPlay(true, 100); });

  QMenu* mode = MenuBar->addMenu(Q(Tr("noteeditor", "Режим")));
  doEditMode = AddAction(mode, "doEditMode", Tr("noteeditor", "Редактирование"), Tr("noteeditor", "Включить режим редактирования"),
                         QKeySequence(Qt::CTRL | Qt::Key_E), [this] { SetTool(ntEdit); });
  doDeleteMode = AddAction(mode, "doDeleteMode", Tr("noteeditor", "Стереть"), Tr("noteeditor", "Включить режим стирания"), QKeySequence(Qt::CTRL | Qt::Key_D),
                           [this] { SetTool(ntErase); });
  doPlayMode = AddAction(mode, "doPlayMode", Tr("noteeditor", "Режим проигрывания"), Tr("noteeditor", "Режим проигрывания"), QKeySequence(Qt::CTRL | Qt::Key_P),
                         [this] { SetTool(ntPlay); });
  mode->addSeparator();
  doNewNoteMode = AddAction(mode, "doNewNoteMode", Tr("noteeditor", "Создавать &ноты"), Tr("noteeditor", "Включить/выключить создание нот"),
                            QKeySequence(Qt::CTRL | Qt::Key_N), [this] { SetCreateNotesMode(!createNotes_); });
  doGlueMode = AddAction(mode, "doGlueMode", Tr("noteeditor", "Склеивать ноты"), Tr("noteeditor", "Включить/выключить склеивание нот"),
                         QKeySequence(Qt::CTRL | Qt::Key_G), [this] { SetGlueMode(!glue_); });
  // Checkable, so UpdateActions can show the current tool and the two modes with check marks.
  for (QAction* a : {doEditMode, doDeleteMode, doPlayMode, doNewNoteMode, doGlueMode}) a->setCheckable(true);

  QMenu* operations = MenuBar->addMenu(Q(Tr("noteeditor", "Операции")));
  doEditNAttr = AddAction(operations, "doEditNAttr", Tr("noteeditor", "Параметры новой ноты"), Tr("noteeditor", "Редактировать параметры новой ноты"),
                          QKeySequence(Qt::CTRL | Qt::Key_A), [] { EditDefaultNoteAttributes(); });
  doEditColors = AddAction(operations, "doEditColors", Tr("noteeditor", "Настройка цвета"), Tr("noteeditor", "Настроить цветовую схему нотного редактора"),
                           QKeySequence(), [this] { EditNEColors(SpectrumMode()); });
  operations->addSeparator();
  doGenerateMIDI = AddAction(operations, "doGenerateMIDI", Tr("noteeditor", "Создать MIDI-файл"),
                             Tr("noteeditor", "Создать MIDI-файл из текущего содержимого редактора"), QKeySequence(Qt::CTRL | Qt::Key_Return),
                             [this] { doGenerateMIDIExecute(); });
  // Enter is either Enter key, the keypad's included.
  doGenerateMIDI->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  doMIDIProperties = AddAction(operations, "doMIDIProperties", Tr("noteeditor", "Свойства MIDI-файла"), Tr("noteeditor", "Свойства MIDI-файла"), QKeySequence(),
                               [this] { doMIDIPropertiesExecute(); });
  BuildScorePreviewAction(operations);
  operations->addSeparator();
  // Plain zoom changes both axes at once; the X and Y buttons change one.
  doZoomIn = AddAction(operations, "doZoomIn", Tr("noteeditor", "Увеличить"), Tr("noteeditor", "Увеличить масштаб нотного редактора"),
                       QKeySequence(Qt::Key_Equal), [this] { doZoomInExecute(); });
  doZoomOut = AddAction(operations, "doZoomOut", Tr("noteeditor", "Уменьшить"), Tr("noteeditor", "Уменьшить масштаб нотного редактора"),
                        QKeySequence(Qt::Key_Minus), [this] { doZoomOutExecute(); });
}

// Each axis zoom returns whether the scale changed; only a change syncs the bars and repaints.
void TNoteEditor::ZoomXInBtnClick() {
  if (view_.ZoomXIn()) AfterViewChange();
}
void TNoteEditor::ZoomXOutBtnClick() {
  if (view_.ZoomXOut()) AfterViewChange();
}
void TNoteEditor::ZoomYInBtnClick() {
  if (view_.ZoomYIn()) AfterViewChange();
}
void TNoteEditor::ZoomYOutBtnClick() {
  if (view_.ZoomYOut()) AfterViewChange();
}
// The two axes zoom independently, so when one is at its limit the other still changes.
void TNoteEditor::doZoomInExecute() {
  ZoomXInBtnClick();
  ZoomYInBtnClick();
}
void TNoteEditor::doZoomOutExecute() {
  ZoomXOutBtnClick();
  ZoomYOutBtnClick();
}
void TNoteEditor::ZoomInBtnClick() { doZoomInExecute(); }
void TNoteEditor::ZoomOutBtnClick() { doZoomOutExecute(); }

// The MIDI document is made from a copy of the notes and opened in a window of its own.
void TNoteEditor::doGenerateMIDIExecute() {
  MakeMidiFromNoteEditor(Document().DynamicCast<hNEData>());
}

// The document is marked unsaved only when the dialog reports a change; the beat notice, status
// and pictures are refreshed after either answer.
void TNoteEditor::doMIDIPropertiesExecute() {
  hNEData* neData = Data();
  if (!neData || !neData->notes) return;
  if (EditMidiProperties(neData->notes, Caption())) neData->saved = false;
  // A tempo or meter set there is the user's: the word of no steady beat goes.
  UpdateBeatNotice();
  UpdateStatus();
  MainPaintBox->update();
  TimeLinePaintBox->update();
}

TNoteEditor* OpenNoteEditorWindow(const TPtr<TWinData>& document) {
  // Setup is passed as the step that MakeDocumentWindow runs on the new window.
  return MakeDocumentWindow<TNoteEditor>(document, [](TNoteEditor* window) { window->Setup(); });
}

// Registers the openers through which other code opens note editor and score editor windows.
void InstallNoteEditor() {
  SetNoteEditorOpener([](const TPtr<TWinData>& document) { OpenNoteEditorWindow(document); });
  SetScoreEditorOpener([](const TPtr<TMidData>& transcription) { OpenScoreEditor(transcription); });
}

// Throws kNoDataText when there is no transcription or it has no notes. The new note editor
// document takes the transcription's source, notes and base name.
TNoteEditor* OpenScoreEditor(const TPtr<TMidData>& transcription) {
  if (!transcription || !transcription->notes) throw std::runtime_error(kNoDataText);
  TPtr<hNEData> document = MakeNoteEditorData(transcription->source, transcription->notes, transcription->baseName);
  // The settings the notes were made with (the network's), not the user's that the run put back.
  if (transcription->settings) document->settings = TPtr<halgdat>::NewCopy(*transcription->settings);
  TNoteEditor* editor = OpenNoteEditorWindow(TPtr<TWinData>(document));
  // Ready for a score: the bars drawn, and drags on the grid the score is written on; the first notes in
  // view, where a recording that starts with silence would show none.
  editor->SetGridShown(true);
  editor->SetSnapping(true);
  const TNotes& notes = *transcription->notes;
  // An empty list is skipped: min_element would return end(), which must not be dereferenced. The
  // earliest note by start time is scrolled into view with its key.
  if (!notes.notes.empty()) {
    const TNote* first = *std::min_element(notes.notes.begin(), notes.notes.end(),
                                           [](const TNote* a, const TNote* b) { return a->StartTime() < b->StartTime(); });
    editor->FollowTo(first->StartTime(), first->key);
  }
  return editor;
}

// The MIDI document is built from a clone of the editor's notes and opened in its own window. Any
// error, including missing notes, is reported under the MIDI caption.
void MakeMidiFromNoteEditor(const TPtr<hNEData>& document) {
  RunReported(kNoteEditorMidiErrorCaption.Shown(), [&] {
    if (!document || !document->notes) throw std::runtime_error(kNoDataText);
    TPtr<TMidData> midi;
    MakeMidiData(document->source, CloneNotes(*document->notes), document->baseName, midi);
    OpenDocumentWindow(TPtr<TWinData>(midi));
  });
}

// Each note editor among the open document windows applies the current colour scheme again. The
// kind is checked before the static_cast, so other windows are left alone.
void RefreshNoteEditors() {
  for (TMDIChild* child : DocumentShell().DocumentWindows())
    if (GetDocumentKind(child) == dkNoteEditor) static_cast<TNoteEditor*>(child)->ApplyColors();
}
