// The general options, sound-recording and real-time dialogs driven through their controls, as a user
// drives them from the main window's commands.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "app/iChildM.h"
#include "app/iChildW.h"
#include "app/iGenOptions.h"
#include "app/iRealTimeForm.h"
#include "core/LiveNetworkSettings.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/TRealTimeNetwork.h"
#include "app/iRecordWave.h"
#include "app/iSettings.h"
#include "app/iequaliz.h"
#include "controls/ZxFileUtil.h"
#include "controls/ZxToolEdit.h"
#include "core/TAllPluginData.h"
#include "core/TMemStream.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "platform/base/Clock.h"
#include "platform/mm/Devices.h"
#include "recognition/TNoteRecorder.h"
#include "recognition/TRealTimeCorr1.h"
#include "recognition/TRealTimeKV107.h"
#include "recognition/TRealTimeRthm1.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "translations/Language.h"

namespace {

using namespace shelltest;
using rztest::ShellQuote;

// Runs open(), which shows a modal dialog of type D, and acts on the dialog once it is up; act ends it.
template <class D>
bool WithModal(const std::function<void()>& open, const std::function<void(D*)>& act) {
  bool acted = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || acted) return;
    acted = true;
    poll.stop();
    act(dialog);
  });
  poll.start();
  open();
  poll.stop();
  return acted;
}

// Handles events until pred holds; false after five seconds.
bool WaitUntil(const std::function<bool()>& pred) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > 5000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Real time passing with the events handled.
void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class DialogsTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedDevices_ = platform::GetDeviceSettings();
  }
  void TearDown() override {
    ShellTest::TearDown();
    controls::SetFolderBrowserScript(nullptr);
    platform::SetDeviceSettings(savedDevices_);
  }
  void UseVirtualDevices(const std::string& source = "") {
    platform::DeviceSettings s;
    s.alsa = false;
    s.virtualDevices = true;
    s.sourceFile = source;
    s.sineHz = 440;
    platform::SetDeviceSettings(s);
  }
  platform::DeviceSettings savedDevices_;
};

TEST_F(DialogsTest, OptionsOkWritesTheControlsAndAppliesThem) {
  StartMain();
  EXPECT_TRUE(main->doGeneralOptions->isEnabled());
  const std::string temp = dir / "temp";
  std::filesystem::create_directories(temp);
  controls::SetFolderBrowserScript([&](const controls::TFolderBrowseRequest& r) -> std::optional<std::string> {
    EXPECT_EQ(r.title, kTempDirDialogText);
    return temp + "/";
  });
  ASSERT_TRUE(WithModal<TOptions>([&] { main->doGeneralOptions->trigger(); }, [&](TOptions* d) {
    EXPECT_EQ(d->TabSettings->count(), 3);
    d->CBoxBigIcons->click();
    d->CBoxAskMIDI->click();
    // "Не создавать MIDI-файлы" only with "Создавать GS-файлы"; unticking that one clears it.
    EXPECT_FALSE(d->CBoxMakeGSOnly->isEnabled());
    d->CBoxMakeGS->click();
    EXPECT_TRUE(d->CBoxMakeGSOnly->isEnabled());
    d->CBoxMakeGSOnly->click();
    d->CBoxMakeGS->click();
    EXPECT_FALSE(d->CBoxMakeGSOnly->isEnabled());
    EXPECT_FALSE(d->CBoxMakeGSOnly->isChecked());
    d->CBoxMakeGS->click();
    d->CBoxMakeGSOnly->click();
    d->EditTempDir->DoClick();
    EXPECT_EQ(d->EditTempDir->Text(), temp);
    d->OKBtn->click();
  }));
  const wGenData& options = *GetGenData();
  EXPECT_FALSE(options.BigIcons);
  EXPECT_FALSE(options.AskMIDI);
  EXPECT_TRUE(options.MakeGS);
  EXPECT_TRUE(options.MakeGSOnly);
  EXPECT_EQ(options.TempDir, temp);
  // Applied: the small tool bar shows, temporary files go to the chosen folder.
  EXPECT_FALSE(main->SpeedPanel->isVisible());
  EXPECT_TRUE(main->SpeedPanelS->isVisible());
  EXPECT_EQ(GetTempDirectory(), temp);
}

TEST_F(DialogsTest, OptionsCancelRestoresThePluginStatesThatTheDefaultButtonChanged) {
  StartMain();
  TWaveRecState& rec = GetWaveRecPlugin()->StateRecord();
  rec.rate = 11025;
  rec.channels = 2;
  GetWaveRecPlugin()->ApplyState();
  TRealTimeState& rt = GetRealTimePlugin()->StateRecord();
  rt.algorithm = kRealTimeAlgorithmNames[3];
  rt.AbsGate = 120;
  GetRealTimePlugin()->ApplyState();
  GetGenData()->AskWave = false;
  ASSERT_TRUE(WithModal<TOptions>([&] { OptionsForm()->ExecuteOnPage(1); }, [&](TOptions* d) {
    EXPECT_EQ(d->TabSettings->currentIndex(), 1);
    EXPECT_FALSE(d->CBoxAskWave->isChecked());
    d->DefaultBtn->click();
    EXPECT_TRUE(d->CBoxAskWave->isChecked());
    EXPECT_EQ(rec.rate, 22050u);  // the defaults are in the states, not yet in the dialogs
    d->CancelBtn->click();
  }));
  EXPECT_EQ(rec.rate, 11025u);
  EXPECT_EQ(rec.channels, 2u);
  EXPECT_EQ(rt.algorithm, kRealTimeAlgorithmNames[3]);
  EXPECT_EQ(rt.AbsGate, 120u);
  EXPECT_FALSE(GetGenData()->AskWave);
  // The default button and OK: defaults stored and applied to the dialogs.
  ASSERT_TRUE(WithModal<TOptions>([&] { OptionsForm()->Execute(); }, [&](TOptions* d) {
    d->DefaultBtn->click();
    d->OKBtn->click();
  }));
  EXPECT_TRUE(GetGenData()->AskWave);
  EXPECT_EQ(rec.rate, 22050u);
  EXPECT_EQ(GetWaveRecPlugin()->Form()->SamplesPerSecCombo->currentText(), "22050");
  EXPECT_EQ(GetRealTimePlugin()->Form()->AlgorithmListBox->currentRow(), 0);
}

TEST_F(DialogsTest, AStoredDeviceThatIsGoneShowsTheMapperAndOkStoresIt) {
  UseVirtualDevices();
  GetGenData()->WaveOutDevice = "Карта, которой больше нет";
  GetGenData()->WaveInDevice = platform::kVirtualWavSource;
  StartMain();
  std::string mapper;
  ASSERT_TRUE(WithModal<TOptions>([&] { OptionsForm()->ExecuteOnPage(2); }, [&](TOptions* d) {
    mapper = d->ComboWAVE_Out_Dev->itemText(0).toStdString();
    EXPECT_EQ(d->ComboWAVE_Out_Dev->currentIndex(), 0);
    EXPECT_EQ(d->ComboWAVE_In_Dev->currentText().toStdString(), platform::kVirtualWavSource);
    // Each list holds its own devices: the inputs, not the outputs.
    EXPECT_EQ(d->ComboWAVE_In_Dev->findText(platform::kVirtualFileSink), -1);
    EXPECT_NE(d->ComboWAVE_Out_Dev->findText(platform::kVirtualFileSink), -1);
    d->ComboMIDI_Out_Dev->setCurrentIndex(d->ComboMIDI_Out_Dev->findText(platform::kVirtualMidiLog2));
    d->OKBtn->click();
  }));
  EXPECT_EQ(GetGenData()->WaveOutDevice, mapper);
  EXPECT_EQ(GetGenData()->MidiOutDevice, platform::kVirtualMidiLog2);
}

// Each language is named in itself in the language list, whatever the program speaks; the device lists show
// the default devices by the desktop's words in English and store the mappers' own names.
TEST_F(DialogsTest, TheLanguagesAreNamedInThemselvesAndTheDefaultDevicesByTheDesktopsWords) {
  UseVirtualDevices();
  GetGenData()->WaveOutDevice = "Карта, которой больше нет";
  GetGenData()->MidiOutDevice = platform::kVirtualMidiLog2;
  const struct {
    translations::TLanguage language;
    std::vector<std::string> languages;
    std::string waveMapper, midiMapper;
  } cases[] = {
      {translations::TLanguage::Russian, {"Как в системе", "Русский", "English"}, "Wave Mapper", "MIDI Mapper"},
      {translations::TLanguage::English, {"System default", "Русский", "English"}, "Default device", "Default device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languages[0]);
    translations::UseLanguage(c.language);
    StartMain();
    ASSERT_TRUE(WithModal<TOptions>([&] { OptionsForm()->ExecuteOnPage(2); },
                                    [&](TOptions* d) {
                                      std::vector<std::string> languages;
                                      for (int i = 0; i < d->ComboLanguage->count(); ++i)
                                        languages.push_back(d->ComboLanguage->itemText(i).toStdString());
                                      EXPECT_EQ(languages, c.languages);
                                      EXPECT_EQ(d->ComboWAVE_Out_Dev->itemText(0).toStdString(), c.waveMapper);
                                      EXPECT_EQ(d->ComboWAVE_In_Dev->itemText(0).toStdString(), c.waveMapper);
                                      EXPECT_EQ(d->ComboMIDI_Out_Dev->itemText(0).toStdString(), c.midiMapper);
                                      EXPECT_EQ(d->ComboWAVE_Out_Dev->currentIndex(), 0);
                                      d->ComboMIDI_Out_Dev->setCurrentIndex(0);
                                      d->OKBtn->click();
                                    }));
    translations::UseLanguage(translations::TLanguage::Russian);
    EXPECT_EQ(GetGenData()->WaveOutDevice, "Wave Mapper");
    EXPECT_EQ(GetGenData()->MidiOutDevice, "MIDI Mapper");
    ASSERT_TRUE(CloseMain());
    GetGenData()->MidiOutDevice = platform::kVirtualMidiLog2;
  }
}

TEST_F(DialogsTest, KeptSettingsAndEqualizerGainsSurviveARestartWhenTheOptionAsks) {
  StartMain();
  ASSERT_TRUE(WithModal<TOptions>([&] { OptionsForm()->ExecuteOnPage(0); }, [&](TOptions* d) {
    EXPECT_FALSE(d->CBoxRecSave->isChecked());
    d->CBoxRecSave->click();
    d->OKBtn->click();
  }));
  GetAlgData()->items[apTimeTick].SetValue(35);
  GetAlgData()->gains[40] = 250;
  GetEqualizerPlugin()->ApplyState();  // as the equalizer shows it
  ASSERT_TRUE(CloseMain());
  *GetGenData() = wGenData();
  GetAlgData()->SetDefaults();
  StartMain();
  EXPECT_TRUE(GetGenData()->RecSave);
  EXPECT_EQ(GetAlgData()->Value(apTimeTick), 35);
  EXPECT_EQ(GetAlgData()->gains[40], 250);
  // Without the option the settings start from their defaults again.
  ASSERT_TRUE(WithModal<TOptions>([&] { OptionsForm()->Execute(); }, [&](TOptions* d) {
    d->CBoxRecSave->click();
    d->OKBtn->click();
  }));
  ASSERT_TRUE(CloseMain());
  *GetGenData() = wGenData();
  GetAlgData()->SetDefaults();
  GetAlgData()->items[apTimeTick].SetValue(60);
  StartMain();
  EXPECT_FALSE(GetGenData()->RecSave);
  EXPECT_EQ(GetAlgData()->Value(apTimeTick), 60) << "no stored settings are read";
}

TEST_F(DialogsTest, TheRemoveButtonDeletesOnlyTheTemporaryWavesNoDocumentHolds) {
  const std::string temp = dir / "temp";
  std::filesystem::create_directories(temp);
  GetGenData()->TempDir = temp;
  StartMain();
  TPtr<hfile> held;
  CreateTempFile("w_", "wav", held);
  rztest::WriteFileText(temp + "/w_99.wav", "x");
  rztest::WriteFileText(temp + "/keep.wav", "x");
  ASSERT_TRUE(WithModal<TOptions>([&] { OptionsForm()->ExecuteOnPage(1); }, [&](TOptions* d) {
    d->RemoveTempFilesBtn->click();
    d->CancelBtn->click();
  }));
  EXPECT_FALSE(std::filesystem::exists(temp + "/w_99.wav"));
  EXPECT_TRUE(std::filesystem::exists(held->GetName()));
  EXPECT_TRUE(std::filesystem::exists(temp + "/keep.wav"));
}

// What Python's wave module reads of a WAV file: rate, channels, bits, frames, the frequency of channel 0
// by its zero crossings, and the longest run of near-silent samples (a gap).
struct WaveFacts {
  int rate = 0, channels = 0, bits = 0, frames = 0;
  double hz = 0;
  int longestQuiet = 0;
};

WaveFacts ReadWave(const std::string& path) {
  const std::string script =
      "import wave,sys,struct\n"
      "w=wave.open(sys.argv[1]); n=w.getnframes(); c=w.getnchannels(); b=w.getsampwidth(); r=w.getframerate()\n"
      "d=w.readframes(n)\n"
      "if b==2: s=struct.unpack('<%dh'%(n*c),d)\n"
      "else: s=[(x-128)*256 for x in d]\n"
      "x=s[0::c]\n"
      "z=sum(1 for i in range(1,len(x)) if (x[i-1]<0)!=(x[i]<0))\n"
      "q=0;run=0\n"
      "for v in x[int(r*0.05):]:\n"
      "  run = run+1 if abs(v)<300 else 0\n"
      "  q=max(q,run)\n"
      "print(r,c,b*8,n,z/2.0/(len(x)/r) if x else 0,q)\n";
  rztest::WriteFileText(path + ".py", script);
  const rztest::RunResult r =
      rztest::Run(std::string(rztest::Python()) + " " + ShellQuote(path + ".py") + " " + ShellQuote(path));
  WaveFacts f;
  std::istringstream in(r.output);
  in >> f.rate >> f.channels >> f.bits >> f.frames >> f.hz >> f.longestQuiet;
  return f;
}

TEST_F(DialogsTest, ARecordingOfTheSineIsAWaveInTheChosenFormatWithoutAGapAtThePause) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  const std::string temp = dir / "rec";
  std::filesystem::create_directories(temp);
  GetGenData()->TempDir = temp;
  struct Case {
    const char* rate;
    bool stereo, eightBits;
  } cases[] = {{"22050", false, false}, {"11025", true, true}, {"44100", true, false}};
  StartMain();
  EXPECT_TRUE(main->doRecordWave->isEnabled());
  EXPECT_EQ(main->doRecordWave->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    qint64 recordedMs = 0;
    for (TMDIChild* w : main->DocumentWindows()) {
      w->MarkCloseConfirmed();
      w->Close();
    }
    Pump();
    ASSERT_TRUE(WithModal<TWaveRecForm>([&] { main->doRecordWave->trigger(); }, [&](TWaveRecForm* d) {
      d->SamplesPerSecCombo->setCurrentIndex(d->SamplesPerSecCombo->findText(c.rate));
      emit d->SamplesPerSecCombo->activated(d->SamplesPerSecCombo->currentIndex());
      (c.stereo ? d->StereoRB : d->MonoRB)->click();
      (c.eightBits ? d->RB8 : d->RB16)->click();
      EXPECT_TRUE(d->MeterOn());
      EXPECT_TRUE(WaitUntil([&] { return d->LeftPBar->value() > 150; })) << "the meter shows the sine (-6 dB)";
      if (c.stereo) {
        EXPECT_EQ(d->RightPBar->value(), d->LeftPBar->value());
      }
      // "R" records (preparing first), "R" again pauses, the record button goes on.
      QKeyEvent r(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, "r");
      QElapsedTimer recording;
      recording.start();
      QApplication::sendEvent(d, &r);
      EXPECT_EQ(d->Recorder().State(), TWaveFileRecorder::frRecording);
      EXPECT_FALSE(d->SamplesPerSecCombo->isEnabled());
      Wait(300);
      QApplication::sendEvent(d, &r);
      recordedMs = recording.elapsed();
      EXPECT_EQ(d->Recorder().State(), TWaveFileRecorder::frPaused);
      Wait(600);
      recording.restart();
      d->RecordBtn->click();
      Wait(300);
      d->DoneBtn->click();
      recordedMs += recording.elapsed();
    }));
    Pump();
    TWaveChild* window = nullptr;
    for (TMDIChild* w : main->DocumentWindows())
      if (auto* audio = dynamic_cast<TWaveChild*>(w)) window = audio;
    ASSERT_NE(window, nullptr) << (boxes.empty() ? "" : boxes.back().text);
    std::string file;
    for (const auto& e : std::filesystem::directory_iterator(temp))
      if (e.path().extension() == ".wav") file = e.path();
    ASSERT_FALSE(file.empty());
    const WaveFacts f = ReadWave(file);
    EXPECT_EQ(f.rate, std::stoi(c.rate));
    EXPECT_EQ(f.channels, c.stereo ? 2 : 1);
    EXPECT_EQ(f.bits, c.eightBits ? 8 : 16);
    EXPECT_GT(f.frames, f.rate / 4);
    // The 600 ms of the pause are not in the file; a 100 ms buffer under way at each start may come whole.
    EXPECT_LE(f.frames * 1000LL / f.rate, recordedMs + 250) << "the pause is not in the file";
    EXPECT_NEAR(f.hz, 440, 440 * 0.03);
    EXPECT_LT(f.longestQuiet, 4) << "no gap of silence";
  }
}

TEST_F(DialogsTest, DoneBeforeAnythingWasRecordedOpensNothingAndLeavesNoFile) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  const std::string temp = dir / "rec";
  std::filesystem::create_directories(temp);
  GetGenData()->TempDir = temp;
  StartMain();
  ASSERT_TRUE(WithModal<TWaveRecForm>([&] { main->RecordWave(); }, [&](TWaveRecForm* d) {
    d->PrepareBtn->click();
    EXPECT_EQ(d->Recorder().State(), TWaveFileRecorder::frPaused);
    EXPECT_FALSE(d->PauseBtn->isEnabled());
    d->DoneBtn->click();
  }));
  Pump();
  EXPECT_TRUE(main->DocumentWindows().empty());
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// A recording file that cannot be made (its folder is missing, or is a file) is named in the error box, with
// the system's reason below, as the saves name theirs.
TEST_F(DialogsTest, ARecordingFileThatCannotBeMadeIsNamed) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  GetGenData()->RecToTemp = false;
  rztest::WriteFileText(dir / "plain", "not a folder");
  const struct {
    std::string file;
    int reason;
  } cases[] = {{dir / "no-such-folder/take.wav", ENOENT}, {dir / "plain/take.wav", ENOTDIR}};
  StartMain();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    boxes.clear();
    choices.push_back(c.file);
    ASSERT_TRUE(WithModal<TWaveRecForm>([&] { main->RecordWave(); },
                                        [&](TWaveRecForm* d) {
                                          d->PrepareBtn->click();
                                          EXPECT_EQ(d->Recorder().State(), TWaveFileRecorder::frIdle);
                                          d->CancelBtn->click();
                                        }));
    Pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Не удается открыть файл <" + c.file + "> для записи.\n" + std::strerror(c.reason));
  }
}

// A recording is never lost without a word. A write that fails while recording (the file may not grow, as
// on a full disk) ends the recording at once, before Stop is pressed: the error box names the file and the
// reason, and Done opens what was written. A file that cannot be put in place when Stop is pressed (its
// folder was moved away) is named in the same box, and Done opens nothing.
TEST_F(DialogsTest, ARecordingThatCannotBeSavedWholeIsNamedInAnErrorBox) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  GetGenData()->RecToTemp = false;
  StartMain();
  struct Case {
    const char* name;
    bool diskFull;
  } cases[] = {{"full", true}, {"moved", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = dir / c.name;
    std::filesystem::create_directory(folder);
    const std::string file = folder / "take.wav";
    for (TMDIChild* w : main->DocumentWindows()) {
      w->MarkCloseConfirmed();
      w->Close();
    }
    Pump();
    boxes.clear();
    choices.push_back(file);
    ASSERT_TRUE(WithModal<TWaveRecForm>([&] { main->RecordWave(); }, [&](TWaveRecForm* d) {
      d->SamplesPerSecCombo->setCurrentIndex(d->SamplesPerSecCombo->findText("22050"));
      emit d->SamplesPerSecCombo->activated(d->SamplesPerSecCombo->currentIndex());
      d->MonoRB->click();
      d->RB16->click();
      d->PrepareBtn->click();
      ASSERT_EQ(d->Recorder().State(), TWaveFileRecorder::frPaused);
      if (c.diskFull) {
        // The header and 20000 bytes: four 100 ms buffers, and the fifth in part.
        rztest::ScopedFileSizeLimit full(TWaveFileWriter::kHeaderBytes + 20000);
        d->RecordBtn->click();
        EXPECT_TRUE(WaitUntil([&] { return d->Recorder().State() == TWaveFileRecorder::frIdle; }))
            << "the recording ends by itself";
        EXPECT_TRUE(d->PrepareBtn->isEnabled());
        EXPECT_FALSE(d->StopBtn->isEnabled());
      } else {
        d->RecordBtn->click();
        Wait(300);
        std::filesystem::rename(folder, dir / "elsewhere");
        d->StopBtn->click();
      }
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Ошибка");
      EXPECT_EQ(boxes[0].text, "Запись файла <" + file + "> не удалась.\n" + std::strerror(c.diskFull ? EFBIG : ENOENT));
      d->DoneBtn->click();
    }));
    Pump();
    EXPECT_EQ(boxes.size(), 1u) << "one box for one failure";
    TWaveChild* window = nullptr;
    for (TMDIChild* w : main->DocumentWindows())
      if (auto* audio = dynamic_cast<TWaveChild*>(w)) window = audio;
    if (c.diskFull) {
      ASSERT_NE(window, nullptr) << "what was written opens";
      const WaveFacts f = ReadWave(file);
      EXPECT_EQ(f.rate, 22050);
      EXPECT_EQ(f.frames, 10000);
      EXPECT_NEAR(f.hz, 440, 440 * 0.03);
    } else {
      EXPECT_EQ(window, nullptr) << "nothing to open";
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
}

TEST_F(DialogsTest, TheRecordersStateSetsTheFormatTheMonitorFollowsItAndTheChoicesGoBack) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  const std::string temp = dir / "rec";
  std::filesystem::create_directories(temp);
  GetGenData()->TempDir = temp;
  StartMain();
  TWaveRecState& state = GetWaveRecPlugin()->StateRecord();
  state.rate = 11025;
  state.channels = 2;
  state.bits = 8;
  ASSERT_TRUE(WithModal<TWaveRecForm>([&] { main->doRecordWave->trigger(); }, [&](TWaveRecForm* d) {
    EXPECT_EQ(d->SamplesPerSecCombo->currentText(), "11025");
    EXPECT_TRUE(d->StereoRB->isChecked());
    EXPECT_FALSE(d->MonoRB->isChecked());
    EXPECT_TRUE(d->RB8->isChecked());
    EXPECT_FALSE(d->RB16->isChecked());
    // Showing starts the monitor in the state's format.
    TWaveRecorder& input = d->Recorder().Recorder();
    EXPECT_TRUE(d->MeterOn());
    EXPECT_TRUE(d->MeterCBox->isChecked());
    EXPECT_TRUE(input.IsCapturing());
    EXPECT_EQ(input.SampleRate(), 11025u);
    EXPECT_EQ(input.Channels(), 2);
    EXPECT_EQ(input.Bits(), 8);

    // Another format restarts the monitor in it.
    d->SamplesPerSecCombo->setCurrentIndex(1);
    emit d->SamplesPerSecCombo->activated(1);
    d->MonoRB->click();
    d->RB16->click();
    EXPECT_TRUE(input.IsCapturing());
    EXPECT_EQ(input.SampleRate(), 22050u);
    EXPECT_EQ(input.Channels(), 1);
    EXPECT_EQ(input.Bits(), 16);
    // One channel: its level shows on both bars.
    EXPECT_TRUE(WaitUntil([&] { return d->LeftPBar->value() > 150; }));
    EXPECT_EQ(d->RightPBar->value(), d->LeftPBar->value());

    // The meter's box stops and starts the monitor.
    d->MeterCBox->click();
    EXPECT_FALSE(d->MeterOn());
    EXPECT_FALSE(input.IsCapturing());
    d->MeterCBox->click();
    EXPECT_TRUE(d->MeterOn());
    EXPECT_TRUE(input.IsCapturing());

    // Prepared, the format is fixed until the recording stops.
    d->PrepareBtn->click();
    ASSERT_EQ(d->Recorder().State(), TWaveFileRecorder::frPaused) << (boxes.empty() ? "" : boxes.back().text);
    for (QWidget* w : std::initializer_list<QWidget*>{d->SamplesPerSecCombo, d->BPSGroupBox, d->ChannelsGroupBox,
                                                       d->PrepareBtn, d->PauseBtn})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(d->RecordBtn->isEnabled());
    EXPECT_TRUE(d->StopBtn->isEnabled());
    d->RecordBtn->click();
    EXPECT_EQ(d->Recorder().State(), TWaveFileRecorder::frRecording);
    EXPECT_FALSE(d->RecordBtn->isEnabled());
    EXPECT_TRUE(d->PauseBtn->isEnabled());
    Wait(300);
    d->StopBtn->click();
    EXPECT_EQ(d->Recorder().State(), TWaveFileRecorder::frIdle);
    for (QWidget* w : std::initializer_list<QWidget*>{d->SamplesPerSecCombo, d->BPSGroupBox, d->ChannelsGroupBox,
                                                       d->PrepareBtn, d->RecordBtn})
      EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(d->StopBtn->isEnabled());
    // The counters of what was written: 2 bytes a frame, 44100 bytes a second.
    const uint64_t bytes = d->Recorder().ByteTotal();
    EXPECT_GT(bytes, 44100u / 10);
    EXPECT_EQ(d->BytesL->text().toStdString(), FormatCount(bytes));
    EXPECT_EQ(d->SamplesL->text().toStdString(), FormatCount(bytes / 2));
    EXPECT_EQ(d->TimeL->text().toStdString(), FormatRecordingTime(bytes * 1000 / 44100));
    d->CancelBtn->click();
  }));
  Pump();
  // The dialog's choices went back into the state; the cancelled recording is gone.
  EXPECT_EQ(state.rate, 22050u);
  EXPECT_EQ(state.channels, 1u);
  EXPECT_EQ(state.bits, 16u);
  EXPECT_TRUE(main->DocumentWindows().empty());
  EXPECT_TRUE(std::filesystem::is_empty(temp));

  // A rate that is none of the three leaves the list where it was.
  state.rate = 8000;
  ASSERT_TRUE(WithModal<TWaveRecForm>([&] { main->RecordWave(); }, [&](TWaveRecForm* d) {
    EXPECT_EQ(d->SamplesPerSecCombo->currentText(), "22050");
    d->CancelBtn->click();
  }));
  EXPECT_EQ(state.rate, 22050u);
  EXPECT_TRUE(boxes.empty()) << boxes.front().caption << ": " << boxes.front().text;
}

TEST(WaveRecState, IsStoredAsVersionZeroWithBitsRateAndChannels) {
  TWaveRecState state;
  EXPECT_EQ(state.bits, 16u);
  EXPECT_EQ(state.rate, 22050u);
  EXPECT_EQ(state.channels, 1u);
  state.bits = 8;
  state.rate = 44100;
  state.channels = 2;
  std::vector<char> bytes = SaveToBytes(state);
  std::vector<char> expected;
  TMemStream out(expected);
  WriteSerialId(out, "TWaveRecState");
  WriteSerialVersion(out, 0);
  out.WriteUInt32(8).WriteUInt32(44100).WriteUInt32(2);
  EXPECT_EQ(bytes, expected);
  TWaveRecState back;
  LoadFromBytes(back, bytes);
  EXPECT_EQ(back.bits, 8u);
  EXPECT_EQ(back.rate, 44100u);
  EXPECT_EQ(back.channels, 2u);
}

// The real-time dialog on a virtual clock: the WAV source delivers the tune as the clock moves; while the
// dialog waits for a recorder command on the GUI thread, a helper moves the clock a buffer at a time.
class RealTimeDialogTest : public DialogsTest {
protected:
  // The tune the dialog records, in the sox format given: A4, E5 and C5, half a second each, after 0.3 s of
  // silence.
  std::string MakeTune(const std::string& format = "-r 22050 -c 1 -b 16") {
    const std::string tune = dir / "tune.wav";
    const rztest::RunResult made =
        rztest::Run("sox -D -n " + format + " " + ShellQuote(tune) +
                    " synth 0.3 sine 0 vol 0 : synth 0.5 sine 440 vol 0.5 : synth 0.5 sine 659.26 vol 0.5 : "
                    "synth 0.5 sine 523.25 vol 0.5 : synth 0.4 sine 0 vol 0 2>&1");
    EXPECT_EQ(made.status, 0) << made.output;
    return tune;
  }
  // The dialog records the tune from the virtual wave source and plays its notes on the virtual MIDI log,
  // without asking where.
  void RecordFromTheTune() {
    UseVirtualDevices(MakeTune());
    GetGenData()->WaveInDevice = platform::kVirtualWavSource;
    GetGenData()->MidiOutDevice = platform::kVirtualMidiLog1;
    GetGenData()->AskMIDI = false;
  }
  void Drive(uint64_t ms, TFormRealTime* d) {
    for (uint64_t t = 0; t < ms; t += 10) {
      const uint64_t before = platform::GetVirtualStatus().waveInCapturedBytes;
      const uint32_t buffer = d->Engine().WaveRecorder().BufferBytes();
      const bool running = d->Engine().InputRunning();
      clock.Advance(10);
      if (!running) continue;
      ASSERT_TRUE(platform::WaitForVirtualStatus([&](const platform::VirtualStatus& s) {
        return s.waveInOpen == 0 || (s.waveInCapturedBytes >= before + buffer && s.waveInQueued == 10);
      }));
    }
  }
  // Clicks a button whose command waits for the capture thread.
  void ClickWaiting(QAbstractButton* button, TFormRealTime* d) {
    DoWaiting([button] { button->click(); }, d);
  }
  // Does what a user does (a click, a choice) while the capture thread is driven for its commands.
  void DoWaiting(const std::function<void()>& act, TFormRealTime* d) {
    std::atomic<bool> done{false};
    std::thread helper([&] {
      while (!done) {
        if (d->Engine().Recorder().PendingCommand() != rcNone) Drive(10, d);
        else std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    act();
    done = true;
    helper.join();
  }
  // Records the tune through the dialog; latencyOff zeroes the detection delays after the dialog set them.
  std::vector<std::pair<int, int>> RecordTune(bool latencyOff) {
    std::vector<std::pair<int, int>> notes;
    EXPECT_TRUE(WithModal<TFormRealTime>([&] { main->doStartRealtime->trigger(); }, [&](TFormRealTime* d) {
      EXPECT_TRUE(d->CheckBoxWaveIn->isChecked());
      EXPECT_EQ(d->AlgorithmListBox->currentRow(), 0);
      d->TrackBarRelGate1->setValue(48);  // a polyphony gate of 0.2 for pure sines
      base = d->Engine().LatencyBaseMs();
      slope = d->Engine().LatencySlopeMs();
      bands = d->Engine().Bands();
      if (latencyOff) d->Engine().SetLatency(0, 0);
      ClickWaiting(d->RecordBtn, d);
      EXPECT_FALSE(d->RecordBtn->isEnabled());
      EXPECT_FALSE(d->AlgorithmListBox->isEnabled());
      Drive(2300, d);
      d->Timer1Timer();
      EXPECT_EQ(d->LabelRecordingPos->text().left(7), "00:00:0");
      ClickWaiting(d->DoneBtn, d);
    }));
    Pump();
    TMIDIChild* window = nullptr;
    for (TMDIChild* w : main->DocumentWindows())
      if (auto* midi = dynamic_cast<TMIDIChild*>(w)) window = midi;
    EXPECT_NE(window, nullptr);
    if (!window) return notes;
    EXPECT_NE(window->Caption().find("RealTime"), std::string::npos);
    const std::string path = dir / (latencyOff ? "late.mid" : "rt.mid");
    choices.push_back(path);
    EXPECT_TRUE(window->SaveAs());
    notes = ReadMidiNotes(path);
    window->MarkCloseConfirmed();
    window->Close();
    Pump();
    return notes;
  }
  platform::VirtualClock clock{1000};
  // The detection delays the dialog set for its algorithm.
  double base = 0, slope = 0;
  int bands = 0;
};

TEST_F(RealTimeDialogTest, ATuneFromTheWaveSourceBecomesTheMidiDocumentRealTime) {
  RecordFromTheTune();
  ASSERT_FALSE(HasFailure());
  GetAlgData()->items[apSingleTrack].SetValue(1);
  StartMain();
  EXPECT_EQ(main->doStartRealtime->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  platform::ScopedClock scoped(clock);

  const std::vector<std::pair<int, int>> notes = RecordTune(false);
  ASSERT_EQ(notes.size(), 3u) << boxes.size();
  EXPECT_EQ(notes[0].first, 69);
  EXPECT_EQ(notes[1].first, 76);
  EXPECT_EQ(notes[2].first, 72);
  // Ticks at 120 a quarter and 120 quarters a minute: 240 a second. The tones start 0.5 s apart; the
  // recording started with the tune, so the first begins near 0.3 s.
  EXPECT_NEAR(notes[0].second, 0.3 * 240, 0.1 * 240);
  EXPECT_NEAR(notes[1].second - notes[0].second, 0.5 * 240, 0.06 * 240);
  EXPECT_NEAR(notes[2].second - notes[1].second, 0.5 * 240, 0.06 * 240);

  // Without the detector's delays every note starts later, a lower note by more (one slope a band).
  const std::vector<std::pair<int, int>> late = RecordTune(true);
  ASSERT_EQ(late.size(), 3u);
  ASSERT_GT(base, 0);
  const int top = bands - 1;
  for (size_t i = 0; i < 3; ++i) {
    const int band = notes[i].first - 24;  // band 45 is A4
    const double expectedMs = base + slope * (top - band);
    EXPECT_NEAR((late[i].second - notes[i].second) * 1000.0 / 240, expectedMs, 12) << "note " << i;
  }
}

// While the music is played the dialog names the notes the MIDI output plays, the sounding one in bold, in
// the order they began, as the program's windows name keys; before, it showed only the time and the level
// until the recording was opened.
TEST_F(RealTimeDialogTest, TheNotesPlayedAreNamedInTheDialogWhileTheMusicIsPlayed) {
  RecordFromTheTune();
  ASSERT_FALSE(HasFailure());
  StartMain();
  platform::ScopedClock scoped(clock);
  std::vector<std::string> shown;  // each text the line showed, as it changed
  ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->doStartRealtime->trigger(); }, [&](TFormRealTime* d) {
    d->TrackBarRelGate1->setValue(48);  // a polyphony gate of 0.2 for pure sines
    Pump();
    EXPECT_TRUE(d->LabelNotes->text().isEmpty()) << d->LabelNotes->text().toStdString();
    ClickWaiting(d->RecordBtn, d);
    for (int ms = 0; ms < 2300; ms += 10) {
      Drive(10, d);
      Pump();
      const std::string text = d->LabelNotes->text().toStdString();
      if (shown.empty() || shown.back() != text) shown.push_back(text);
    }
    ClickWaiting(d->DoneBtn, d);
  }));
  Pump();
  std::string seen;
  for (const std::string& text : shown) seen += "[" + text + "] ";
  // Each tone named in bold while it sounds, after those before it; at the end all three, none sounding.
  const std::vector<std::string> expected = {"<b>A-3</b>", "A-3 <b>E-4</b>", "A-3 E-4 <b>C-4</b>", "A-3 E-4 C-4"};
  auto at = shown.begin();
  for (const std::string& want : expected) {
    at = std::find(at, shown.end(), want);
    EXPECT_NE(at, shown.end()) << want << " in " << seen;
    if (at == shown.end()) break;
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "A-3 E-4 C-4") << seen;
  // No name for a note the output did not play: without the marks, every text is the tune so far.
  const std::vector<std::string> sofar = {"", "A-3", "A-3 E-4", "A-3 E-4 C-4"};
  for (std::string text : shown) {
    for (const std::string mark : {"<b>", "</b>"})
      for (size_t i = text.find(mark); i != std::string::npos; i = text.find(mark)) text.erase(i, mark.size());
    EXPECT_NE(std::ranges::find(sofar, text), sofar.end()) << text << " in " << seen;
  }
}

// The note network as the user picks it: a rendered piano piece from the WAV source comes out as notes on
// the MIDI output about the chosen delay after each began, and the recording holds them at the times they
// were played.
TEST_F(RealTimeDialogTest, APianoPieceThroughTheNetworkComesOutLiveAndInTheRecordingAtItsTimes) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  const std::string mid = dir / "piece.mid", wav = dir / "piece.wav";
  const rztest::RunResult made = rztest::Run("/usr/bin/python3 " + ShellQuote(rztest::SourcePath("tests/app/make_piano_piece.py")) +
                                             " " + ShellQuote(mid) + " " + ShellQuote(wav) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  std::vector<std::pair<double, int>> played;  // onset s, key
  {
    std::istringstream lines(made.output);
    double t = 0;
    int key = 0;
    while (lines >> t >> key) played.push_back({t, key});
  }
  ASSERT_EQ(played.size(), 7u) << made.output;
  UseVirtualDevices(wav);
  GetGenData()->WaveInDevice = platform::kVirtualWavSource;
  GetGenData()->MidiOutDevice = platform::kVirtualMidiLog1;
  GetGenData()->AskMIDI = false;
  GetAlgData()->items[apSingleTrack].SetValue(1);
  GetRealTimePlugin()->StateRecord() = TRealTimeState();
  *GetLiveNetworkSettings() = TLiveNetworkSettings();
  StartMain();
  platform::ScopedClock scoped(clock);
  platform::ClearVirtualMidiLog();
  uint64_t startMs = 0;
  ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->doStartRealtime->trigger(); }, [&](TFormRealTime* d) {
    ASSERT_EQ(d->AlgorithmListBox->count(), 5);
    EXPECT_EQ(d->AlgorithmListBox->item(4)->text().toStdString(), std::string(kRealTimeNetworkName.Shown()));
    DoWaiting([d] { d->AlgorithmListBox->setCurrentRow(4); }, d);
    EXPECT_TRUE(d->GBPanel4->isVisible());
    EXPECT_FALSE(d->GBPanel1->isVisible());
    EXPECT_EQ(d->DelayMs(), 1000);
    auto* network = dynamic_cast<TRealTimeNetwork*>(d->Engine().Detector());
    ASSERT_NE(network, nullptr) << d->Engine().ErrorText();
    EXPECT_TRUE(d->CheckBoxWaveIn->isChecked());
    // The input started again for the network; the piece's first sample comes with the next buffer.
    startMs = platform::CurrentClock().NowMs();
    ClickWaiting(d->RecordBtn, d);
    // The piece, the delay and a little more, the network given the time it needs between the buffers.
    for (int step = 0; step < 45; ++step) {
      Drive(100, d);
      ASSERT_TRUE(WaitUntil([&] { return network->Behind() == 0.0; }));
    }
    d->Timer1Timer();
    EXPECT_FALSE(d->LabelBehind->isVisible());
    ClickWaiting(d->DoneBtn, d);
  }));
  Pump();
  TMIDIChild* window = nullptr;
  for (TMDIChild* w : main->DocumentWindows())
    if (auto* midi = dynamic_cast<TMIDIChild*>(w)) window = midi;
  ASSERT_NE(window, nullptr);
  const std::string path = dir / "live.mid";
  choices.push_back(path);
  ASSERT_TRUE(window->SaveAs());
  const std::vector<std::pair<int, int>> recorded = ReadMidiNotes(path);  // key, tick at 240 a second
  window->MarkCloseConfirmed();
  window->Close();
  Pump();

  // Every note played is in the recording at its time (the recording began with the piece's first
  // buffer) and went out on the MIDI output about a second after it began. The stream scales its first
  // notes by what it has heard so far, and hears an octave above the first two as well (a window run,
  // which scales them by the chord after them too, does not): no more than those.
  std::vector<std::pair<double, int>> sent;
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog())
    if (e.kind == platform::MidiLogEntry::Message && (e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) != 0)
      sent.push_back({(double(e.timeMs) - double(startMs)) / 1000.0, int((e.message >> 8) & 0x7F)});
  std::string heard;
  for (const auto& [key, tick] : recorded) heard += std::to_string(key) + "@" + std::to_string(tick / 240.0) + " ";
  EXPECT_GE(recorded.size(), played.size()) << heard;
  EXPECT_LE(recorded.size(), played.size() + 2) << heard;
  EXPECT_EQ(sent.size(), recorded.size());
  const double firstRecorded = recorded.empty() ? 0 : recorded.front().second / 240.0;
  for (const std::pair<double, int>& note : played) {
    const double onset = note.first;
    const int key = note.second;
    const bool inRecording = std::ranges::any_of(recorded, [&](const std::pair<int, int>& r) {
      return r.first == key && std::abs(r.second / 240.0 - firstRecorded - (onset - played.front().first)) < 0.05;
    });
    EXPECT_TRUE(inRecording) << "key " << key << " at " << onset;
    const bool out = std::ranges::any_of(sent, [&](const std::pair<double, int>& s) {
      return s.second == key && s.first - onset > 0.8 && s.first - onset < 1.15;
    });
    EXPECT_TRUE(out) << "key " << key << " at " << onset;
  }
}

// The network's bends as the user has them: a tone whose pitch swings, played through the WAV source into
// the fifth entry, is a note of its key in the MIDI window's document bent along the swing while the
// settings' bends are on (as they are by default), and a note without a bend when they are off.
TEST_F(RealTimeDialogTest, AVibratoThroughTheNetworkIsRecordedBentWhileTheBendsAreOn) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  const std::string wav = dir / "vibrato.wav";
  const rztest::RunResult made = rztest::Run("/usr/bin/python3 " + ShellQuote(rztest::SourcePath("tests/app/make_vibrato_tone.py")) +
                                             " " + ShellQuote(wav) + " 67 30 5.5 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  UseVirtualDevices(wav);
  GetGenData()->WaveInDevice = platform::kVirtualWavSource;
  GetGenData()->MidiOutDevice = platform::kVirtualMidiLog1;
  GetGenData()->AskMIDI = false;
  GetAlgData()->items[apSingleTrack].SetValue(1);
  GetRealTimePlugin()->StateRecord() = TRealTimeState();
  *GetLiveNetworkSettings() = TLiveNetworkSettings();
  EXPECT_EQ(GetAlgData()->Value(apNetBends), 1);
  StartMain();
  platform::ScopedClock scoped(clock);
  for (const bool bends : {true, false}) {
    SCOPED_TRACE(bends ? "bends on" : "bends off");
    GetAlgData()->Item(apNetBends).SetValue(bends ? 1 : 0);
    ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->doStartRealtime->trigger(); }, [&](TFormRealTime* d) {
      DoWaiting([d] { d->AlgorithmListBox->setCurrentRow(4); }, d);
      auto* network = dynamic_cast<TRealTimeNetwork*>(d->Engine().Detector());
      ASSERT_NE(network, nullptr) << d->Engine().ErrorText();
      ClickWaiting(d->RecordBtn, d);
      // The tone (3.3 s), the delay and a little more.
      for (int step = 0; step < 48; ++step) {
        Drive(100, d);
        ASSERT_TRUE(WaitUntil([&] { return network->Behind() == 0.0; }));
      }
      ClickWaiting(d->DoneBtn, d);
    }));
    Pump();
    TMIDIChild* window = nullptr;
    for (TMDIChild* w : main->DocumentWindows())
      if (auto* midi = dynamic_cast<TMIDIChild*>(w)) window = midi;
    ASSERT_NE(window, nullptr);
    const TNote* tone = nullptr;
    for (const TNote* n : window->MidDocument()->notes->notes)
      if (n->key + 24 == 67 && (!tone || n->Length() > tone->Length())) tone = n;
    ASSERT_NE(tone, nullptr);
    EXPECT_GT(tone->Length(), 2 * 22050);
    if (bends) {
      ASSERT_NE(tone->bend, nullptr);
      // Swinging 30 cents each way: the bend's points reach well to both sides.
      const auto [low, high] = std::ranges::minmax(tone->bend->cents);
      EXPECT_LT(low, -15);
      EXPECT_GT(high, 15);
    } else {
      EXPECT_EQ(tone->bend, nullptr);
    }
    window->MarkCloseConfirmed();
    window->Close();
    Pump();
  }
}

TEST_F(RealTimeDialogTest, DoneWithoutARecordedNoteClosesWithoutAResult) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualWavSource;
  StartMain();
  platform::ScopedClock scoped(clock);
  ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->StartRealTime(); }, [&](TFormRealTime* d) {
    // A state of another name selects the first algorithm; the rhythm entry records on channel 10.
    d->AlgorithmListBox->setCurrentRow(3);
    EXPECT_EQ(d->Engine().Algorithm(), raRhythm);
    EXPECT_EQ(d->Engine().Recorder().Channel(), 9);
    d->AlgorithmListBox->setCurrentRow(0);
    EXPECT_EQ(d->Engine().Recorder().Channel(), 0);
    d->DoneBtn->click();
  }));
  Pump();
  EXPECT_TRUE(main->DocumentWindows().empty());
}

// A steady pure sine under the polyphonic sensors' default gate keeps no note, or only the short ones of
// the resonators settling: either way every try ends in the same box and never in a window or its
// refusal of a document too short.
TEST_F(RealTimeDialogTest, ASineRecognisedAsNothingEndsInTheSameBoxOnEveryTry) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  GetGenData()->AskMIDI = false;
  StartMain();
  GetRealTimePlugin()->StateRecord() = TRealTimeState();
  platform::ScopedClock scoped(clock);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    boxes.clear();
    ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->StartRealTime(); },
                                         [&](TFormRealTime* d) {
                                           ASSERT_TRUE(d->Engine().InputRunning());
                                           ClickWaiting(d->RecordBtn, d);
                                           Drive(1000, d);
                                           ClickWaiting(d->DoneBtn, d);
                                         }));
    Pump();
    EXPECT_TRUE(main->DocumentWindows().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kRealTimeBoxCaption);
    EXPECT_EQ(boxes[0].text, kNoNotesRecognisedText);
  }
}

// The dialog's own choices (an algorithm, its gate, the noise gate) survive each of its buttons that opens
// something else, whether that ends with OK or not.
TEST_F(RealTimeDialogTest, TheChoicesMadeInTheDialogSurviveItsOtherButtons) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  StartMain();
  TRealTimeState& state = GetRealTimePlugin()->StateRecord();
  state = TRealTimeState();
  ASSERT_TRUE(WithModal<TFormRealTime>(
      [&] { main->StartRealTime(); },
      [&](TFormRealTime* d) {
        d->AlgorithmListBox->setCurrentRow(2);
        d->TrackBarRelGate2->setValue(96);
        d->TrackBarAbsGate->setValue(72);
        auto expectKept = [&](const char* after) {
          SCOPED_TRACE(after);
          EXPECT_EQ(d->AlgorithmListBox->currentRow(), 2);
          EXPECT_EQ(d->TrackBarRelGate2->value(), 96);
          EXPECT_EQ(d->TrackBarAbsGate->value(), 72);
          auto* sensors = dynamic_cast<TRealTimeKV107*>(d->Engine().Detector());
          ASSERT_NE(sensors, nullptr);
          EXPECT_TRUE(sensors->GetMono());
          EXPECT_FLOAT_EQ(sensors->GetRelativeThreshold(), (240 - 96) / 240.0f);
          EXPECT_FLOAT_EQ(sensors->GetGate(), -12.0f);
          EXPECT_TRUE(d->GBPanel2->isVisibleTo(d));
        };
        const struct {
          const char* what;
          QAbstractButton* button;
          bool ok;
        } modal[] = {{"settings, OK", d->BitBtnSettings, true},
                     {"settings, cancel", d->BitBtnSettings, false},
                     {"options, OK", d->BitBtnOptions, true},
                     {"options, cancel", d->BitBtnOptions, false}};
        for (const auto& m : modal) {
          bool opened = false;
          if (m.button == d->BitBtnSettings) {
            opened = WithModal<TSettings>([&] { m.button->click(); },
                                          [&](TSettings* s) { (m.ok ? s->OKBtn : s->CancelBtn)->click(); });
          } else {
            opened = WithModal<TOptions>([&] { m.button->click(); },
                                         [&](TOptions* o) { (m.ok ? o->OKBtn : o->CancelBtn)->click(); });
          }
          EXPECT_TRUE(opened) << m.what;
          expectKept(m.what);
        }
        d->BitBtnEqualizer->click();
        expectKept("equalizer");
        GetEqualizerPlugin()->Hide();
        d->MixerBtn->click();
        ASSERT_FALSE(desktop.calls.empty());
        EXPECT_EQ(desktop.calls.back().what, "mixer");
        expectKept("mixer");
        d->CancelBtn->click();
      }));
  Pump();
  EXPECT_EQ(state.algorithm, kRealTimeAlgorithmNames[2]);
  EXPECT_EQ(state.RelGate2, 96u);
  EXPECT_EQ(state.AbsGate, 72u);
  EXPECT_TRUE(boxes.empty()) << boxes.front().caption << ": " << boxes.front().text;
}


TEST_F(RealTimeDialogTest, TheDefaultStateGivesTheStatedGatesAndEachEntryItsDetectorSettings) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  GetAlgData()->gains[10] = 500;
  StartMain();
  TRealTimeState& state = GetRealTimePlugin()->StateRecord();
  state = TRealTimeState();
  state.algorithm = "Полифония";  // no such entry
  ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->doStartRealtime->trigger(); }, [&](TFormRealTime* d) {
    TRealTimeZuziExt& engine = d->Engine();
    EXPECT_TRUE(engine.InputRunning());
    EXPECT_TRUE(d->CheckBoxWaveIn->isChecked());
    EXPECT_EQ(d->AlgorithmListBox->currentRow(), 0);
    auto* sensors = dynamic_cast<TRealTimeKV107*>(engine.Detector());
    ASSERT_NE(sensors, nullptr);
    // The default gates: -240 / 6 dB, 60 / 240, (240 - 192) / 240, 200 - 170.
    EXPECT_FLOAT_EQ(sensors->GetGate(), -40.0f);
    EXPECT_FLOAT_EQ(sensors->GetRelativeThreshold(), 0.25f);
    EXPECT_FALSE(sensors->GetMono());
    EXPECT_FALSE(sensors->GetAutoTune());
    EXPECT_TRUE(sensors->GetBandGainsOn());
    EXPECT_FLOAT_EQ(sensors->GetBandwidth(), 0.02f);
    EXPECT_FLOAT_EQ(engine.LatencyBaseMs(), sensors->GetLatencyBase());
    EXPECT_FLOAT_EQ(engine.LatencySlopeMs(), sensors->GetLatencySlope());
    EXPECT_FLOAT_EQ(sensors->GetBandGain(10), 0.5f) << "the settings' equalizer gains";
    EXPECT_FLOAT_EQ(sensors->GetBandGain(11), 1.0f);
    EXPECT_TRUE(d->GBPanel1->isVisibleTo(d));
    EXPECT_FALSE(d->GBPanel2->isVisibleTo(d));
    // A band the equalizer changes reaches the running detector at once.
    GetEqualizerPlugin()->Model().SetBand(20, 300);
    EXPECT_FLOAT_EQ(sensors->GetBandGain(20), 0.3f);

    // The mono sensors keep the running detector and change its settings only.
    d->AlgorithmListBox->setCurrentRow(2);
    EXPECT_EQ(engine.Detector(), sensors);
    EXPECT_TRUE(engine.InputRunning());
    EXPECT_TRUE(sensors->GetMono());
    EXPECT_FALSE(sensors->GetMonoOnsetCheck());
    EXPECT_FLOAT_EQ(sensors->GetBandwidth(), 0.06f);
    EXPECT_FLOAT_EQ(sensors->GetRelativeThreshold(), 0.2f);
    EXPECT_TRUE(d->GBPanel2->isVisibleTo(d));
    EXPECT_FALSE(d->GBPanel1->isVisibleTo(d));

    // The rhythm detector replaces it; the input comes back; the notes go to channel 10.
    d->AlgorithmListBox->setCurrentRow(3);
    auto* rhythm = dynamic_cast<TRealTimeRthm1*>(engine.Detector());
    ASSERT_NE(rhythm, nullptr);
    EXPECT_TRUE(engine.InputRunning());
    EXPECT_FLOAT_EQ(rhythm->GetMinSlope(), 30.0f);
    EXPECT_FLOAT_EQ(rhythm->GetLevelThreshold(), -50.0f) << "1.25 x the noise gate";
    EXPECT_FLOAT_EQ(engine.LatencyBaseMs(), rhythm->GetLatencyBase());
    EXPECT_FLOAT_EQ(engine.LatencySlopeMs(), 0.0f);
    EXPECT_EQ(engine.Recorder().Channel(), 9);
    EXPECT_TRUE(d->GBPanel3->isVisibleTo(d));
    d->TrackBarMinAttack->setValue(150);
    EXPECT_FLOAT_EQ(rhythm->GetMinSlope(), 50.0f);

    // The correlators: their own detector, gate and attack filter; no relative gate to move.
    d->AlgorithmListBox->setCurrentRow(1);
    auto* correlators = dynamic_cast<TRealTimeCorr1*>(engine.Detector());
    ASSERT_NE(correlators, nullptr);
    EXPECT_FLOAT_EQ(correlators->GetGate(), -40.0f);
    EXPECT_TRUE(correlators->GetAttackFilter());
    EXPECT_FALSE(correlators->GetAutoTune());
    EXPECT_TRUE(correlators->GetBandGainsOn());
    EXPECT_FLOAT_EQ(correlators->GetBandGain(10), 0.5f);
    EXPECT_EQ(engine.Recorder().Channel(), 0);
    EXPECT_TRUE(d->GBPanel0->isVisibleTo(d));
    EXPECT_FALSE(d->TrackBar1->isEnabled());
    d->TrackBarAbsGate->setValue(120);
    EXPECT_FLOAT_EQ(correlators->GetGate(), -20.0f);
    d->CancelBtn->click();
  }));
  Pump();
  // Closing stops the input and the MIDI output; the state takes the dialog's choices back.
  EXPECT_EQ(state.algorithm, "Одноголосье - Корреляторы");
  EXPECT_EQ(state.AbsGate, 120u);
  EXPECT_EQ(state.MinAttack, 150u);
  EXPECT_EQ(state.RelGate1, 60u);
  EXPECT_EQ(state.RelGate2, 192u);
  EXPECT_TRUE(main->DocumentWindows().empty());
  EXPECT_TRUE(boxes.empty()) << boxes.front().caption << ": " << boxes.front().text;
}

TEST_F(RealTimeDialogTest, ARecordingThatCannotStartTheInputShowsWhyAndRecordsNothing) {
  // The WAV source without a file cannot be opened.
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualWavSource;
  StartMain();
  ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->StartRealTime(); }, [&](TFormRealTime* d) {
    EXPECT_FALSE(d->Engine().InputRunning());
    EXPECT_FALSE(d->CheckBoxWaveIn->isChecked());
    EXPECT_TRUE(boxes.empty()) << "the show reports nothing: the check box tells";
    const std::string why = d->Engine().ErrorText();
    EXPECT_FALSE(why.empty());
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(d->RecordBtn),
                                    static_cast<QAbstractButton*>(d->AutoRecordBtn),
                                    static_cast<QAbstractButton*>(d->CheckBoxWaveIn)}) {
      SCOPED_TRACE(button->objectName().toStdString());
      boxes.clear();
      button->click();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Распознавание в реальном времени");
      EXPECT_EQ(boxes[0].text, d->Engine().ErrorText());
      EXPECT_EQ(boxes[0].type, forms::TMsgDlgType::mtError);
      EXPECT_FALSE(d->Engine().Recorder().Recording());
      EXPECT_FALSE(d->Engine().Recorder().Armed());
      EXPECT_FALSE(d->CheckBoxWaveIn->isChecked());
      EXPECT_TRUE(d->RecordBtn->isEnabled());
      EXPECT_TRUE(d->AutoRecordBtn->isEnabled());
      EXPECT_FALSE(d->StopBtn->isEnabled());
      EXPECT_EQ(d->LabelRecordingPos->text(), "00:00:00.000");
    }
    boxes.clear();
    d->DoneBtn->click();
  }));
  Pump();
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(main->DocumentWindows().empty());
}

TEST_F(RealTimeDialogTest, AutoRecordingWaitsArmedUntilTheFirstNoteThenRecords) {
  UseVirtualDevices();
  platform::DeviceSettings quiet = platform::GetDeviceSettings();
  quiet.sineAmplitude = 0;  // silence: nothing to start a recording
  platform::SetDeviceSettings(quiet);
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  StartMain();
  ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->StartRealTime(); }, [&](TFormRealTime* d) {
    ASSERT_TRUE(d->Engine().InputRunning());
    EXPECT_FALSE(d->StopBtn->isEnabled());
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(d->AlgorithmListBox, &a);  // the dialog sees its keys first
    EXPECT_TRUE(d->Engine().Recorder().Armed());
    EXPECT_FALSE(d->Engine().Recorder().Recording());
    Wait(300);
    EXPECT_FALSE(d->Engine().Recorder().Recording()) << "silence starts nothing";
    // Armed: recording may still be started by hand, not armed twice; the input and the algorithm stay.
    EXPECT_TRUE(d->RecordBtn->isEnabled());
    EXPECT_FALSE(d->AutoRecordBtn->isEnabled());
    EXPECT_TRUE(d->StopBtn->isEnabled());
    EXPECT_FALSE(d->CheckBoxWaveIn->isEnabled());
    EXPECT_FALSE(d->AlgorithmListBox->isEnabled());
    d->StopBtn->click();
    EXPECT_FALSE(d->Engine().Recorder().Armed());
    EXPECT_TRUE(d->AutoRecordBtn->isEnabled());
    EXPECT_FALSE(d->StopBtn->isEnabled());
    EXPECT_TRUE(d->CheckBoxWaveIn->isEnabled());
    EXPECT_TRUE(d->AlgorithmListBox->isEnabled());
    d->CancelBtn->click();
  }));
  Pump();

  // With a tone the first note starts the recording, and the dialog hears of it from the capture thread.
  platform::DeviceSettings loud = platform::GetDeviceSettings();
  loud.sineAmplitude = 0.5;
  platform::SetDeviceSettings(loud);
  ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->StartRealTime(); }, [&](TFormRealTime* d) {
    ASSERT_TRUE(d->Engine().InputRunning());
    d->AutoRecordBtn->click();
    EXPECT_TRUE(WaitUntil([&] { return d->Engine().Recorder().Recording() && !d->RecordBtn->isEnabled(); }));
    EXPECT_FALSE(d->AutoRecordBtn->isEnabled());
    EXPECT_TRUE(d->StopBtn->isEnabled());
    Wait(200);
    d->StopBtn->click();  // the recording becomes the dialog's notes
    EXPECT_FALSE(d->Engine().Recorder().Recording());
    EXPECT_TRUE(d->RecordBtn->isEnabled());
    EXPECT_TRUE(d->AutoRecordBtn->isEnabled());
    ASSERT_TRUE(d->Notes());
    ASSERT_FALSE(d->Notes()->notes.empty());
    EXPECT_EQ(d->Notes()->notes.front()->key, 45) << "band 45, the A of the 440 Hz tone";
    EXPECT_EQ(d->Notes()->notes.front()->StartTime(), 0) << "the recording starts with the note";
    d->CancelBtn->click();
  }));
  Pump();
  EXPECT_TRUE(main->DocumentWindows().empty()) << "a cancelled dialog hands nothing over";
}

// The dialog runs modally and the equalizer is a window of its own: shown from the dialog it still takes
// the mouse, the running detector hears the band it changes, and it leaves the dialog's buttons free.
TEST_F(RealTimeDialogTest, TheEqualizerShownFromTheDialogTakesClicksAndLeavesTheButtonsFree) {
  UseVirtualDevices();
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  StartMain();
  GetRealTimePlugin()->StateRecord() = TRealTimeState();
  TEquaForm* equalizer = GetEqualizerPlugin()->Form();
  ASSERT_NE(equalizer, nullptr);
  bool closedByItsButton = false;
  ASSERT_TRUE(WithModal<TFormRealTime>(
      [&] { main->StartRealTime(); },
      [&](TFormRealTime* d) {
        auto* sensors = dynamic_cast<TRealTimeKV107*>(d->Engine().Detector());
        EXPECT_NE(sensors, nullptr);
        ClickThroughWindow(d->BitBtnEqualizer);
        EXPECT_TRUE(WaitUntil([&] { return equalizer->isVisible(); }));
        for (QWidget* button : {static_cast<QWidget*>(d->DoneBtn), static_cast<QWidget*>(d->CancelBtn),
                                static_cast<QWidget*>(d->HelpBtn)}) {
          const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
          EXPECT_FALSE(equalizer->frameGeometry().intersects(onScreen)) << button->objectName().toStdString();
        }
        // Band 20 (columns of 6 pixels), a quarter of the way down the bars: 1000 - trunc(50 * 101 / 202) * 10.
        EXPECT_EQ(equalizer->EQArea->size(), QSize(504, 202));
        const QPoint bar(20 * 6 + 3, 50);
        QTest::mouseClick(equalizer->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          equalizer->EQArea->mapTo(equalizer, bar));
        EXPECT_EQ(GetEqualizerPlugin()->Model().Gain(20), 750);
        EXPECT_FLOAT_EQ(sensors ? sensors->GetBandGain(20) : 0, 0.75f) << "the recognizer hears the band";
        ClickThroughWindow(equalizer->AllToHalf);
        EXPECT_EQ(GetEqualizerPlugin()->Model().Gain(83), 500);
        EXPECT_FLOAT_EQ(sensors ? sensors->GetBandGain(83) : 0, 0.5f);
        ClickThroughWindow(equalizer->HideBtn);
        closedByItsButton = !equalizer->isVisible();
        // The dialog's own buttons take clicks as before: Help shows its topic, Cancel closes it.
        ClickThroughWindow(d->BitBtnEqualizer);
        EXPECT_TRUE(equalizer->isVisible());
        desktop.calls.clear();
        ClickThroughWindow(d->HelpBtn);
        EXPECT_EQ(desktop.calls.size(), 1u);
        EXPECT_EQ(desktop.calls.empty() ? 0 : desktop.calls[0].context, kRealTimeHelpContext);
        ClickThroughWindow(d->CancelBtn);
        EXPECT_FALSE(d->isVisible());
        if (d->isVisible()) d->reject();
      }));
  Pump();
  EXPECT_TRUE(closedByItsButton);
  // After the dialog the window is the main window's again, and shows where it was.
  EXPECT_EQ(equalizer->parentWidget(), main);
  EXPECT_TRUE(equalizer->isVisible());
  GetEqualizerPlugin()->Hide();
  EXPECT_TRUE(boxes.empty()) << boxes.front().caption << ": " << boxes.front().text;
}

// The WAV source delivers a file of any format in the format the dialog asks for: a tune made by sox at
// 44100 Hz in stereo (and one at 11025 Hz in 8 bits) is recognised as the 22050 Hz mono tune is.
TEST_F(RealTimeDialogTest, ATuneInAnotherFormatFromTheWaveSourceIsRecognisedToo) {
  GetGenData()->WaveInDevice = platform::kVirtualWavSource;
  GetGenData()->MidiOutDevice = platform::kVirtualMidiLog1;
  GetGenData()->AskMIDI = false;
  GetAlgData()->items[apSingleTrack].SetValue(1);
  StartMain();
  platform::ScopedClock scoped(clock);
  for (const char* format : {"-r 44100 -c 2 -b 16", "-r 11025 -c 1 -b 8"}) {
    SCOPED_TRACE(format);
    const std::string tune = MakeTune(format);
    ASSERT_FALSE(HasFailure());
    UseVirtualDevices(tune);
    boxes.clear();
    const std::vector<std::pair<int, int>> notes = RecordTune(false);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].first, 69);
    EXPECT_EQ(notes[1].first, 76);
    EXPECT_EQ(notes[2].first, 72);
    EXPECT_NEAR(notes[1].second - notes[0].second, 0.5 * 240, 0.06 * 240);
    EXPECT_TRUE(boxes.empty()) << boxes.front().caption << ": " << boxes.front().text;
  }
}

// A sound card that lacks the format the algorithm captures in refuses it at every try: the dialog says so
// as it opens, and "Распознавать" stays unticked.
TEST_F(RealTimeDialogTest, AnInputThatRefusesTheFormatIsToldWhenTheDialogOpens) {
  UseVirtualDevices();
  platform::DeviceSettings refusing = platform::GetDeviceSettings();
  refusing.acceptInputFormat = [](const platform::WaveFormat&) { return false; };
  platform::SetDeviceSettings(refusing);
  GetGenData()->WaveInDevice = platform::kVirtualSine;
  StartMain();
  ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->StartRealTime(); },
                                       [&](TFormRealTime* d) {
                                         EXPECT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
                                         EXPECT_FALSE(d->Engine().InputRunning());
                                         EXPECT_FALSE(d->CheckBoxWaveIn->isChecked());
                                         d->CancelBtn->click();
                                       }));
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kRealTimeBoxCaption);
  EXPECT_EQ(boxes[0].text, "Устройство не поддерживает этот формат звука.");
  EXPECT_EQ(boxes[0].type, forms::TMsgDlgType::mtError);
}

// The WAV source's file that is missing or not PCM (a floating-point WAV made by sox) is named as the dialog
// opens, with the reason below; "Распознавать" stays unticked, and ticking it says the same again.
TEST_F(RealTimeDialogTest, ASourceFileThatCannotBeUsedIsNamedWhenTheDialogOpens) {
  const std::string floating = dir / "float.wav";
  ASSERT_EQ(
      rztest::Run("sox -n -r 22050 -e floating-point -b 32 -c 1 " + ShellQuote(floating) + " synth 0.2 sine 440").status,
      0);
  const struct {
    std::string file, reason;
  } cases[] = {{dir / "missing.wav", std::strerror(ENOENT)}, {floating, "Формат аудио-файла не поддерживается."}};
  GetGenData()->WaveInDevice = platform::kVirtualWavSource;
  StartMain();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    UseVirtualDevices(c.file);
    boxes.clear();
    ASSERT_TRUE(WithModal<TFormRealTime>([&] { main->StartRealTime(); },
                                         [&](TFormRealTime* d) {
                                           EXPECT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
                                           EXPECT_FALSE(d->Engine().InputRunning());
                                           EXPECT_FALSE(d->CheckBoxWaveIn->isChecked());
                                           d->CheckBoxWaveIn->click();
                                           EXPECT_FALSE(d->CheckBoxWaveIn->isChecked());
                                           d->CancelBtn->click();
                                         }));
    Pump();
    const std::string text = "Не удается открыть файл <" + c.file + "> для чтения.\n" + c.reason;
    ASSERT_EQ(boxes.size(), 2u);
    for (const forms::TMessageRequest& box : boxes) {
      EXPECT_EQ(box.caption, kRealTimeBoxCaption);
      EXPECT_EQ(box.text, text);
      EXPECT_EQ(box.type, forms::TMsgDlgType::mtError);
    }
  }
}

TEST(RealTimeState, IsStoredAsVersionOneAndAnOlderRecordKeepsItsMinimumAttack) {
  TRealTimeState state;
  state.algorithm = "Детектирование ударов";
  state.AbsGate = 12;
  state.RelGate1 = 34;
  state.RelGate2 = 56;
  state.MinAttack = 78;
  std::vector<char> bytes = SaveToBytes(state);
  TRealTimeState back;
  LoadFromBytes(back, bytes);
  EXPECT_EQ(back.algorithm, state.algorithm);
  EXPECT_EQ(back.AbsGate, 12u);
  EXPECT_EQ(back.RelGate1, 34u);
  EXPECT_EQ(back.RelGate2, 56u);
  EXPECT_EQ(back.MinAttack, 78u);

  // Version 0 ends after RelGate2.
  std::vector<char> oldBytes;
  TMemStream old(oldBytes);
  WriteSerialId(old, "TRealTimeState");
  WriteSerialVersion(old, 0);
  old.WriteString("Одноголосье - Сенсоры").WriteUInt32(1).WriteUInt32(2).WriteUInt32(3);
  TRealTimeState kept;
  kept.MinAttack = 99;
  LoadFromBytes(kept, oldBytes);
  EXPECT_EQ(kept.algorithm, "Одноголосье - Сенсоры");
  EXPECT_EQ(kept.AbsGate, 1u);
  EXPECT_EQ(kept.RelGate2, 3u);
  EXPECT_EQ(kept.MinAttack, 99u);

  // A newer version is refused.
  std::vector<char> newerBytes;
  TMemStream newer(newerBytes);
  WriteSerialId(newer, "TRealTimeState");
  WriteSerialVersion(newer, 2);
  newer.WriteString("").WriteUInt32(1).WriteUInt32(2).WriteUInt32(3).WriteUInt32(4);
  TRealTimeState refused;
  EXPECT_ANY_THROW(LoadFromBytes(refused, newerBytes));
}

}  // namespace
