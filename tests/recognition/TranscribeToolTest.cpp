// rz-transcribe: options, errors, and a GS saved by one run transcribed again by another.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/NetworkAnalysis.h"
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

// The note lines of --list: everything but the summary line (which goes to stderr, unbuffered, and so may come
// before the listing).
std::string NoteLines(std::string output) {
  const size_t summary = output.rfind("Нот: ");
  if (summary != std::string::npos) output.erase(summary, output.find('\n', summary) + 1 - summary);
  return output;
}

TEST(RzTranscribe, RefusesWrongUseWithItsMessages) {
  TempDir dir;
  stagetest::WriteWav(dir / "a.wav", stagetest::Melody({57, 64}, 0.3));
  const std::string in = ShellQuote(dir / "a.wav"), out = ShellQuote(dir / "a.mid");
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"", 2, "Использование: rz-transcribe"},
      {in, 2, "Использование: rz-transcribe"},
      {in + " " + out + " --method", 2, "Использование: rz-transcribe"},
      {in + " " + out + " --method x", 2, "Использование: rz-transcribe"},
      {in + " " + out + " --method 7", 1, "Установлен неправильный метод преобразования Звук->Тон"},
      {in + " " + out + " --search 3", 1, "Установлен неправильный метод преобразования Тон->MIDI"},
      // An input that is not there is named with the system's reason, as rz-decode names it.
      {ShellQuote(dir / "missing.wav") + " " + out, 1,
       "Не удается открыть файл <" + (dir / "missing.wav") + "> для чтения.\n" + std::strerror(ENOENT)},
      {in + " " + out + " --bogus", 2, "Использование: rz-transcribe"},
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
    EXPECT_NE(r.output.find("Нот: 0 из 1.00 с звука"), std::string::npos) << options << "\n" << r.output;
    const RunResult read = rztest::Run(std::string(rztest::Python()) + " -c " + listing + " " + out);
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output, "1 0 ['Created with RO-ZARU Pro 4.0']\n") << options;
  }
}

// A player merges the tracks of a file and keeps one sound per key and channel. Notes of one key that
// follow each other closely (a repeated bass note with its octave) may be given to different voices, which
// share a channel: no method's file may then end a note with another track's note off, or sound it for no
// time (cut_notes.py merges the tracks both ways round).
TEST(RzTranscribe, EveryMethodsFileSoundsEveryNoteWhenItsTracksAreMerged) {
  TempDir dir;
  const RunResult made = rztest::Run(std::string(rztest::Python()) + " -c " +
                             ShellQuote("import sys\n"
                                        "sys.path.insert(0, sys.argv[1])\n"
                                        "from music_material import write_midi, render\n"
                                        "notes, t = [], 0.2\n"
                                        "for root in (40, 43, 45, 40):\n"
                                        "  for beat in range(4):\n"
                                        "    notes += [(t + beat * 0.3, 0.3, root, 100), (t + beat * 0.3, 0.3, root + 12, 80)]\n"
                                        "  t += 1.2\n"
                                        "write_midi(notes, sys.argv[2] + '/bass.mid', program=33)\n"
                                        "render(sys.argv[2] + '/bass.mid', sys.argv[2] + '/bass.wav')\n") +
                             " " + ShellQuote(rztest::SourcePath("tests/support")) + " " + ShellQuote(dir.path()));
  ASSERT_EQ(made.status, 0) << made.output;
  std::vector<std::string> roads = {"--method 1", "--method 1 --search 1", "--method 2", "", "--search 1",
                                    "--method 5"};
  if (NetworkModelProblem().empty()) roads.push_back("--method 6");
  for (const std::string& options : roads) {
    const std::string out = dir / "bass-out.mid";
    const RunResult r = Transcribe(ShellQuote(dir / "bass.wav") + " " + ShellQuote(out) + " " + options);
    ASSERT_EQ(r.status, 0) << options << "\n" << r.output;
    const RunResult cut = rztest::Run(std::string(rztest::Python()) + " " +
                              ShellQuote(rztest::SourcePath("tests/support/cut_notes.py")) + " " + ShellQuote(out));
    ASSERT_EQ(cut.status, 0) << cut.output;
    int notes = 0, cutNotes = -1;
    std::istringstream(cut.output) >> notes >> cutNotes;
    EXPECT_GT(notes, 8) << options;
    EXPECT_EQ(cutNotes, 0) << options << "\n" << cut.output;
  }
}

}  // namespace

namespace {

void MustRun(const std::string& command) {
  const RunResult r = Run(command + " 2>&1");
  ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
}

void ForgeFlac(const std::string& path, const std::string& arguments) {
  MustRun(std::string(rztest::Python()) + " " + ShellQuote(rztest::SourcePath("tests/audio/forge_flac.py")) + " " +
          ShellQuote(path) + " " + arguments);
}

// The seconds of "Нот: N из S с звука".
double TranscribedSeconds(const std::string& output) {
  const std::string from = " из ";
  const size_t at = output.find(from, output.find("Нот: "));
  return at == std::string::npos ? -1 : std::stod(output.substr(at + from.size()));
}

}  // namespace

// A compressed file's length is what decodes, in every road: rz-transcribe (which expands it as the
// window does) and rz-decode agree on a FLAC whose header claims 2^36 - 1 samples before 41 s of frames,
// and on one cut in half, whose header still states the whole length.
TEST(RzTranscribe, ACompressedFileLastsWhatDecodesAsInTheOtherRoads) {
  TempDir dir;
  ForgeFlac(dir / "claims.flac", "44100 441 4096 " + std::to_string((uint64_t(1) << 36) - 1));
  MustRun("sox -D -n -r 44100 -c 1 -b 16 " + ShellQuote(dir / "whole.flac") + " synth 20 sine 440");
  std::vector<uint8_t> whole = rztest::ReadFileBytes(dir / "whole.flac");
  whole.resize(whole.size() / 2);
  rztest::WriteFileBytes(dir / "cut.flac", whole);
  for (const char* name : {"claims.flac", "cut.flac"}) {
    SCOPED_TRACE(name);
    MustRun(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(dir / name) + " " +
            ShellQuote(dir / "out.wav") + " --rate 22050 --channels 1");
    const double decoded = double(rztest::ReadFileBytes(dir / "out.wav").size() - 44) / 2 / 22050;
    const RunResult r = Transcribe(ShellQuote(dir / name) + " " + ShellQuote(dir / "out.mid") + " --method 4 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NEAR(TranscribedSeconds(r.output), decoded, 0.006) << r.output;
    EXPECT_LT(decoded, std::string(name) == "cut.flac" ? 10.5 : 41.0);
  }
}

// A few kilobytes that expand to an hour ask for the room first: in a temporary folder of one megabyte the
// expansion is refused at once, naming the folder and the size, and leaves nothing there. (A folder of its
// own size needs a mount of its own: skipped where the system allows none.)
TEST(RzTranscribe, AnExpansionLargerThanTheFreeSpaceIsRefusedBeforeItIsWritten) {
  TempDir dir;
  ForgeFlac(dir / "hour.flac", "44100 2423 65535");
  const std::string cache = dir / "cache";
  MustRun("mkdir -p " + ShellQuote(cache));
  const std::string inner = "mount -t tmpfs -o size=1m tmpfs " + ShellQuote(cache) + " && XDG_CACHE_HOME=" +
                            ShellQuote(cache) + " " + ShellQuote(rztest::ToolPath("rz-transcribe")) + " " +
                            ShellQuote(dir / "hour.flac") + " " + ShellQuote(dir / "hour.mid") +
                            " --method 4 2>&1; echo status $?; ls -A " + ShellQuote(cache + "/ro-zaru");
  if (rztest::Run("unshare -m --propagation private true 2>&1").status != 0) GTEST_SKIP() << "no mount namespace here";
  const RunResult r = rztest::Run("unshare -m --propagation private sh -c " + ShellQuote(inner) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  // 3600.7 s of 22050 Hz mono 16-bit samples: 151.4 MB.
  const std::string text = "Недостаточно места на диске: развертывание займет 152 МБ в папке <" + cache +
                           "/ro-zaru>, а свободно 1 МБ.";
  EXPECT_NE(r.output.find(dir / "hour.flac" + ": " + text), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("status 1\n"), std::string::npos) << r.output;
  EXPECT_TRUE(r.output.substr(r.output.find("status 1\n") + 9).empty()) << "left behind: " << r.output;
  EXPECT_FALSE(rztest::FileExists(dir / "hour.mid"));
}

// A temporary file of the expansion that cannot be written is named, with the system's reason, as a save
// names its target ("Не удается открыть файл для записи." named nothing).
TEST(RzTranscribe, AnExpansionThatCannotBeWrittenNamesItsTemporaryFile) {
  TempDir dir;
  MustRun("sox -D -n -r 22050 -c 1 -b 16 " + ShellQuote(dir / "song.flac") + " synth 5 sine 440");
  const std::string cache = dir / "cache";
  // A file size limit of 50 KB, its signal ignored so that the write fails instead.
  const RunResult r = rztest::Run("sh -c " + ShellQuote("trap '' XFSZ; ulimit -f 100; XDG_CACHE_HOME=" + ShellQuote(cache) +
                                                " exec " + ShellQuote(rztest::ToolPath("rz-transcribe")) + " " +
                                                ShellQuote(dir / "song.flac") + " " + ShellQuote(dir / "song.mid")) +
                          " 2>&1");
  EXPECT_EQ(r.status, 1) << r.output;
  const std::string prefix = dir / "song.flac" + ": Не удается открыть файл <" + cache + "/ro-zaru/w_song";
  EXPECT_EQ(r.output.substr(0, prefix.size()), prefix) << r.output;
  EXPECT_NE(r.output.find(".wav> для записи.\nFile too large\n"), std::string::npos) << r.output;
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(cache + "/ro-zaru")).output, "") << "left behind";
}
