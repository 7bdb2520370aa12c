// The MIDI window: its length and the refusal of notes shorter than 100 ms, the position bar, playback
// through the global player on the logging virtual MIDI device and the virtual clock (start, pause, the
// space key, the ticks, the end, another window taking the player), saving, the note editor on a copy, and
// the MIDI properties dialog.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include "controls/ZxSpinEdit.h"

#include "app/OpenDocument.h"
#include "app/iChildM.h"
#include "app/iChildW.h"
#include "app/iMidiProp.h"
#include "app/iplay.h"
#include "audio/ZuziMidiOut.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "documents/TQUILState.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "platform/base/Clock.h"
#include "platform/base/Window.h"
#include "platform/mm/Devices.h"
#include "platform/mm/Synth.h"
#include "tests/app/PlaybackTestSupport.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace shelltest;

// Start and end are in milliseconds and the key is a MIDI note number.
struct NoteAt {
  int64_t startMs, endMs;
  int midiKey;
};

TPtr<TNotes> Notes(std::initializer_list<NoteAt> specs) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  for (const NoteAt& s : specs) {
    // The key is stored 24 below the MIDI number (60 is stored as 36), and the virtual log reports
    // it back as 60.
    TNote* n = notes->NewNote(U(s.startMs), U(s.endMs), static_cast<uint8_t>(s.midiKey - 24), 0, -1, 1, 1);
    // The flag is set on each note so that every note is played.
    n->flags.store(nfAudible);
  }
  return notes;
}

// The note-on keys of the virtual log, in order.
std::vector<int> NoteOns() {
  std::vector<int> keys;
  // Keeps only channel-message note-ons (status byte 0x9n) with a nonzero velocity in the third
  // byte, because a note-on with velocity 0 acts as a note-off; the key is the second byte, so the
  // packed value 0x00643C90 gives key 60 at velocity 100.
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog()) {
    if (e.kind == platform::MidiLogEntry::Message && (e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) != 0)
      keys.push_back(static_cast<int>((e.message >> 8) & 0x7F));
  }
  return keys;
}

class MidiWindowTest : public PlaybackTest {
protected:
  void SetUp() override {
    // The base class's setup runs first; AskMIDI is switched off before StartMain so the main
    // window starts with that setting.
    PlaybackTest::SetUp();
    GetGenData()->AskMIDI = false;
    StartMain();
  }

  TMIDIChild* Open(const TPtr<TNotes>& notes, const std::string& name = "Notes",
                   const TPtr<TGSData>& source = TPtr<TGSData>()) {
    TPtr<TMidData> document;
    MakeMidiData(source, notes, name, document);
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    // The cast relies on a MIDI document always opening a MIDI window; the window is reached
    // through the document, not through the frame.
    return static_cast<TMIDIChild*>(document->window);
  }
  static std::string Label(TMIDIChild* w) { return w->PosLabel->text().toStdString(); }
};

TEST_F(MidiWindowTest, TheLengthDecidesTheRefusalTheBarAndItsTicks) {
  struct Case {
    int32_t lastUnits;
    bool opens;
    int length, barMax, tickInterval;
  } cases[] = {
      {2204, false, 0, 0, 0},           // 99 ms
      {2205, true, 100, 2, 20},         // 100 ms
      {881978, true, 39999, 799, 20},   // 39999 ms
      {882000, true, 40000, 800, 200},  // 40000 ms
  };
  // At 22050 units a second, 2205 units is exactly 100 ms and 2204 units is 99.95 ms, cut to 99 ms
  // and refused; the bar has one step per 50 ms (100 ms gives 2, 39999 ms gives 799), and its tick
  // interval jumps from 20 to 200 at 40000 ms, which 882000 units reaches exactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastUnits);
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->NewNote(0, c.lastUnits, 36, 0, -1, 1, 1);
    TPtr<TMidData> document;
    MakeMidiData(TPtr<TGSData>(), notes, "Short", document);
    if (!c.opens) {
      try {
        // A refused document makes the opener throw; if no exception comes, the case fails here.
        OpenDocumentWindow(TPtr<TWinData>(document));
        ADD_FAILURE() << "opened";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), kMidiTooShortText);
      }
      // Events are pumped so the partly built window is destroyed before the checks that nothing
      // stays open.
      Pump();
      EXPECT_EQ(document->window, nullptr) << "the half-made window is gone";
      EXPECT_TRUE(main->DocumentWindows().empty());
      continue;
    }
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    auto* w = static_cast<TMIDIChild*>(document->window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Length(), c.length);
    EXPECT_EQ(w->TrackBar1->maximum(), c.barMax);
    EXPECT_EQ(w->TrackBar1->tickInterval(), c.tickInterval);
    EXPECT_EQ(w->TrackBar1->value(), 0);
    EXPECT_EQ(Label(w), "0.00");
    EXPECT_FALSE(w->IsPlaying());
    EXPECT_FALSE(w->IsCued());
    EXPECT_TRUE(w->PlayButton->isEnabled());
    EXPECT_FALSE(w->PauseButton->isEnabled());
    EXPECT_FALSE(w->StopButton->isEnabled());
    // Each window is closed and the queue pumped, so the next case starts with no window open.
    EXPECT_TRUE(w->Close());
    Pump();
  }
}

TEST_F(MidiWindowTest, AShortMidiFileIsReportedByTheOpenerAndLeavesNothingOpen) {
  // One note of 10 ticks at 120 ticks a beat and 120 beats a minute: about 42 ms.
  const std::string path = dir / "short.mid";
  // With mido's default tempo of 120 beats a minute a beat lasts 500 ms, so the note's 10 ticks at
  // 120 ticks a beat last 10 / 120 × 500 ≈ 41.7 ms, below the 100 ms limit.
  const std::string script =
      "import mido,sys\n"
      "m=mido.MidiFile(ticks_per_beat=120); t=mido.MidiTrack(); m.tracks.append(t)\n"
      "t.append(mido.Message('note_on',note=60,velocity=100,time=0))\n"
      "t.append(mido.Message('note_off',note=60,velocity=0,time=10))\n"
      "m.save(sys.argv[1])\n";
  rztest::WriteFileText(path + ".py", script);
  // The script is run by the Python interpreter that rztest names; a nonzero status means the file
  // was not written.
  ASSERT_EQ(rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(path + ".py") + " " +
                        rztest::ShellQuote(path))
                .status,
            0);
  OpenFile(path);
  Pump();
  // The opener reports the refusal in exactly one message box, which the fixture records in boxes.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kOpenFileErrorCaption);
  EXPECT_NE(boxes[0].text.find(kMidiTooShortText), std::string::npos) << boxes[0].text;
  EXPECT_TRUE(main->DocumentWindows().empty());
  // No window is registered under the file's canonical path.
  EXPECT_EQ(GetQUILState()->FindWindowByFileName(CanonicalPath(path)), nullptr);
}

TEST_F(MidiWindowTest, MovingTheBarWhileStoppedMovesTheStartOfTheNextPlayOnly) {
  TMIDIChild* w = Open(Notes({{0, 500, 60}, {1000, 1500, 62}, {2000, 2500, 64}}));
  w->TrackBar1->setValue(20);  // 20 steps of 50 ms
  EXPECT_EQ(w->Position(), 1000);
  EXPECT_EQ(Label(w), "1.00");
  // Moving the bar while stopped only changes the window's own position: nothing is sent to the
  // device and nothing is cued.
  EXPECT_TRUE(platform::VirtualMidiLog().empty()) << "the player is not touched";
  EXPECT_FALSE(w->IsCued());

  w->PlayButtonClick();
  EXPECT_TRUE(w->IsPlaying());
  EXPECT_EQ(GetZuziMidiOut().GetOwner(), w->Handle());
  // One millisecond of virtual time is enough for the player to send what is due at 1000 ms, so
  // only key 62 sounds and 60 at 0 ms is skipped.
  Advance(1);
  EXPECT_EQ(NoteOns(), std::vector<int>{62}) << "playback starts at the bar's position";
  EXPECT_FALSE(w->PlayButton->isEnabled());
  EXPECT_TRUE(w->PauseButton->isEnabled());
  EXPECT_TRUE(w->StopButton->isEnabled());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MidiWindowTest, TicksMoveTheBarAndTheEndRewindsAndStops) {
  TMIDIChild* w = Open(Notes({{0, 400, 60}, {400, 800, 62}}));
  w->PlayButtonClick();
  ASSERT_TRUE(w->IsPlaying());
  // The ticker holds the windows that receive play ticks; only the playing window is on it.
  EXPECT_EQ(ticker.Windows(), std::vector<platform::WindowHandle>{w->Handle()});
  Advance(500);
  // After 500 ms a tick brings the position to 500, which is bar step 10 (500 / 50) and the label
  // "0.50" in seconds with two decimals.
  Tick();
  EXPECT_EQ(w->Position(), 500);
  EXPECT_EQ(w->TrackBar1->value(), 10);
  EXPECT_EQ(Label(w), "0.50");
  EXPECT_EQ(NoteOns(), (std::vector<int>{60, 62}));

  Advance(400);
  // The clock now stands at 900 ms, past the last note's end at 800; the end notice reaches the
  // window only when the queue is pumped.
  Pump();  // the end notice
  EXPECT_FALSE(w->IsPlaying());
  EXPECT_FALSE(w->IsCued());
  EXPECT_EQ(w->Position(), 0);
  EXPECT_EQ(Label(w), "0.00");
  EXPECT_EQ(w->TrackBar1->value(), 0);
  EXPECT_EQ(GetZuziMidiOut().GetOwner(), platform::WindowHandle()) << "the player is let go";
  EXPECT_TRUE(ticker.Windows().empty());
  EXPECT_TRUE(w->PlayButton->isEnabled());
  EXPECT_FALSE(w->StopButton->isEnabled());
  // A tick that comes late changes nothing.
  platform::PostMessage(w->Handle(), WM_PLAY_TICK, 0, 0);
  Pump();
  EXPECT_EQ(w->Position(), 0);
}

TEST_F(MidiWindowTest, PauseCuesAndTheSpaceKeyPlaysFromTheCuedPosition) {
  TMIDIChild* w = Open(Notes({{0, 300, 60}, {600, 900, 62}, {1200, 1500, 64}}));
  // Pause while stopped cues at the position without a sound.
  w->TrackBar1->setValue(12);  // 600 ms
  w->PauseButtonClick();
  EXPECT_TRUE(w->IsCued());
  EXPECT_FALSE(w->IsPlaying());
  EXPECT_TRUE(w->PlayButton->isEnabled());
  EXPECT_TRUE(w->StopButton->isEnabled());
  EXPECT_FALSE(w->PauseButton->isEnabled());
  // While only cued, 50 ms of virtual time pass without a note-on.
  Advance(50);
  EXPECT_TRUE(NoteOns().empty());

  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  // sendEvent delivers the key press at once, so the window's state can be checked directly
  // afterwards.
  QApplication::sendEvent(w, &space);
  EXPECT_TRUE(w->IsPlaying());
  EXPECT_FALSE(w->IsCued());
  // Play resumes at the cued 600 ms, where key 62 starts, so it sounds within 1 ms.
  Advance(1);
  EXPECT_EQ(NoteOns(), std::vector<int>{62});

  // Space while playing pauses where it is, between two ticks.
  Advance(299);
  QApplication::sendEvent(w, &space);
  EXPECT_FALSE(w->IsPlaying());
  EXPECT_TRUE(w->IsCued());
  EXPECT_EQ(w->Position(), 900);
  EXPECT_EQ(Label(w), "0.90");
  Advance(600);
  EXPECT_EQ(NoteOns(), std::vector<int>{62}) << "nothing sounds while paused";
  // The tick is ignored because the window is not playing.
  Tick();
  EXPECT_EQ(w->Position(), 900) << "no tick is read while not playing";

  QApplication::sendEvent(w, &space);
  // Playing resumes at 900 ms and key 64 starts at 1200 ms, so it is due 300 ms later; 301 ms
  // passes it.
  Advance(301);
  EXPECT_EQ(NoteOns(), (std::vector<int>{62, 64})) << "the note after the pause comes 300 ms after the resume";

  // Stop rewinds and lets the player go.
  w->StopButtonClick();
  EXPECT_EQ(w->Position(), 0);
  EXPECT_FALSE(w->IsCued());
  EXPECT_EQ(GetZuziMidiOut().GetOwner(), platform::WindowHandle());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MidiWindowTest, PlayingASecondWindowStopsTheFirstButKeepsItsPosition) {
  TMIDIChild* a = Open(Notes({{0, 3000, 60}}), "A");
  TMIDIChild* b = Open(Notes({{0, 3000, 67}}), "B");
  a->PlayButtonClick();
  Advance(700);
  // The tick reads a's position after 700 ms of playing.
  Tick();
  EXPECT_EQ(a->Position(), 700);

  b->PlayButtonClick();
  // The player tells a through the message queue that it has lost the player, so the queue is
  // pumped before a is checked.
  Pump();  // the notice to a
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_FALSE(a->IsCued());
  EXPECT_EQ(a->Position(), 700);
  EXPECT_EQ(Label(a), "0.70");
  EXPECT_TRUE(a->PlayButton->isEnabled());
  EXPECT_FALSE(a->StopButton->isEnabled());
  EXPECT_TRUE(b->IsPlaying());
  EXPECT_EQ(GetZuziMidiOut().GetOwner(), b->Handle());
  EXPECT_EQ(ticker.Windows(), std::vector<platform::WindowHandle>{b->Handle()});

  // Moving a's bar now does not disturb b's playback.
  a->TrackBar1->setValue(40);
  EXPECT_EQ(a->Position(), 2000);
  Advance(10);
  Tick();
  EXPECT_EQ(b->Position(), 220 * 1000 / 22050) << "b's 10 ms: 220 units, read back as 9 ms";
  // a's key 60 sounded before b took over; b then starts its own key 67.
  EXPECT_EQ(NoteOns(), (std::vector<int>{60, 67}));
}

TEST_F(MidiWindowTest, APlayerFailureIsShownAndTheWindowStaysStopped) {
  TMIDIChild* w = Open(Notes({{0, 500, 60}}));
  // Exactly one following device open fails with an out-of-memory error; the failure is switched
  // off right after, so the second click below and later tests open normally.
  platform::FailNextVirtualMidiOpens(1, platform::MMSYSERR_NOMEM);
  w->PlayButtonClick();
  platform::FailNextVirtualMidiOpens(0, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kMidiPlayErrorCaption);
  EXPECT_FALSE(boxes[0].text.empty());
  EXPECT_FALSE(w->IsPlaying());
  EXPECT_FALSE(w->IsCued());
  EXPECT_TRUE(w->PlayButton->isEnabled());
  EXPECT_FALSE(w->StopButton->isEnabled());
  // It plays at the next try.
  w->PlayButtonClick();
  EXPECT_TRUE(w->IsPlaying());
  // The successful try adds no message box.
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(MidiWindowTest, ClosingAPlayingWindowSilencesThePlayer) {
  TMIDIChild* w = Open(Notes({{0, 3000, 60}}));
  w->PlayButtonClick();
  Advance(10);
  EXPECT_TRUE(w->Close());
  Pump();
  // Closing releases the player's owner, empties the player and takes the window off the ticker.
  EXPECT_EQ(GetZuziMidiOut().GetOwner(), platform::WindowHandle());
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npEmpty);
  EXPECT_TRUE(ticker.Windows().empty());
  const std::vector<platform::MidiLogEntry> log = platform::VirtualMidiLog();
  ASSERT_FALSE(log.empty());
  // The last device log entry is a close, so the device is released rather than left open.
  EXPECT_EQ(log.back().kind, platform::MidiLogEntry::Close) << "the device is let go";
}

TEST_F(MidiWindowTest, AMinimisedWindowIsRestoredAsItCloses) {
  TMIDIChild* w = Open(Notes({{0, 500, 60}}));
  QMdiSubWindow* sub = w->SubWindow();
  ASSERT_NE(sub, nullptr);
  sub->showMinimized();
  Pump();
  ASSERT_TRUE(sub->isMinimized());
  // States are recorded only from here on, while the window is minimised; the last one must no
  // longer be minimised, so the window was restored before it went.
  std::vector<Qt::WindowStates> states;
  QObject::connect(sub, &QMdiSubWindow::windowStateChanged,
                   [&](Qt::WindowStates, Qt::WindowStates now) { states.push_back(now); });
  EXPECT_TRUE(w->Close());
  Pump();
  EXPECT_TRUE(main->DocumentWindows().empty());
  ASSERT_FALSE(states.empty()) << "the window went while still minimised";
  EXPECT_FALSE(states.back() & Qt::WindowMinimized);
}

TEST_F(MidiWindowTest, SavingWritesAStandardMidiFile) {
  TMIDIChild* w = Open(Notes({{0, 500, 60}, {500, 1000, 64}, {1000, 1500, 67}}), "Chord");
  const std::string path = dir / "saved.mid";
  // The fixture answers the next save dialog with this path.
  choices.push_back(path);
  EXPECT_TRUE(w->SaveAs());
  // Each pair holds a note's key first and a value compared for order second; three notes must
  // come back in the order they were written.
  const auto notes = ReadMidiNotes(path);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].first, 60);
  EXPECT_EQ(notes[1].first, 64);
  EXPECT_EQ(notes[2].first, 67);
  EXPECT_LT(notes[0].second, notes[1].second);
  EXPECT_LT(notes[1].second, notes[2].second);
  EXPECT_TRUE(w->Document()->saved);
  EXPECT_EQ(w->Document()->path, CanonicalPath(path));
  // Exactly one save dialog was shown, and its title is checked.
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Сохранение MIDI файлов");
}

// A file whose tempo and meter change keeps them (and its notes their ticks) through the MIDI window's save,
// the note editor opened from it, the editor's ".wne" file and the MIDI window the editor makes; mido reads
// the files (tests/midi/tempo_map_file.py).
TEST_F(MidiWindowTest, AFilesTempoMapGoesThroughTheWindowsTheEditorAndTheirFiles) {
  const std::string script = rztest::SourcePath("tests/midi/tempo_map_file.py");
  const std::string source = dir / "changes.mid";
  auto python = [&](const std::string& args) {
    // stderr is merged into the output so a failing script's message shows in the assertion.
    return rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(script) + " " + args + " 2>&1");
  };
  const rztest::RunResult made = python("make " + rztest::ShellQuote(source));
  ASSERT_EQ(made.status, 0) << made.output;
  OpenFile(source);
  Pump();
  // dynamic_cast gives null if the active window is not a MIDI window, which the next assertion
  // reports.
  auto* w = dynamic_cast<TMIDIChild*>(main->ActiveDocumentWindow());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->MidDocument()->notes->tempoMap) << "the file's tempo map is read";
  choices.push_back(dir / "saved.mid");
  ASSERT_TRUE(w->SaveAs());
  // The script's compare command exits with status 0 only when the two files agree, and its output
  // explains a difference.
  rztest::RunResult same = python("compare " + rztest::ShellQuote(source) + " " + rztest::ShellQuote(dir / "saved.mid"));
  EXPECT_EQ(same.status, 0) << same.output;

  w->doEditMidi->trigger();
  Pump();
  auto* editor = dynamic_cast<TNoteEditor*>(main->ActiveDocumentWindow());
  ASSERT_NE(editor, nullptr);
  auto* edited = dynamic_cast<hNEData*>(editor->Document().Get());
  ASSERT_TRUE(edited && edited->notes->tempoMap);
  // The tempo maps are compared by value; the editor holds its own map equal to the window's.
  EXPECT_TRUE(*edited->notes->tempoMap == *w->MidDocument()->notes->tempoMap);
  choices.push_back(dir / "edited.wne");
  ASSERT_TRUE(editor->SaveAs());
  TPtr<hNEData> reread = LoadNoteEditorFile(dir / "edited.wne");
  ASSERT_TRUE(reread->notes->tempoMap);
  EXPECT_TRUE(*reread->notes->tempoMap == *edited->notes->tempoMap);
  // The editor's file keeps the division of 96 ticks a beat alongside the map.
  EXPECT_EQ(reread->notes->tempoMapDivision, 96);

  editor->doGenerateMIDI->trigger();
  Pump();
  auto* back = dynamic_cast<TMIDIChild*>(main->ActiveDocumentWindow());
  // The editor must open a new MIDI window, not bring back the first one.
  ASSERT_TRUE(back && back != w);
  choices.push_back(dir / "from-editor.mid");
  ASSERT_TRUE(back->SaveAs());
  same = python("compare " + rztest::ShellQuote(source) + " " + rztest::ShellQuote(dir / "from-editor.mid"));
  EXPECT_EQ(same.status, 0) << same.output;
}

TEST_F(MidiWindowTest, TheNoteEditorOpensOnACopyOfTheNotesAndTheSameSource) {
  TPtr<TGSData> gs = TPtr<TGSData>::New();
  TPtr<TNotes> notes = Notes({{0, 500, 60}});
  TMIDIChild* w = Open(notes, "Song", gs);
  w->doEditMidi->trigger();
  Pump();
  ASSERT_TRUE(boxes.empty()) << boxes[0].text;
  TMDIChild* editor = main->ActiveDocumentWindow();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, w);
  auto* data = dynamic_cast<hNEData*>(editor->Document().Get());
  ASSERT_NE(data, nullptr);
  // The editor shares the same source object, while the notes are a separate copy of equal length.
  EXPECT_EQ(data->source.Get(), gs.Get());
  EXPECT_NE(data->notes.Get(), notes.Get()) << "the editor edits a copy";
  EXPECT_EQ(data->notes->GetLastTime(), notes->GetLastTime());
  EXPECT_EQ(data->baseName, "Song");
  // The MIDI window still holds its original notes.
  EXPECT_EQ(w->MidDocument()->notes.Get(), notes.Get());

  // Without the note editor's opener the failure is shown under the editor's caption.
  SetNoteEditorOpener(nullptr);
  w->doEditMidiExecute();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kNoteEditorOpenErrorCaption);
  EXPECT_EQ(boxes[0].text, kUnknownDataText);
}

// Synchronous play: the audio window and the notes, the notes 700 ms ahead on the program's clock.
class MidiSyncPlayTest : public MidiWindowTest {
protected:
  uint64_t SyncPlay(TMIDIChild* w) {
    // Returns the virtual clock time of the cue, against which the tests measure when the first
    // note sounds.
    return SyncPlayWith([w] { w->SyncPlayBtn->click(); });
  }
  // The first note-on of the log, in ms after start; -1 when none.
  static int64_t FirstNoteOnAfter(uint64_t start) {
    // The first note-on in the log is taken whatever its velocity, and its time is given relative
    // to start; an empty log gives -1, which fails the checks that expect a time.
    for (const platform::MidiLogEntry& e : platform::VirtualMidiLog())
      if (e.kind == platform::MidiLogEntry::Message && (e.message & 0xF0) == 0x90) return int64_t(e.timeMs) - int64_t(start);
    return -1;
  }
};

TEST_F(MidiSyncPlayTest, TheAnalysedStretchIsCuedAndTheNotesLeadBy700Ms) {
  TWaveChild* wave = OpenAudio(dir / "tone.wav");
  ASSERT_NE(wave, nullptr);
  TPtr<TGSData> gs = TPtr<TGSData>::New();
  gs->source = wave->Document().DynamicCast<TWavData>();
  // The notes' source is the audio document's stretch from 22050 to 44100; the audio window must
  // select exactly that stretch to play it.
  gs->begin = 22050;
  gs->end = 44100;
  TMIDIChild* w = Open(Notes({{0, 2000, 60}}), "Sync", gs);
  const uint64_t start = SyncPlay(w);
  ASSERT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
  EXPECT_EQ(wave->Audio()->selBegin, 22050);
  EXPECT_EQ(wave->Audio()->selEnd, 44100);
  EXPECT_TRUE(wave->PlayFlags().playing);
  EXPECT_TRUE(w->IsPlaying());
  const std::vector<platform::MidiLogEntry> log = platform::VirtualMidiLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().kind, platform::MidiLogEntry::Open);
  // The device open is logged at the start time itself, so the notes are cued before the lead
  // begins.
  EXPECT_EQ(int64_t(log.front().timeMs) - int64_t(start), 0) << "the notes are cued before the wait";
  const int64_t noteOn = FirstNoteOnAfter(start);
  // The first note sounds after the 700 ms lead and within the following 100 ms.
  EXPECT_GE(noteOn, 700);
  EXPECT_LT(noteOn, 800);
  // The audio is stopped so it does not keep playing into the next test.
  wave->Stop();
}

TEST_F(MidiSyncPlayTest, NotesWithoutSourcePlayWithTheOpenAudioWindowsOwnSelection) {
  TWaveChild* wave = OpenAudio(dir / "tone.wav");
  ASSERT_NE(wave, nullptr);
  // These notes have no source, so the open audio window's own selection is played as it stands.
  wave->SetSelection(11025, 33075);
  TMIDIChild* w = Open(Notes({{0, 2000, 60}}), "Free");
  const uint64_t start = SyncPlay(w);
  ASSERT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
  EXPECT_EQ(wave->Audio()->selBegin, 11025);
  EXPECT_EQ(wave->Audio()->selEnd, 33075);
  EXPECT_TRUE(wave->PlayFlags().playing);
  EXPECT_TRUE(w->IsPlaying());
  EXPECT_GE(FirstNoteOnAfter(start), 700);
  wave->Stop();
}

// Through the embedded synthesizer the notes sound when the audio starts, at most the synthesizer's queue
// and a period later. The cue opens the synthesizer and playing keeps it, so the file it renders into
// begins at the cue and runs through the lead and the playing without a gap. The clock moves only once the
// synthesizer has about refilled what its output played, so the sound never runs dry and the file's length
// is the time since the cue; a device opened afresh to play would start a new file at the lead's end.
TEST_F(MidiSyncPlayTest, ThroughTheSynthesizerTheNotesSoundWhenTheAudioStarts) {
  // The test cannot run without a soundfont for the synthesizer to render with.
  if (platform::FindSynthSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont is installed";
  const std::string wav = dir / "synth.wav";
  platform::DeviceSettings settings = platform::GetDeviceSettings();
  // With a sink file set, the synthesizer writes what it renders into this WAV file, which the
  // Python script measures afterwards.
  settings.sinkFile = wav;
  platform::SetDeviceSettings(settings);
  TWaveChild* wave = OpenAudio(dir / "tone.wav");
  ASSERT_NE(wave, nullptr);
  wave->SetSelection(11025, 33075);
  TMIDIChild* w = Open(Notes({{0, 2000, 60}}), "Synth");

  const uint64_t cueMs = clock_.NowMs();
  const uint64_t playMs = cueMs + kSyncPlayLeadMs;
  std::atomic<int64_t> rendered{0};
  // The destructor runs on every way out of the test, including a failed ASSERT, so the hook is
  // removed and the device set back before anything else uses the player.
  struct Restore {  // the global player and the hook outlive the test
    ~Restore() {
      platform::SetSynthRenderHook(nullptr);
      GetZuziMidiOut().SetDevice("MIDI Mapper");
    }
  } restore;
  GetZuziMidiOut().SetDevice(platform::kSynthName);
  // The hook counts the periods the synthesizer renders; it is atomic because the rendering
  // happens off the test's thread.
  platform::SetSynthRenderHook([&](const int16_t*, uint32_t) { ++rendered; });
  // The synthesizer keeps all but two periods of its queue filled for the time its output has played.
  const auto keptUp = [&] {
    // Periods played so far are the elapsed milliseconds times the rate, over 1000, over the
    // period's frames, with integer division; after exactly n periods' time, keptUp needs
    // kSynthBuffers - 2 + n rendered periods.
    const int64_t played = static_cast<int64_t>(clock_.NowMs() - cueMs) * platform::kSynthRate / 1000 /
                           platform::kSynthPeriodFrames;
    return rendered >= platform::kSynthBuffers - 2 + played;
  };
  // keptUp is passed so the lead is waited out only while the synthesizer keeps up; the start must
  // equal the cue time and the clock must stand at the lead's end.
  const uint64_t start = SyncPlayWith([w] { w->SyncPlayBtn->click(); }, keptUp);
  ASSERT_EQ(start, cueMs);
  ASSERT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
  ASSERT_EQ(clock_.NowMs(), playMs);
  EXPECT_TRUE(wave->PlayFlags().playing);
  EXPECT_TRUE(w->IsPlaying());
  // Playing runs 200 ms in 1 ms steps; each step waits up to 10 real seconds for the renderer to
  // catch up, so a stuck synthesizer slows the test instead of hanging it.
  for (int ms = 0; ms < 200; ++ms) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!keptUp() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    clock_.Advance(1);
  }
  const uint64_t endMs = clock_.NowMs();
  GetZuziMidiOut().ReleaseOwner(platform::WindowHandle());  // closes the synthesizer: the file is complete
  wave->Stop();

  // Each question runs synth_listen.py on the rendered file and reads one number from its output;
  // a failing run gives -1000 so the checks after it fail.
  const auto ask = [&](const std::string& question) {
    const rztest::RunResult run =
        rztest::Run(std::string(rztest::Python()) + " " +
                    rztest::ShellQuote(rztest::SourcePath("tests/audio_midi/synth_listen.py")) + " " +
                    rztest::ShellQuote(wav) + " " + question);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.status == 0 ? std::stod(run.output) : -1000.0;
  };
  // The clock ends at endMs, so subtracting the file's length in milliseconds gives the clock time
  // the file began, which must be the cue.
  const double fileBeganMs = static_cast<double>(endMs) - ask("length");
  EXPECT_NEAR(fileBeganMs, static_cast<double>(cueMs), 1.0) << "the file covers the playing without a gap";
  // The script's onset, asked with the lead plus 20 ms, is measured from the file's beginning;
  // adding the file's start and subtracting the cue time gives when the note sounded relative to
  // the cue.
  const double soundsAfterStart = fileBeganMs + ask("onset " + std::to_string(kSyncPlayLeadMs + 20)) -
                                  static_cast<double>(start);
  EXPECT_GE(soundsAfterStart, kSyncPlayLeadMs);
  // The note-on waits behind a full queue and lands within the next period, at most its length after that
  // period's start; its sound takes about 2 ms to rise to a quarter of its peak, read to the millisecond.
  constexpr double kRiseMs = 3;
  // The upper bound is the lead, plus kSynthBuffers + 1 periods in milliseconds, plus the rise
  // time.
  EXPECT_LE(soundsAfterStart,
            kSyncPlayLeadMs +
                (platform::kSynthBuffers + 1) * platform::kSynthPeriodFrames * 1000.0 / platform::kSynthRate + kRiseMs);
}

TEST_F(MidiSyncPlayTest, WithoutAnAudioWindowNothingPlaysAndTheFailureIsShown) {
  TMIDIChild* w = Open(Notes({{0, 2000, 60}}), "Alone");
  w->SyncPlayBtn->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kMidiSyncPlayErrorCaption);
  EXPECT_EQ(boxes[0].text, kMidiSourceMissingText);
  EXPECT_FALSE(w->IsPlaying());
  EXPECT_FALSE(w->IsCued());
  // No source and no audio window means the device is never opened, so its log stays empty.
  EXPECT_TRUE(platform::VirtualMidiLog().empty());
}

// The properties dialog, driven once it runs modally.
class MidiPropertiesTest : public MidiWindowTest {
protected:
  // Runs act on the dialog as soon as it is shown.
  void WhenShown(std::function<void(TMidiPropertyForm&)> act) {
    // The zero-delay timer fires inside the dialog's modal loop once EditMidiProperties has shown
    // it; any other modal widget is closed so the test cannot hang.
    QTimer::singleShot(0, [act] {
      auto* form = dynamic_cast<TMidiPropertyForm*>(QApplication::activeModalWidget());
      if (!form) {
        ADD_FAILURE() << "no properties dialog";
        if (QWidget* other = QApplication::activeModalWidget()) other->close();
        return;
      }
      act(*form);
    });
  }
  // Each test starts with a single note, which some tests replace before opening the dialog.
  TPtr<TNotes> notes = Notes({{0, 500, 60}});
};

TEST_F(MidiPropertiesTest, TheDialogShowsTheHeaderAndOkWithoutAChangeAnswersFalse) {
  notes->copyright = "Мелодия";
  notes->keySignature = -3;
  notes->minor = 1;
  notes->tempo = 96;
  notes->meterNumerator = 6;
  // The denominator is stored as a power of two: 3 shows as 8 in the list.
  notes->meterDenominator = 3;
  std::string caption;
  WhenShown([&](TMidiPropertyForm& f) {
    caption = f.windowTitle().toStdString();
    EXPECT_EQ(f.CopyrightEdit->text().toStdString(), "Мелодия");
    EXPECT_EQ(f.SMidiKey->currentText().toStdString(), "3 бемоля (Eb/Cm)");
    EXPECT_TRUE(f.SMidiMinor->isChecked());
    EXPECT_FALSE(f.SMidiMajor->isChecked());
    EXPECT_EQ(f.SMidiTempo->AsInteger(), 96);
    EXPECT_EQ(f.SMidiMeterU->AsInteger(), 6);
    EXPECT_EQ(f.SMidiMeterD->currentText().toStdString(), "8");
    f.OKBtn->click();
  });
  // OK without any change makes EditMidiProperties return false and leaves every field as it was.
  EXPECT_FALSE(EditMidiProperties(notes, "Song.mid"));
  EXPECT_EQ(caption, "Song.mid - свойства");
  EXPECT_EQ(notes->copyright, "Мелодия");
  EXPECT_EQ(notes->keySignature, -3);
  EXPECT_EQ(notes->tempo, 96.0);
}

// A title of a MIDI file in Windows-1251 (one that is not UTF-8) shows as a Russian user reads it, and OK
// without a change keeps its bytes: it came back as UTF-8 of replacement characters.
TEST_F(MidiPropertiesTest, ATitleInTheUsersCodePageShowsAsWrittenAndStaysItsBytes) {
  const std::string title = "\xdd\xf2\xfe\xe4 \xb9" "2";  // "Этюд №2" in Windows-1251
  notes->copyright = title;
  WhenShown([&](TMidiPropertyForm& f) {
    EXPECT_EQ(f.CopyrightEdit->text().toStdString(), "Этюд №2");
    f.OKBtn->click();
  });
  EXPECT_FALSE(EditMidiProperties(notes, "x"));
  // The title keeps its original bytes when nothing is changed.
  EXPECT_EQ(notes->copyright, title);
}

TEST_F(MidiPropertiesTest, EachChangedControlWritesItsFieldOnly) {
  struct Case {
    const char* what;
    std::function<void(TMidiPropertyForm&)> change;
    std::function<bool(const TNotes&)> written;
  } cases[] = {
      {"key C/Am to one sharp", [](TMidiPropertyForm& f) { f.SMidiKey->setCurrentIndex(8); },
       [](const TNotes& n) { return n.keySignature == 1; }},
      {"minor", [](TMidiPropertyForm& f) { f.SMidiMinor->setChecked(true); },
       [](const TNotes& n) { return n.minor == 1; }},
      {"tempo", [](TMidiPropertyForm& f) { f.SMidiTempo->SetValue(200); },
       [](const TNotes& n) { return n.tempo == 200.0; }},
      {"numerator", [](TMidiPropertyForm& f) { f.SMidiMeterU->SetValue(3); },
       [](const TNotes& n) { return n.meterNumerator == 3; }},
      {"denominator 16", [](TMidiPropertyForm& f) { f.SMidiMeterD->setCurrentIndex(4); },
       [](const TNotes& n) { return n.meterDenominator == 4; }},
      {"title", [](TMidiPropertyForm& f) { f.CopyrightEdit->setText("(c) me"); },
       [](const TNotes& n) { return n.copyright == "(c) me"; }},
  };
  // The key list starts at index 7 for C/Am (key 0), so index 8 is one sharp (key 1) and key -3
  // shows at index 4; the denominator list goes by power, so index 4 is 16 and is stored as 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notes = Notes({{0, 500, 60}});
    // The notes are copied before the dialog so that exactly one field can be seen to differ
    // afterwards.
    const TNotes before(*notes);
    WhenShown([&](TMidiPropertyForm& f) {
      EXPECT_EQ(f.SMidiKey->currentText().toStdString(), "C/Am");
      c.change(f);
      f.OKBtn->click();
    });
    EXPECT_TRUE(EditMidiProperties(notes, "x"));
    EXPECT_TRUE(c.written(*notes));
    // The other fields stay.
    int others = 0;
    others += notes->keySignature != before.keySignature;
    others += notes->minor != before.minor;
    others += notes->tempo != before.tempo;
    others += notes->meterNumerator != before.meterNumerator;
    others += notes->meterDenominator != before.meterDenominator;
    others += notes->copyright != before.copyright;
    EXPECT_EQ(others, 1);
  }
}

// A tempo or meter set in the dialog replaces the notes' tempo map; the key, the mode and the title keep it.
// A key or mode set there holds for the whole file: the file's key changes give way to it.
TEST_F(MidiPropertiesTest, ATempoOrMeterSetByHandReplacesTheTempoMap) {
  struct Case {
    const char* what;
    std::function<void(TMidiPropertyForm&)> change;
    bool keepsMap, keepsKeys;
  } cases[] = {
      {"tempo", [](TMidiPropertyForm& f) { f.SMidiTempo->SetValue(200); }, false, true},
      {"numerator", [](TMidiPropertyForm& f) { f.SMidiMeterU->SetValue(3); }, false, true},
      {"denominator", [](TMidiPropertyForm& f) { f.SMidiMeterD->setCurrentIndex(3); }, false, true},
      {"key", [](TMidiPropertyForm& f) { f.SMidiKey->setCurrentIndex(8); }, true, false},
      {"minor", [](TMidiPropertyForm& f) { f.SMidiMinor->setChecked(true); }, true, false},
      {"title", [](TMidiPropertyForm& f) { f.CopyrightEdit->setText("(c) me"); }, true, true},
  };
  // Two key changes, at 0 units and at 22050 units, which a key or mode set in the dialog must
  // clear.
  const std::vector<TKeySignatureChange> keys = {{0, 0, 0}, {22050, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notes = Notes({{0, 500, 60}});
    // A map with tempo 90 from 0 and 140 from 8, and 3/4 from the start, recorded at 96 ticks a
    // beat.
    notes->tempoMap = TempoMap::FromTempoChanges({{0, 90}, {8, 140}}, {{0, {3, 4}}});
    notes->tempoMapDivision = 96;
    notes->keyChanges = keys;
    WhenShown([&](TMidiPropertyForm& f) {
      c.change(f);
      f.OKBtn->click();
    });
    EXPECT_TRUE(EditMidiProperties(notes, "x"));
    EXPECT_EQ(notes->tempoMap.has_value(), c.keepsMap);
    // Dropping the map also resets its division to 0.
    EXPECT_EQ(notes->tempoMapDivision, c.keepsMap ? 96 : 0);
    EXPECT_EQ(notes->keyChanges, c.keepsKeys ? keys : std::vector<TKeySignatureChange>{});
  }
}

TEST_F(MidiPropertiesTest, DefaultsFillTheControlsButOnlyOkWritesThem) {
  notes->keySignature = 4;
  notes->minor = 1;
  notes->tempo = 60;
  notes->meterNumerator = 3;
  notes->meterDenominator = 3;
  notes->copyright = "keep";
  halgdat* settings = GetAlgData();
  // Defaults are reset so the defaults button fills the controls with known values: tempo 120, 4/4
  // (denominator index 2) and C major (index 7).
  settings->SetDefaults();
  // Cancel after the defaults: nothing changes.
  WhenShown([&](TMidiPropertyForm& f) {
    f.DefaultBtn->click();
    EXPECT_EQ(f.SMidiTempo->AsInteger(), 120);
    EXPECT_EQ(f.SMidiMeterU->AsInteger(), 4);
    EXPECT_EQ(f.SMidiMeterD->currentIndex(), 2);
    EXPECT_EQ(f.SMidiKey->currentIndex(), 7);
    EXPECT_TRUE(f.SMidiMajor->isChecked());
    EXPECT_EQ(f.CopyrightEdit->text().toStdString(), "keep");
    f.CancelBtn->click();
  });
  EXPECT_FALSE(EditMidiProperties(notes, "x"));
  EXPECT_EQ(notes->keySignature, 4);
  EXPECT_EQ(notes->tempo, 60.0);
  // Escape likewise.
  WhenShown([&](TMidiPropertyForm& f) {
    f.DefaultBtn->click();
    // Escape closes the dialog like Cancel, so the values the defaults button filled in are not
    // written.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&f, &escape);
  });
  EXPECT_FALSE(EditMidiProperties(notes, "x"));
  EXPECT_EQ(notes->meterNumerator, 3);
  // OK after the defaults writes them all.
  WhenShown([&](TMidiPropertyForm& f) {
    f.DefaultBtn->click();
    f.OKBtn->click();
  });
  EXPECT_TRUE(EditMidiProperties(notes, "x"));
  EXPECT_EQ(notes->keySignature, 0);
  EXPECT_EQ(notes->minor, 0);
  EXPECT_EQ(notes->tempo, 120.0);
  EXPECT_EQ(notes->meterNumerator, 4);
  EXPECT_EQ(notes->meterDenominator, 2);
  // The defaults do not touch the title, which stays as it was.
  EXPECT_EQ(notes->copyright, "keep");
}

TEST_F(MidiPropertiesTest, ValuesTheControlsCannotShowSurviveAnOkWithoutChange) {
  // 117.5 cannot be shown in an integer spin box, and a denominator power of 6 (64) lies beyond
  // the list; OK without a change must keep all three.
  notes->tempo = 117.5;
  notes->meterNumerator = 40;
  notes->meterDenominator = 6;
  WhenShown([&](TMidiPropertyForm& f) {
    EXPECT_EQ(f.SMidiMeterD->currentIndex(), -1) << "a power beyond the list shows no item";
    f.OKBtn->click();
  });
  EXPECT_FALSE(EditMidiProperties(notes, "x"));
  EXPECT_EQ(notes->tempo, 117.5);
  EXPECT_EQ(notes->meterNumerator, 40);
  EXPECT_EQ(notes->meterDenominator, 6);
}

TEST_F(MidiPropertiesTest, TheWindowsPropertyButtonMarksTheDocumentUnsavedOnlyOnAChange) {
  const std::string path = dir / "p.mid";
  // A MIDI file with three notes is written and opened from disk, so the document starts out
  // saved.
  MakeMidi(path, {60, 62, 64});
  OpenFile(path);
  Pump();
  auto* w = dynamic_cast<TMIDIChild*>(main->ActiveDocumentWindow());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->Document()->saved);
  std::string caption;
  WhenShown([&](TMidiPropertyForm& f) {
    caption = f.windowTitle().toStdString();
    f.OKBtn->click();
  });
  w->PropertyButton->click();
  // The dialog's title is the window's caption followed by " - свойства".
  EXPECT_EQ(caption, w->Caption() + " - свойства");
  EXPECT_TRUE(w->Document()->saved);
  WhenShown([&](TMidiPropertyForm& f) {
    f.SMidiTempo->SetValue(90);
    f.OKBtn->click();
  });
  w->PropertyButton->click();
  // Only a change made in the dialog marks the document unsaved, and the new tempo reaches the
  // document's notes.
  EXPECT_FALSE(w->Document()->saved);
  EXPECT_EQ(w->MidDocument()->notes->tempo, 90.0);
}

}  // namespace
