// Opening files into their windows: from the command line, the open action and the recent files; the
// one-source rule; the failures each kind of bad file gets.
#include <sys/stat.h>
#include <unistd.h>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstring>

#include "app/OpenDocument.h"
#include "app/iMDIchld.h"
#include "core/wGenData.h"
#include "documents/TMidData.h"
#include "documents/TQUILState.h"
#include "documents/TWinData.h"
#include "documents/hNEData.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/Sanitizers.h"

namespace {

using namespace shelltest;
using rztest::ShellQuote;

class OpenFilesTest : public ShellTest {
protected:
  std::vector<std::pair<int, std::string>> Windows() {
    std::vector<std::pair<int, std::string>> out;
    for (TMDIChild* w : main->DocumentWindows()) out.emplace_back(GetDocumentKind(w), w->Caption());
    return out;
  }
  std::string Canonical(const std::string& path) { return CanonicalPath(path); }
  // The one message box of a file refused for reading, naming it and the system's reason; no window opened.
  void ExpectRefusedForReading(const std::string& path, int reason) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
    EXPECT_EQ(boxes[0].text, "Не удается открыть файл <" + Canonical(path) + "> для чтения.\n" + std::strerror(reason));
    EXPECT_TRUE(main->DocumentWindows().empty());
  }
};

struct KindCase {
  const char* name;
  const char* file;
  const char* make;  // a shell command making $F; empty: made by the test itself
  int kind;
};

// Each kind of file the open road knows, made at test time by an outside tool.
const KindCase kKinds[] = {
    {"Wav", "tone.wav", "sox -n -r 22050 -c 1 -b 16 $F synth 0.4 sine 440", dkWave},
    {"Aiff", "tone.aiff", "sox -n -r 44100 -c 2 -b 16 $F synth 0.3 sine 330", dkWave},
    {"Au", "tone.au", "sox -n -r 8000 -c 1 -b 16 $F synth 0.3 sine 220", dkWave},
    {"Mp3", "tone.mp3", "sox -n -r 44100 -c 1 -b 16 -t wav - synth 0.5 sine 440 | lame --quiet - $F", dkWave},
    {"Flac", "tone.flac", "sox -n -r 44100 -c 2 -b 16 -t wav - synth 0.5 sine 440 | ffmpeg -v error -i - $F", dkWave},
    {"Ogg", "tone.ogg", "sox -n -r 22050 -c 1 -b 16 -t wav - synth 0.5 sine 440 | ffmpeg -v error -i - $F", dkWave},
    {"Opus", "tone.opus", "sox -n -r 48000 -c 2 -b 16 -t wav - synth 0.5 sine 440 | ffmpeg -v error -i - $F", dkWave},
    {"M4a", "tone.m4a", "sox -n -r 44100 -c 2 -b 16 -t wav - synth 0.5 sine 440 | ffmpeg -v error -i - $F", dkWave},
    {"Midi", "song.mid", "", dkMidi},
    {"Gs", "song.gs", "", dkGS},
    {"NoteEditor", "notes.wne", "", dkNoteEditor},
};

// Makes the file of a kind at path, in the folder dir; fails the test when a tool does.
void MakeKindFile(const KindCase& c, const rztest::TempDir& dir, const std::string& path) {
  if (std::string(c.make).size()) {
    std::string cmd = c.make;
    cmd.replace(cmd.find("$F"), 2, ShellQuote(path));
    const rztest::RunResult r = rztest::Run(cmd);
    ASSERT_EQ(r.status, 0) << r.output;
  } else if (c.kind == dkMidi) {
    MakeMidi(path, {60, 64, 67});
  } else if (c.kind == dkGS) {
    MakeTone(dir / "source.wav", 1.0);
    const rztest::RunResult r = rztest::Run(ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + ShellQuote(dir / "source.wav") +
                                    " " + ShellQuote(dir / "out.mid") + " --gs " + ShellQuote(path));
    ASSERT_EQ(r.status, 0) << r.output;
  } else {
    TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>::New(), "notes");
    document->WriteFile(path);
  }
}

class OpenKindTest : public OpenFilesTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(OpenKindTest, TheCommandLineOpensTheFileIntoItsWindow) {
  const KindCase& c = GetParam();
  const std::string path = dir / c.file;
  ASSERT_NO_FATAL_FAILURE(MakeKindFile(c, dir, path));
  if (c.kind == dkNoteEditor) MakeMidi(dir / "for-editor.mid", {72});
  // Named relative to the current directory, as a user types it.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  StartMain({c.file});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].caption + ": " + boxes[0].text);
  const auto windows = Windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].first, c.kind);
  EXPECT_EQ(windows[0].second, Canonical(path)) << "a file's window is captioned with its full path";
  ASSERT_FALSE(main->RecentFiles().empty());
  EXPECT_EQ(main->RecentFiles().front(), Canonical(path));
  EXPECT_TRUE(main->doSave->isEnabled());
  EXPECT_TRUE(main->doCloseFile->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Kinds, OpenKindTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

// A name that is no file is told, once however often it is given, as File › Open tells it; the others open.
TEST_F(OpenFilesTest, OnlyTheFirstOfTwoAudioFilesOpensAndAMissingNameIsToldOnce) {
  MakeTone(dir / "a.wav");
  MakeTone(dir / "b.wav");
  MakeMidi(dir / "m.mid", {60});
  StartMain({dir / "a.wav", dir / "missing.wav", dir / "b.wav", dir / "missing.wav", dir / "m.mid"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
  EXPECT_EQ(boxes[0].text, "Файл не существует\n" + (dir / "missing.wav"));
  const auto windows = Windows();
  ASSERT_EQ(windows.size(), 2u);
  std::vector<std::string> captions{windows[0].second, windows[1].second};
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(captions, (std::vector<std::string>{Canonical(dir / "a.wav"), Canonical(dir / "m.mid")}));
  // The command line's files are arranged: the audio window spans the top.
  TMDIChild* audio = GetQUILState()->GetSourceWaveWindow();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->SubWindow()->pos(), QPoint(0, 0));
  EXPECT_EQ(audio->SubWindow()->width(), main->MdiArea()->width() - 5);
}

TEST_F(OpenFilesTest, NoCommandLineMeansNoArrangement) {
  StartMain();
  EXPECT_TRUE(main->DocumentWindows().empty());
  EXPECT_FALSE(main->doSave->isEnabled());
  EXPECT_FALSE(main->doSaveAs->isEnabled());
  EXPECT_FALSE(main->doCloseFile->isEnabled());
  EXPECT_TRUE(main->doOpenFile->isEnabled());
}

struct BadCase {
  const char* name;
  const char* file;
  std::vector<uint8_t> bytes;
  const char* text;  // the box's text begins with it
};

TEST_F(OpenFilesTest, BadFilesGetTheirTextUnderTheOpeningCaptionAndOpenNothing) {
  std::vector<uint8_t> noise(3000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 7919u) ^ (i >> 3));
  const std::vector<BadCase> cases = {
      {"map", "x.nt", {1, 2, 3}, "Неизвестный тип файла"},
      {"sce", "x.sce", {1, 2, 3}, "Неизвестный тип файла"},
      {"noise", "x.xyz", noise, "Неизвестный тип файла"},
      {"emptyGs", "x.gs", {}, "Ошибка чтения файла GS. "},
      {"noiseGs", "y.gs", noise, "Ошибка чтения файла GS. "},
      {"noiseMidi", "x.mid", noise, "Ошибка чтения MIDI-файла"},
      {"cutMidi", "y.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 5}, "Ошибка чтения MIDI-файла"},
      {"noiseWne", "x.wne", noise, "Ошибка чтения файла Редактор Radedeza. "},
      {"cutWav", "x.wav", {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'}, ""},
  };
  StartMain();
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    rztest::WriteFileBytes(dir / c.file, c.bytes);
    boxes.clear();
    OpenFile(dir / c.file);
    Pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
    EXPECT_EQ(boxes[0].text.rfind(c.text, 0), 0u) << boxes[0].text;
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_TRUE(main->DocumentWindows().empty());
  }
  boxes.clear();
  OpenFile(dir / "never-made.mid");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Файл не существует\n" + (dir / "never-made.mid"));
}

// A ".wne" file whose addition is damaged opens with its notes, and the user is told what was lost.
TEST_F(OpenFilesTest, ANoteEditorFileWithADamagedAdditionOpensItsNotesAndSaysSo) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(22050, 44100, 40, 100, 0, 1, 1);
  notes->tempoMap = TempoMap::Steady(90, {3, 4});
  TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), notes, "notes");
  document->WriteFile(dir / "notes.wne");
  std::vector<uint8_t> bytes = rztest::ReadFileBytes(dir / "notes.wne");
  bytes[bytes.size() - 10] ^= 0x55;  // inside the map: the checksum no longer matches
  rztest::WriteFileBytes(dir / "notes.wne", bytes);
  StartMain();
  boxes.clear();
  OpenFile(dir / "notes.wne");
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
  EXPECT_EQ(boxes[0].text, "Дополнение файла <" + Canonical(dir / "notes.wne") +
                               "> повреждено и не прочитано: ноты открыты без него.");
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(Windows()[0].first, dkNoteEditor);
}

// A one-track MIDI file (format 0, 96 ticks a quarter) of the track's events in hex.
std::vector<uint8_t> MidiFileOf(const std::string& hex) {
  std::vector<uint8_t> events;
  for (size_t i = 0; i + 1 < hex.size(); i += 3) events.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(events.size() >> shift));
  file.insert(file.end(), events.begin(), events.end());
  return file;
}

// A MIDI file refused for a reason the reader knows says it on a second line under the reader's text.
TEST_F(OpenFilesTest, AMidiFileRefusedForAReasonSaysWhatIsWrong) {
  const struct {
    const char* file;
    const char* track;
    const char* reason;
  } cases[] = {
      {"meter.mid", "00 FF 58 04 FF FF 18 08 00 90 3C 40 60 80 3C 00 00 FF 2F 00",
       "Размер 255/2^255: знаменатель размера не бывает больше 2^30."},
      {"tempo.mid", "00 FF 51 01 07 00 90 3C 40 60 80 3C 00 00 FF 2F 00",
       "Длина события темпа — 1, а должна быть 3 байта."},
      // Tick 560000 at 16.777215 s a quarter.
      {"late.mid", "00 FF 51 03 FF FF FF A2 97 00 90 3C 40 60 80 3C 00 00 FF 2F 00",
       "Нота в 97867.087 с лежит дальше, чем вмещает документ (97391.549 с)."},
  };
  StartMain();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    rztest::WriteFileBytes(dir / c.file, MidiFileOf(c.track));
    boxes.clear();
    OpenFile(dir / c.file);
    Pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string("Ошибка чтения MIDI-файла\n") + c.reason);
    EXPECT_TRUE(main->DocumentWindows().empty());
  }
}

// A MIDI file of a microsecond a quarter note and a note editor file whose map runs a million million
// quarters a second open their notes, without the bars no music has, and say so; a MIDI file whose tempo
// event says 0 opens with its notes apart, as one without that event.
TEST_F(OpenFilesTest, FilesWhoseTempoLiesOutsideMusicOpenTheirNotesAndSaySo) {
  // One note of 3 s: 288,000,000 ticks of 1/96 microsecond.
  rztest::WriteFileBytes(dir / "fast.mid", MidiFileOf("00 FF 51 03 00 00 01 00 90 3C 40 81 89 AA 90 00 80 3C 00 00 FF 2F 00"));
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(22050, 44100, 40, 100, 0, 1, 1);
  notes->tempoMap = TempoMap::FromParts({{0, 0}, {1e12, 1}}, {{0, {4, 4}}}, 0);
  ASSERT_TRUE(notes->tempoMap);
  MakeNoteEditorData(TPtr<TGSData>(), notes, "fast")->WriteFile(dir / "fast.wne");
  std::string zero = "00 FF 51 03 00 00 00 ";
  for (int i = 0; i < 8; ++i) zero += "00 90 3C 40 60 80 3C 00 ";
  rztest::WriteFileBytes(dir / "zero.mid", MidiFileOf(zero + "00 FF 2F 00"));
  StartMain();
  for (const char* file : {"fast.mid", "fast.wne", "zero.mid"}) {
    SCOPED_TRACE(file);
    boxes.clear();
    OpenFile(dir / file);
    Pump();
    const bool told = std::string(file) != "zero.mid";
    ASSERT_EQ(boxes.size(), told ? 1u : 0u);
    if (told) {
      EXPECT_EQ(boxes[0].text, "Темп файла <" + Canonical(dir / file) +
                                   "> выходит за пределы от 1 до 1000 четвертей в минуту на такт: такты и доли файла "
                                   "не прочитаны, ноты открыты без них.");
    }
    ASSERT_EQ(main->DocumentWindows().size(), 1u);
    const TPtr<TWinData> opened = main->DocumentWindows().front()->Document();
    const TNotes* read = nullptr;
    if (auto midi = opened.DynamicCast<TMidData>()) read = midi->notes.Get();
    if (auto editor = opened.DynamicCast<hNEData>()) read = editor->notes.Get();
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->tempoMap.has_value());
    EXPECT_EQ(read->notes.size(), std::string(file) == "zero.mid" ? 8u : 1u);
    if (std::string(file) == "fast.mid") {
      EXPECT_EQ(read->notes[0]->EndTime(), 3 * 22050);
    }
    if (std::string(file) == "zero.mid") {
      EXPECT_EQ(read->notes.back()->StartTime(), 7 * 11025);
    }
    opened->saved = true;
    main->DocumentWindows().front()->SubWindow()->close();
    Pump();
  }
}

TEST_F(OpenFilesTest, AFileOfNoKnownTypeIsRefusedWithItsName) {
  const struct {
    const char* file;
    const char* contents;
  } cases[] = {
      {"notes.txt", "These are notes, not sound.\n"},  // (a text named ".wav" is a damaged WAV file)
      {"song.nt", "\x01\x02\x03"},
      {"data.xyz", "RIFF"},
  };
  StartMain();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    rztest::WriteFileText(dir / c.file, c.contents);
    boxes.clear();
    OpenFile(dir / c.file);
    Pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
    EXPECT_EQ(boxes[0].text, "Неизвестный тип файла <" + Canonical(dir / c.file) + ">");
    EXPECT_TRUE(main->DocumentWindows().empty());
  }
}

// Root reads every file, whatever its mode: the opens run with the rights of the unprivileged user "nobody"
// when the test runs as root (the saved user id takes root's back afterwards).
class AsNobody {
public:
  AsNobody() : switched_(geteuid() == 0 && seteuid(65534) == 0) {}
  ~AsNobody() {
    if (switched_) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }

private:
  bool switched_;
};

TEST_F(OpenFilesTest, AFileThatMayNotBeReadIsRefusedAsSuchWithItsName) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  MakeTone(dir / "locked.wav");
  MakeMidi(dir / "locked.mid", {60});
  ASSERT_EQ(mkdir((dir / "closed").c_str(), 0700), 0);
  MakeMidi(dir / "closed/inside.mid", {62});
  ASSERT_EQ(chmod((dir / "locked.wav").c_str(), 0), 0);
  ASSERT_EQ(chmod((dir / "locked.mid").c_str(), 0), 0);
  if (geteuid() != 0) {
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0), 0);
  }
  StartMain();
  for (const char* file : {"locked.wav", "locked.mid", "closed/inside.mid"}) {
    SCOPED_TRACE(file);
    const std::string path = dir / file;
    boxes.clear();
    {
      AsNobody nobody;
      OpenFile(path);
      Pump();
    }
    ExpectRefusedForReading(path, EACCES);
  }
  ASSERT_EQ(chmod((dir / "closed").c_str(), 0700), 0);
}

// A folder opens for reading but holds no file: it is named as one, whatever kind its name says, as a file
// that may not be read is.
TEST_F(OpenFilesTest, AFolderIsRefusedAsSuchWithItsName) {
  StartMain();
  for (const char* name : {"music.wav", "song.mp3", "tune.mid", "notes.wne", "picture.gs", "folder"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    boxes.clear();
    OpenFile(path);
    Pump();
    ExpectRefusedForReading(path, EISDIR);
  }
}

TEST_F(OpenFilesTest, AFileAlreadyOpenIsActivatedUnderAnyOfItsNames) {
  MakeMidi(dir / "m.mid", {60});
  MakeMidi(dir / "n.mid", {62});
  ASSERT_EQ(symlink((dir / "m.mid").c_str(), (dir / "link.mid").c_str()), 0);
  StartMain({dir / "m.mid", dir / "n.mid"});
  ASSERT_EQ(main->DocumentWindows().size(), 2u);
  TMDIChild* first = GetQUILState()->FindWindowByFileName(Canonical(dir / "m.mid"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(main->ActiveDocumentWindow(), first);
  for (const std::string& name : {dir / "link.mid", dir.path() + "/./sub/../m.mid"}) {
    OpenFile(name);
    Pump();
    EXPECT_EQ(main->DocumentWindows().size(), 2u) << name;
    EXPECT_EQ(main->ActiveDocumentWindow(), first) << name;
    main->ActivateDocumentWindow(GetQUILState()->FindWindowByFileName(Canonical(dir / "n.mid")));
  }
  EXPECT_TRUE(boxes.empty());
}

// The name the user gives decides the kind, for a link as for a plain file: a link "link.wav" to a WAV file
// named "data.bin" is a WAV file. One window shows the file under all its names.
TEST_F(OpenFilesTest, ALinkIsOpenedAsItsOwnNameSays) {
  MakeTone(dir / "ok.wav");
  ASSERT_EQ(rename((dir / "ok.wav").c_str(), (dir / "data.bin").c_str()), 0);
  ASSERT_EQ(symlink("data.bin", (dir / "link.wav").c_str()), 0);
  ASSERT_EQ(symlink("link.wav", (dir / "again.wav").c_str()), 0);
  StartMain();
  OpenFile(dir / "link.wav");
  Pump();
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(Windows()[0].first, dkWave);
  TMDIChild* window = main->DocumentWindows()[0];
  EXPECT_EQ(GetQUILState()->FindWindowByFileName(dir / "link.wav"), window);

  OpenFile(dir / "again.wav");
  Pump();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(main->DocumentWindows().size(), 1u);
  EXPECT_EQ(main->ActiveDocumentWindow(), window);

  // Under its own name the file is the one the window shows.
  OpenFile(dir / "data.bin");
  Pump();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(main->DocumentWindows().size(), 1u);

  // The tools take the link as well.
  const rztest::RunResult decoded = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " +
                                                ShellQuote(dir / "link.wav") + " " + ShellQuote(dir / "out.wav") +
                                                " 2>&1");
  EXPECT_EQ(decoded.status, 0) << decoded.output;
}

TEST_F(OpenFilesTest, TheOpenActionAsksWithEveryFilterAndOpensTheChoice) {
  MakeMidi(dir / "m.mid", {60});
  StartMain();
  choices = {std::nullopt, std::string(dir / "m.mid")};
  main->doOpenFile->trigger();  // cancelled
  EXPECT_TRUE(main->DocumentWindows().empty());
  main->doOpenFile->trigger();
  Pump();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_FALSE(dialogs[0].save);
  EXPECT_EQ(dialogs[0].filter,
            "Файлы аудио (.wav,.mp?,.cda,.aif,.au,.snd,.sf,.flac,.ogg,.oga,.opus,.m4a,.mp4,.aac,.wma,.wv,.ape,.ac3,"
            ".mka,.webm,.m4b,.m4r,.weba,.tta,.eac3,.ec3,.caf,.dts,.spx,.ra)|*.wav;*.mp1;*.mp2;*.mp3;*.mpp;*.mpa;*.aif;"
            "*.aiff;*.aifc;*.au;*.snd;*.sf;*.cda;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;*.aac;*.wma;*.wv;*.ape;*.ac3;"
            "*.mka;*.webm;*.m4b;*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra|MIDI Files (*.mid)|*.mid|GS files "
            "(*.gs)|*.gs|Редактор Radedeza файлы (*.wne)|*.wne|Файлы MPEG (*.mp1,*.mp2,*.mp3,*.mpp,*.mpa)|*.mp1;"
            "*.mp2;*.mp3;*.mpp;*.mpa|Формат Audio Interchange File (*.aif,*.aiff,*.aifc)|*.aif;*.aiff;*.aifc|"
            "NeXT/Sun Format files (*.au,*.snd)|*.au;*.snd|Berkeley/IRCAM/CARL Sound files (*.sf)|*.sf|Файлы FLAC, "
            "Ogg, Opus, MP4, AAC, WMA, WavPack, APE, AC-3, Matroska, WebM, TTA, E-AC-3, DTS, CAF, Speex, RealAudio "
            "(*.flac,*.ogg,*.oga,*.opus,*.m4a,*.mp4,*.aac,*.wma,*.wv,*.ape,*.ac3,*.mka,*.webm,*.m4b,*.m4r,*.weba,"
            "*.tta,*.eac3,*.ec3,*.caf,*.dts,*.spx,*.ra)|*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;*.aac;*.wma;*.wv;"
            "*.ape;*.ac3;*.mka;*.webm;*.m4b;*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra|Все файлы (*.*)|*.*");
  EXPECT_EQ(main->WavOpenDialog.Filter.find("MIDI"), std::string::npos);
  EXPECT_EQ(main->WavOpenDialog.Title, "Открыть исходный файл");
  ASSERT_EQ(main->DocumentWindows().size(), 1u);
  EXPECT_EQ(main->DocumentWindows()[0]->Caption(), Canonical(dir / "m.mid"));
}

struct SourceCase {
  const char* name;
  const char* second;  // the audio file opened while a.wav is open
  bool askCloseWave;
  std::vector<forms::TModalResult> answers;  // the one-source question, then the first window's save question
  bool firstUnsaved;
  const char* expectedOpen;  // which audio window is open afterwards
  size_t expectedBoxes;
};

TEST_F(OpenFilesTest, ASecondAudioFileFollowsTheOneSourceRule) {
  MakeTone(dir / "a.wav");
  MakeTone(dir / "b.wav");
  MakeTone(dir / "short.wav", 0.1);  // 2205 samples: read, then refused by its window as too short
  const std::vector<SourceCase> cases = {
      {"askedNo", "b.wav", true, {forms::mrNo}, false, "a.wav", 1},
      {"askedHelpIsNotYes", "b.wav", true, {forms::mrNone}, false, "a.wav", 1},
      {"askedYes", "b.wav", true, {forms::mrYes}, false, "b.wav", 1},
      {"notAsked", "b.wav", false, {}, false, "b.wav", 0},
      {"saveQuestionCancelled", "b.wav", true, {forms::mrYes, forms::mrCancel}, true, "a.wav", 2},
      {"saveQuestionNo", "b.wav", false, {forms::mrNo}, true, "b.wav", 1},
      // A file that fails to open after the user agreed keeps the window it was to replace.
      {"failingFileAfterYes", "short.wav", true, {forms::mrYes}, false, "a.wav", 2},
      {"failingFileNotAsked", "short.wav", false, {}, false, "a.wav", 1},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartMain({dir / "a.wav"});
    GetGenData()->AskCloseWave = c.askCloseWave;
    TMDIChild* first = GetQUILState()->GetSourceWaveWindow();
    ASSERT_NE(first, nullptr);
    if (c.firstUnsaved) first->Document()->saved = false;
    boxes.clear();
    answers.assign(c.answers.begin(), c.answers.end());
    OpenFile(dir / c.second);
    Pump();
    EXPECT_EQ(boxes.size(), c.expectedBoxes);
    if (std::string(c.second) == "short.wav" && !boxes.empty()) {
      EXPECT_EQ(boxes.back().caption, "Ошибка открытия файла");
      EXPECT_EQ(boxes.back().text, "Аудио-файл слишком короткий");
    }
    if (c.askCloseWave && !boxes.empty()) {
      EXPECT_EQ(boxes[0].text, "Одновременно можно открыть только один исходный файл.\nЗакрыть предыдущий исходный файл?");
      EXPECT_EQ(boxes[0].buttons, forms::mbYes | forms::mbNo | forms::mbHelp);
      EXPECT_EQ(boxes[0].helpContext, 10650);
    }
    ASSERT_EQ(main->DocumentWindows().size(), 1u);
    TMDIChild* open = GetQUILState()->GetSourceWaveWindow();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Caption(), Canonical(dir / c.expectedOpen));
    if (std::string(c.expectedOpen) == "a.wav") {
      EXPECT_EQ(open, first) << "the first window itself stays";
    }
    int audioDocuments = 0;
    for (const TPtr<TWinData>& d : GetQUILState()->Documents()) audioDocuments += d->GetKind() == dkWave;
    EXPECT_EQ(audioDocuments, 1);
    open->Document()->saved = true;
    ASSERT_TRUE(CloseMain());
    *GetGenData() = wGenData();
  }
}

}  // namespace

// File › Open of what is not a file: a named pipe (whose open would wait for a writer, freezing the
// program), a directory, a device, the process's memory; each under the names of every kind. Each is
// refused at once under the opening caption, and opens nothing.
TEST_F(OpenFilesTest, SpecialFilesAreRefusedAtOnce) {
  StartMain();
  for (const char* name : {"a.wav", "b.mp3", "c.aiff", "d.mid", "e.gs", "f.wne"}) {
    for (const rztest::SpecialFile& special : rztest::MakeSpecialFiles(dir.path(), name)) {
      SCOPED_TRACE(special.path);
      boxes.clear();
      rztest::PipeWatch watch(special.path);
      OpenFile(special.path);
      Pump();
      EXPECT_FALSE(watch.Stop()) << "the open waited on the pipe";
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
      EXPECT_TRUE(main->DocumentWindows().empty());
    }
  }
}

namespace {

// The resident size of this process in kB.
long ResidentKb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The rounds after the first. What stays behind from a round (a window, a timer, an action of the menus)
// raises the count of the shell's objects after the next one already, and whatever grows over the rounds
// does so from the first ones: ten rounds, every kind of file opened and closed ten times again, show it
// as a hundred did, at a tenth of the time. The memory errors AddressSanitizer looks for show in the
// first rounds as they would in the hundredth too (its leak check at exit sees what any round kept).
constexpr int kMoreRounds = 10;

}  // namespace

// One document of each kind, good and damaged, opened and closed again and again: every window and every
// object of the shell goes again; the resident size before and after is written to the test's output (a
// figure, not a bound: the allocator keeps some memory for later).
TEST_F(OpenFilesTest, OpeningAndClosingAgainAndAgainHoldsNothing) {
  std::vector<std::string> files;
  for (const KindCase& c : kKinds) {
    const std::string path = dir / c.file;
    ASSERT_NO_FATAL_FAILURE(MakeKindFile(c, dir, path));
    files.push_back(path);
  }
  // Damaged files: a forged AU header and cut documents of each kind.
  std::vector<uint8_t> forged = rztest::Hex("2E 73 6E 64 00 00 00 18 00 00 02 72 00 00 00 03 61 69 66 05 01 2E 73 6E");
  forged.resize(650, 0x5A);
  rztest::WriteFileBytes(dir / "forged.au", forged);
  files.push_back(dir / "forged.au");
  for (const char* name : {"song.gs", "tone.wav"}) {
    std::vector<uint8_t> bytes = rztest::ReadFileBytes(dir / name);
    bytes.resize(bytes.size() / 2);
    rztest::WriteFileBytes(dir / ("cut-" + std::string(name)), bytes);
    files.push_back(dir / ("cut-" + std::string(name)));
  }
  StartMain();
  auto round = [&] {
    for (const std::string& path : files) {
      OpenFile(path);
      Pump();
      for (TMDIChild* w : main->DocumentWindows()) w->Close();
      Pump();
      ASSERT_TRUE(main->DocumentWindows().empty()) << path;
    }
  };
  round();  // the first round loads what stays loaded: fonts, icons, the codecs
  const int objects = int(main->findChildren<QObject*>().size());
  const long before = ResidentKb();
  for (int i = 0; i < kMoreRounds; ++i) round();
  const long after = ResidentKb();
  EXPECT_EQ(int(main->findChildren<QObject*>().size()), objects);
  std::printf("resident size after the first round %ld kB, after %d more %ld kB\n", before, kMoreRounds, after);
  RecordProperty("ResidentKbBefore", std::to_string(before));
  RecordProperty("ResidentKbAfter", std::to_string(after));
}
