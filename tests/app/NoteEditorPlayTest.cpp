// The note editor's playback on the logging virtual MIDI device and the virtual clock: the visible stretch
// at normal and at half speed, Space starting and stopping, the play-position line following the player,
// the end of the stretch returning to the previous tool, and a Shift+click playing one note.
#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <memory>

#include "app/OpenDocument.h"
#include "app/iplay.h"
#include "audio/NotesPlayer.h"
#include "audio/ZuziMidiOut.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"
#include "platform/base/Clock.h"
#include "platform/mm/Devices.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

constexpr int32_t U(int64_t ms) { return static_cast<int32_t>(ms * 22050 / 1000); }

// The note-ons of the virtual log: key and time after start.
std::vector<std::pair<int, int64_t>> NoteOns(uint32_t start) {
  std::vector<std::pair<int, int64_t>> out;
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog())
    if (e.kind == platform::MidiLogEntry::Message && (e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) != 0)
      out.emplace_back(static_cast<int>((e.message >> 8) & 0x7F), int64_t(e.timeMs) - int64_t(start));
  return out;
}

class NoteEditorPlayTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedDevices_ = platform::GetDeviceSettings();
    platform::DeviceSettings settings;
    settings.alsa = false;
    settings.virtualDevices = true;
    platform::SetDeviceSettings(settings);
    platform::ClearVirtualMidiLog();
    SetZuziPlay(&ticker);
    StartMain();
  }
  void TearDown() override {
    ShellTest::TearDown();
    GetZuziMidiOut().ReleaseOwner(platform::WindowHandle());
    SetZuziPlay(nullptr);
    scoped_.reset();
    platform::SetDeviceSettings(savedDevices_);
  }

  TNoteEditor* Open(const TPtr<TNotes>& notes) {
    TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), notes, "Notes");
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

  TNotesPlayer& Player() { return GetZuziMidiOut().Player(); }
  void Settle() {
    while (Player().GetState() == TNotesPlayer::npPlaying) {
      if (clock_.WaitForWaiters(1, 1)) return;
    }
  }
  void Advance(uint64_t ms) {
    Settle();
    for (uint64_t i = 0; i < ms; ++i) {
      clock_.Advance(1);
      Settle();
    }
    Pump();
  }
  void Tick() {
    ticker.Timer1Timer();
    Pump();
  }

  TZuziPlay ticker;
  platform::VirtualClock clock_{5000};

private:
  std::unique_ptr<platform::ScopedClock> scoped_ = std::make_unique<platform::ScopedClock>(clock_);
  platform::DeviceSettings savedDevices_;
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
  e->doPlayScreen->trigger();
  EXPECT_EQ(e->Tool(), ntEdit);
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

}  // namespace
