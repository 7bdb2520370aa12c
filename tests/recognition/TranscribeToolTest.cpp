// rz-transcribe: options, errors, and a GS saved by one run transcribed again by another.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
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

// A piece played from the notes that the Python lines `notes` append to `notes` (music_material's (start,
// length, key, velocity), in seconds): <dir>/<name>.mid with General MIDI's `program`, and <name>.wav
// rendered from it.
RunResult RenderNotes(const TempDir& dir, const std::string& name, const std::string& notes, int program) {
  const std::string mid = "sys.argv[2] + '/" + name + ".mid'";
  return Run(std::string(rztest::Python()) + " -c " +
             ShellQuote("import sys\n"
                        "sys.path.insert(0, sys.argv[1])\n"
                        "from music_material import write_midi, render\n"
                        "notes = []\n" +
                        notes + "write_midi(notes, " + mid + ", program=" + std::to_string(program) + ")\n" +
                        "render(" + mid + ", sys.argv[2] + '/" + name + ".wav')\n") +
             " " + ShellQuote(rztest::SourcePath("tests/support")) + " " + ShellQuote(dir.path()));
}

TEST(RzTranscribe, RefusesWrongUseWithItsMessages) {
  TempDir dir;
  stagetest::WriteWav(dir / "a.wav", stagetest::Melody({57, 64}, 0.3));
  const std::string in = ShellQuote(dir / "a.wav"), out = ShellQuote(dir / "a.mid");
  // A MIDI file (a header and an empty track) given where a recording belongs, by its name and misnamed.
  for (const char* name : {"song.mid", "song.wav"}) {
    std::ofstream midi(dir / name, std::ios::binary);
    midi.write("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26);
  }
  ASSERT_EQ(rztest::Run("mkdir " + ShellQuote(dir / "folder.wav")).status, 0);
  const std::string midiNote = "Это MIDI-файл: его ноты, и в формате MusicXML, пишет rz-midi (rz-midi ВХОД.mid ВЫХОД.musicxml).";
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
      // A folder opens for reading but holds no file: it is named as one.
      {ShellQuote(dir / "folder.wav") + " " + out, 1,
       "Не удается открыть файл <" + (dir / "folder.wav") + "> для чтения.\n" + std::strerror(EISDIR)},
      {in + " " + out + " --bogus", 2, "Использование: rz-transcribe"},
      {in + " " + out + " --key", 2, "Использование: rz-transcribe"},
      {in + " " + out + " --key H", 2, "Тональности «H» нет: например C, D, F#m, Bb, Ebm."},
      // A setting it cannot take is named, with what is wrong with it.
      {in + " " + out + " --set apFoo=1", 2, "Параметра «apFoo» нет: --help перечисляет все параметры --set."},
      {in + " " + out + " --set apNetBends", 2, "--set ожидает ИМЯ=ЧИСЛО, например apAdvSensBass=55, а не «apNetBends»."},
      {in + " " + out + " --set apNetBends=on", 2, "а не «apNetBends=on»."},
      {in + " " + out + " --quantize 1/5", 2, "Сетки «1/5» нет"},
      {in + " " + out + " --quantize 1/8 --strength 120", 2, "Сила квантования «120» должна лежать в диапазоне 0..100 %."},
      {in + " " + out + " --ends", 2, "--strength, --swing и --ends задаются вместе с --quantize."},
      // An output whose extension names nothing the tool writes: refused with those it writes, never filled
      // with a MIDI file under another kind's name.
      {in + " " + ShellQuote(dir / "a.txt"), 2,
       "Расширение «.txt» выходного файла ничего не выбирает: rz-transcribe пишет MIDI-файл (.mid, .midi), ноты "
       "MusicXML (.musicxml, .mxl) и файл нотного редактора (.wne)."},
      {in + " " + ShellQuote(dir / "a.xml"), 2, "Расширение «.xml» выходного файла ничего не выбирает"},
      {in + " " + ShellQuote(dir / "a.Wav"), 2, "Расширение «.wav» выходного файла ничего не выбирает"},
      {in + " " + ShellQuote(dir / "a.mid.gs"), 2, "Расширение «.gs» выходного файла ничего не выбирает"},
      // A MIDI file is no recording: the reader's refusal, and the tool that writes its notes.
      {ShellQuote(dir / "song.mid") + " " + out, 1, "Неизвестное расширение аудио-файла.\n" + midiNote},
      {ShellQuote(dir / "song.wav") + " " + out, 1, midiNote},
  };
  for (const auto& c : cases) {
    const RunResult r = Transcribe(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    // Only a MIDI file is sent to rz-midi.
    if (c.message.find(midiNote) == std::string::npos) {
      EXPECT_EQ(r.output.find("rz-midi"), std::string::npos) << c.arguments << "\n" << r.output;
    }
  }
  EXPECT_FALSE(rztest::FileExists(dir / "a.mid"));
  for (const char* refused : {"a.txt", "a.xml", "a.Wav", "a.mid.gs"}) EXPECT_FALSE(rztest::FileExists(dir / refused)) << refused;
  // A name without an extension (a pipe's, a device's, a folder with a dot) still gets the MIDI file.
  ASSERT_EQ(rztest::Run("mkdir " + ShellQuote(dir / "v1.2")).status, 0);
  for (const char* plain : {"plain", "v1.2/plain", "v1.2/.plain"}) {
    const RunResult r = Transcribe(in + " " + ShellQuote(dir / plain));
    EXPECT_EQ(r.status, 0) << plain << "\n" << r.output;
    EXPECT_EQ(rztest::ReadFileText(dir / plain).substr(0, 4), "MThd") << plain;
  }
}

// The usage names every setting --set takes, and the options of a score.
TEST(RzTranscribe, TheUsageNamesEverySetting) {
  const RunResult help = Transcribe("--help");
  ASSERT_EQ(help.status, 0);
  for (const char* name :
       {"apPitchMethod", "apTimeTick", "apFFTBass", "apSensBass", "apAdvSensBass", "apAdvSensATune", "apAdvSensHarm",
        "apAdvSensMono", "apCorrBass", "apCorrATune", "apNoteMethod", "apMinDuration", "apSingleTrack", "apMusicPatch",
        "apLocalVoice", "apPeakVoice", "apMidiTempo", "apMidiMeterU", "apMidiMeterD", "apMidiKey", "apMidiMinor",
        "apNetOnset", "apNetFrame", "apNetMinNote", "apNetNotes", "apNetBends", "apNetBeats", "apBeats",
        "--single-track", "--key", "--quantize", "--strength", "--swing", "--ends"}) {
    EXPECT_NE(help.output.find(std::string("\n  ") + name + " "), std::string::npos) << name;
  }
  // Each setting with its range and default: the minimum note length's 7..2000 (40).
  EXPECT_NE(help.output.find("apMinDuration   7..2000 (40) "), std::string::npos) << help.output;
}

// One command from audio to a score: one part (one track), in the key named, its notes on the grid of the
// tempo; the MIDI file the same, read by mido.
TEST(RzTranscribe, OneCommandGivesAScoreOfOnePartInTheKeyOnTheGrid) {
  TempDir dir;
  const RunResult made = RenderNotes(dir, "d",
                                     "for i, key in enumerate((62, 66, 69, 74, 69, 66, 62, 57)):\n"
                                     "  notes += [(0.03 + i * 0.5, 0.45, key, 100), (0.03 + i * 0.5, 0.9, key - 24, 80)]\n",
                                     0);
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string in = ShellQuote(dir / "d.wav");
  const std::string score = " --single-track --key Bm --quantize 1/8";
  const RunResult many = Transcribe(in + " " + ShellQuote(dir / "many.mid"));
  ASSERT_EQ(many.status, 0) << many.output;
  const RunResult mid = Transcribe(in + " " + ShellQuote(dir / "one.mid") + score);
  ASSERT_EQ(mid.status, 0) << mid.output;
  const RunResult xml = Transcribe(in + " " + ShellQuote(dir / "one.musicxml") + score);
  ASSERT_EQ(xml.status, 0) << xml.output;
  // mido: the tracks that hold notes, their channels, the key signature, and the note starts in eighths of
  // the file's quarter (the recognition's tempo: no beat is sought by this method).
  const RunResult read = rztest::Run(std::string(rztest::Python()) + " -c " +
                             ShellQuote("import mido,sys\n"
                                        "for name in sys.argv[1:]:\n"
                                        "  m=mido.MidiFile(name); tracks=set(); channels=set(); keys=[]; off=0\n"
                                        "  for n,t in enumerate(m.tracks):\n"
                                        "    tick=0\n"
                                        "    for e in t:\n"
                                        "      tick+=e.time\n"
                                        "      if e.type=='key_signature': keys.append(e.key)\n"
                                        "      if e.type=='note_on' and e.velocity>0:\n"
                                        "        tracks.add(n); channels.add(e.channel); off+=tick%(m.ticks_per_beat//2)!=0\n"
                                        "  print(len(tracks), sorted(channels), keys, off)\n") +
                             " " + ShellQuote(dir / "many.mid") + " " + ShellQuote(dir / "one.mid"));
  ASSERT_EQ(read.status, 0) << read.output;
  std::istringstream lines(read.output);
  std::string manyLine, oneLine;
  std::getline(lines, manyLine);
  std::getline(lines, oneLine);
  EXPECT_NE(manyLine.substr(0, 2), "1 ") << "the note search's tracks without --single-track: " << manyLine;
  EXPECT_EQ(oneLine, "1 [0] ['Bm'] 0") << "one track on channel 1, B minor, every start on an eighth";
  const std::string sheet = rztest::ReadFileText(dir / "one.musicxml");
  size_t parts = 0;
  for (size_t at = sheet.find("<score-part "); at != std::string::npos; at = sheet.find("<score-part ", at + 1)) ++parts;
  EXPECT_EQ(parts, 1u);
  EXPECT_NE(sheet.find("<fifths>2</fifths>"), std::string::npos);
  EXPECT_NE(sheet.find("<mode>minor</mode>"), std::string::npos);
}

// A score of a recording with no method named is the network's, as the windows' "Notes and score" makes it;
// every other output, and every method named, keeps the method it had. Each run's --list is set beside that
// of a MIDI file made with the method named. A piano melody over a bass, where the methods' notes differ.
TEST(RzTranscribe, AScoreWithNoMethodNamedIsTheNetworks) {
  try {
    RequireNetworkModel();
  } catch (const TNetworkModelError& e) {
    if (!e.Missing()) throw;
    GTEST_SKIP() << e.what();
  }
  TempDir dir;
  const RunResult made = RenderNotes(dir, "p",
                                     "for i, key in enumerate((65, 69, 72, 77, 76, 72, 70, 67)):\n"
                                     "  notes.append((0.05 + i * 0.4, 0.35, key, 100))\n"
                                     "for i, key in enumerate((41, 48, 46, 48)):\n"
                                     "  notes.append((0.05 + i * 0.8, 0.75, key, 80))\n",
                                     0);
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string in = ShellQuote(dir / "p.wav") + " ";
  const auto listed = [&](const std::string& out, const std::string& options) {
    const RunResult r = Transcribe(in + ShellQuote(dir / out) + " --list " + options + " 2>/dev/null");
    EXPECT_EQ(r.status, 0) << out << options << "\n" << r.output;
    return r.output;
  };
  const std::string network = listed("m6.mid", "--method 6"), resonators = listed("m3.mid", "--method 3"),
                    correlators = listed("m5.mid", "--method 5");
  ASSERT_FALSE(network.empty());
  ASSERT_NE(network, resonators) << "the material does not tell the methods apart";
  ASSERT_NE(correlators, resonators);
  const struct {
    const char* out;
    std::string options;
    const std::string& expected;
  } cases[] = {
      {"a.musicxml", "", network},
      {"a.mxl", "", network},
      {"a.musicxml", "--set apNetNotes=0", network},
      {"a.mid", "", resonators},
      {"a.wne", "", resonators},
      {"a.musicxml", "--method 3", resonators},
      {"a.mxl", "--set apPitchMethod=3", resonators},
      {"a.musicxml", "--method 5", correlators},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(c.out, c.options), c.expected) << c.out << " " << c.options;
  // Without the network's model such a score names the missing file, as "Notes and score" does, and the
  // option that chooses another analysis, and writes nothing; a MIDI file is made as before.
  TempDir empty;
  for (const char* out : {"b.musicxml", "b.mid"}) {
    const RunResult r = rztest::Run("RZ_NETWORK_MODEL=" + ShellQuote(empty.path()) + " " +
                                    ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + in + ShellQuote(dir / out) + " 2>&1");
    const bool score = std::string(out) == "b.musicxml";
    EXPECT_EQ(r.status, score ? 1 : 0) << out << "\n" << r.output;
    EXPECT_EQ(r.output.find(empty / "model.json") != std::string::npos, score) << out << "\n" << r.output;
    EXPECT_EQ(r.output.find("другой анализ выбирает --method 1..5") != std::string::npos, score) << out << "\n" << r.output;
    EXPECT_EQ(rztest::FileExists(dir / out), !score) << out;
  }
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
  const RunResult made = RenderNotes(dir, "bass",
                                     "t = 0.2\n"
                                     "for root in (40, 43, 45, 40):\n"
                                     "  for beat in range(4):\n"
                                     "    notes += [(t + beat * 0.3, 0.3, root, 100), (t + beat * 0.3, 0.3, root + 12, 80)]\n"
                                     "  t += 1.2\n",
                                     33);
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
