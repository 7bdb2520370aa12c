// The note editor's playback on the logging virtual MIDI device and the virtual clock: the visible stretch
// at normal and at half speed, Space starting and stopping, the play-position line following the player,
// the end of the stretch returning to the previous tool, and a Shift+click playing one note; every key of
// the editor typed into it as a user types it.
#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "app/OpenDocument.h"
#include "app/iChildM.h"
#include "app/iChildW.h"
#include "app/iplay.h"
#include "audio/NotesPlayer.h"
#include "audio/ZuziMidiOut.h"
#include "controls/ZxSpinEdit.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TNEState.h"
#include "documents/TWavData.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/NEDialogs.h"
#include "noteeditor/PaintBox.h"
#include "platform/base/Clock.h"
#include "platform/mm/Devices.h"
#include "tests/app/PlaybackTestSupport.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// The note-ons of the virtual log: key and time after start.
std::vector<std::pair<int, int64_t>> NoteOns(uint32_t start) {
  std::vector<std::pair<int, int64_t>> out;
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog())
    if (e.kind == platform::MidiLogEntry::Message && (e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) != 0)
      out.emplace_back(static_cast<int>((e.message >> 8) & 0x7F), int64_t(e.timeMs) - int64_t(start));
  return out;
}

class NoteEditorPlayTest : public PlaybackTest {
protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    StartMain();
  }

  // The notes in an editor window, over a GS analysis when one is given.
  TNoteEditor* Open(const TPtr<TNotes>& notes, const TPtr<TGSData>& gs = TPtr<TGSData>()) {
    TPtr<hNEData> document = MakeNoteEditorData(gs, notes, "Notes");
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    auto* editor = dynamic_cast<TNoteEditor*>(document->window);
    EXPECT_NE(editor, nullptr);
    if (editor) {
      editor->SubWindow()->resize(900, 560);
      Pump();
    }
    return editor;
  }
  // Ctrl+Space's action; the clock's time when it began.
  uint64_t SyncPlay(TNoteEditor* e) {
    return SyncPlayWith([e] { e->doSyncPlay->trigger(); });
  }
  // Moves the clock and then delivers what the window was sent.
  void Advance(uint64_t ms) {
    PlaybackTest::Advance(ms);
    Pump();
  }
};

TPtr<TNotes> ThreeNotesAndOneFarAway() {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  const struct {
    int64_t ms;
    int key;
  } specs[] = {{500, 40}, {1000, 44}, {1500, 47}, {10000, 50}};
  for (const auto& s : specs) notes->NewNote(U(s.ms), U(s.ms + 200), static_cast<uint8_t>(s.key), 0, 0, 1, 1);
  return notes;
}

// Several notes selected: Space plays them alone, from the first one's start, even one far out of view.
TEST_F(NoteEditorPlayTest, WithSeveralNotesSelectedSpacePlaysThemAlone) {
  TNoteEditor* e = Open(ThreeNotesAndOneFarAway());
  ASSERT_NE(e, nullptr);
  e->SelectKey(44, false);
  e->SelectKey(50, true);
  ASSERT_EQ(e->SelectedCount(), 2u);
  platform::ClearVirtualMidiLog();
  const uint32_t start = static_cast<uint32_t>(clock_.NowMs());
  e->doPlayScreen->trigger();
  EXPECT_EQ(e->Tool(), ntPlay);
  Advance(9600);
  const auto ons = NoteOns(start);
  ASSERT_EQ(ons.size(), 2u) << "the selected notes only";
  EXPECT_EQ(ons[0].first, 68);
  EXPECT_NEAR(static_cast<double>(ons[0].second), 0, 120);
  EXPECT_EQ(ons[1].first, 74);
  EXPECT_NEAR(static_cast<double>(ons[1].second), 9000, 120);
  Advance(600);
  EXPECT_EQ(e->Tool(), ntEdit) << "the end of the selection ends the playback";
}

TEST_F(NoteEditorPlayTest, SpacePlaysTheVisibleStretchAndHalfSpeedTakesTwiceAsLong) {
  TNoteEditor* e = Open(ThreeNotesAndOneFarAway());
  ASSERT_NE(e, nullptr);
  const int64_t screenMs = int64_t(e->View().XToSample(e->MainPaintBox->width())) * 1000 / 22050;
  ASSERT_GT(screenMs, 1800);
  ASSERT_LT(screenMs, 9000);
  for (int speed : {100, 50}) {
    SCOPED_TRACE(speed);
    platform::ClearVirtualMidiLog();
    const uint32_t start = static_cast<uint32_t>(clock_.NowMs());
    (speed == 100 ? e->doPlayScreen : e->doPlayScreenSlowly)->trigger();
    EXPECT_EQ(e->Tool(), ntPlay);
    EXPECT_EQ(e->doPlayScreen->text().toStdString(), "Стоп");
    EXPECT_TRUE(e->PlayPositionShape->isVisible());
    Advance(600 * 100 / speed);
    Tick();
    const int x = e->PlayPositionShape->x();
    EXPECT_NEAR(x, e->View().SampleToX(U(600)), 3) << "the line shows the notes' time";
    Advance(static_cast<uint64_t>(screenMs * 100 / speed) + 200);
    const auto ons = NoteOns(start);
    ASSERT_EQ(ons.size(), 3u) << "the visible notes only";
    const int keys[] = {64, 68, 71};
    const int64_t times[] = {500, 1000, 1500};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ons[i].first, keys[i]);
      EXPECT_NEAR(ons[i].second, times[i] * 100 / speed, 15);
    }
    // The end of the stretch gives the previous tool back.
    EXPECT_EQ(e->Tool(), ntEdit);
    EXPECT_FALSE(e->PlayPositionShape->isVisible());
    EXPECT_EQ(e->doPlayScreen->text().toStdString(), "Проиграть экран");
  }
}

TEST_F(NoteEditorPlayTest, SpaceAgainStopsAndAnotherWindowTakingThePlayerEndsPlayback) {
  TNoteEditor* e = Open(ThreeNotesAndOneFarAway());
  ASSERT_NE(e, nullptr);
  e->doDeleteMode->trigger();
  const uint32_t start = static_cast<uint32_t>(clock_.NowMs());
  e->doPlayScreen->trigger();
  ASSERT_EQ(e->Tool(), ntPlay);
  EXPECT_EQ(e->CursorKind(), ncPlay);
  EXPECT_FALSE(e->doUndo->isEnabled());
  Advance(700);
  e->doPlayScreen->trigger();
  EXPECT_EQ(e->Tool(), ntErase) << "back to the tool before";
  Advance(1500);
  const auto ons = NoteOns(start);
  ASSERT_EQ(ons.size(), 1u) << "nothing sounds after the stop";
  EXPECT_EQ(ons[0].first, 64);

  // The play tool's button plays; another window taking the player ends it.
  e->doPlayMode->trigger();
  ASSERT_EQ(e->Tool(), ntPlay);
  TNoteEditor* other = Open(ThreeNotesAndOneFarAway());
  ASSERT_NE(other, nullptr);
  other->doPlayScreen->trigger();
  Pump();
  EXPECT_EQ(e->Tool(), ntErase);
  EXPECT_EQ(other->Tool(), ntPlay);
  other->doPlayScreen->trigger();
}

TEST_F(NoteEditorPlayTest, PlayingAllScrollsToTheStartAndFollows) {
  TNoteEditor* e = Open(ThreeNotesAndOneFarAway());
  ASSERT_NE(e, nullptr);
  e->ScrollBarX->setValue(500);
  e->doPlayAll->trigger();
  ASSERT_EQ(e->Tool(), ntPlay);
  EXPECT_TRUE(e->IsFollowing());
  EXPECT_EQ(e->View().FirstColumn(), 0);
  const int width = e->MainPaintBox->width();
  // Past nine tenths of the width the view moves so that the line stands a tenth from the left.
  const int64_t ms = int64_t(e->View().XToSample(width * 95 / 100)) * 1000 / 22050;
  Advance(static_cast<uint64_t>(ms));
  Tick();
  EXPECT_GT(e->View().FirstColumn(), 0);
  EXPECT_NEAR(e->PlayPositionShape->x(), width / 10, 6);
  // Once the view reaches the end of the document it stays there and the line runs on to the end.
  int lastX = e->PlayPositionShape->x();
  for (int i = 0; i < 400 && e->Tool() == ntPlay; ++i) {
    Advance(50);
    Tick();
    if (e->Tool() != ntPlay) break;
    if (e->View().IsScrolledToEnd()) {
      EXPECT_GE(e->PlayPositionShape->x(), lastX) << "the line runs on";
      lastX = e->PlayPositionShape->x();
    }
  }
  EXPECT_TRUE(e->View().IsScrolledToEnd());
  EXPECT_GT(lastX, width * 9 / 10) << "past where the view would have followed";
  EXPECT_EQ(e->Tool(), ntEdit) << "the end of the notes ends the play";
}

TEST_F(NoteEditorPlayTest, AShiftClickPlaysOneNote) {
  TPtr<TNotes> notes = ThreeNotesAndOneFarAway();
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  TNote* n = notes->notes[1];
  noteview::TNoteView& v = e->View();
  const int x = (v.SampleToX(n->StartTime()) + v.SampleToX(n->EndTime())) / 2;
  e->ScrollBarY->setValue(v.KeyToY(n->key) + v.ScrollY() - 100);
  const int y = v.KeyToY(n->key) + v.RowHeight() / 2;
  platform::ClearVirtualMidiLog();
  const uint32_t start = static_cast<uint32_t>(clock_.NowMs());
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(x, y), e->MainPaintBox->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(e->MainPaintBox, &event);
  }
  Advance(400);
  const auto ons = NoteOns(start);
  ASSERT_EQ(ons.size(), 1u);
  EXPECT_EQ(ons[0].first, n->key + 24);
  EXPECT_EQ(e->Tool(), ntEdit);
  EXPECT_FALSE(e->Journal().CanUndo()) << "playing changes nothing";
}

// Every key of the editor, typed into the window with the focus in it: the actions' shortcuts, the
// keypad's plus and minus, and Space with its modifiers.
TEST_F(NoteEditorPlayTest, EveryKeyReachesItsAction) {
  TPtr<TNotes> notes = ThreeNotesAndOneFarAway();
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  main->activateWindow();
  e->MainPaintBox->setFocus();
  Pump();
  ASSERT_TRUE(e->isAncestorOf(QApplication::focusWidget()) || e->hasFocus());
  auto type = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    Pump();
  };
  TNote* n = notes->notes[1];

  // Tools and modes.
  type(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(e->Tool(), ntErase);
  type(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(e->Tool(), ntEdit);
  type(Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(e->CreateNotesMode());
  type(Qt::Key_N, Qt::ControlModifier);
  EXPECT_FALSE(e->CreateNotesMode());
  type(Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(e->GlueMode());
  type(Qt::Key_G, Qt::ControlModifier);
  EXPECT_FALSE(e->GlueMode());

  // The selected note: M mutes it, Delete erases it, the three undo keys take each step back.
  e->SetSelectedNote(n);
  type(Qt::Key_M);
  EXPECT_FALSE(n->flags.load() & nfAudible);
  type(Qt::Key_Delete);
  EXPECT_EQ(notes->notes.size(), 3u);
  type(Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(notes->notes.size(), 4u);
  type(Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_TRUE(n->flags.load() & nfAudible);
  e->SetSelectedNote(n);
  type(Qt::Key_M);
  type(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(n->flags.load() & nfAudible);
  EXPECT_FALSE(e->Journal().CanUndo());

  // E opens the note's dialog, Ctrl+A the dialog of new notes' attributes.
  std::vector<std::string> shown;
  auto cancelNextDialog = [&] {
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      shown.push_back(modal->windowTitle().toStdString());
      static_cast<QDialog*>(modal)->reject();
    });
  };
  e->SetSelectedNote(n);
  cancelNextDialog();
  type(Qt::Key_E);
  // The offscreen platform has no window manager to give the main window back its activation.
  main->activateWindow();
  Pump();
  cancelNextDialog();
  type(Qt::Key_A, Qt::ControlModifier);
  main->activateWindow();
  Pump();
  EXPECT_EQ(shown, (std::vector<std::string>{"Параметры ноты", "Параметры ноты по умолчанию"}));

  // Zoom: "=" and "-" of the main keyboard, the keypad's plus and minus.
  const int zoom = e->View().ZoomX(), rows = e->View().RowHeight();
  type(Qt::Key_Equal);
  EXPECT_EQ(e->View().ZoomX(), zoom * 2);
  EXPECT_EQ(e->View().RowHeight(), rows * 2);
  type(Qt::Key_Minus);
  EXPECT_EQ(e->View().ZoomX(), zoom);
  type(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(e->View().ZoomX(), zoom * 2);
  type(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(e->View().ZoomX(), zoom);
  EXPECT_EQ(e->View().RowHeight(), rows);

  // Space plays the screen and stops it; Shift+Space plays it slowly; Ctrl+Alt+Space plays everything.
  int slowly = 0;
  QObject::connect(e->doPlayScreenSlowly, &QAction::triggered, [&] { ++slowly; });
  type(Qt::Key_Space);
  EXPECT_EQ(e->Tool(), ntPlay);
  type(Qt::Key_Space);
  EXPECT_EQ(e->Tool(), ntEdit);
  type(Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(e->Tool(), ntPlay);
  EXPECT_EQ(slowly, 1);
  type(Qt::Key_Space);
  type(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(e->Tool(), ntPlay);
  EXPECT_TRUE(e->IsFollowing());
  type(Qt::Key_Space);
  EXPECT_EQ(e->Tool(), ntEdit);
  type(Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(e->Tool(), ntPlay);
  type(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(e->Tool(), ntEdit);

  // Ctrl+Enter, on the main keyboard or the keypad, makes a MIDI window of the notes.
  int generated = 0;
  QObject::connect(e->doGenerateMIDI, &QAction::triggered, [&] { ++generated; });
  type(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(generated, 1);
  EXPECT_NE(dynamic_cast<TMIDIChild*>(main->ActiveDocumentWindow()), nullptr);
  main->ActivateDocumentWindow(e);
  e->MainPaintBox->setFocus();
  Pump();
  type(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(generated, 2);
}

// Synchronous play: the screen's stretch of the source audio is selected and cued in the audio window,
// the notes lead it by 300 ms, and stopping the notes stops the audio too.
TEST_F(NoteEditorPlayTest, SyncPlayCuesTheScreensAudioAndLeadsBy300Ms) {
  TWaveChild* wave = OpenAudio(dir / "tone.wav");
  ASSERT_NE(wave, nullptr);
  TPtr<TGSData> gs = TPtr<TGSData>::New();
  gs->source = wave->Document().DynamicCast<TWavData>();
  gs->begin = 11025;
  gs->end = 11025 + 22050 * 5 / 2;
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(U(100), U(400), 40, 0, 0, 1, 1);
  notes->NewNote(U(2000), U(2200), 44, 0, 0, 1, 1);
  notes->NewNote(U(9000), U(9200), 47, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes, gs);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  const int width = e->MainPaintBox->width();
  ASSERT_LT(v.XToSample(width), U(9000));

  const uint64_t start = SyncPlay(e);
  ASSERT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
  EXPECT_EQ(wave->Audio()->selBegin, gs->begin + v.XToSample(0));
  EXPECT_EQ(wave->Audio()->selEnd, std::min<int64_t>(gs->end, gs->begin + v.XToSample(width)));
  EXPECT_TRUE(wave->PlayFlags().playing);
  EXPECT_EQ(e->Tool(), ntPlay);
  EXPECT_TRUE(e->IsSynchronous());
  EXPECT_FALSE(e->IsFollowing());
  EXPECT_TRUE(e->PlayModeBtn->isDown());
  Advance(200);
  const auto ons = NoteOns(static_cast<uint32_t>(start));
  ASSERT_EQ(ons.size(), 1u);
  EXPECT_EQ(ons[0].first, 64);
  EXPECT_GE(ons[0].second, 300 + 100);
  EXPECT_LT(ons[0].second, 300 + 100 + 50);

  // Space stops both.
  e->doPlayScreen->trigger();
  EXPECT_EQ(e->Tool(), ntEdit);
  EXPECT_FALSE(e->IsSynchronous());
  EXPECT_FALSE(wave->PlayFlags().playing);

  // Playing the screen slowly from a synchronous play stops the audio window first.
  SyncPlay(e);
  ASSERT_TRUE(wave->PlayFlags().playing);
  e->doPlayScreenSlowly->trigger();
  EXPECT_EQ(e->Tool(), ntPlay);
  EXPECT_FALSE(e->IsSynchronous());
  EXPECT_FALSE(wave->PlayFlags().playing);
  e->doPlayScreen->trigger();
  EXPECT_EQ(e->Tool(), ntEdit);

  // A screen that starts after the analysed stretch cues the audio window's own selection.
  wave->SetSelection(2205, 63000);
  e->ScrollBarX->setValue(v.BarX().LastPosition());
  ASSERT_GT(v.XToSample(0), gs->end - gs->begin);
  SyncPlay(e);
  ASSERT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
  EXPECT_EQ(wave->Audio()->selBegin, 2205);
  EXPECT_EQ(wave->Audio()->selEnd, 63000);
  EXPECT_TRUE(wave->PlayFlags().playing);
  EXPECT_EQ(e->Tool(), ntPlay);
  // The end of the notes returns to the previous tool; the audio plays on.
  Advance(static_cast<uint64_t>(int64_t(v.XToSample(width) - v.XToSample(0)) * 1000 / 22050) + 100);
  Pump();
  EXPECT_EQ(e->Tool(), ntEdit);
  EXPECT_TRUE(wave->PlayFlags().playing);
  wave->Stop();
}

// Source audio that cannot be opened is reported once, by the opening of the source; nothing plays and
// the editor stays as it was.
TEST_F(NoteEditorPlayTest, SyncPlayOverSourceAudioThatCannotOpenPlaysNothing) {
  TPtr<TGSData> gs = TPtr<TGSData>::New();
  gs->source = TPtr<TWavData>::New();
  gs->source->SetFileName(dir / "gone.wav");
  gs->begin = 0;
  gs->end = 22050;
  TNoteEditor* e = Open(ThreeNotesAndOneFarAway(), gs);
  ASSERT_NE(e, nullptr);
  e->doSyncPlay->trigger();
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kSourceErrorCaption);
  EXPECT_EQ(e->Tool(), ntEdit);
  EXPECT_FALSE(e->IsSynchronous());
  EXPECT_NE(Player().GetState(), TNotesPlayer::npPlaying);
}

// A ".wne" file opened again has its source audio on disk but no audio window: the first Ctrl+Space opens
// that window inside the workspace, leaves the editor in front and plays both at once.
TEST_F(NoteEditorPlayTest, TheFirstSyncPlayAfterReopeningOpensTheSourceWithinReachAndPlays) {
  const std::string wav = dir / "song.wav", gsPath = dir / "song.gs", wne = dir / "song.wne";
  MakeTone(wav, 4.0);
  const rztest::RunResult r = rztest::Run(rztest::ShellQuote(rztest::ToolPath("rz-transcribe")) + " " +
                                          rztest::ShellQuote(wav) + " " + rztest::ShellQuote(dir / "song.mid") +
                                          " --gs " + rztest::ShellQuote(gsPath));
  ASSERT_EQ(r.status, 0) << r.output;
  {
    TPtr<TGSData> gs;
    LoadGSFile(gsPath, gs);
    ASSERT_TRUE(gs && gs->source);
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->NewNote(U(100), U(3900), 45, 0, 0, 1, 1);
    MakeNoteEditorData(gs, notes, "song")->WriteFile(wne);
  }
  UseRealClock();
  OpenFile(wne);
  Pump();
  UseVirtualClock();
  ASSERT_EQ(main->DocumentWindows().size(), 1u);
  auto* e = dynamic_cast<TNoteEditor*>(main->DocumentWindows()[0]);
  ASSERT_NE(e, nullptr);

  const uint64_t start = SyncPlay(e);
  ASSERT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
  TWaveChild* wave = nullptr;
  for (TMDIChild* w : main->DocumentWindows())
    if (auto* audio = dynamic_cast<TWaveChild*>(w)) wave = audio;
  ASSERT_NE(wave, nullptr) << "the source audio window opened";
  const QRect workspace(QPoint(0, 0), main->Workspace());
  EXPECT_TRUE(workspace.contains(wave->SubWindow()->geometry()))
      << "audio window at " << wave->SubWindow()->geometry().x() << "," << wave->SubWindow()->geometry().y() << " "
      << wave->SubWindow()->width() << "x" << wave->SubWindow()->height();
  EXPECT_EQ(main->ActiveDocumentWindow(), e);
  EXPECT_EQ(e->Tool(), ntPlay);
  EXPECT_TRUE(e->IsSynchronous());
  EXPECT_TRUE(wave->PlayFlags().playing);
  // Two seconds on, or nearly to the end of the screen's stretch when that is shorter.
  const noteview::TNoteView& v = e->View();
  const int64_t screenMs = int64_t(v.XToSample(e->MainPaintBox->width()) - v.XToSample(0)) * 1000 / 22050;
  ASSERT_GT(screenMs, 600);
  Advance(static_cast<uint64_t>(std::min<int64_t>(2000, screenMs - 300)));
  EXPECT_EQ(e->Tool(), ntPlay) << "still playing";
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npPlaying);
  EXPECT_TRUE(wave->PlayFlags().playing);
  const auto ons = NoteOns(static_cast<uint32_t>(start));
  ASSERT_EQ(ons.size(), 1u);
  EXPECT_EQ(ons[0].first, 45 + 24);
  e->doPlayScreen->trigger();
  EXPECT_FALSE(wave->PlayFlags().playing);
}

TEST_F(NoteEditorPlayTest, SyncPlayWithoutAnAudioWindowDoesNothing) {
  TNoteEditor* e = Open(ThreeNotesAndOneFarAway());
  ASSERT_NE(e, nullptr);
  const uint64_t start = SyncPlay(e);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(e->Tool(), ntEdit);
  EXPECT_TRUE(NoteOns(static_cast<uint32_t>(start)).empty());
  EXPECT_EQ(clock_.NowMs(), start) << "nor waits";
}

TNote* NoteOfKey(const TNotes& notes, int key) {
  for (TNote* n : notes.notes)
    if (n->key == key) return n;
  return nullptr;
}

// The player walks the notes on its timer thread: a change of them while they play (Delete, the note
// dialog) holds the playback still, which then goes on from where it was with the notes as changed.
TEST_F(NoteEditorPlayTest, NotesChangedWhilePlayingPlayOnAsChanged) {
  TPtr<TNotes> notes = ThreeNotesAndOneFarAway();
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  ASSERT_GT(e->View().XToSample(e->MainPaintBox->width()), U(1900));
  platform::ClearVirtualMidiLog();
  const uint32_t start = static_cast<uint32_t>(clock_.NowMs());
  e->doPlayScreen->trigger();
  Advance(700);
  // Delete takes the note of 1000 ms out while the player waits for it.
  e->SetSelectedNote(NoteOfKey(*notes, 44));
  e->doDeleteNote->trigger();
  EXPECT_EQ(notes->notes.size(), 3u);
  EXPECT_EQ(e->Tool(), ntPlay);
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npPlaying);
  // The note of 1500 ms goes to 1700 ms in its dialog; the playback holds while the dialog is open.
  e->SetSelectedNote(NoteOfKey(*notes, 47));
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TNENoteAttributesForm*>(QApplication::activeModalWidget());
    if (!form) return;
    shown = true;
    EXPECT_EQ(Player().GetState(), TNotesPlayer::npPaused);
    Advance(500);
    form->TimeSpin->SetValue(1.7);
    form->accept();
  });
  e->doEditNote->trigger();
  ASSERT_TRUE(shown);
  EXPECT_EQ(NoteOfKey(*notes, 47)->StartTime(), U(1700));
  EXPECT_EQ(e->Tool(), ntPlay);
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npPlaying);
  Advance(1200);
  const auto ons = NoteOns(start);
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[0].first, 64);
  EXPECT_NEAR(ons[0].second, 500, 15);
  EXPECT_EQ(ons[1].first, 71);
  EXPECT_NEAR(ons[1].second, 1700 + 500, 15) << "on from where it held, half a second later";
  e->doPlayScreen->trigger();
  EXPECT_EQ(e->Tool(), ntEdit);

  // Playing everything past the near notes, the last note erased: nothing is left and playback ends.
  e->doPlayAll->trigger();
  ASSERT_EQ(e->Tool(), ntPlay);
  Advance(2500);
  e->SetSelectedNote(NoteOfKey(*notes, 50));
  e->doDeleteNote->trigger();
  Pump();
  EXPECT_EQ(e->Tool(), ntEdit);
  EXPECT_NE(Player().GetState(), TNotesPlayer::npPlaying);
}

// Muting a note while it sounds silences it at once: its end is no longer sent (a muted note does not
// play), so the sounding note is let go when it is muted.
TEST_F(NoteEditorPlayTest, MutingASoundingNoteSilencesIt) {
  TPtr<TNotes> notes = ThreeNotesAndOneFarAway();
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  platform::ClearVirtualMidiLog();
  const uint32_t start = static_cast<uint32_t>(clock_.NowMs());
  e->doPlayScreen->trigger();
  Advance(600);
  ASSERT_EQ(NoteOns(start).size(), 1u);
  const uint64_t mutedAt = clock_.NowMs();
  e->SetSelectedNote(NoteOfKey(*notes, 40));
  e->doMuteNote->trigger();
  EXPECT_FALSE(NoteOfKey(*notes, 40)->flags.load() & nfAudible);
  EXPECT_EQ(e->Tool(), ntPlay);
  Advance(600);
  // Key 64 is let go (its note-off or a reset of the device) when the note is muted, not at the end of
  // the stretch.
  bool letGo = false;
  for (const platform::MidiLogEntry& entry : platform::VirtualMidiLog()) {
    if (entry.timeMs < mutedAt || entry.timeMs > mutedAt + 5) continue;
    const bool noteOff = entry.kind == platform::MidiLogEntry::Message &&
                         ((entry.message & 0xF0) == 0x80 ||
                          ((entry.message & 0xF0) == 0x90 && ((entry.message >> 16) & 0x7F) == 0)) &&
                         ((entry.message >> 8) & 0x7F) == 64;
    letGo = letGo || noteOff || entry.kind == platform::MidiLogEntry::Reset;
  }
  EXPECT_TRUE(letGo);
  const auto ons = NoteOns(start);
  ASSERT_EQ(ons.size(), 2u) << "the next note plays on time";
  EXPECT_EQ(ons[1].first, 68);
  EXPECT_NEAR(ons[1].second, 1000, 15);
  e->doPlayScreen->trigger();
}

// T pressed on the beats while the notes play sets the grid to the tapped tempo, a downbeat on the first
// tap; the notes stay where they were.
TEST_F(NoteEditorPlayTest, TappingTWhilePlayingSetsTheTempoAndThePhase) {
  TPtr<TNotes> notes = ThreeNotesAndOneFarAway();
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  const auto before = std::vector<int32_t>{notes->notes[0]->StartTime(), notes->notes[1]->StartTime()};
  main->activateWindow();
  e->MainPaintBox->setFocus();
  Pump();
  auto type = [&](int key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key));
    Pump();
  };
  EXPECT_FALSE(e->doTapTempo->isEnabled());
  type(Qt::Key_T);  // not playing: nothing
  EXPECT_FALSE(notes->tempoMap.has_value());
  e->doPlayScreen->trigger();
  ASSERT_EQ(e->Tool(), ntPlay);
  EXPECT_TRUE(e->doTapTempo->isEnabled());
  // Taps at 0.3, 0.9, 1.5 and 2.1 s of the notes: 100 beats a minute, the first a downbeat.
  Advance(300);
  for (int tap = 0; tap < 4; ++tap) {
    type(Qt::Key_T);
    if (tap == 0) {
      EXPECT_FALSE(notes->tempoMap.has_value()) << "one tap is no tempo";
    }
    if (tap < 3) Advance(600);
  }
  ASSERT_TRUE(notes->tempoMap.has_value());
  EXPECT_TRUE(e->GridShown());
  const TempoMap& map = *notes->tempoMap;
  EXPECT_NEAR(map.TempoAt(5.0), 100.0, 1.0);
  for (const double downbeat : {0.3, 2.7}) {
    const BeatPoint beat = map.BeatNear(downbeat);
    EXPECT_NEAR(beat.seconds, downbeat, 0.01);
    EXPECT_EQ(beat.beatInBar, 1);
  }
  EXPECT_EQ(notes->notes[0]->StartTime(), before[0]);
  EXPECT_EQ(notes->notes[1]->StartTime(), before[1]);
  e->doPlayScreen->trigger();  // stop
}

}  // namespace
