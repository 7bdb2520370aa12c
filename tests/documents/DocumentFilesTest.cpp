// ".gs", ".nt" and ".wne" files and MIDI files of documents: written, opened from another place, read back
// equal; the texts of failures; and a failed save that leaves the old file whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/TBaseStream.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "documents/hNEData.h"
#include "documents/hNTData.h"
#include "tests/documents/DocumentTestUtil.h"
#include "tests/documents/ScriptedShell.h"

using namespace doctest;
namespace fs = std::filesystem;

namespace {

// Builds a wave document that has a path and lengths but no samples, and a GS document over a
// random spectrum. Both use the range 22050..66149, which is 44100 samples. The audio file need
// not exist, because nothing here opens it.
TPtr<TGSData> GSWithSource(std::mt19937& rng, int rows, const std::string& audioPath) {
  TPtr<TWavData> audio = TPtr<TWavData>::New();
  audio->SetFileName(audioPath);
  audio->savedLength = audio->length = 441000;
  audio->selBegin = 22050;
  audio->selEnd = 66149;
  TPtr<TGSData> gs;
  MakeGSData(RandomSpectrum(rng, rows), audio, audio->baseName, 22050, 66149, gs);
  return gs;
}

// Fills each row and band with a random level between -6000 and 0, then normalizes. It then adds
// rows / 4 notes; for example, 30 rows give 7 notes.
TPtr<hNTData> MapDocument(std::mt19937& rng, int rows) {
  TPtr<hNTData> d = TPtr<hNTData>::New();
  d->baseName = "map";
  d->map = TPtr<hfnmap>::New();
  d->map->Resize(rows);
  d->map->step = 176.4;
  // The reader of a map keeps no method (it resets it with the statistics), so none is set here.
  std::uniform_int_distribution<int> level(-6000, 0);
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < kBands; ++k) d->map->SetLevel(r, k, static_cast<int16_t>(level(rng)));
  d->map->Normalize();
  // Note i spans i*700 to i*700+1500, so neighbouring notes overlap by 800. The pitch i % 84 stays
  // below 84.
  for (int i = 0; i < rows / 4; ++i) d->map->AddNote(i * 700, i * 700 + 1500, static_cast<uint8_t>(i % 84), -300, 0, 1, 1);
  return d;
}

// Converts the bytes to chars so files can be compared directly with RecordOf output.
std::vector<char> FileChars(const std::string& path) {
  const std::vector<uint8_t> bytes = rztest::ReadFileBytes(path);
  return std::vector<char>(bytes.begin(), bytes.end());
}

// Runs write in a child process whose files may not grow past `limit` bytes; the text of what it threw.
std::string WriteWithFileSizeLimit(const std::function<void()>& write, rlim_t limit) {
  // The pipe carries the child's exception text back, because the child's memory is a separate
  // copy and cannot return a string.
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // Ignoring SIGXFSZ means that writing past the limit makes the write call fail with EFBIG
    // instead of the signal killing the child.
    signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are both set to `limit`.
    const rlimit small{limit, limit};
    setrlimit(RLIMIT_FSIZE, &small);
    std::string text = "no error";
    try {
      write();
    } catch (const std::exception& e) {
      text = e.what();
    }
    (void)!::write(channel[1], text.data(), text.size());
    // _exit ends the forked copy without running exit handlers or the test framework's teardown a
    // second time.
    _exit(0);
  }
  // The parent closes its write end so that read sees end-of-file once the child exits. If the
  // parent kept it open, the loop would block forever.
  close(channel[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  // Reaps the child. Its exit status is not examined; only the text matters.
  waitpid(child, &status, 0);
  return text;
}

// Sorted, so the listing compares equal regardless of directory order.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Each document file is written under one name, moved to another directory and opened there: the document
// takes the new path, and saving it under the old path again gives the same bytes.
TEST(DocumentFiles, RecordFilesOpenedFromAnotherDirectoryReadBackEqual) {
  std::mt19937 rng(11);
  rztest::TempDir dir;
  fs::create_directories(dir / "first");
  fs::create_directories(dir / "moved");

  TPtr<TGSData> gs = GSWithSource(rng, 40, "/music/take.wav");
  TPtr<hNTData> map = MapDocument(rng, 30);
  TPtr<hNEData> editor = MakeNoteEditorData(gs, RandomNotes(rng, 50), "take");
  struct Case {
    TPtr<TWinData> document;
    std::string name;
    std::function<TPtr<TWinData>(const std::string&)> open;
  } cases[] = {
      {gs, "take.gs", [](const std::string& p) { TPtr<TGSData> d; LoadGSFile(p, d); return TPtr<TWinData>(d); }},
      {map, "map.nt", [](const std::string& p) { TPtr<hNTData> d; LoadMapFile(p, d); return TPtr<TWinData>(d); }},
      {editor, "take.wne", [](const std::string& p) { return TPtr<TWinData>(LoadNoteEditorFile(p)); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = dir / ("first/" + c.name), moved = dir / ("moved/renamed-" + c.name);
    c.document->SetFileName(first);
    c.document->WriteFile(first);
    const std::vector<char> written = FileChars(first);
    // The file must hold exactly the document's record.
    EXPECT_EQ(written, RecordOf(*c.document));
    fs::rename(first, moved);

    TPtr<TWinData> back = c.open(moved);
    EXPECT_EQ(back->GetKind(), c.document->GetKind());
    // The opened document takes the path it was read from, not the one stored when it was written.
    EXPECT_EQ(back->path, moved);
    EXPECT_EQ(back->baseName, "renamed-" + c.name.substr(0, c.name.find('.')));
    EXPECT_TRUE(back->saved);
    EXPECT_EQ(back->untitledNumber, 0u);
    // The path is part of the record, so it is set back to the first path before the bytes are
    // compared.
    back->SetFileName(first);
    EXPECT_EQ(RecordOf(*back), written);
  }
}

// The class-name headers are matched with their zero padding, so "TGSData" inside the
// "TPtr<TGSData>" tag is not counted. One match each shows the GS document and its wave source are
// stored once.
TEST(DocumentFiles, NoteEditorFileSharesOneGSDocumentAndItsSource) {
  std::mt19937 rng(12);
  rztest::TempDir dir;
  TPtr<TGSData> gs = GSWithSource(rng, 10, "/music/x.wav");
  TPtr<hNEData> editor = MakeNoteEditorData(gs, RandomNotes(rng, 5), "x");
  editor->WriteFile(dir / "x.wne");
  const std::vector<char> bytes = FileChars(dir / "x.wne");
  EXPECT_EQ(CountOf(bytes, std::string("TGSData\0\0\0\0", 11)), 1);
  EXPECT_EQ(CountOf(bytes, std::string("TWavData\0\0\0\0", 12)), 1);
  EXPECT_EQ(CountOf(bytes, std::string("TNotes\0\0\0", 9)), 1);
  TPtr<hNEData> back = LoadNoteEditorFile(dir / "x.wne");
  ASSERT_TRUE(back->source && back->source->spectrum && back->source->source && back->notes);
  EXPECT_EQ(back->source->source->path, "/music/x.wav");
  EXPECT_EQ(back->source->begin, 22050);
  EXPECT_EQ(back->source->end, 66149);
  EXPECT_EQ(RecordOf(*back->source->spectrum), RecordOf(*gs->spectrum));
  EXPECT_EQ(RecordOf(*back->notes), RecordOf(*editor->notes));
}

TEST(DocumentFiles, NoteEditorFileWithoutAnalysisOrNotes) {
  std::mt19937 rng(13);
  rztest::TempDir dir;
  TPtr<hNEData> midiOnly = MakeNoteEditorData(TPtr<TGSData>(), RandomNotes(rng, 5), "from-midi");
  midiOnly->WriteFile(dir / "a.wne");
  const std::vector<char> bytes = FileChars(dir / "a.wne");
  // With no analysis, the GS pointer is stored as its tag followed by the one-byte null flag.
  EXPECT_EQ(CountOf(bytes, std::string("TPtr<TGSData>\1", 14)), 1);
  TPtr<hNEData> back = LoadNoteEditorFile(dir / "a.wne");
  EXPECT_FALSE(back->source);
  ASSERT_TRUE(back->notes);
  EXPECT_EQ(back->notes->notes.size(), 5u);

  // A file that stores no notes still gives the editor a note document to edit.
  TPtr<hNEData> empty = MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>(), "empty");
  empty->WriteFile(dir / "b.wne");
  TPtr<hNEData> emptyBack = LoadNoteEditorFile(dir / "b.wne");
  ASSERT_TRUE(emptyBack->notes);
  EXPECT_EQ(emptyBack->notes->notes.size(), 0u);
}

TEST(DocumentFiles, MapFileWithoutAMapReadsBackWithoutOne) {
  rztest::TempDir dir;
  TPtr<hNTData> d = TPtr<hNTData>::New();
  d->WriteFile(dir / "empty.nt");
  TPtr<hNTData> back;
  LoadMapFile(dir / "empty.nt", back);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->map);
}

// The scripted answer is there only to catch a prompt. Loading must leave the missing audio's path
// in place without a message or a question.
TEST(DocumentFiles, GSFileWhoseAudioIsGoneOpensWithoutAQuestion) {
  std::mt19937 rng(14);
  rztest::TempDir dir;
  ScriptedShell shell({"/should/not/be/asked.wav"});
  TPtr<TGSData> gs = GSWithSource(rng, 5, dir / "gone.wav");
  gs->WriteFile(dir / "gone.gs");
  TPtr<TGSData> back;
  LoadGSFile(dir / "gone.gs", back);
  ASSERT_TRUE(back && back->source);
  EXPECT_EQ(back->source->path, dir / "gone.wav");
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_TRUE(shell.prompts.empty());
}

// A GS file copied under the .nt and .wne names starts with another class name, so it gets the
// unknown identifier text. Halving a real file ends the stream early. The directory case fails
// with EISDIR, and /proc/self/mem opens but its read fails.
TEST(DocumentFiles, ReadFailuresNameTheKindAndTheDetail) {
  std::mt19937 rng(15);
  rztest::TempDir dir;
  TPtr<TGSData> gs = GSWithSource(rng, 5, "/music/a.wav");
  gs->WriteFile(dir / "real.gs");
  fs::copy_file(dir / "real.gs", dir / "real-gs.nt");
  fs::copy_file(dir / "real.gs", dir / "real-gs.wne");
  std::vector<char> cut = FileChars(dir / "real.gs");
  cut.resize(cut.size() / 2);
  rztest::WriteFileBytes(dir / "cut.gs", std::vector<uint8_t>(cut.begin(), cut.end()));

  auto gsOpen = [](const std::string& p) { TPtr<TGSData> d; LoadGSFile(p, d); };
  auto mapOpen = [](const std::string& p) { TPtr<hNTData> d; LoadMapFile(p, d); };
  auto neOpen = [](const std::string& p) { LoadNoteEditorFile(p); };
  const struct {
    std::function<void(const std::string&)> open;
    std::string path, text;
  } cases[] = {
      {gsOpen, dir / "missing.gs",
       "Ошибка чтения файла GS. Не удается открыть файл <" + (dir / "missing.gs") + "> для чтения.\n" +
           std::strerror(ENOENT)},
      {gsOpen, dir / "cut.gs",
       "Ошибка чтения файла GS. Не удается прочесть байт из потока. <" + (dir / "cut.gs") + ">"},
      {mapOpen, dir / "real-gs.nt",
       "Ошибка чтения файла MAP. Неизвестный идентификатор формата данных <" + (dir / "real-gs.nt") + ">"},
      {neOpen, dir / "real-gs.wne",
       "Ошибка чтения файла Редактор Radedeza. Неизвестный идентификатор формата данных <" + (dir / "real-gs.wne") +
           ">"},
      {neOpen, dir.path(),
       "Ошибка чтения файла Редактор Radedeza. Не удается открыть файл <" + dir.path() + "> для чтения.\n" +
           std::strerror(EISDIR)},
      {neOpen, "/proc/self/mem", "Ошибка чтения файла Редактор Radedeza. Чтение файла </proc/self/mem> не удалось."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ThrownText([&] { c.open(c.path); }), c.text);
  }
  // A failed read leaves the caller's reference as it was.
  TPtr<TGSData> kept = gs;
  EXPECT_FALSE(ThrownText([&] { LoadGSFile(dir / "cut.gs", kept); }).empty());
  EXPECT_EQ(kept.Get(), gs.Get());
}

// The parent directories do not exist, so every kind fails to open with ENOENT. The MIDI case
// expects no kind prefix before the open text.
TEST(DocumentFiles, WriteFailuresNameTheKindAndTheDetail) {
  std::mt19937 rng(16);
  rztest::TempDir dir;
  const std::string nowhere = dir / "no/such/dir/file";
  TPtr<TMidData> midi;
  MakeMidiData(TPtr<TGSData>(), RandomNotes(rng, 3), "m", midi);
  const struct {
    TPtr<TWinData> document;
    std::string prefix;
  } cases[] = {
      {GSWithSource(rng, 2, "/a.wav"), "Ошибка записи файла GS. "},
      {MapDocument(rng, 4), "Ошибка записи файла MAP. "},
      {MakeNoteEditorData(TPtr<TGSData>(), RandomNotes(rng, 2), "n"), "Ошибка записи файла Редактор Radedeza. "},
      {midi, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document->GetDefaultExt());
    EXPECT_EQ(ThrownText([&] { c.document->WriteFile(nowhere); }),
              c.prefix + "Не удается открыть файл <" + nowhere + "> для записи.\n" + std::strerror(ENOENT));
  }
}

// A save that fails half way (the file may not grow past a limit) reports the failure and leaves the file
// that was there, and nothing else, in its directory.
TEST(DocumentFiles, FailedSaveLeavesTheOldFileWhole) {
  std::mt19937 rng(17);
  rztest::TempDir dir;
  TPtr<TMidData> smallMidi, largeMidi;
  MakeMidiData(TPtr<TGSData>(), RandomNotes(rng, 10), "m", smallMidi);
  // The large documents must grow past kLimit, so that their write fails in the child.
  MakeMidiData(TPtr<TGSData>(), RandomNotes(rng, 3000), "m", largeMidi);
  const struct {
    const char* name;
    TPtr<TWinData> small, large;
    std::string prefix;
  } cases[] = {
      {"a.gs", GSWithSource(rng, 10, "/a.wav"), GSWithSource(rng, 200, "/a.wav"), "Ошибка записи файла GS. "},
      {"a.nt", MapDocument(rng, 10), MapDocument(rng, 100), "Ошибка записи файла MAP. "},
      {"a.wne", MakeNoteEditorData(TPtr<TGSData>(), RandomNotes(rng, 10), "a"),
       MakeNoteEditorData(TPtr<TGSData>(), RandomNotes(rng, 3000), "a"), "Ошибка записи файла Редактор Radedeza. "},
      {"a.mid", smallMidi, largeMidi, ""},
  };
  // A 16 KiB limit on file size, applied only inside the child.
  constexpr rlim_t kLimit = 16 * 1024;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    c.small->WriteFile(path);
    const std::vector<char> old = FileChars(path);
    // The old file must be smaller than the limit, so the failure can come only from the larger
    // document.
    ASSERT_LT(old.size(), kLimit);
    const std::string text = WriteWithFileSizeLimit([&] { c.large->WriteFile(path); }, kLimit);
    EXPECT_EQ(text, c.prefix + "Запись файла <" + path + "> не удалась.\n" + std::strerror(EFBIG));
    EXPECT_EQ(FileChars(path), old);
    // A listing that holds only c.name shows no partial or extra file was left beside the old one.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{c.name});
    // Removed so the next case's listing sees only its own file.
    fs::remove(path);
  }
}
