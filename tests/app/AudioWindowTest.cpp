// The audio window in the shell: opening and its refusals, the overview and its cancel, selecting with the
// mouse and the fields, playback on the virtual devices and clock, recognition and saving.
#include <QApplication>
#include "controls/ZxSpinEdit.h"
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/OpenDocument.h"
#include "app/iChildW.h"
#include "app/iMain1.h"
#include "core/halgdat.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/NetworkAnalysis.h"
#include "appmodel/WaveView.h"
#include "core/iLongOperation.h"
#include "core/wGenData.h"
#include "documents/TWavData.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/audio_devices/DeviceTestSupport.h"

namespace {

using namespace shelltest;
using rztest::ShellQuote;

void MakeWave(const std::string& path, const std::string& synth) {
  const rztest::RunResult r =
      rztest::Run("sox -D -r 22050 -c 1 -n -b 16 " + ShellQuote(path) + " synth " + synth + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
}

// A host that cancels the run once `ready` says so, then waits for the worker to end.
class CancellingHost final : public ILongOperationHost {
public:
  std::function<void()> ready;
  std::atomic<bool> cancelled{false};  // the cancel is in
  void ShowModal(TLongOperationDialog& dialog) override {
    dialog.OnShow();
    if (ready) ready();
    dialog.OnCancelClick();
    cancelled = true;
    while (dialog.ModalResult() == mrNone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (dialog.TimerEnabled()) dialog.OnTimer();
    }
  }
};

class AudioWindowTest : public ShellTest {
protected:
  void TearDown() override {
    waveview::SetOverviewColumnHook(nullptr);
    SetLongOperationHost(nullptr);
    ShellTest::TearDown();
  }
  std::vector<TWaveChild*> AudioWindows() {
    std::vector<TWaveChild*> out;
    for (TMDIChild* w : main->DocumentWindows())
      if (auto* audio = dynamic_cast<TWaveChild*>(w)) out.push_back(audio);
    return out;
  }
  int CountKind(int kind) {
    int n = 0;
    for (TMDIChild* w : main->DocumentWindows()) n += GetDocumentKind(w) == kind;
    return n;
  }
  TWaveChild* Open(const std::string& path) {
    if (!main) StartMain();
    OpenFile(path);
    Pump();
    auto windows = AudioWindows();
    return windows.size() == 1 ? windows[0] : nullptr;
  }
  std::string BoxText(size_t i) { return i < boxes.size() ? boxes[i].caption + ": " + boxes[i].text : ""; }
};

TEST_F(AudioWindowTest, AudioOf4000SamplesOpensAndShorterIsRefused) {
  MakeWave(dir / "ok.wav", "4000s sine 440");
  MakeWave(dir / "short.wav", "3999s sine 440");
  TWaveChild* window = Open(dir / "short.wav");
  EXPECT_EQ(window, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxText(0), std::string(kOpenFileErrorCaption) + ": " + waveview::kAudioTooShortText);
  EXPECT_TRUE(main->DocumentWindows().empty());

  window = Open(dir / "ok.wav");
  ASSERT_NE(window, nullptr) << BoxText(1);
  EXPECT_EQ(window->Audio()->length, 4000);
  EXPECT_DOUBLE_EQ(static_cast<double>(window->BegPosSpin->MaxValue()), 3999.0 / 22050);
  // The whole file is selected and shown so.
  EXPECT_EQ(window->LengthLabel->text().toStdString(), "0.181 s.");
  EXPECT_EQ(window->SelectionImage.width(), 5000);
  EXPECT_EQ(window->SelectionImage.pixel(0, 0), qRgb(226, 230, 233));
  // The selected stretch ends before trunc(3999 × 5000 / 4000 + 1) = 4999.
  EXPECT_EQ(window->SelectionImage.pixel(4998, 0), qRgb(226, 230, 233));
  EXPECT_EQ(window->SelectionImage.pixel(4999, 0), qRgb(255, 255, 240));
  EXPECT_TRUE(window->Timer1->isActive());
  // "Запуск!" answers Ctrl with either Enter key.
  EXPECT_EQ(window->doTranscribe->shortcuts(),
            QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}));
  // Fewer than 5000 samples: every column examines one sample, so its largest is its smallest; the tone
  // still reaches far to both sides of the zero line.
  const auto& overview = window->Overview();
  for (int c = 0; c < 5000; ++c) ASSERT_EQ(overview.maxima[c], overview.minima[c]) << c;
  EXPECT_GT(*std::max_element(overview.maxima.begin(), overview.maxima.end()), 32768 + 20000);
  EXPECT_LT(*std::min_element(overview.minima.begin(), overview.minima.end()), 32768 - 20000);
  EXPECT_TRUE(window->PlayButton->isEnabled());
  EXPECT_TRUE(window->PlayAllButton->isEnabled());
  EXPECT_FALSE(window->StopButton->isEnabled());
  EXPECT_FALSE(window->PauseButton->isEnabled());
}

TEST_F(AudioWindowTest, CancellingTheOverviewOpensTheWindowWithTheRestOnTheZeroLine) {
  MakeWave(dir / "noise.wav", "2 whitenoise vol 0.8");
  std::atomic<bool> reached{false};
  std::atomic<bool> released{false};
  waveview::SetOverviewColumnHook([&](int column) {
    if (column != 1000) return;
    reached = true;
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  CancellingHost host;
  host.ready = [&] {
    while (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  SetLongOperationHost(&host);
  StartMain();
  // The worker goes on once the cancel is in (however long a busy machine keeps the GUI thread from
  // clicking it): it stops at its next check, after column 1000.
  std::thread release([&] {
    while (!reached || !host.cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    released = true;
  });
  TWaveChild* window = Open(dir / "noise.wav");
  release.join();
  ASSERT_NE(window, nullptr) << BoxText(0);
  EXPECT_TRUE(boxes.empty()) << BoxText(0);
  const auto& overview = window->Overview();
  for (int c = 0; c <= 1000; ++c) ASSERT_NE(overview.maxima[c], 32768) << c;
  for (int c = 1001; c < 5000; ++c) {
    ASSERT_EQ(overview.maxima[c], 32768) << c;
    ASSERT_EQ(overview.minima[c], 32768) << c;
  }
}

TEST_F(AudioWindowTest, MouseSelectsAndASmallMoveLeavesTheSelection) {
  MakeWave(dir / "tone.wav", "4 sine 440");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  window->SubWindow()->resize(900, 300);
  Pump();
  const int w = window->PaintBox1->width();
  const int32_t length = window->Audio()->length;
  ASSERT_GT(w, 100);
  const double pps = static_cast<double>(w) / length;
  const int32_t begin0 = window->Audio()->selBegin, end0 = window->Audio()->selEnd;

  // A click (through the paint box's own events) that moves less than 220 samples' worth.
  const int small = static_cast<int>(220 * pps);  // 2 pixels here
  auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(x, 10), window->PaintBox1->mapToGlobal(QPointF(x, 10)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(window->PaintBox1, &event);
  };
  send(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, 100 + small, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(window->Audio()->selBegin, begin0);
  EXPECT_EQ(window->Audio()->selEnd, end0);

  // A drag right to left.
  send(QEvent::MouseButtonPress, 600, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, 400, Qt::NoButton, Qt::LeftButton);
  const auto& band = window->BandColumns();
  EXPECT_TRUE(band[400] && band[599] && !band[399] && !band[600]);
  send(QEvent::MouseButtonRelease, 300, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(window->Audio()->selBegin, static_cast<int32_t>(300 / pps));
  EXPECT_EQ(window->Audio()->selEnd, static_cast<int32_t>(600 / pps));
  EXPECT_TRUE(std::none_of(band.begin(), band.end(), [](bool b) { return b; }));
  EXPECT_NEAR(static_cast<double>(window->BegPosSpin->GetValue()), 300 / pps / 22050, 0.001);
  EXPECT_EQ(window->SelBegShape->x(), window->SampleToX(window->Audio()->selBegin));
  EXPECT_EQ(window->SelEndShape->x(), window->SampleToX(window->Audio()->selEnd));
  EXPECT_EQ(window->SelBegShape->height(), window->PaintBox1->height());

  // The right button neither starts nor ends a selection.
  window->PaintBox1MouseDown(Qt::RightButton, 10);
  window->PaintBox1MouseUp(Qt::RightButton, 800);
  EXPECT_EQ(window->Audio()->selBegin, static_cast<int32_t>(300 / pps));
}

// The selection fields show and take the longest time the window can show (2^31 - 1 samples, 97391.548
// s) whole: at seven characters a 1,199.98 s file's end read "199.980", its first digit scrolled away.
TEST_F(AudioWindowTest, TheFieldsHoldTheLongestTimeWhole) {
  MakeWave(dir / "tone.wav", "3 sine 440");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  for (controls::TZxSpinEdit* field : {window->BegPosSpin, window->EndPosSpin}) {
    // The field alone, without the window bringing the value into its three seconds.
    field->OnChange = nullptr;
    field->SetMaxValue(97391.548);
    for (const long double seconds : {1199.98L, 97391.548L}) {
      field->SetValue(seconds);
      const QString text = field->text();
      SCOPED_TRACE(text.toStdString());
      EXPECT_EQ(text.size(), seconds > 10000 ? 9 : 8);
      const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
      // QLineEdit keeps two pixels on either side of its text.
      const int room = field->width() - 2 * frame - field->textMargins().left() - field->textMargins().right() - 4;
      EXPECT_LE(field->fontMetrics().horizontalAdvance(text), room);
    }
    EXPECT_GE(field->MaxLength, 9);
  }
}

// A WAV file longer than the window's 2^31 - 1 samples opens with a word on how long it is and where the
// window stops (it showed 97,391.549 s of a 100,500 s file without one). A 1000 Hz 8-bit mono header over
// sparse data.
TEST_F(AudioWindowTest, AFileLongerThanTheWindowSaysWhereTheWindowStops) {
  const std::string path = dir / "long.wav";
  const rztest::RunResult made =
      rztest::Run("sox -D -r 1000 -c 1 -b 8 -n " + ShellQuote(path) + " trim 0 0.01 && /usr/bin/python3 -c " +
                  ShellQuote("import struct,sys\nn=100500*1000\nf=open(sys.argv[1],'r+b')\nf.seek(4)\n"
                             "f.write(struct.pack('<I',36+n))\nf.seek(40)\nf.write(struct.pack('<I',n))\nf.truncate(44+n)") +
                  " " + ShellQuote(path) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_EQ(rztest::Run("soxi -D " + ShellQuote(path)).output, "100500.000000\n");
  TWaveChild* window = Open(path);
  ASSERT_NE(window, nullptr) << BoxText(0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxText(0), std::string(kOpenFileErrorCaption) + ": Файл <" + path +
                            "> длится 100500.000 с, а окно вмещает только его первые 97391.548 с: что дальше, не "
                            "показывается и не распознаётся.");
  EXPECT_EQ(window->Audio()->length, INT32_MAX);
}

TEST_F(AudioWindowTest, FieldsAndButtonsSetTheSelection) {
  MakeWave(dir / "tone.wav", "3 sine 440");  // 66150 samples
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  TWavData* audio = window->Audio();
  window->BegPosSpin->SetValue(1.0);
  window->EndPosSpin->SetValue(2.0);
  EXPECT_EQ(audio->selBegin, 22050);
  EXPECT_EQ(audio->selEnd, 44100);
  EXPECT_EQ(window->LengthLabel->text().toStdString(), "1.000 s.");
  // A begin past the end pulls the end to begin + 0.01 s, and the end field shows it at once.
  window->BegPosSpin->SetValue(2.5);
  EXPECT_EQ(audio->selBegin, 55125);
  EXPECT_EQ(audio->selEnd, static_cast<int32_t>(2.51 * 22050));
  EXPECT_NEAR(static_cast<double>(window->EndPosSpin->GetValue()), 2.51, 0.0005);
  window->BegEndPosSpinExit();
  EXPECT_NEAR(static_cast<double>(window->EndPosSpin->GetValue()), 2.51, 0.0005);
  // Typed as the user types it: the begin field keeps what is typed, the end field follows each key.
  main->activateWindow();
  window->BegPosSpin->setFocus();
  window->BegPosSpin->selectAll();
  for (const auto& [key, text] : std::vector<std::pair<Qt::Key, const char*>>{{Qt::Key_2, "2"}, {Qt::Key_Period, "."}, {Qt::Key_8, "8"}}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QApplication::sendEvent(window->BegPosSpin, &press);
  }
  ASSERT_TRUE(window->BegPosSpin->hasFocus());
  EXPECT_EQ(window->BegPosSpin->text().toStdString(), "2.8");
  EXPECT_EQ(audio->selBegin, static_cast<int32_t>(2.8 * 22050));
  EXPECT_NEAR(static_cast<double>(window->EndPosSpin->GetValue()), 2.81, 0.0005) << "not the old 2.51 until focus leaves";

  window->SelStartBtn->click();
  EXPECT_EQ(audio->selBegin, 0);
  EXPECT_DOUBLE_EQ(static_cast<double>(window->BegPosSpin->GetValue()), 0.0);
  window->SetSelection(1000, 2000);
  EXPECT_EQ(audio->selEnd, 2000);
  window->SelEndBtn->click();
  EXPECT_EQ(audio->selBegin, 1000);
  EXPECT_EQ(audio->selEnd, 66149);
  window->SetSelection(5000, 5000);  // refused: begin must lie before end
  window->SetSelection(-1, 5000);
  EXPECT_EQ(audio->selBegin, 1000);
  window->SetSelection(100, 200);
  window->LengthLabel->click();
  EXPECT_EQ(audio->selBegin, 0);
  EXPECT_EQ(audio->selEnd, 66149);
  const auto span = window->SelectionImage.pixel(2500, 0);
  EXPECT_EQ(span, qRgb(226, 230, 233));
  window->SetSelection(0, 6615);  // the first 0.3 s: 500 of the 5000 picture columns
  EXPECT_EQ(window->SelectionImage.pixel(500, 0), qRgb(226, 230, 233));
  EXPECT_EQ(window->SelectionImage.pixel(501, 0), qRgb(255, 255, 240));
}

class AudioPlaybackTest : public AudioWindowTest {
protected:
  void SetUp() override {
    AudioWindowTest::SetUp();
    platform::DeviceSettings settings;
    settings.sinkFile = sink;
    devices = std::make_unique<devtest::VirtualDevices>(settings);
    GetGenData()->WaveOutDevice = platform::kVirtualFileSink;
  }
  void TearDown() override {
    if (main) {
      for (TWaveChild* w : AudioWindows()) w->Stop();
    }
    scoped.reset();
    clock.reset();
    AudioWindowTest::TearDown();
    devices.reset();
  }
  // The clock starts once the window is open (the overview's progress dialog runs on the real one).
  void StartClock() {
    clock = std::make_unique<platform::VirtualClock>(10000);
    scoped = std::make_unique<platform::ScopedClock>(*clock);
  }
  bool PlayUntilEnd(TWaveChild* window) {
    return devtest::DriveUntil(*clock, [&] {
      Pump();
      return !window->PlayFlags().playing && !window->PlayFlags().paused;
    });
  }
  std::string sink = dir / "sink.wav";
  std::unique_ptr<devtest::VirtualDevices> devices;
  std::unique_ptr<platform::VirtualClock> clock;
  std::unique_ptr<platform::ScopedClock> scoped;
};

TEST_F(AudioPlaybackTest, PlaysTheSelectionIntoTheSinkAndTheEndResetsTheButtons) {
  MakeWave(dir / "noise.wav", "3 whitenoise vol 0.5");
  TWaveChild* window = Open(dir / "noise.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  StartClock();
  window->SetSelection(22050, 33075);  // 1000 ms to 1500 ms
  window->PlayButton->click();
  ASSERT_TRUE(boxes.empty()) << BoxText(0);
  EXPECT_TRUE(window->PlayFlags().playing);
  EXPECT_FALSE(window->PlayButton->isEnabled());
  EXPECT_TRUE(window->PauseButton->isEnabled());
  EXPECT_TRUE(window->StopButton->isEnabled());
  EXPECT_EQ(window->Player().RangeStart(), 1000u);
  EXPECT_EQ(window->Player().RangeEnd(), 1500u);
  window->ShowPlayPos();
  EXPECT_FALSE(window->PlayShape->isHidden());
  ASSERT_TRUE(PlayUntilEnd(window));
  EXPECT_FALSE(window->StopButton->isEnabled());
  EXPECT_TRUE(window->PlayButton->isEnabled());
  window->ShowPlayPos();
  EXPECT_TRUE(window->PlayShape->isHidden());
  EXPECT_TRUE(window->PlayerFile());  // the document's own file stays open in the player
  const std::vector<uint8_t> all = devtest::RawSamples(dir, dir / "noise.wav");
  const std::vector<uint8_t> played = devtest::RawSamples(dir, sink);
  ASSERT_EQ(played.size(), 2u * 11025);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), all.begin() + 2 * 22050));
}

TEST_F(AudioPlaybackTest, PauseAndPlayBetweenTheSelectionAndTheWholeFile) {
  MakeWave(dir / "tone.wav", "4 sine 440");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  StartClock();
  window->SetSelection(22050, 44100);
  window->PlayAllButton->click();
  EXPECT_TRUE(window->PlayFlags().wholeFile);
  EXPECT_FALSE(window->PlayAllButton->isEnabled());
  EXPECT_EQ(window->Player().RangeEnd(), 4000u);
  // Pause, then Play: the playback restarts on the selection.
  window->PauseButton->click();
  EXPECT_TRUE(window->PlayFlags().paused);
  EXPECT_TRUE(window->PlayFlags().wholeFile);
  EXPECT_EQ(window->Player().State(), TWavePlayer::wpPaused);
  window->PlayButton->click();
  EXPECT_TRUE(window->PlayFlags().playing);
  EXPECT_FALSE(window->PlayFlags().wholeFile);
  EXPECT_EQ(window->Player().RangeStart(), 1000u);
  EXPECT_EQ(window->Player().RangeEnd(), 2000u);
  // Playing a selection again while it plays does nothing; Play during a whole-file playback restarts.
  window->PlaySelection(false);
  EXPECT_EQ(window->Player().RangeStart(), 1000u);
  window->Stop();
  EXPECT_FALSE(window->PlayFlags().playing);
  EXPECT_EQ(window->Player().State(), TWavePlayer::wpStopped);

  // Whole file, pause, whole file again: it resumes where it paused, over the whole range.
  window->PlayAllButton->click();
  ASSERT_TRUE(devtest::DriveUntil(*clock, [&] { return window->Player().GetPosition() >= 300; }));
  window->Pause();
  const uint32_t at = window->Player().GetPosition();
  window->PlayAllButton->click();
  EXPECT_EQ(window->Player().GetPosition(), at);
  EXPECT_EQ(window->Player().RangeStart(), 0u);
  EXPECT_EQ(window->Player().RangeEnd(), 4000u);
  EXPECT_TRUE(window->PlayFlags().playing && window->PlayFlags().wholeFile);

  // The space key pauses while playing and plays otherwise.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(window, &space);
  EXPECT_TRUE(window->PlayFlags().paused);
  window->Stop();
  // Cueing a selection (as the MIDI window does) leaves it paused at the selection's start.
  window->SelectAndCue(44100, 66150);
  EXPECT_TRUE(window->PlayFlags().paused);
  EXPECT_FALSE(window->PlayFlags().playing);
  EXPECT_EQ(window->Player().State(), TWavePlayer::wpPaused);
  EXPECT_EQ(window->Player().RangeStart(), 2000u);
  EXPECT_TRUE(window->PlayButton->isEnabled());
  window->PlaySelection(true);  // cued already: nothing
  EXPECT_TRUE(window->PlayFlags().paused);
  window->PlayButton->click();
  EXPECT_TRUE(window->PlayFlags().playing);
  ASSERT_TRUE(PlayUntilEnd(window));
  EXPECT_EQ(window->Player().GetPosition(), 0u);
}

TEST_F(AudioPlaybackTest, AppliedOptionsMoveTheWindowToTheNewDevice) {
  GetGenData()->WaveOutDevice = platform::kVirtualNullOutput;
  MakeWave(dir / "tone.wav", "1 sine 440");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  GetGenData()->WaveOutDevice = platform::kVirtualFileSink;
  EXPECT_EQ(ApplyOptions(), 0);
  StartClock();
  window->SetSelection(0, 11025);
  window->PlayButton->click();
  ASSERT_TRUE(PlayUntilEnd(window));
  EXPECT_EQ(devtest::RawSamples(dir, sink).size(), 2u * 11025);
}

TEST_F(AudioWindowTest, TranscribingOpensTheResultWindowsTheOptionsAskFor) {
  MakeWave(dir / "tone.wav", "1 sine 440");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  window->GoBtn->click();
  Pump();
  EXPECT_TRUE(boxes.empty()) << BoxText(0);
  EXPECT_EQ(CountKind(dkMidi), 1);
  EXPECT_EQ(CountKind(dkGS), 0);
  GetGenData()->MakeGS = true;
  window->doTranscribe->trigger();
  Pump();
  EXPECT_EQ(CountKind(dkMidi), 2);
  EXPECT_EQ(CountKind(dkGS), 1);
  EXPECT_TRUE(boxes.empty()) << BoxText(0);
}

// "Ноты и партитура" (Ctrl+Shift+Enter, the menu, the button): the network with the beat tracker, whatever
// method the settings choose, into a note editor with bars and snapping, no MIDI window; the settings the
// user left (the default method, the beat tracker off) are as they were after it.
TEST_F(AudioWindowTest, NotesAndScoreOpensTheNetworksNotesInAnEditorWithBarsAndLeavesTheSettings) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  const rztest::RunResult made = rztest::Run(std::string(rztest::Python()) + " -c " +
                                             rztest::ShellQuote("import sys\n"
                                                                "sys.path.insert(0, sys.argv[1])\n"
                                                                "from music_material import write_midi, render\n"
                                                                "notes = [(0.5 * i, 0.45, (60, 64, 67, 72)[i % 4], 100) for i in range(16)]\n"
                                                                "write_midi(notes, sys.argv[2] + '/tune.mid')\n"
                                                                "render(sys.argv[2] + '/tune.mid', sys.argv[2] + '/tune.wav')\n") +
                                             " " + rztest::ShellQuote(rztest::SourcePath("tests/support")) + " " +
                                             rztest::ShellQuote(dir.path()));
  ASSERT_EQ(made.status, 0) << made.output;
  GetAlgData()->items[apPitchMethod].SetValue(3);
  GetAlgData()->Item(apNetBeats).SetValue(0);
  TWaveChild* window = Open(dir / "tune.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  // The menu names the command beside "Запуск!".
  std::vector<std::string> items;
  for (QAction* menu : window->findChild<QMenuBar*>()->actions())
    for (QAction* item : menu->menu()->actions()) items.push_back(item->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"Запуск!", "Ноты и партитура"}));
  EXPECT_EQ(window->ScoreBtn->text().toStdString(), "Ноты и партитура");
  main->activateWindow();
  window->PaintBox1->setFocus();
  Pump();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  Pump();
  EXPECT_TRUE(boxes.empty()) << BoxText(0);
  EXPECT_EQ(CountKind(dkMidi), 0) << "the notes go to the editor alone";
  ASSERT_EQ(CountKind(dkNoteEditor), 1);
  TNoteEditor* editor = nullptr;
  for (TMDIChild* w : main->DocumentWindows())
    if (auto* e = dynamic_cast<TNoteEditor*>(w)) editor = e;
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(main->ActiveDocumentWindow(), editor);
  EXPECT_TRUE(editor->GridShown());
  EXPECT_TRUE(editor->Snapping());
  EXPECT_TRUE(editor->SpectrumMode()) << "over the network's picture";
  const TNotes& notes = *editor->Data()->notes;
  EXPECT_GE(notes.notes.size(), 12u);
  EXPECT_TRUE(notes.tempoMap.has_value() || notes.noSteadyBeat) << "the beat tracker ran";
  EXPECT_EQ(editor->Data()->settings->Value(apPitchMethod), pmNetwork) << "the document knows how it was made";
  EXPECT_EQ(GetAlgData()->Value(apPitchMethod), 3);
  EXPECT_EQ(GetAlgData()->Value(apNetBeats), 0);
  // "Запуск!" still runs the settings' own method into a MIDI window.
  window->doTranscribe->trigger();
  Pump();
  EXPECT_EQ(CountKind(dkMidi), 1);
  editor->Document()->saved = true;
  GetAlgData()->Item(apNetBeats).SetValue(1);
}

// Without the network's model the command says which file is missing and what to do, as the method does,
// and makes nothing.
TEST_F(AudioWindowTest, NotesAndScoreWithoutTheModelSaysWhatIsMissing) {
  rztest::TempDir empty;
  const char* before = std::getenv("RZ_NETWORK_MODEL");
  const std::string saved = before ? before : "";
  setenv("RZ_NETWORK_MODEL", empty.path().c_str(), 1);
  MakeWave(dir / "tone.wav", "1 sine 440");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  window->ScoreBtn->click();
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, std::string(kTranscribeErrorCaption));
  EXPECT_NE(boxes[0].text.find(empty / "model.json"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("scripts/deps.sh"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(main->DocumentWindows().size(), 1u);
  EXPECT_EQ(GetAlgData()->Value(apPitchMethod), 3);
  if (before)
    setenv("RZ_NETWORK_MODEL", saved.c_str(), 1);
  else
    unsetenv("RZ_NETWORK_MODEL");
}

TEST_F(AudioWindowTest, CancelledRecognitionShowsItsBoxAndMakesNothing) {
  MakeWave(dir / "long.wav", "40 sine 440");
  TWaveChild* window = Open(dir / "long.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  CancellingHost host;
  SetLongOperationHost(&host);
  window->doTranscribeExecute();
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxText(0), std::string(kTranscribeErrorCaption) + ": " + kCancelledByUserText);
  EXPECT_EQ(main->DocumentWindows().size(), 1u);
}

TEST_F(AudioWindowTest, SavingUnderANewNameWritesAndShowsTheNewFile) {
  MakeWave(dir / "noise.wav", "1 whitenoise vol 0.5");
  TWaveChild* window = Open(dir / "noise.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  window->SetSelection(1000, 9000);
  choices.push_back(dir / "copy.wav");
  EXPECT_TRUE(window->SaveAs());
  Pump();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(boxes.empty()) << BoxText(0);
  EXPECT_EQ(devtest::RawSamples(dir, dir / "copy.wav"), devtest::RawSamples(dir, dir / "noise.wav"));
  EXPECT_EQ(window->Caption(), CanonicalPath(dir / "copy.wav"));
  EXPECT_EQ(window->Audio()->samples->File()->GetName(), CanonicalPath(dir / "copy.wav"));
  EXPECT_EQ(window->Audio()->selBegin, 1000);
  EXPECT_EQ(window->Audio()->selEnd, 9000);
  EXPECT_EQ(window->Audio()->window, window);
  EXPECT_NE(window->Overview().maxima[2500], 32768);  // prepared again over the new file
}

TEST_F(AudioWindowTest, SavingOntoTheSampleFileWritesNothing) {
  MakeWave(dir / "tone.wav", "1 sine 440");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  struct stat before {};
  ASSERT_EQ(stat((dir / "tone.wav").c_str(), &before), 0);
  const std::vector<uint8_t> bytes = rztest::ReadFileBytes(dir / "tone.wav");
  choices.push_back(dir / "tone.wav");
  EXPECT_TRUE(window->SaveAs());
  EXPECT_TRUE(boxes.empty()) << BoxText(0);
  struct stat after {};
  ASSERT_EQ(stat((dir / "tone.wav").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(rztest::ReadFileBytes(dir / "tone.wav"), bytes);
  EXPECT_TRUE(window->Audio()->saved);
}

TEST_F(AudioWindowTest, PaintBoxShowsTheWaveTheZeroLineAndTheSelection) {
  MakeWave(dir / "tone.wav", "2 sine 440 vol 0.5");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  window->SubWindow()->resize(900, 300);
  Pump();
  window->SetSelection(0, 22050);  // the first half
  const QImage picture = window->PaintBox1->grab().toImage();
  const int w = picture.width(), h = picture.height();
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 40);
  // The zero line is black all across; beside it the wave's pen reaches as far as the samples do.
  for (int x : {1, w / 4, 3 * w / 4, w - 2}) EXPECT_EQ(picture.pixel(x, h / 2), qRgb(0, 0, 0)) << x;
  const int quarter = h / 4;  // half-scale tone: the wave spans about a quarter of the box each way
  EXPECT_EQ(picture.pixel(w / 4, h / 2 - quarter / 2), qRgb(128, 128, 255));
  EXPECT_EQ(picture.pixel(w / 4, h / 2 + quarter / 2), qRgb(128, 128, 255));
  // Outside the wave: the selected half behind it, the plain half after.
  EXPECT_EQ(picture.pixel(w / 4, 2), qRgb(226, 230, 233));
  EXPECT_EQ(picture.pixel(3 * w / 4, 2), qRgb(255, 255, 240));
}

TEST_F(AudioWindowTest, AFileThePlayerCannotOpenIsReportedAndNothingPlays) {
  MakeWave(dir / "tone.wav", "1 sine 440");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  ASSERT_EQ(unlink((dir / "tone.wav").c_str()), 0);
  window->PlayButton->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kPlaybackErrorCaption);
  EXPECT_FALSE(boxes[0].text.empty());
  window->PlayAllButton->click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, kPlaybackErrorCaption);
  EXPECT_FALSE(boxes[1].text.empty());
  EXPECT_FALSE(window->PlayFlags().playing);
  EXPECT_FALSE(window->PlayerFile());
  EXPECT_FALSE(window->StopButton->isEnabled());
}

TEST_F(AudioWindowTest, TheTimeLineTicksTheSecondsAtItsTop) {
  MakeWave(dir / "tone.wav", "10 sine 440");
  TWaveChild* window = Open(dir / "tone.wav");
  ASSERT_NE(window, nullptr) << BoxText(0);
  window->SubWindow()->resize(1020, 300);
  Pump();
  const QImage picture = window->TimeLine->grab().toImage();
  const int w = picture.width();
  ASSERT_EQ(picture.height(), 27);
  const QRgb face = picture.pixel(w / 2 + 3, 1);  // between two ticks
  const QRgb ink = window->TimeLine->palette().color(QPalette::WindowText).rgb();
  ASSERT_NE(face, ink);
  // 10 s: a long tick every second, a short one every 0.2 s, none between.
  const int second = static_cast<int>(1.0 / 10 * w);  // the x of 1 s
  EXPECT_EQ(picture.pixel(second, 7), ink);
  EXPECT_NE(picture.pixel(second, 9), ink) << "a whole second's tick is 8 pixels long";
  const int fifth = static_cast<int>(0.2 / 10 * w);
  EXPECT_EQ(picture.pixel(fifth, 3), ink);
  EXPECT_NE(picture.pixel(fifth, 5), ink) << "a fifth's tick is 4 pixels long";
  EXPECT_NE(picture.pixel(fifth / 2, 2), ink);
}

}  // namespace
