/*
 * Plays a MIDI document's notes through the shared ZuziMidiOut player and shows the position on a
 * slider and a seconds label. A window is stopped, cued (notes loaded and paused) or playing, as
 * held in playing_ and cued_. Play, Pause and Stop move between these states, and UpdateButtons
 * enables the buttons to match. Player messages arrive through formWindow_ and Dispatch: ticks
 * update the position while this window owns the player, and an end or a takeover stops it. The
 * window also edits MIDI properties, opens the notes in the note editor and plays in step with the
 * source recording.
 */
#include "app/iChildM.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>

#include "app/DocumentWindowSupport.h"
#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "app/ToolBarGlyphs.h"
#include "app/iChildW.h"
#include "app/iMidiProp.h"
#include "audio/NotesPlayer.h"
#include "audio/PlayMessages.h"
#include "audio/ZuziMidiOut.h"
#include "core/wGenData.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/hNEData.h"
#include "platform/base/Clock.h"
#include "platform/forms/Guard.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// Builds a tool button that never takes focus, so clicking it leaves the focus where it was. The
// click runs inside forms::Guarded, and the button is appended to the bar.
QToolButton* MakeButton(QWidget* parent, QHBoxLayout* bar, const char* name, const char* text, const char* hint,
                        std::function<void()> click) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(QString::fromUtf8(text));
  button->setToolTip(QString::fromUtf8(hint));
  button->setFocusPolicy(Qt::NoFocus);
  QObject::connect(button, &QToolButton::clicked, parent, [click] { forms::Guarded("", click); });
  bar->addWidget(button);
  return button;
}

// Milliseconds as seconds with two decimals: 1234 gives "1.23" and 0 gives "0.00".
std::string PositionText(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.2lf", ms * 0.001);
  return text;
}

}  // namespace

TMIDIChild::TMIDIChild(const TPtr<TWinData>& document)
    : TMDIChild(document), formWindow_([this](const platform::Message& message) { Dispatch(message); }) {
  SetHelpContext(10660);
  SaveDlg.DefaultExt = "mid";
  SaveDlg.FileName = "*.mid";
  SaveDlg.Filter = WithSheetMusicFilter(Tr("app", "Midi файлы (*.mid)|*.mid|Все файлы (*.*)|*.*"));
  SaveDlg.Title = Tr("app", "Сохранение MIDI файлов");
  // The window itself takes focus, so the space key reaches keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  // The window's own menu, shown by the window (it is hidden in the form and shown once made).
  auto* menuBar = new QMenuBar(this);
  Edit1 = menuBar->addMenu(QString::fromUtf8(Tr("app", "&Редактировать")));
  doEditMidi = new QAction(QString::fromUtf8(Tr("app", "Открыть нотный редактор")), this);
  doEditMidi->setObjectName("doEditMidi");
  doEditMidi->setToolTip(QString::fromUtf8(Tr("app", "Открыть нотный редактор")));
  SetCtrlEnterShortcut(doEditMidi);
  doEditMidi->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(doEditMidi, &QAction::triggered, this, [this] { forms::Guarded("", [this] { doEditMidiExecute(); }); });
  Edit1->addAction(doEditMidi);
  // Added to the window as well as to the menu, so the window-limited Ctrl+Enter shortcut works
  // from anywhere inside it.
  addAction(doEditMidi);
  layout->setMenuBar(menuBar);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(2, 2, 2, 2);
  PlayButton = MakeButton(this, bar, "PlayButton", "▶", Tr("app", "Проиграть"), [this] { PlayButtonClick(); });
  PauseButton = MakeButton(this, bar, "PauseButton", "❚❚", Tr("app", "Пауза"), [this] { PauseButtonClick(); });
  StopButton = MakeButton(this, bar, "StopButton", "■", Tr("app", "Стоп"), [this] { StopButtonClick(); });
  SyncPlayBtn = MakeButton(this, bar, "SyncPlayBtn", "♫", Tr("app", "Синхронное проигрывание"), [this] { SyncPlayBtnClick(); });
  EditButton = MakeButton(this, bar, "EditButton", "✎", Tr("app", "Открыть нотный редактор"), [this] { doEditMidiExecute(); });
  PropertyButton =
      MakeButton(this, bar, "PropertyButton", "…", Tr("app", "Изменить свойства MIDI-файла"), [this] { PropertyButtonClick(); });
  // Pairs each button with its glyph; ShowGlyph replaces the symbol text on screen, and auto-raise
  // gives the flat look.
  const std::pair<QToolButton*, TToolGlyph> glyphs[] = {
      {PlayButton, TToolGlyph::Play},       {PauseButton, TToolGlyph::Pause},
      {StopButton, TToolGlyph::Stop},       {SyncPlayBtn, TToolGlyph::SyncPlay},
      {EditButton, TToolGlyph::NoteEditor}, {PropertyButton, TToolGlyph::Properties}};
  for (const auto& [button, glyph] : glyphs) {
    ShowGlyph(button, glyph);
    button->setAutoRaise(true);
  }
  PosLabel = new QLabel(QString::fromUtf8(PositionText(0).c_str()), this);
  PosLabel->setObjectName("PosLabel");
  PosLabel->setMinimumWidth(60);
  bar->addSpacing(8);
  bar->addWidget(PosLabel);
  bar->addStretch(1);
  layout->addLayout(bar);

  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setSingleStep(20);
  TrackBar1->setPageStep(200);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  // No range until Prepare knows the length; TrackBar1Change ignores a slider whose maximum is 0.
  TrackBar1->setMaximum(0);
  QObject::connect(TrackBar1, &QSlider::valueChanged, this, [this] { forms::Guarded("", [this] { TrackBar1Change(); }); });
  layout->addWidget(TrackBar1);
  layout->addStretch(1);
  resize(369, 134);
}

TMIDIChild::~TMIDIChild() {
  // StopPlayer does nothing for a window that never played.
  StopPlayer();
  // The document is released with the base part, which also clears its window.
}

// Null when there is no document or it is not a TMidData; callers here test it before use.
TMidData* TMIDIChild::MidDocument() { return dynamic_cast<TMidData*>(Document().Get()); }

bool TMIDIChild::WriteTo(const std::string& path) {
  return WriteDocumentReported(this, path, kMidiWriteErrorCaption.Shown(),
                               [this](const std::string& p) { return TMDIChild::WriteTo(p); });
}

bool TMIDIChild::ExportTo(const std::string& path, bool& handled) {
  TMidData* document = MidDocument();
  // The notes of a recording (a document with its analysis) are one instrument.
  return ExportSheetMusicReported(document, document ? document->notes.Get() : nullptr, path,
                                  kMidiWriteErrorCaption.Shown(), handled, std::nullopt,
                                  document && document->source);
}

bool TMIDIChild::AskToSave() { return GetGenData()->AskMIDI; }

// Runs once the window is made (see OpenMidiWindow). It resets to stopped and converts the last
// note time to milliseconds. It throws the too-short text when there are no notes or they last
// less than kMinMidiLengthMs.
void TMIDIChild::Prepare() {
  playing_ = cued_ = false;
  TMidData* document = MidDocument();
  if (!document || !document->notes) throw std::runtime_error(kMidiTooShortText);
  const int64_t last = document->notes->GetLastTime();
  // last * 1000 / kNotesRate: a last time of twice kNotesRate gives 2000 ms, and zero or negative
  // gives 0.
  length_ = last <= 0 ? 0 : static_cast<int>(last * 1000 / ZuziMidiOut::kNotesRate);
  if (length_ < kMinMidiLengthMs) throw std::runtime_error(kMidiTooShortText);
  // A tag of 0 mutes TrackBar1Change while the range changes, since setMaximum may clamp the value
  // and emit valueChanged.
  TrackBar1Tag = 0;
  // One slider step per kMidiBarStepMs; a length of 40000 ms or more gets a tick mark every 200
  // steps, a shorter one every 20.
  TrackBar1->setMaximum(length_ / kMidiBarStepMs);
  TrackBar1->setTickInterval(length_ > 39999 ? 200 : 20);
  TrackBar1Tag = 1;
  SetPosition(0);
  UpdateButtons();
  position_ = 0;
}

// Moves the slider and label without seeking; the tag keeps the slider's valueChanged from calling
// SetPosition back. ms / kMidiBarStepMs rounds down, so the slider can sit up to one step behind
// the label.
void TMIDIChild::ShowPosition(int ms) {
  TrackBar1Tag = 0;
  TrackBar1->setValue(ms / kMidiBarStepMs);
  TrackBar1Tag = 1;
  PosLabel->setText(QString::fromUtf8(PositionText(ms).c_str()));
}

void TMIDIChild::SetPosition(int ms) {
  position_ = ms;
  ShowPosition(ms);
  // Only the window the player plays for can seek; a window that never played cannot be it.
  if (usedPlayer_) GetZuziMidiOut().Seek(Handle(), ms);
}

// cueOnly loads and pauses without sounding; while playing it pauses instead, and while already
// cued it does nothing. With cueOnly false while playing, only the buttons are refreshed.
// Otherwise a cue this window still owns is resumed, and anything else loads the notes anew.
void TMIDIChild::Play(bool cueOnly) {
  try {
    if (playing_) {
      if (cueOnly) Pause();
    } else {
      if (cued_ && cueOnly) return;
      ZuziMidiOut& player = GetZuziMidiOut();
      if (cued_ && usedPlayer_ && player.GetOwner() == Handle()) {
        // The cue holds the notes and the device: playing goes on from there. Loading them again would
        // close the device and open it anew, and a synthesizer restarts its output with a gap.
        player.Resume(Handle());
        playing_ = true;
        cued_ = false;
        UpdateButtons();
        return;
      }
      TMidData* document = MidDocument();
      if (!document) throw std::runtime_error(kNoDataText);
      // Set before the load, so that if the load throws, the handlers below still test the
      // player's owner.
      usedPlayer_ = true;
      // The load leaves the notes paused; the saved position is then sought, so a cue made after a
      // slider move or a pause starts there.
      player.Play(Handle(), document->notes, true);
      playing_ = false;
      cued_ = true;
      SetPosition(position_);
      if (!cueOnly) {
        player.Resume(Handle());
        playing_ = true;
        cued_ = false;
      }
    }
  } catch (const std::exception& e) {
    // A load that failed leaves the player to nobody: the window is stopped, not cued.
    if (usedPlayer_ && GetZuziMidiOut().GetOwner() != Handle()) playing_ = cued_ = false;
    ShowError(kMidiPlayErrorCaption.Shown(), e);
  } catch (...) {
    if (usedPlayer_ && GetZuziMidiOut().GetOwner() != Handle()) playing_ = cued_ = false;
    ShowUnknownError(kMidiPlayErrorCaption.Shown());
  }
  UpdateButtons();
}

// Pausing a window that is not playing cues it instead through Play(true); RewindAndCue and the
// space key rely on this.
void TMIDIChild::Pause() {
  if (!playing_) {
    Play(true);
    return;
  }
  ZuziMidiOut& zuzi = GetZuziMidiOut();
  zuzi.Pause(Handle());
  playing_ = false;
  cued_ = true;
  // The player took its position from its clock when it paused; the window takes it too, so that playing
  // on continues there and not at the last tick, up to 50 ms earlier.
  const TNotesPlayer& player = zuzi.Player();
  // Player units to milliseconds: with a base rate of 44100, 88200 units give 2000 ms. The 64-bit
  // product avoids overflow, and the result is clamped to INT32_MAX.
  const uint64_t ms = uint64_t(player.GetPositionUnits()) * 1000 / player.GetBaseRate();
  position_ = static_cast<int>(std::min<uint64_t>(ms, INT32_MAX));
  ShowPosition(position_);
  UpdateButtons();
}

void TMIDIChild::StopPlayer() {
  if (usedPlayer_) GetZuziMidiOut().Stop(Handle());
}

// Clears the state, rewinds the slider, the label and (if used) the player to 0, then stops the
// player.
void TMIDIChild::Stop() {
  playing_ = cued_ = false;
  SetPosition(0);
  StopPlayer();
  UpdateButtons();
}

// After Stop the window is not playing, so Pause cues the notes from the start without sounding
// them.
void TMIDIChild::RewindAndCue() {
  Stop();
  SetPosition(0);
  Pause();
}

// Needs the wave window of the MIDI document's source analysis; without one it throws
// kMidiSourceMissingText. An analysis taken from a stretch of a recording selects and cues that
// stretch; otherwise the wave window is stopped and then paused.
void TMIDIChild::SyncPlay() {
  RunReported(kMidiSyncPlayErrorCaption.Shown(), [this] {
    TMidData* document = MidDocument();
    const TPtr<TGSData> gs = document ? document->source : TPtr<TGSData>();
    TWaveChild* wave = FindSourceWaveWindow(gs);
    if (!wave) throw std::runtime_error(kMidiSourceMissingText);
    if (gs && gs->source) {
      wave->SelectAndCue(gs->begin, gs->end);
    } else {
      wave->Stop();
      wave->Pause();
    }
    // Both sides are cued before either sounds; the notes start kSyncPlayLeadMs before the
    // recording's selection.
    RewindAndCue();
    platform::Sleep(kSyncPlayLeadMs);
    Play(false);
    wave->PlaySelection(false);
  });
}

// A cued window keeps Play enabled to resume and Pause disabled; Stop is enabled while playing or
// cued.
void TMIDIChild::UpdateButtons() {
  PlayButton->setEnabled(!playing_);
  StopButton->setEnabled(playing_ || cued_);
  PauseButton->setEnabled(playing_);
}

// Only the player's tick, end and takeover messages are handled; every other message is ignored.
void TMIDIChild::Dispatch(const platform::Message& message) {
  switch (message.message) {
    case WM_PLAYER_TAKEN:
    case WM_PLAY_END:
    case WM_PLAY_TICK:
      OnPlayerMessage(message);
      break;
    default:
      break;
  }
}

void TMIDIChild::OnPlayerMessage(const platform::Message& message) {
  if (message.message == WM_PLAY_TICK) {
    // Ticks move the position only while playing; the player first updates its position from its
    // clock.
    if (!playing_) return;
    ZuziMidiOut& zuzi = GetZuziMidiOut();
    // A tick queued before another window took the player is not about this window's notes.
    if (zuzi.GetOwner() != Handle()) return;
    TNotesPlayer& player = zuzi.Player();
    player.UpdatePosition();
    // The same conversion and clamp as in Pause.
    const uint64_t ms = uint64_t(player.GetPositionUnits()) * 1000 / player.GetBaseRate();
    position_ = static_cast<int>(std::min<uint64_t>(ms, INT32_MAX));
    ShowPosition(position_);
    return;
  }
  // An end and a takeover both stop the player and leave the window stopped. Only an end rewinds
  // to 0, so after a takeover, playing again starts from the last shown position.
  if (message.message == WM_PLAY_END || message.message == WM_PLAYER_TAKEN) {
    StopPlayer();
    if (message.message == WM_PLAY_END) SetPosition(0);
    playing_ = cued_ = false;
    UpdateButtons();
  }
}

// Ignored while the tag is 0 (the window moving the slider itself) or before Prepare set a range.
// The value maps back across the whole length: with length_ 10000 and a maximum of 50, value 25
// gives 5000 ms.
void TMIDIChild::TrackBar1Change() {
  if (TrackBar1Tag == 0) return;
  const int max = TrackBar1->maximum();
  if (max <= 0) return;
  SetPosition(static_cast<int>(int64_t(length_) * TrackBar1->value() / max));
}

// Space plays a cued or stopped window and pauses a playing one; other keys do nothing here.
void TMIDIChild::FormKeyPress(char key) {
  if (key != ' ') return;
  if (cued_ || !playing_)
    PlayButtonClick();
  else
    PauseButtonClick();
}

// Only an unmodified space is taken here; Shift+Space and all other keys go to the base window.
void TMIDIChild::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    forms::Guarded("", [this] { FormKeyPress(' '); });
    event->accept();
    return;
  }
  TMDIChild::keyPressEvent(event);
}

// The base class decides whether the close goes ahead; the player is stopped and the state cleared
// only when it is accepted.
void TMIDIChild::closeEvent(QCloseEvent* event) {
  TMDIChild::closeEvent(event);
  if (!event->isAccepted()) return;
  StopPlayer();
  playing_ = cued_ = false;
  // A minimised window is restored as it goes, as the audio and GS windows are.
  if (QMdiSubWindow* sub = SubWindow(); sub && sub->isMinimized()) sub->showNormal();
}

// Only a change confirmed in the properties dialog refreshes the document and marks it unsaved.
void TMIDIChild::PropertyButtonClick() {
  TMidData* document = MidDocument();
  if (!document || !document->notes) return;
  if (EditMidiProperties(document->notes, Caption())) {
    document->Update();
    document->saved = false;
  }
}

void TMIDIChild::doEditMidiExecute() { OpenNoteEditorForMidi(this); }

TMIDIChild* OpenMidiWindow(const TPtr<TWinData>& document) {
  // Prepare runs on the new window through MakeDocumentWindow's callback.
  return MakeDocumentWindow<TMIDIChild>(document, [](TMIDIChild* window) { window->Prepare(); });
}

// Builds a note editor document from the MIDI document's source analysis, CloneNotes of its notes
// and its base name, then opens it. A missing document or missing notes, like any other failure,
// is reported under the note editor caption.
void OpenNoteEditorForMidi(TMIDIChild* window) {
  RunReported(kNoteEditorOpenErrorCaption.Shown(), [window] {
    TMidData* document = window ? window->MidDocument() : nullptr;
    if (!document || !document->notes) throw std::runtime_error(kNoDataText);
    TPtr<hNEData> editor = MakeNoteEditorData(document->source, CloneNotes(*document->notes), document->baseName);
    OpenDocumentWindow(TPtr<TWinData>(editor));
  });
}
