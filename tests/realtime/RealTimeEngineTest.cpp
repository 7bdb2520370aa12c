#include "recognition/TRealTimeZuzi.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "audio/MidiOutTable.h"
#include "core/MidiVelocity.h"
#include "core/TNotes.h"
#include "platform/base/RecordingWindow.h"
#include "platform/mm/PcSpeaker.h"
#include "platform/mm/WaveIn.h"
#include "recognition/TRealTimeCorr1.h"
#include "recognition/TRealTimeKV107.h"
#include "recognition/TRealTimeRthm1.h"
#include "tests/realtime/RealTimeTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace rttest;
using platform::RecordingWindow;

namespace {

struct NoteView {
  int32_t start, end;
  int key, volume, program, track, channel;
};

std::vector<NoteView> NotesOf(const TNotes& notes) {
  std::vector<NoteView> out;
  for (size_t i = 0; i < notes.notes.size(); ++i) {
    const TNote& n = *notes.notes[i];
    out.push_back({n.StartTime(), n.EndTime(), n.key, n.volume, n.program, n.track, n.channel});
  }
  return out;
}

class RealTimeEngineTest : public VirtualDeviceFixture {
protected:
  RealTimeEngineTest() {
    platform::DeviceSettings settings;
    settings.sineHz = 440;
    settings.sineAmplitude = 0.5;
    UseDevices(settings);
  }
  ~RealTimeEngineTest() override { engine.reset(); }

  // The detector's settings as the real-time dialog makes them for the polyphonic sensors, the correlators
  // and the rhythm detector, with a noise gate of -40 dB. The polyphony gate is 0.2 rather than the dialog's
  // 0.25: the harmonic filter leaves a pure sine, which has no harmonics, a sixteenth of its power, which the
  // gate of 0.25 (a sixteenth of the strongest band) lets through only while the resonator builds up.
  void ConfigureLikeTheDialog() {
    INoteDetector* d = engine->Detector();
    ASSERT_NE(d, nullptr);
    if (auto* kv = dynamic_cast<TRealTimeKV107*>(d)) {
      kv->SetMono(false);
      kv->SetBandGainsOn(true);
      kv->SetAutoTune(false);
      kv->SetBandwidth(0.02f);
      engine->SetLatency(kv->GetLatencyBase(), kv->GetLatencySlope());
      kv->SetRelativeThreshold(0.2f);
      kv->SetGate(-40);
    } else if (auto* corr = dynamic_cast<TRealTimeCorr1*>(d)) {
      corr->SetBandGainsOn(true);
      corr->SetAutoTune(false);
      corr->SetAttackFilter(true);
      engine->SetLatency(corr->GetLatencyBase(), corr->GetLatencySlope());
      corr->SetGate(-40);
    } else if (auto* rhythm = dynamic_cast<TRealTimeRthm1*>(d)) {
      engine->SetLatency(rhythm->GetLatencyBase(), 0);
      rhythm->SetLevelThreshold(-50);
      rhythm->SetMinSlope(30);
    }
  }

  // Moves the clock in 10 ms steps, each time until the device has filled a buffer (or two) and the capture
  // thread has handed it to the detector and given it back. Without a running input only the clock moves.
  void Drive(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 10) {
      const uint64_t before = platform::GetVirtualStatus().waveInCapturedBytes;
      const uint32_t buffer = engine->WaveRecorder().BufferBytes();
      const bool running = engine->InputRunning();
      clock.Advance(10);
      if (!running) continue;
      ASSERT_TRUE(platform::WaitForVirtualStatus([&](const platform::VirtualStatus& s) {
        return s.waveInOpen == 0 || (s.waveInCapturedBytes >= before + buffer && s.waveInQueued == 10);
      }));
    }
  }

  // Runs op on a second thread as the dialog would, moving the clock a buffer at a time whenever a command
  // waits in the recorder's mailbox.
  void AsDialog(const std::function<void()>& op) {
    std::atomic<bool> done{false};
    std::thread dialog([&] {
      op();
      done = true;
    });
    while (!done) {
      if (engine->Recorder().PendingCommand() != rcNone) {
        Drive(10);
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
    dialog.join();
  }

  std::unique_ptr<TRealTimeZuziExt> engine = std::make_unique<TRealTimeZuziExt>(22050, 45);
};

// A WAV file for the virtual WAV source: silence, A4, E5, silence (0.3, 0.5, 0.5, 0.5 s) at 22050 Hz.
std::string TwoTones(const rztest::TempDir& dir) {
  const std::string path = dir / "tones.wav";
  const rztest::RunResult r = rztest::Run("sox -D -n -r 22050 -c 1 -b 16 " + rztest::ShellQuote(path) +
                                          " synth 0.3 sine 0 vol 0 : synth 0.5 sine 440 vol 0.5 : "
                                          "synth 0.5 sine 659.26 vol 0.5 : synth 0.5 sine 0 vol 0 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  return path;
}

TEST_F(RealTimeEngineTest, ASineSoundsItsNoteOnTheMidiDeviceWhileTheInputRuns) {
  EXPECT_EQ(engine->Algorithm(), raNone);
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  EXPECT_EQ(engine->CaptureRate(), 22050);
  ConfigureLikeTheDialog();
  ASSERT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1));
  EXPECT_TRUE(MidiLog().empty());  // the output is not open: choosing a device opens nothing
  ASSERT_TRUE(engine->OpenMidiOut()) << engine->ErrorText();
  EXPECT_TRUE(engine->OpenMidiOut());
  ASSERT_TRUE(engine->StartSoundInput()) << engine->ErrorText();
  EXPECT_TRUE(engine->StartSoundInput());
  EXPECT_TRUE(engine->Recorder().InputRunning());
  Drive(500);
  EXPECT_EQ(MidiLog(), (std::vector<std::string>{"open 0", "0:0000C0", "0:644590"}));
  EXPECT_EQ(engine->Recorder().SampleClock.load(), 50 * 220);  // one frame a buffer
  engine->StopSoundInput();
  EXPECT_FALSE(engine->InputRunning());
  EXPECT_FALSE(engine->Recorder().InputRunning());
  EXPECT_EQ(MidiLog().back(), "0:004580");  // the input stopped: its note ends
  EXPECT_EQ(engine->Detector()->Sounding()[45], false);
  engine->CloseMidiOut();
  EXPECT_FALSE(engine->MidiOutOpen());
  EXPECT_EQ(MidiLog().back(), "close 0");
  EXPECT_EQ(platform::GetVirtualStatus().waveInOpen, 0);
}

// Each recorded note starts and ends the band's detection delay before the detector reported it: the same
// input recorded without the delay gives the detector's own times, and with it those less exactly the band's
// delay in samples.
TEST_F(RealTimeEngineTest, ARecordingOfTwoTonesGivesTheirNotesLessTheDetectionDelay) {
  rztest::TempDir dir;
  platform::DeviceSettings settings;
  settings.sourceFile = TwoTones(dir);
  UseDevices(settings);
  auto record = [&](bool compensate) {
    engine = std::make_unique<TRealTimeZuziExt>(22050, 45);
    EXPECT_TRUE(engine->SetWaveInDeviceByName(platform::kVirtualWavSource));
    EXPECT_TRUE(engine->SetAlgorithm(raSensors));
    ConfigureLikeTheDialog();
    if (!compensate) engine->SetLatency(0, 0);
    engine->SetMinNoteLength(50);
    engine->SetMinGap(50);
    engine->Recorder().SampleClock = 0;
    EXPECT_TRUE(engine->StartSoundInput()) << engine->ErrorText();
    AsDialog([&] { engine->Recorder().StartRecording(false); });  // served by the first frame: time 0
    EXPECT_TRUE(engine->Recorder().Recording());
    Drive(2000);
    AsDialog([&] { engine->Recorder().StopRecording(); });
    EXPECT_TRUE(engine->HasNoteOn());
    EXPECT_EQ(engine->MaxNoteOnVelocity(), 100);
    TNotes notes;
    engine->MakeNotes(&notes, 1);
    return NotesOf(notes);
  };
  const std::vector<NoteView> raw = record(false);
  const std::vector<NoteView> got = record(true);
  auto* kv = dynamic_cast<TRealTimeKV107*>(engine->Detector());
  ASSERT_NE(kv, nullptr);
  ASSERT_EQ(raw.size(), 2u);
  ASSERT_EQ(got.size(), 2u);
  const struct {
    int key;
    double start, end;  // of the tone, s
  } tones[] = {{45, 0.3, 0.8}, {52, 0.8, 1.3}};
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(raw[i].key, tones[i].key);
    EXPECT_EQ(got[i].key, tones[i].key);
    // The detector reports a tone within 100 ms of its start and of its end.
    EXPECT_GE(raw[i].start, tones[i].start * 22050);
    EXPECT_LE(raw[i].start, (tones[i].start + 0.1) * 22050);
    EXPECT_GE(raw[i].end, tones[i].end * 22050);
    EXPECT_LE(raw[i].end, (tones[i].end + 0.1) * 22050);
    // The band's delay: base for the top band, one slope more for each band below it, added up in floats.
    const float x = 22050 * 0.001f;
    float delay = x * kv->GetLatencyBase();
    for (int band = 83; band > tones[i].key; --band) delay += x * kv->GetLatencySlope();
    EXPECT_EQ(got[i].start, raw[i].start - static_cast<int32_t>(delay));
    EXPECT_EQ(got[i].end, raw[i].end - static_cast<int32_t>(delay));
    EXPECT_EQ(got[i].channel, 1);
    EXPECT_EQ(got[i].track, 1);
    EXPECT_EQ(got[i].program, 0);
  }
  // Velocities from the peak levels: the louder note gets the set 100, which survives export unchanged.
  EXPECT_EQ(std::max(MidiVelocityOfVolume(got[0].volume), MidiVelocityOfVolume(got[1].volume)), 100);
  EXPECT_GE(std::min(MidiVelocityOfVolume(got[0].volume), MidiVelocityOfVolume(got[1].volume)), 90);
  engine->StopSoundInput();
}

TEST_F(RealTimeEngineTest, AutoRecordWaitsForTheFirstToneAndTellsTheWindowOnce) {
  rztest::TempDir dir;
  platform::DeviceSettings settings;
  settings.sourceFile = TwoTones(dir);
  UseDevices(settings);
  RecordingWindow window;
  engine->Recorder().SetAutoRecordTarget(window.Handle(), WM_AUTORECORD_STARTED);
  ASSERT_TRUE(engine->SetWaveInDeviceByName(platform::kVirtualWavSource));
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  ConfigureLikeTheDialog();
  ASSERT_TRUE(engine->StartSoundInput());
  AsDialog([&] { engine->Recorder().StartRecording(true); });
  EXPECT_TRUE(engine->Recorder().Armed());
  Drive(250);
  EXPECT_TRUE(engine->Recorder().Armed());
  EXPECT_EQ(window.Count(), 0u);
  Drive(1000);
  EXPECT_TRUE(engine->Recorder().Recording());
  ASSERT_EQ(window.Count(), 1u);
  EXPECT_EQ(window.Messages()[0].message, WM_AUTORECORD_STARTED);
  AsDialog([&] { engine->Recorder().StopRecording(); });
  TNotes notes;
  engine->MakeNotes(&notes, 1);
  const std::vector<NoteView> got = NotesOf(notes);
  ASSERT_EQ(got.size(), 2u);
  // The compensated start lies before the frame that started the recording; nothing was lost before it.
  EXPECT_GE(got[0].start, 0.3 * 22050 - 0.1 * 22050);
  EXPECT_LE(got[0].start, 0.3 * 22050 + 0.1 * 22050);
  EXPECT_EQ(got[1].key, 52);
  EXPECT_EQ(window.Count(), 1u);
}

// The correlators capture at 44100 Hz: a recording that goes on across the change keeps one time line.
TEST_F(RealTimeEngineTest, ChangingTheAlgorithmWhileRecordingKeepsTheRecordingInTime) {
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  ConfigureLikeTheDialog();
  engine->SetMinNoteLength(50);
  ASSERT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1));
  ASSERT_TRUE(engine->OpenMidiOut());
  engine->Recorder().SampleClock = 0;
  ASSERT_TRUE(engine->StartSoundInput());
  AsDialog([&] { engine->Recorder().StartRecording(false); });
  Drive(500);
  const int64_t clockBefore = engine->Recorder().SampleClock.load();
  INoteDetector* sensors = engine->Detector();
  bool changed = false;
  AsDialog([&] { changed = engine->SetAlgorithm(raCorrelators); });
  ASSERT_TRUE(changed) << engine->ErrorText();
  EXPECT_NE(engine->Detector(), sensors);
  EXPECT_EQ(engine->Algorithm(), raCorrelators);
  EXPECT_EQ(engine->CaptureRate(), 44100);
  EXPECT_EQ(engine->WaveRecorder().BufferBytes(), 882u);
  EXPECT_TRUE(engine->InputRunning());
  EXPECT_TRUE(engine->Recorder().Recording());
  EXPECT_TRUE(engine->MidiOutOpen());
  EXPECT_EQ(engine->Recorder().MinLength.load(), 2205);  // 50 ms at the new rate
  // The clock counts at the new rate from where it stood: twice the samples, and the frames of the change.
  EXPECT_GE(engine->Recorder().SampleClock.load(), 2 * clockBefore);
  EXPECT_LE(engine->Recorder().SampleClock.load(), 2 * clockBefore + 10 * 441);
  ConfigureLikeTheDialog();
  Drive(500);
  AsDialog([&] { engine->Recorder().StopRecording(); });

  size_t programChanges = 0;
  for (const TMidiMessageItem& m : engine->Recorder().MessageArray) programChanges += (m.message & 0xF0) == 0xC0;
  EXPECT_EQ(programChanges, 2u);  // one per recording
  TNotes notes;
  engine->MakeNotes(&notes, 1);
  const std::vector<NoteView> got = NotesOf(notes);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].key, 45);
  EXPECT_EQ(got[1].key, 45);
  // The first part's note ends with that part; the second part's note starts when the recording went on,
  // a few frames later, and holds the rest of the tone.
  EXPECT_EQ(got[0].start, 0);
  EXPECT_GE(got[0].end, 0.5 * 22050);
  EXPECT_GT(got[1].start, got[0].end);
  EXPECT_LT(got[1].start, got[0].end + 0.05 * 22050);
  EXPECT_GE(got[1].end - got[1].start, 0.45 * 22050);
  // The MIDI output went off for the change and on again, each time with its program change.
  EXPECT_EQ(MidiLog(), (std::vector<std::string>{"open 0", "0:0000C0", "0:644590", "0:004580", "close 0", "open 0",
                                                 "0:0000C0", "0:644590"}));
  AsDialog([&] { engine->CloseMidiOut(); });
  EXPECT_EQ(MidiLog().back(), "close 0");
}

TEST_F(RealTimeEngineTest, TheSameAlgorithmChangesNothingEvenWhileRecording) {
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  ASSERT_TRUE(engine->StartSoundInput());
  AsDialog([&] { engine->Recorder().StartRecording(false); });
  Drive(100);
  INoteDetector* detector = engine->Detector();
  const size_t items = engine->Recorder().MessageArray.size();
  EXPECT_TRUE(engine->SetAlgorithm(raSensors));  // returns at once: no command, no frame needed
  EXPECT_EQ(engine->Detector(), detector);
  EXPECT_TRUE(engine->Recorder().Recording());
  EXPECT_TRUE(engine->InputRunning());
  EXPECT_EQ(engine->Recorder().MessageArray.size(), items);
  EXPECT_EQ(engine->Recorder().SampleClock.load(), 11 * 220);
}

TEST_F(RealTimeEngineTest, MidiDeviceChoiceReopensAnOpenOutputAndReportsFailures) {
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  const unsigned count = GetMidiOutDeviceCount();
  EXPECT_FALSE(engine->SetMidiOutDevice(count));
  EXPECT_EQ(engine->ErrorText(), "");
  ASSERT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1));
  ASSERT_TRUE(engine->OpenMidiOut());
  ASSERT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1));  // unchanged: nothing happens
  ASSERT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog2));
  EXPECT_TRUE(engine->MidiOutOpen());
  EXPECT_EQ(MidiLog(), (std::vector<std::string>{"open 0", "0:0000C0", "close 0", "open 1", "1:0000C0"}));
  EXPECT_EQ(engine->MidiOutDevice(), FindMidiOutDevice(platform::kVirtualMidiLog2));

  // A device that cannot be opened: false with the MIDI text, and nothing is left open.
  engine->CloseMidiOut();
  platform::FailNextVirtualMidiOpens(1, platform::MMSYSERR_ALLOCATED);
  EXPECT_FALSE(engine->OpenMidiOut());
  EXPECT_EQ(engine->ErrorText(), MidiOutErrorText(platform::MMSYSERR_ALLOCATED));
  EXPECT_FALSE(engine->ErrorText().empty());
  EXPECT_FALSE(engine->MidiOutOpen());
  // Reopening on a new device that refuses: the change is made, the error shows in the text.
  ASSERT_TRUE(engine->OpenMidiOut());
  platform::FailNextVirtualMidiOpens(1, platform::MMSYSERR_ALLOCATED);
  EXPECT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1));
  EXPECT_EQ(engine->ErrorText(), MidiOutErrorText(platform::MMSYSERR_ALLOCATED));
  EXPECT_FALSE(engine->MidiOutOpen());
  EXPECT_TRUE(engine->OpenMidiOut());
  EXPECT_EQ(engine->ErrorText(), "");
  engine->CloseMidiOut();
  EXPECT_TRUE(GetMidiOutTableState().devices.empty());
}

TEST_F(RealTimeEngineTest, SoundInputFailuresAreReportedAndLeaveTheRecorderServingCommandsAtOnce) {
  // No detector: nothing to feed.
  EXPECT_FALSE(engine->StartSoundInput());
  EXPECT_EQ(engine->ErrorText(), "Нулевой WaveProcessor.");
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  // The WAV source has no file: it cannot open.
  ASSERT_TRUE(engine->SetWaveInDeviceByName(platform::kVirtualWavSource));
  EXPECT_EQ(engine->ErrorText(), "");
  EXPECT_FALSE(engine->StartSoundInput());
  EXPECT_EQ(engine->ErrorText(), platform::WaveInGetErrorText(platform::MMSYSERR_NOTENABLED));
  EXPECT_FALSE(engine->Recorder().InputRunning());
  EXPECT_FALSE(engine->SetWaveInDevice(GetWaveInDeviceCount()));
  EXPECT_EQ(engine->ErrorText(), "Идентификатор устройства вне диапазона.");

  // Running on the sine with a note sounding, the input moves to the WAV source and cannot start there.
  ASSERT_TRUE(engine->SetWaveInDeviceByName(platform::kVirtualSine));
  ConfigureLikeTheDialog();
  ASSERT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1));
  ASSERT_TRUE(engine->OpenMidiOut());
  ASSERT_TRUE(engine->StartSoundInput());
  Drive(300);
  ASSERT_EQ(MidiLog().back(), "0:644590");
  EXPECT_TRUE(engine->SetWaveInDeviceByName(platform::kVirtualWavSource));
  EXPECT_EQ(engine->ErrorText(), platform::WaveInGetErrorText(platform::MMSYSERR_NOTENABLED));
  EXPECT_FALSE(engine->InputRunning());
  EXPECT_FALSE(engine->Recorder().InputRunning());
  EXPECT_EQ(MidiLog().back(), "0:004580");
  EXPECT_FALSE(engine->Detector()->Sounding()[45]);
  engine->CloseMidiOut();  // a command: it runs here at once, no frame will come
  EXPECT_EQ(MidiLog().back(), "close 0");
}

TEST_F(RealTimeEngineTest, ADetectorThatCannotBeMadeLeavesNothingRunning) {
  TRealTimeZuziExt slow(150, 45);  // too few samples a second for the rhythm detector's windows
  EXPECT_FALSE(slow.SetAlgorithm(raRhythm));
  EXPECT_EQ(slow.ErrorText(), "Нет памяти.");
  EXPECT_EQ(slow.Algorithm(), raNone);
  EXPECT_EQ(slow.Detector(), nullptr);
  EXPECT_EQ(slow.Recorder().BandCount(), 0);
  EXPECT_FALSE(slow.StartSoundInput());

  // A value that names no algorithm: everything that ran stops and nothing starts again.
  ASSERT_TRUE(engine->SetAlgorithm(raRhythm));
  EXPECT_EQ(engine->Detector()->BandCount(), TRealTimeRthm1::kBands);
  ASSERT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1));
  ASSERT_TRUE(engine->OpenMidiOut());
  ASSERT_TRUE(engine->StartSoundInput());
  AsDialog([&] { EXPECT_TRUE(engine->SetAlgorithm(static_cast<TRealTimeAlgorithm>(7))); });
  EXPECT_EQ(engine->Algorithm(), raNone);
  EXPECT_EQ(engine->Detector(), nullptr);
  EXPECT_FALSE(engine->InputRunning());
  EXPECT_FALSE(engine->MidiOutOpen());
  EXPECT_EQ(MidiLog().back(), "close 0");
  EXPECT_EQ(platform::GetVirtualStatus().waveInOpen, 0);
}

TEST_F(RealTimeEngineTest, LengthsAndLatenciesFollowTheCaptureRate) {
  engine->SetMinNoteLength(100);
  engine->SetMinGap(30);
  engine->SetLatency(10, 1);
  EXPECT_EQ(engine->Recorder().MinLength.load(), 2205);
  EXPECT_EQ(engine->Recorder().MinGap.load(), 661);
  EXPECT_FLOAT_EQ(engine->Recorder().LatencyBase(), 220.5f);
  EXPECT_FLOAT_EQ(engine->Recorder().LatencySlope(), 22.05f);
  ASSERT_TRUE(engine->SetAlgorithm(raCorrelators));
  EXPECT_EQ(engine->Recorder().MinLength.load(), 4410);
  EXPECT_EQ(engine->Recorder().MinGap.load(), 1323);
  EXPECT_FLOAT_EQ(engine->Recorder().LatencyBase(), 441.0f);
  EXPECT_FLOAT_EQ(engine->Recorder().LatencySlope(), 44.1f);
  EXPECT_EQ(engine->MinNoteLength(), 100);
  ASSERT_TRUE(engine->SetAlgorithm(raRhythm));
  EXPECT_EQ(engine->CaptureRate(), 22050);
  EXPECT_EQ(engine->Recorder().MinLength.load(), 2205);
  EXPECT_EQ(engine->Detector()->FrameLength(), 220);
}

TMidiMessageItem M(int64_t time, uint32_t status, uint32_t data1, uint32_t data2 = 0) {
  return {time, status | (data1 << 8) | (data2 << 16)};
}

TEST_F(RealTimeEngineTest, MakeNotesPairsTheMessagesInTimeOrder) {
  const int quiet = VolumeOfMidiVelocity(60);
  const int loud = VolumeOfMidiVelocity(100);
  const struct {
    const char* what;
    TMidiMessageArray array;
    std::vector<NoteView> expected;
  } cases[] = {
      {"a note-on and note-off of one time: the on first", {M(100, 0x89, 38), M(100, 0x99, 38, 90), M(300, 0x89, 38)},
       {{100, 101, 14, VolumeOfMidiVelocity(90), 0, 1, 10}}},
      {"a note-on without its note-off gives nothing", {M(0, 0x90, 60, 100)}, {}},
      {"a program change of the note's time comes first", {M(100, 0x90, 60, 100), M(100, 0xC0, 5), M(200, 0x80, 60)},
       {{100, 200, 36, loud, 5, 1, 1}}},
      {"a note struck again ends the first", {M(0, 0x90, 60, 100), M(50, 0x90, 60, 60), M(100, 0x80, 60)},
       {{0, 50, 36, loud, 0, 1, 1}, {50, 100, 36, quiet, 0, 1, 1}}},
      {"channels are apart", {M(0, 0x90, 60, 100), M(10, 0x91, 60, 60), M(20, 0x80, 60), M(30, 0x81, 60)},
       {{0, 20, 36, loud, 0, 1, 1}, {10, 30, 36, quiet, 0, 1, 2}}},
      {"velocity 0 still starts a note", {M(0, 0x90, 60, 0), M(10, 0x80, 60)}, {{0, 10, 36, -2772, 0, 1, 1}}},
      {"other messages are passed over", {M(0, 0xB0, 7, 100), M(0, 0x90, 60, 100), M(5, 0xE0, 0, 64), M(10, 0x80, 60)},
       {{0, 10, 36, loud, 0, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine->Recorder().MessageArray = c.array;
    TNotes notes;
    engine->MakeNotes(&notes, 1);
    const std::vector<NoteView> got = NotesOf(notes);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].start, c.expected[i].start);
      EXPECT_EQ(got[i].end, c.expected[i].end);
      EXPECT_EQ(got[i].key, c.expected[i].key);
      EXPECT_EQ(got[i].volume, c.expected[i].volume);
      EXPECT_EQ(got[i].program, c.expected[i].program);
      EXPECT_EQ(got[i].track, c.expected[i].track);
      EXPECT_EQ(got[i].channel, c.expected[i].channel);
    }
  }
  // Every velocity comes back out of the note's volume unchanged.
  for (int v = 1; v < 128; ++v) EXPECT_EQ(MidiVelocityOfVolume(VolumeOfMidiVelocity(uint8_t(v))), v);
}

TEST_F(RealTimeEngineTest, MakeNotesCountsTimeAtTheCaptureRateAndStopsAtTheLastTime) {
  ASSERT_TRUE(engine->SetAlgorithm(raCorrelators));  // 44100 samples a second
  engine->Recorder().MessageArray = {M(44100, 0x90, 69, 100), M(88101, 0x80, 69), M(int64_t(1) << 40, 0x90, 70, 100),
                                     M((int64_t(1) << 40) + 1000, 0x80, 70)};
  TNotes notes;
  engine->MakeNotes(&notes, 3);
  const std::vector<NoteView> got = NotesOf(notes);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].start, 22050);
  EXPECT_EQ(got[0].end, 44050);
  EXPECT_EQ(got[0].track, 3);
  EXPECT_EQ(got[1].end, std::numeric_limits<int32_t>::max());  // 2^40 samples is beyond the note times
  EXPECT_LT(got[1].start, got[1].end);
}

TEST_F(RealTimeEngineTest, TracksByVelocityPutTheLoudestFirst) {
  EXPECT_FALSE(engine->HasNoteOn());
  EXPECT_EQ(engine->MaxNoteOnVelocity(), 0);
  engine->Recorder().MessageArray = {M(0, 0xC0, 0), M(10, 0x80, 40)};
  EXPECT_FALSE(engine->HasNoteOn());
  TNotes none;
  engine->MakeNotesByVelocity(&none, 9);
  EXPECT_TRUE(none.notes.empty());

  engine->Recorder().MessageArray = {M(0, 0x90, 60, 127), M(0, 0x90, 62, 64), M(0, 0x90, 64, 1),
                                     M(10, 0x80, 60),     M(10, 0x80, 62),     M(10, 0x80, 64)};
  EXPECT_TRUE(engine->HasNoteOn());
  EXPECT_EQ(engine->MaxNoteOnVelocity(), 127);
  const struct {
    int tracks;
    std::vector<int> expected;  // tracks of velocities 127, 64, 1
  } cases[] = {{9, {1, 5, 9}}, {3, {1, 2, 3}}, {0, {1, 1, 1}}, {-4, {1, 1, 1}}, {20, {1, 5, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tracks);
    TNotes notes;
    engine->MakeNotesByVelocity(&notes, c.tracks);
    std::vector<int> tracks(3);
    for (const NoteView& n : NotesOf(notes)) tracks.at((n.key - 36) / 2) = n.track;  // keys 36, 38, 40
    EXPECT_EQ(tracks, c.expected);
  }
  // All note-ons of velocity 0: one track.
  engine->Recorder().MessageArray = {M(0, 0x90, 60, 0), M(10, 0x80, 60)};
  TNotes notes;
  engine->MakeNotesByVelocity(&notes, 9);
  ASSERT_EQ(notes.notes.size(), 1u);
  EXPECT_EQ(notes.notes[0]->track, 1);
}

// A recorded bend goes with the note whose note-on has its time, channel and key, whatever the velocity
// (normalised on stop) and the track; every other note has none.
TEST_F(RealTimeEngineTest, MadeNotesTakeTheBendsRecordedWithThem) {
  const auto bend = std::make_shared<TNoteBend>(TNoteBend{0, 256, {0, 20, 40, 20, 0}});
  engine->Recorder().MessageArray = {M(100, 0x90, 60, 100), M(100, 0x90, 62, 40), M(300, 0x80, 60), M(300, 0x80, 62),
                                     M(400, 0x90, 60, 90),  M(500, 0x80, 60),     M(100, 0x91, 60, 90), M(200, 0x81, 60)};
  engine->Recorder().MessageBends = {{100, 0x3C00, bend}};
  for (const bool byVelocity : {false, true}) {
    SCOPED_TRACE(byVelocity);
    TNotes notes;
    if (byVelocity) engine->MakeNotesByVelocity(&notes, 9);
    else engine->MakeNotes(&notes, 1);
    ASSERT_EQ(notes.notes.size(), 4u);
    for (const TNote* n : notes.notes) {
      const bool bent = n->StartTime() == 100 && n->key + 24 == 60 && n->channel == 1;
      EXPECT_EQ(n->bend, bent ? bend : nullptr) << n->StartTime() << " " << int(n->key) << " " << int(n->channel);
    }
  }
}

// The no-input mode: the caller's own thread feeds the detector, and the recorder's commands go through
// the mailbox to that thread.
TEST_F(RealTimeEngineTest, WithoutInputTheCallersFeedServesTheCommands) {
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  ConfigureLikeTheDialog();
  ASSERT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1));
  engine->StartWithoutInput();
  EXPECT_TRUE(engine->WithoutInput());
  EXPECT_TRUE(engine->Recorder().InputRunning());
  EXPECT_FALSE(engine->InputRunning());
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    std::vector<short> frame(220);
    int64_t n = 0;
    while (!stop.load()) {
      for (short& s : frame) s = static_cast<short>(std::lround(16000 * std::sin(2 * M_PI * 440.0 * double(n++) / 22050)));
      engine->Detector()->Process(frame.data(), static_cast<unsigned>(frame.size() * 2));
    }
  });
  EXPECT_TRUE(engine->OpenMidiOut());
  engine->Recorder().StartRecording(false);
  ASSERT_TRUE(WaitFor([&] { return MidiMessages().size() >= 2; }));
  engine->Recorder().StopRecording();
  engine->CloseMidiOut();
  stop = true;
  feeder.join();
  engine->StopWithoutInput();
  EXPECT_FALSE(engine->Recorder().InputRunning());
  EXPECT_FALSE(engine->WithoutInput());
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:0000C0", "0:644590", "0:004580"}));
  TNotes notes;
  engine->MakeNotes(&notes, 1);
  ASSERT_EQ(notes.notes.size(), 1u);
  EXPECT_EQ(notes.notes[0]->key, 45);
}

TEST_F(RealTimeEngineTest, NoteMessagesAreSwitchedToAnotherWindowOnlyWhenItDiffers) {
  RecordingWindow first, second;
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  ConfigureLikeTheDialog();
  EXPECT_TRUE(engine->EnableNoteMessages(first.Handle(), 0x8200));
  ASSERT_TRUE(engine->StartSoundInput());
  Drive(300);
  ASSERT_EQ(first.Count(), 1u);  // A4 on
  AsDialog([&] { EXPECT_TRUE(engine->EnableNoteMessages(first.Handle(), 0x8200)); });
  EXPECT_EQ(first.Count(), 1u);
  AsDialog([&] { EXPECT_TRUE(engine->EnableNoteMessages(second.Handle(), 0x8201)); });
  ASSERT_EQ(first.Count(), 2u);  // A4 off for the old window, on for the new
  EXPECT_EQ(first.Messages()[1].wParam, uintptr_t(69) << 24);
  ASSERT_EQ(second.Count(), 1u);
  EXPECT_EQ(second.Messages()[0].message, 0x8201u);
  EXPECT_EQ(second.Messages()[0].wParam, (uintptr_t(69) << 24) | 0x80000000u);
  engine->StopSoundInput();
  EXPECT_EQ(second.Count(), 2u);
}

TEST_F(RealTimeEngineTest, DestroyingARunningEngineStopsEverything) {
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  ConfigureLikeTheDialog();
  ASSERT_TRUE(engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1));
  ASSERT_TRUE(engine->OpenMidiOut());
  ASSERT_TRUE(engine->StartSoundInput());
  AsDialog([&] { engine->Recorder().StartRecording(false); });
  Drive(300);
  engine.reset();
  EXPECT_EQ(MidiLog().back(), "close 0");
  EXPECT_EQ(MidiMessages().back(), "0:004580");
  EXPECT_EQ(platform::GetVirtualStatus().waveInOpen, 0);
  EXPECT_TRUE(GetMidiOutTableState().devices.empty());
}

// The engine's own tone output is the machine's PC speaker, available where its device opens: there the
// speaker output sounds the tone of the band that sounds (here the device settings name a file that takes
// the device's events), and silences it when the input stops and when the engine goes.
TEST_F(RealTimeEngineTest, TheMachinesSpeakerSoundsTheBandsTone) {
  if (!rztest::FileExists(platform::kPcSpeakerDevice)) {
    EXPECT_FALSE(engine->Recorder().SpeakerAvailable());
  }
  rztest::TempDir dir;
  const std::string file = dir / "speaker";
  rztest::WriteFileText(file, "");
  platform::DeviceSettings settings;
  settings.sineHz = 440;
  settings.sineAmplitude = 0.5;
  settings.pcSpeakerFile = file;
  UseDevices(settings);
  engine = std::make_unique<TRealTimeZuziExt>(22050, 45);
  ASSERT_TRUE(engine->Recorder().SpeakerAvailable());
  ASSERT_TRUE(engine->SetAlgorithm(raSensors));
  ConfigureLikeTheDialog();
  engine->Recorder().EnableSpeaker();
  ASSERT_TRUE(engine->StartSoundInput());
  Drive(500);
  engine->StopSoundInput();
  engine.reset();
  std::ifstream in(file, std::ios::binary);
  std::vector<int> tones;
  input_event event{};
  while (in.read(reinterpret_cast<char*>(&event), sizeof event)) {
    EXPECT_EQ(event.type, EV_SND);
    EXPECT_EQ(event.code, SND_TONE);
    tones.push_back(event.value);
  }
  EXPECT_EQ(tones, (std::vector<int>{440, 0, 0}));  // A4; the input stopped; the speaker closed
}

// The rhythm detector on the percussion channel: three bursts of noise give three drum notes (key 38).
TEST_F(RealTimeEngineTest, RhythmBeatsBecomeDrumNotes) {
  rztest::TempDir dir;
  platform::DeviceSettings settings;
  settings.sourceFile = dir / "beats.wav";
  std::string command = "sox -D -n -r 22050 -c 1 -b 16 " + rztest::ShellQuote(settings.sourceFile);
  for (int i = 0; i < 3; ++i) command += std::string(i ? " :" : "") + " synth 0.05 whitenoise vol 0.5 : synth 0.45 sine 0 vol 0";
  const rztest::RunResult r = rztest::Run(command + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  UseDevices(settings);
  ASSERT_TRUE(engine->SetWaveInDeviceByName(platform::kVirtualWavSource));
  ASSERT_TRUE(engine->SetAlgorithm(raRhythm));
  ConfigureLikeTheDialog();
  engine->Recorder().SetChannel(9);
  engine->Recorder().SampleClock = 0;
  ASSERT_TRUE(engine->StartSoundInput());
  AsDialog([&] { engine->Recorder().StartRecording(false); });
  Drive(1600);
  AsDialog([&] { engine->Recorder().StopRecording(); });
  TNotes notes;
  engine->MakeNotes(&notes, 1);
  const std::vector<NoteView> got = NotesOf(notes);
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].key, 38 - 24);
    EXPECT_EQ(got[i].channel, 10);
    EXPECT_NEAR(got[i].start, 0.5 * 22050 * i, 441);
  }
}

}  // namespace
