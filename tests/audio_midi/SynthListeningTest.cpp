// The embedded synthesizer, heard: note documents are played through it into the virtual file sink on the
// virtual clock, and an independent listener (numpy, tests/audio_midi/synth_listen.py) finds each note's
// onset and pitch in the WAV file. The synthesizer's wave output lags what it was sent by its queue, one
// constant for the whole file; everything else must fall where the document put it. The synthesizer plays
// the soundfont the set-up installs (scripts/packages/mm.txt), whatever the machine's default is: how a
// sound starts and what its spectrum holds is the soundfont's own (FluidR3's piano attacks more slowly and
// has a body near 104 Hz that a listener of the lowest peaks takes for the pitch; rendered by fluidsynth's
// own command line it sounds the same).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "audio/MidiOutTable.h"
#include "audio/NotesPlayer.h"
#include "platform/mm/Synth.h"
#include "tests/audio_midi/MidiTestSupport.h"
#include "tests/audio_midi/NotesTestDocs.h"
#include "tests/support/TestSupport.h"

using namespace miditest;

namespace {

double MidiHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

constexpr const char* kSetUpSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class SynthListeningTest : public MidiFixture {
protected:
  SynthListeningTest() {
    platform::DeviceSettings settings = platform::GetDeviceSettings();
    settings.sinkFile = wav_;
    settings.soundFont = kSetUpSoundFont;
    platform::SetDeviceSettings(settings);
  }

  // The player on the synthesizer with the document loaded.
  void Load(const TPtr<TNotes>& notes) {
    ASSERT_TRUE(player_.Load(notes, kRate));
    ASSERT_TRUE(player_.SetDeviceByName(platform::kSynthName));
  }

  // Moves the clock a millisecond at a time; after each step the timer thread and the sink wait on the
  // clock again and the synthesizer has refilled its queue, so the sound never runs dry.
  void Step(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      clock_.Advance(1);
      SettleAll();
    }
  }
  void SettleAll() {
    for (;;) {
      if (platform::GetVirtualStatus().waveOutOpen == 0) return;  // the playback has ended
      const size_t waiters = player_.GetState() == TNotesPlayer::npPlaying ? 2 : 1;
      if (clock_.WaitForWaiters(waiters, 1) && platform::GetVirtualStatus().waveOutQueued >= platform::kSynthBuffers)
        return;
    }
  }

  // The listener's answers to the questions, one line each, from one run of it (numpy's import and the
  // file's read cost more than most questions).
  std::vector<std::string> Ask(const std::vector<std::string>& questions) {
    const std::string script = rztest::SourcePath("tests/audio_midi/synth_listen.py");
    std::string command = std::string(rztest::Python()) + " " + rztest::ShellQuote(script) + " " + rztest::ShellQuote(wav_);
    for (size_t i = 0; i < questions.size(); ++i) command += (i ? " + " : " ") + questions[i];
    const rztest::RunResult run = rztest::Run(command);
    EXPECT_EQ(run.status, 0) << command << ": " << run.output;
    std::vector<std::string> lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), questions.size()) << command << ": " << run.output;
    lines.resize(questions.size());
    return lines;
  }
  static double Number(const std::string& answer) { return answer.empty() ? std::nan("") : std::stod(answer); }
  static std::vector<double> Numbers(const std::string& answer) {
    std::istringstream in(answer);
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
  }
  double AskNumber(const std::string& question) { return Number(Ask({question})[0]); }
  static std::string N(double v) { return std::to_string(v); }

  // The queue of the synthesizer's output and a period: what is heard lags what is sent by no more.
  static constexpr double kPeriodMs = platform::kSynthPeriodFrames * 1000.0 / platform::kSynthRate;
  static constexpr double kLagMs = (platform::kSynthBuffers + 1) * kPeriodMs;

  rztest::TempDir dir_;
  std::string wav_ = dir_ / "synth.wav";
  TNotesPlayer player_;
};

TEST_F(SynthListeningTest, EachNoteSoundsAtItsTimeWithItsPitchOnItsChannelAndProgram) {
  if (!rztest::FileExists(kSetUpSoundFont)) GTEST_SKIP() << kSetUpSoundFont << ", which the set-up installs, is not there";
  // A melody and a chord on the piano, a snare on the drum channel, an A on the piano and the same A after
  // a program change to the square lead. Each note has died away before the next begins, so each onset stands
  // alone.
  Load(Doc({{100, 250, 72 - 24, 0, 0, 1},
            {600, 750, 76 - 24, 0, 0, 1},
            {1100, 1300, 60 - 24, 0, 0, 1},
            {1100, 1300, 64 - 24, 0, 0, 1},
            {1100, 1300, 67 - 24, 0, 0, 1},
            {1800, 1900, 38 - 24, 0, -1, 10},
            {2300, 2800, 69 - 24, 0, 0, 1},
            {3100, 3600, 69 - 24, 0, 80, 1}}));
  ASSERT_TRUE(player_.Play());
  SettleAll();
  Step(3600);  // the end closes the device and so the WAV file
  ASSERT_EQ(player_.GetState(), TNotesPlayer::npStopped);

  // The synthesizer's output lags by its queue: one constant, at most the queue and a period.
  const double lag = AskNumber("onset 100") - 100;
  EXPECT_GE(lag, 0.0);
  EXPECT_LE(lag, kLagMs + 1);
  EXPECT_LT(AskNumber("level 0 " + N(100 + lag - 2)), 1.0) << "nothing sounds before the first note";

  const struct {
    double ms;
    std::vector<int> midiNotes;  // empty: the drum
  } heard[] = {{100, {72}}, {600, {76}}, {1100, {60, 64, 67}}, {1800, {}}, {2300, {69}}, {3100, {69}}};
  // Every question that follows knows the lag: they go to the listener together.
  std::vector<std::string> questions = {"level 0 " + N(100 + lag - 2)};
  for (const auto& note : heard) {
    const double at = note.ms + lag;
    questions.push_back("onset " + N(at));
    questions.push_back(note.midiNotes.empty() ? "centroid " + N(at + 5) + " 100"
                                               : "pitches " + N(at + 10) + " 120 " + std::to_string(note.midiNotes.size()));
  }
  // The piano's A dies away while its key is held; the square lead's, after the program change, does not.
  questions.push_back("sustain " + N(2300 + lag) + " 450");
  questions.push_back("sustain " + N(3100 + lag) + " 450");
  const std::vector<std::string> answers = Ask(questions);
  size_t next = 0;
  EXPECT_LT(Number(answers[next++]), 1.0) << "nothing sounds before the first note";
  for (const auto& note : heard) {
    SCOPED_TRACE(note.ms);
    const double at = note.ms + lag;
    EXPECT_NEAR(Number(answers[next++]), at, 10.0);
    const std::string& sound = answers[next++];
    if (note.midiNotes.empty()) {
      // A snare is noise, bright above all the notes played (key 38 on a melodic channel is a low D).
      EXPECT_GT(Number(sound), 2500.0);
      continue;
    }
    const std::vector<double> pitches = Numbers(sound);
    ASSERT_EQ(pitches.size(), note.midiNotes.size());
    for (size_t i = 0; i < pitches.size(); ++i) {
      const double cents = 1200.0 * std::log2(pitches[i] / MidiHz(note.midiNotes[i]));
      EXPECT_NEAR(cents, 0.0, 30.0) << pitches[i] << " Hz for MIDI note " << note.midiNotes[i];
    }
  }
  EXPECT_LT(Number(answers[next++]), 0.5);
  EXPECT_GT(Number(answers[next++]), 0.8);
}

TEST_F(SynthListeningTest, PauseAndStopFallSilentWithinAPeriod) {
  if (!rztest::FileExists(kSetUpSoundFont)) GTEST_SKIP() << kSetUpSoundFont << ", which the set-up installs, is not there";
  // Two held notes of the square lead, which sounds on at full strength while its key is down.
  Load(Doc({{100, 3000, 69 - 24, 0, 80, 1}, {1200, 3000, 72 - 24, 0, 80, 1}}));
  ASSERT_TRUE(player_.Play());
  SettleAll();
  Step(700);
  ASSERT_TRUE(player_.Pause());
  SettleAll();
  Step(300);
  ASSERT_TRUE(player_.Play());  // on from 700 ms of the document: its note at 1200 comes at 1500
  SettleAll();
  Step(800);
  player_.Stop();  // gives the device back: the file ends here

  const double lag = AskNumber("onset 100") - 100;
  EXPECT_GE(lag, 0.0);
  EXPECT_LE(lag, kLagMs + 1);
  // Sounding up to the pause, silent one period after it, and sounding again where the document goes on;
  // sounding up to the stop, and nothing of the queue after it.
  const std::vector<std::string> answers =
      Ask({"level " + N(700 + lag - 30) + " " + N(700 + lag - 2), "level " + N(700 + lag + kPeriodMs) + " " + N(1000 + lag),
           "onset " + N(1500 + lag), "level " + N(1800 - 30) + " " + N(1800 - 2), "length"});
  EXPECT_GT(Number(answers[0]), 300.0);
  EXPECT_LT(Number(answers[1]), 1.0);
  EXPECT_NEAR(Number(answers[2]), 1500 + lag, 10.0);
  EXPECT_GT(Number(answers[3]), 300.0);
  EXPECT_LE(Number(answers[4]), 1800 + kPeriodMs);
}

}  // namespace
