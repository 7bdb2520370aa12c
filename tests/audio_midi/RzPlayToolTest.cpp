// rz-play, the developer's road from a MIDI file to a MIDI device: a short mido-made file played fast into
// the logging virtual device gives its notes in order; wrong use and bad files end with their messages.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/mm/MmSystem.h"
#include "tests/support/TestSupport.h"

namespace {

// Every path and script passes through this shell quoting, so a name with spaces, or the
// multi-line mido script, reaches the program as a single argument.
std::string Quote(const std::string& s) { return rztest::ShellQuote(s); }

TEST(RzPlayToolTest, PlaysAFileIntoTheChosenDevice) {
  rztest::TempDir dir;
  const std::string midi = dir / "two.mid", log = dir / "midi.log";
  // Two notes on channel index 2 after program 3, each 240 ticks at 480 ticks per beat. At mido's
  // default tempo of 120 beats per minute that is 250 ms each, 500 ms in all, which is what the
  // summary reports.
  const rztest::RunResult made = rztest::Run(
      std::string(rztest::Python()) + " -c " +
      Quote("import mido, sys\n"
            "f = mido.MidiFile(ticks_per_beat=480); t = mido.MidiTrack(); f.tracks.append(t)\n"
            "t.append(mido.Message('program_change', channel=2, program=3, time=0))\n"
            "t.append(mido.Message('note_on', channel=2, note=60, velocity=100, time=0))\n"
            "t.append(mido.Message('note_off', channel=2, note=60, velocity=0, time=240))\n"
            "t.append(mido.Message('note_on', channel=2, note=64, velocity=50, time=0))\n"
            "t.append(mido.Message('note_off', channel=2, note=64, velocity=0, time=240))\n"
            "f.save(sys.argv[1])\n") +
      " " + Quote(midi));
  ASSERT_EQ(made.status, 0) << made.output;

  // RZ_MIDI_LOG sends the virtual device's log to a file that is read below. A speed of 1000
  // percent plays ten times faster, yet the summary still gives the document's 500 ms.
  const rztest::RunResult run =
      rztest::Run("RZ_DEVICES=virtual RZ_MIDI_LOG=" + Quote(log) + " " + Quote(rztest::ToolPath("rz-play")) +
                  " --device 'Virtual MIDI Log 2' --speed 1000 " + Quote(midi));
  ASSERT_EQ(run.status, 0) << run.output;
  // No locale is set for this run, so the summary is the Russian one; the run below sets LANGUAGE
  // and LC_ALL to get English.
  EXPECT_EQ(run.output, "Нот: 2, 500 мс\n");
  // The summary speaks the desktop's language.
  const rztest::RunResult english =
      rztest::Run("RZ_DEVICES=virtual LANGUAGE=en LC_ALL=en_US.UTF-8 " + Quote(rztest::ToolPath("rz-play")) +
                  " --device 'Virtual MIDI Log 2' --speed 1000 " + Quote(midi));
  ASSERT_EQ(english.status, 0) << english.output;
  EXPECT_EQ(english.output, "2 notes, 500 ms\n");

  // "<ms> <device> <event> <message>": everything but the closing controller resets, in order.
  std::vector<std::string> events;
  std::istringstream in(rztest::ReadFileText(log));
  for (std::string ms, device, event, message; in >> ms >> device >> event >> message;) {
    EXPECT_EQ(device, "1");
    // A message is six hex digits: data2, data1, then status. In "643C92", velocity 0x64 = 100,
    // note 0x3C = 60, status 0x92, so message[4] is the status's high nibble. 'B' marks controller
    // messages, which make up the closing resets and are dropped here.
    if (!(event == "msg" && message[4] == 'B')) events.push_back(event + " " + message);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"open 000000", "msg 0003C2", "msg 643C92", "msg 003C82", "msg 324092",
                                              "msg 004082", "reset 000000", "close 000000"}));
}

// The embedded synthesizer is chosen by its name ("--list" shows it last); it renders into the
// virtual file sink, and without a soundfont the player says what to install.
TEST(RzPlayToolTest, TheEmbeddedSynthesizerIsChosenByNameAndSaysWhatIsMissing) {
  rztest::TempDir dir;
  const std::string midi = dir / "a.mid", wav = dir / "a.wav";
  // One A4 (MIDI 69) on program 80, 480 ticks long, which is one beat.
  const rztest::RunResult made =
      rztest::Run(std::string(rztest::Python()) + " -c " +
                  Quote("import mido, sys\n"
                        "f = mido.MidiFile(ticks_per_beat=480); t = mido.MidiTrack(); f.tracks.append(t)\n"
                        "t.append(mido.Message('program_change', channel=0, program=80, time=0))\n"
                        "t.append(mido.Message('note_on', channel=0, note=69, velocity=100, time=0))\n"
                        "t.append(mido.Message('note_off', channel=0, note=69, velocity=0, time=480))\n"
                        "f.save(sys.argv[1])\n") +
                  " " + Quote(midi));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string tool = Quote(rztest::ToolPath("rz-play"));

  // A soundfont path that does not exist must end with status 1 and the player's "what to install"
  // text.
  const rztest::RunResult missing =
      rztest::Run("RZ_DEVICES=virtual RZ_SOUNDFONT=/nonexistent.sf2 " + tool + " --device FluidSynth " + Quote(midi));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, std::string("Ошибка проигрывания MIDI: ") + platform::kNoSoundFontText + "\n");

  const rztest::RunResult played = rztest::Run("RZ_DEVICES=virtual RZ_SINK_FILE=" + Quote(wav) + " " + tool +
                                               " --device FluidSynth " + Quote(midi));
  // The second run uses the machine's default soundfont; without one there is nothing to listen
  // to.
  if (played.output.find(platform::kNoSoundFontText) != std::string::npos) GTEST_SKIP() << "no soundfont installed";
  ASSERT_EQ(played.status, 0) << played.output;
  const std::string script = rztest::SourcePath("tests/audio_midi/synth_listen.py");
  // The listener is asked for one pitch in the window from 100 ms, 200 ms long.
  const rztest::RunResult pitch =
      rztest::Run(std::string(rztest::Python()) + " " + Quote(script) + " " + Quote(wav) + " pitches 100 200 1");
  ASSERT_EQ(pitch.status, 0) << pitch.output;
  // 30 cents is a factor of 2^(30/1200), about 1.0175, so the band is about 7.7 Hz either side of
  // 440.
  EXPECT_NEAR(std::stod(pitch.output), 440.0, 440.0 * 0.0175) << "A4 within 30 cents";
}

TEST(RzPlayToolTest, WrongUseAndBadFilesEndWithTheirMessages) {
  const std::string kUsage =
      "Использование: rz-play [--device УСТРОЙСТВО] [--speed ПРОЦЕНТЫ] ФАЙЛ.mid | rz-play --list\nПроигрывает "
      "MIDI-файл на устройстве вывода MIDI; --list перечисляет устройства.\n";
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "bad.mid", "not a MIDI file");
  // Each case is the arguments, the exit status and the complete output. Empty arguments and a
  // zero speed give the usage with status 2, --help gives it with status 0, and an unreadable file
  // gives status 1 with its path.
  const struct {
    std::string args;
    int status;
    std::string output;
  } cases[] = {
      {"", 2, kUsage},
      {"--speed 0 x.mid", 2, kUsage},
      {"--help", 0, kUsage},
      {Quote(dir / "bad.mid"), 1, "Ошибка чтения MIDI-файла: " + dir / "bad.mid" + "\n"},
      {"--list", 0, "0 MIDI Mapper\n1 Virtual MIDI Log 1\n2 Virtual MIDI Log 2\n3 FluidSynth\n"},
  };
  for (const auto& c : cases) {
    // With RZ_DEVICES=virtual the devices are those listed in the --list case.
    const rztest::RunResult run = rztest::Run("RZ_DEVICES=virtual " + Quote(rztest::ToolPath("rz-play")) + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.output, c.output) << c.args;
  }
}

}  // namespace
