// rz-transcribe: options, errors, and a GS saved by one run transcribed again by another.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/recognition/StageTestAudio.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::Run;
using rztest::RunResult;
using rztest::ShellQuote;
using rztest::TempDir;

RunResult Transcribe(const std::string& arguments) {
  return Run(ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + arguments);
}

// The note lines of --list: everything before the summary line.
std::string NoteLines(const std::string& output) { return output.substr(0, output.rfind(" notes from ")); }

TEST(RzTranscribe, RefusesWrongUseWithItsMessages) {
  TempDir dir;
  stagetest::WriteWav(dir / "a.wav", stagetest::Melody({57, 64}, 0.3));
  const std::string in = ShellQuote(dir / "a.wav"), out = ShellQuote(dir / "a.mid");
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"", 2, "usage: rz-transcribe"},
      {in, 2, "usage: rz-transcribe"},
      {in + " " + out + " --method", 2, "usage: rz-transcribe"},
      {in + " " + out + " --method x", 2, "usage: rz-transcribe"},
      {in + " " + out + " --method 7", 1, "Установлен неправильный метод преобразования Звук->Тон"},
      {in + " " + out + " --search 3", 1, "Установлен неправильный метод преобразования Тон->MIDI"},
      // The audio reader's own text, as rz-decode gives it.
      {ShellQuote(dir / "missing.wav") + " " + out, 1, "missing.wav: Попытка открыть файл не удалась."},
  };
  for (const auto& c : cases) {
    const RunResult r = Transcribe(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
  }
  EXPECT_FALSE(rztest::FileExists(dir / "a.mid"));
}

TEST(RzTranscribe, AGSSavedByOneRunGivesTheSameNotesAgain) {
  TempDir dir;
  stagetest::WriteWav(dir / "a.wav", stagetest::Melody({0, 57, 64, 69, 0}, 0.4));
  for (const std::string options : {"--method 1 --search 1", "--method 2", "", "--method 5"}) {
    const RunResult audio = Transcribe(ShellQuote(dir / "a.wav") + " " + ShellQuote(dir / "a.mid") + " --gs " +
                                       ShellQuote(dir / "a.gs") + " --list " + options);
    ASSERT_EQ(audio.status, 0) << audio.output;
    const RunResult gs =
        Transcribe(ShellQuote(dir / "a.gs") + " " + ShellQuote(dir / "b.mid") + " --list " + options);
    ASSERT_EQ(gs.status, 0) << gs.output;
    EXPECT_FALSE(NoteLines(audio.output).empty()) << options;
    EXPECT_EQ(NoteLines(gs.output), NoteLines(audio.output)) << options;
    EXPECT_EQ(rztest::ReadFileBytes(dir / "b.mid"), rztest::ReadFileBytes(dir / "a.mid")) << options;
  }
}

// Audio in which nothing sounds still gives a MIDI file: one that mido reads, with the recognition's header
// and no notes.
TEST(RzTranscribe, SilenceGivesAValidMidiFileWithoutNotes) {
  TempDir dir;
  stagetest::WriteWav(dir / "quiet.wav", std::vector<int16_t>(22050, 0));
  const std::string listing = ShellQuote(
      "import mido, sys\n"
      "m = mido.MidiFile(sys.argv[1])\n"
      "notes = sum(1 for t in m.tracks for e in t if e.type == 'note_on')\n"
      "texts = [e.text for t in m.tracks for e in t if e.type == 'copyright']\n"
      "print(len(m.tracks), notes, texts)\n");
  for (const std::string options : {"--method 1", "--method 2", "", "--search 1"}) {
    const std::string out = ShellQuote(dir / "quiet.mid");
    const RunResult r = Transcribe(ShellQuote(dir / "quiet.wav") + " " + out + " " + options);
    ASSERT_EQ(r.status, 0) << options << "\n" << r.output;
    EXPECT_NE(r.output.find("0 notes from 1.00 s"), std::string::npos) << options << "\n" << r.output;
    const RunResult read = rztest::Run(std::string(rztest::Python()) + " -c " + listing + " " + out);
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output, "1 0 ['Created with RO-ZARU Pro 4.0']\n") << options;
  }
}

}  // namespace
