// A document saved through the shell's save dialog onto a name that is not a plain file: a link keeps
// leading to the file, which then holds the document (audio too, whose save used to replace the link); a
// named pipe's reader gets the document and a device stays a device; a directory, a folder that is not
// there, a full device or a protected file is refused with a box that names the file and gives the
// system's reason on a line of its own under the program's message.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/OpenDocument.h"
#include "app/iMDIchld.h"
#include "core/TNotes.h"
#include "documents/TMidData.h"
#include "documents/TQUILState.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/FifoReader.h"

namespace {

using namespace shelltest;

class SavesOntoLinksPipesAndDevicesTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    StartMain();
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->NewNote(0, 11025, static_cast<uint8_t>(60 - 24), 0, 0, 1, 1);
    notes->NewNote(11025, 22050, static_cast<uint8_t>(67 - 24), 0, 0, 1, 1);
    TPtr<TMidData> document;
    MakeMidiData(TPtr<TGSData>(), notes, "Tune", document);
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    window = static_cast<TMDIChild*>(document->window);
  }

  // Saves the window's document under the name the dialog is given; true when the save succeeded.
  bool SaveUnder(const std::string& path) {
    choices = {path};
    boxes.clear();
    return window->SaveAs();
  }

  // A character device of the memory driver (3: null, 7: full): a node of the test's own as root,
  // otherwise a link to the system's.
  std::string Device(const std::string& name, unsigned minor) {
    const std::string node = dir / name;
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
      EXPECT_EQ(::symlink(minor == 3 ? "/dev/null" : "/dev/full", node.c_str()), 0);
    }
    return node;
  }

  static mode_t KindOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  }

  TMDIChild* window = nullptr;
};

TEST_F(SavesOntoLinksPipesAndDevicesTest, ALinkAPipeAndADeviceStayWhatTheyWere) {
  ASSERT_TRUE(SaveUnder(dir / "plain.mid"));
  const auto notes = ReadMidiNotes(dir / "plain.mid");
  ASSERT_EQ(notes.size(), 2u);

  rztest::WriteFileText(dir / "real.mid", "old");
  ASSERT_EQ(::symlink("real.mid", (dir / "link.mid").c_str()), 0);
  EXPECT_TRUE(SaveUnder(dir / "link.mid"));
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(KindOf(dir / "link.mid"), mode_t(S_IFLNK)) << "the link was replaced by a file";
  EXPECT_EQ(ReadMidiNotes(dir / "real.mid"), notes);

  const std::string fifo = dir / "pipe.mid";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  rztest::FifoReader reader(fifo);
  EXPECT_TRUE(SaveUnder(fifo));
  rztest::WriteFileText(dir / "piped.mid", reader.Finish());
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(KindOf(fifo), mode_t(S_IFIFO)) << "the pipe was replaced by a file";
  EXPECT_EQ(ReadMidiNotes(dir / "piped.mid"), notes);

  const std::string node = Device("null.mid", 3);
  const mode_t kind = KindOf(node);
  EXPECT_TRUE(SaveUnder(node));
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(KindOf(node), kind);
  struct stat st {};
  ASSERT_EQ(::stat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a file";
}

TEST_F(SavesOntoLinksPipesAndDevicesTest, AnAudioSaveThroughALinkWritesTheLinkedFile) {
  MakeTone(dir / "take.wav", 0.5, 44100);
  OpenFile(dir / "take.wav");
  Pump();
  TMDIChild* audio = GetQUILState()->GetSourceWaveWindow();
  ASSERT_NE(audio, nullptr);
  choices = {std::string(dir / "plain.wav")};
  ASSERT_TRUE(audio->SaveAs());
  const std::vector<uint8_t> expected = rztest::ReadFileBytes(dir / "plain.wav");
  ASSERT_GT(expected.size(), 44u);

  ASSERT_EQ(::mkdir((dir / "kept").c_str(), 0700), 0);
  rztest::WriteFileText(dir / "kept/real.wav", "old");
  ASSERT_EQ(::symlink("kept/real.wav", (dir / "link.wav").c_str()), 0);
  choices = {std::string(dir / "link.wav")};
  boxes.clear();
  EXPECT_TRUE(audio->SaveAs());
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(KindOf(dir / "link.wav"), mode_t(S_IFLNK)) << "the link was replaced by a file";
  EXPECT_EQ(rztest::ReadFileBytes(dir / "kept/real.wav"), expected);
}

TEST_F(SavesOntoLinksPipesAndDevicesTest, ARefusedSaveNamesTheFileAndTheSystemsReason) {
  ASSERT_EQ(::mkdir((dir / "folder.mid").c_str(), 0700), 0);
  rztest::WriteFileText(dir / "protected.mid", "kept");
  ASSERT_EQ(::chmod((dir / "protected.mid").c_str(), 0444), 0);
  const std::string full = Device("full.mid", 7);
  const std::string opening = "Не удается открыть файл <", forWriting = "> для записи.\n";
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {dir / "folder.mid", opening + (dir / "folder.mid") + forWriting + std::strerror(EISDIR)},
      {dir / "none/x.mid", opening + (dir / "none/x.mid") + forWriting + std::strerror(ENOENT)},
      {dir / "protected.mid", opening + (dir / "protected.mid") + forWriting + std::strerror(EACCES)},
      {full, "Запись файла <" + full + "> не удалась.\n" + std::strerror(ENOSPC)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(SaveUnder(c.path));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ошибка записи MIDI-файла");
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_FALSE(window->Document()->saved);
  }
  EXPECT_EQ(KindOf(dir / "folder.mid"), mode_t(S_IFDIR));
  EXPECT_EQ(rztest::ReadFileText(dir / "protected.mid"), "kept");
}

}  // namespace
