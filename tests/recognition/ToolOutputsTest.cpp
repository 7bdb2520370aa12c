// The tools' outputs that are not plain files, for every tool that saves (rz-decode, rz-midi, rz-transcribe
// and its --gs, rz-gif): a device or a named pipe is written in place and stays what it was, its reader getting
// what a plain file would have held; a directory is refused with the path and the system's reason; a link
// keeps leading to the file, which holds the new output; a failed open or write names the path and tells
// the system's reason on the next line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "tests/recognition/StageTestAudio.h"
#include "tests/support/FifoReader.h"
#include "tests/support/ForeignLink.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::ShellQuote;

struct SavingTool {
  const char* name;
  std::function<std::string(const std::string& out)> arguments;  // the command line writing to out
};

class ToolOutputsTest : public ::testing::Test {
protected:
  void SetUp() override {
    stagetest::WriteWav(dir / "in.wav", stagetest::Melody({0, 57, 64, 0}, 0.3));
    rztest::WriteFileText(dir / "make.py",
                          "import mido, sys\n"
                          "m = mido.MidiFile(); t = mido.MidiTrack(); m.tracks.append(t)\n"
                          "for k in (60, 64):\n"
                          "  t.append(mido.Message('note_on', note=k, velocity=90, time=0))\n"
                          "  t.append(mido.Message('note_off', note=k, velocity=0, time=240))\n"
                          "m.save(sys.argv[1])\n");
    ASSERT_EQ(rztest::Run(std::string(rztest::Python()) + " " + ShellQuote(dir / "make.py") + " " +
                          ShellQuote(dir / "in.mid"))
                  .status,
              0);
    ASSERT_EQ(rztest::Run("/usr/bin/convert -size 5x3 xc:teal -fill red -draw 'point 1,1' " + ShellQuote("gif:" + (dir / "in.gif")))
                  .status,
              0);
  }

  std::vector<SavingTool> Tools() const {
    const std::string wav = ShellQuote(dir / "in.wav"), mid = ShellQuote(dir / "in.mid"), gif = ShellQuote(dir / "in.gif");
    const std::string folder = dir.path();
    auto path = [](const char* name) { return ShellQuote(rztest::ToolPath(name)) + " "; };
    // The notes of the --gs road go beside the test's files, whatever the GS output is, into a MIDI file
    // (a name whose extension names nothing rz-transcribe writes would be refused before the GS is tried).
    auto notes = [folder](const std::string& out) {
      return ShellQuote(folder + "/notes-of-" + out.substr(out.rfind('/') + 1) + ".mid");
    };
    return {
        {"rz-decode", [=](const std::string& out) { return path("rz-decode") + wav + " " + ShellQuote(out); }},
        {"rz-midi", [=](const std::string& out) { return path("rz-midi") + mid + " " + ShellQuote(out); }},
        {"rz-transcribe", [=](const std::string& out) { return path("rz-transcribe") + wav + " " + ShellQuote(out); }},
        {"rz-transcribe --gs",
         [=](const std::string& out) {
           return path("rz-transcribe") + wav + " " + notes(out) + " --gs " + ShellQuote(out);
         }},
        {"rz-gif", [=](const std::string& out) { return path("rz-gif") + gif + " " + ShellQuote(out); }},
    };
  }

  static mode_t TypeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  }

  // A character device of the memory driver (3: null, 7: full) under the test's own name: a node of its
  // own as root, otherwise a link to the system's.
  std::string MakeDevice(const std::string& name, unsigned minor) {
    const std::string node = dir / name;
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
      EXPECT_EQ(::symlink(minor == 3 ? "/dev/null" : "/dev/full", node.c_str()), 0);
    }
    return node;
  }
  // The device is still that device, and its name still what it was (a node or a link).
  static void ExpectDevice(const std::string& node, unsigned minor) {
    struct stat st {};
    ASSERT_EQ(::stat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << node << " was replaced";
    EXPECT_EQ(st.st_rdev, makedev(1, minor));
    EXPECT_TRUE(TypeOf(node) == S_IFCHR || TypeOf(node) == S_IFLNK);
  }

  rztest::TempDir dir;
};

TEST_F(ToolOutputsTest, DevicesAndPipesAreWrittenInPlaceAndStaySo) {
  int i = 0;
  for (const SavingTool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const std::string n = std::to_string(i++);
    const rztest::RunResult plain = rztest::Run(tool.arguments(dir / ("plain-" + n)));
    ASSERT_EQ(plain.status, 0) << plain.output;
    const std::vector<uint8_t> expected = rztest::ReadFileBytes(dir / ("plain-" + n));
    ASSERT_FALSE(expected.empty());

    const std::string node = MakeDevice("null-" + n, 3);
    const rztest::RunResult written = rztest::Run(tool.arguments(node));
    EXPECT_EQ(written.status, 0) << written.output;
    ExpectDevice(node, 3);

    const std::string fifo = dir / ("pipe-" + n);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    rztest::FifoReader reader(fifo);
    const rztest::RunResult r = rztest::Run(tool.arguments(fifo));
    const std::string got = reader.Finish();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(TypeOf(fifo), mode_t(S_IFIFO)) << "the pipe was replaced";
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), expected) << "the reader got what a file holds";
  }
  // The use that a pipe makes possible: the WAV straight into the next program. (The standard output by
  // the name /dev/stdout leads to: a tool that replaced its output would fail to make its new file in
  // /proc, where /dev/stdout itself would be replaced.)
  const rztest::RunResult piped = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " +
                                              ShellQuote(dir / "in.wav") + " /proc/self/fd/1 | cat > " +
                                              ShellQuote(dir / "piped.wav"));
  EXPECT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(rztest::ReadFileBytes(dir / "piped.wav"), rztest::ReadFileBytes(dir / "plain-0"));
}

TEST_F(ToolOutputsTest, ALinkKeepsLeadingToTheFileThatHoldsTheNewOutput) {
  int i = 0;
  for (const SavingTool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const std::string n = std::to_string(i++);
    ASSERT_EQ(rztest::Run(tool.arguments(dir / ("plain-" + n))).status, 0);
    const std::string real = dir / ("real-" + n), link = dir / ("link-" + n);
    rztest::WriteFileText(real, "old");
    ASSERT_EQ(::symlink(("real-" + n).c_str(), link.c_str()), 0);
    const rztest::RunResult r = rztest::Run(tool.arguments(link));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(TypeOf(link), mode_t(S_IFLNK)) << "the link was replaced by a file";
    EXPECT_EQ(rztest::ReadFileBytes(real), rztest::ReadFileBytes(dir / ("plain-" + n)));
  }
}

// Each refusal names the output and gives the system's reason on the line below; exit status 1, and the
// output is as it was.
TEST_F(ToolOutputsTest, RefusedOutputsAreNamedWithTheSystemsReason) {
  int i = 0;
  for (const SavingTool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const std::string n = std::to_string(i++);
    const std::string folder = dir / ("folder-" + n), full = MakeDevice("full-" + n, 7);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const struct {
      std::string out;
      int reason;
    } cases[] = {
        {folder, EISDIR}, {dir / "no/such/folder/out", ENOENT}, {full, ENOSPC},  // a device that is always full
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.out);
      const rztest::RunResult r = rztest::Run(tool.arguments(c.out));
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_NE(r.output.find("<" + c.out + ">"), std::string::npos) << r.output;
      EXPECT_NE(r.output.find(".\n" + std::string(std::strerror(c.reason)) + "\n"), std::string::npos) << r.output;
    }
    EXPECT_EQ(TypeOf(folder), mode_t(S_IFDIR));
    EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(folder)).output, "");
    ExpectDevice(full, 7);
  }
}

// An output whose extension names another kind of file than the tool writes is refused before anything is
// read or written (status 2, nothing made), with what the tool writes; a name without an extension is
// written as before.
TEST_F(ToolOutputsTest, AnOutputNamedAsAnotherKindIsRefusedWithWhatTheToolWrites) {
  const std::string wav = ShellQuote(dir / "in.wav"), mid = ShellQuote(dir / "in.mid");
  const struct {
    std::string tool, input, out, message;
  } cases[] = {
      {"rz-decode", wav, "out.mp3", "Расширение «.mp3» выходного файла ничего не выбирает: rz-decode пишет только файлы WAV (.wav)."},
      {"rz-decode", wav, "out.FLAC", "Расширение «.flac» выходного файла ничего не выбирает"},
      {"rz-midi", mid, "out.txt", "Расширение «.txt» выходного файла ничего не выбирает: rz-midi пишет MIDI-файл (.mid, .midi) "
                                  "и ноты MusicXML (.musicxml, .mxl)."},
      {"rz-midi", mid, "out.xml", "Расширение «.xml» выходного файла ничего не выбирает"},
      {"rz-midi", mid, "out.wne", "Расширение «.wne» выходного файла ничего не выбирает"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.out);
    const rztest::RunResult r = rztest::Run(ShellQuote(rztest::ToolPath(c.tool.c_str())) + " " + c.input + " " +
                                            ShellQuote(dir / c.out) + " 2>&1");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << r.output;
    EXPECT_FALSE(rztest::FileExists(dir / c.out));
  }
  for (const auto& [tool, input, magic] : {std::tuple{"rz-decode", wav, "RIFF"}, {"rz-midi", mid, "MThd"}}) {
    SCOPED_TRACE(tool);
    const std::string out = dir / (std::string("plain-") + tool);
    EXPECT_EQ(rztest::Run(ShellQuote(rztest::ToolPath(tool)) + " " + input + " " + ShellQuote(out) + " 2>&1").status, 0);
    EXPECT_EQ(rztest::ReadFileText(out).substr(0, 4), magic);
  }
}

// Another user's link in a shared folder (/tmp) that leads to a file of the user who saves: every tool
// refuses it before anything is written, naming the link and why, and the file stays as it was.
TEST_F(ToolOutputsTest, AnotherUsersLinkInASharedFolderIsRefused) {
  const rztest::ForeignLinkTrap trap(dir, "trap.out");
  if (!trap.Ready()) GTEST_SKIP() << "giving a link to another user needs root";
  for (const SavingTool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const rztest::RunResult r = rztest::Run(tool.arguments(trap.Link()) + " 2>&1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("<" + trap.Link() + "> для записи.\n" + trap.Reason() + "\n"), std::string::npos) << r.output;
    EXPECT_TRUE(trap.Untouched());
  }
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(trap.Folder())).output, "trap.out\n");
}

}  // namespace

namespace {

// The output of every tool through its standard output, as the shell hands it over: a pipe, a file with
// other output before and after the tool's, a file opened for appending, one file that two runs share.
class StandardOutputTest : public ToolOutputsTest {
protected:
  // The tool's command line writing to /dev/stdout (for --gs: the GS there, the notes beside).
  std::string ToStandardOutput(const SavingTool& tool) const { return tool.arguments("/dev/stdout"); }
};

TEST_F(StandardOutputTest, TheBytesGoWhereTheStandardOutputStands) {
  int i = 0;
  for (const SavingTool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const std::string n = std::to_string(i++);
    const rztest::RunResult plain = rztest::Run(tool.arguments(dir / ("plain-" + n)));
    ASSERT_EQ(plain.status, 0) << plain.output;
    const std::vector<uint8_t> bytes = rztest::ReadFileBytes(dir / ("plain-" + n));
    const std::string data(bytes.begin(), bytes.end());
    const std::string command = ToStandardOutput(tool);
    const std::string out = ShellQuote(dir / ("out-" + n));

    // A pipe gets the file's bytes and nothing else (a summary goes to the standard error).
    rztest::RunResult r = rztest::Run(command + " 2>/dev/null | cat > " + out);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(rztest::ReadFileText(dir / ("out-" + n)), data) << "through a pipe";
    // A file with other output around the tool's keeps it all, in order.
    r = rztest::Run("{ echo before; " + command + "; echo after; } 2>/dev/null > " + out);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(rztest::ReadFileText(dir / ("out-" + n)), "before\n" + data + "after\n") << "with output around";
    // Appending keeps what the file held.
    rztest::WriteFileText(dir / ("out-" + n), "held before\n");
    r = rztest::Run(command + " 2>/dev/null >> " + out);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(rztest::ReadFileText(dir / ("out-" + n)), "held before\n" + data) << "appended";
    // Two runs on one standard output: one file after the other, and the file is still the shell's.
    r = rztest::Run("{ " + command + "; " + command + "; } 2>/dev/null > " + out);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(rztest::ReadFileText(dir / ("out-" + n)), data + data) << "two runs";
  }
  EXPECT_EQ(rztest::Run("ls " + ShellQuote(dir.path()) + " | grep -c deleted").output, "0\n");
}

// With the standard output closed the input may take its number, and /dev/stdout then leads to the input:
// it is refused before anything is written, with the output's write-error text and a reason, and the
// input stays as it was.
TEST_F(StandardOutputTest, AClosedStandardOutputNeverReplacesTheInput) {
  const std::string wav = dir / "in.wav", mid = dir / "in.mid", gif = dir / "in.gif";
  const std::vector<uint8_t> wavBefore = rztest::ReadFileBytes(wav), midBefore = rztest::ReadFileBytes(mid);
  const std::vector<uint8_t> gifBefore = rztest::ReadFileBytes(gif);
  for (const SavingTool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const rztest::RunResult r = rztest::Run(ToStandardOutput(tool) + " 2>&1 >&-");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Не удается открыть файл </dev/stdout> для записи."), std::string::npos) << r.output;
    EXPECT_EQ(rztest::ReadFileBytes(wav), wavBefore) << "the input was written";
    EXPECT_EQ(rztest::ReadFileBytes(mid), midBefore) << "the input was written";
    EXPECT_EQ(rztest::ReadFileBytes(gif), gifBefore) << "the input was written";
  }
}

// The unnamed file that takes the bytes of a pipe needs $TMPDIR: a missing one is named, not the output.
TEST_F(StandardOutputTest, AMissingSpoolFolderIsNamed) {
  const std::string missing = dir / "no-such-folder";
  for (const SavingTool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const rztest::RunResult r =
        rztest::Run("TMPDIR=" + ShellQuote(missing) + " " + ToStandardOutput(tool) + " 2>&1 >/dev/null | cat");
    EXPECT_NE(r.output.find("Не удается открыть файл <" + missing + "> для записи.\n" + std::strerror(ENOENT)),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("</dev/stdout>"), std::string::npos) << r.output;
  }
}

// Two outputs of one run onto one file that does not exist yet, by one name, another spelling or a link:
// refused before anything is written.
TEST_F(StandardOutputTest, TwoOutputsOntoOneNewFileAreRefused) {
  ASSERT_EQ(::symlink("linked.mid", (dir / "link.mid").c_str()), 0);
  const struct {
    std::string out, gs;
  } cases[] = {
      {dir / "x.mid", dir / "x.mid"},
      {dir / "y.mid", dir.path() + "/./y.mid"},
      {dir / "z.mid", dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + "/z.mid"},
      {dir / "linked.mid", dir / "link.mid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gs);
    const rztest::RunResult r = rztest::Run(ShellQuote(rztest::ToolPath("rz-transcribe")) + " " +
                                            ShellQuote(dir / "in.wav") + " " + ShellQuote(c.out) + " --gs " +
                                            ShellQuote(c.gs));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Не удается открыть файл <" + c.gs + "> для записи."), std::string::npos) << r.output;
    EXPECT_FALSE(rztest::FileExists(c.out));
  }
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(dir.path())).output, "in.gif\nin.mid\nin.wav\nlink.mid\nmake.py\n");
}

}  // namespace

namespace {

// rz-transcribe saves every output of a run or none: when the GS file cannot be saved (a closed descriptor,
// numbered above those the run opens itself; a read-only file system), the MIDI file is not written either, a file of that name keeps what it held,
// and nothing is left beside it; the same the other way round.
TEST_F(ToolOutputsTest, RzTranscribeSavesAllItsOutputsOrNone) {
  const std::string tool = ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + ShellQuote(dir / "in.wav") + " ";
  const std::string mountPoint = dir / "ro";
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
  const std::string readOnly = "unshare -m --propagation private sh -c " +
                               ShellQuote("mount -t tmpfs -o ro none " + ShellQuote(mountPoint) + " || exit 200; exec \"$0\" \"$@\"") + " ";
  const struct {
    const char* what;
    std::string prefix, mid, gs, kept;  // kept: the output that must stay as it was
    int reason;
  } cases[] = {
      {"a closed descriptor for the GS", "", dir / "tt.mid", "/dev/fd/9", dir / "tt.mid", EBADF},
      {"a closed descriptor for the MIDI file", "", "/dev/fd/9", dir / "tt.gs", dir / "tt.gs", EBADF},
      {"a new MIDI file and no GS", "", dir / "new.mid", "/dev/fd/9", dir / "new.mid", EBADF},
      {"the GS on a read-only file system", readOnly, dir / "tt.mid", mountPoint + "/tt.gs", dir / "tt.mid", EROFS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool existed = c.kept != dir / "new.mid";
    if (existed) rztest::WriteFileText(c.kept, "what the user had");
    const rztest::RunResult r =
        rztest::Run(c.prefix + tool + ShellQuote(c.mid) + " --gs " + ShellQuote(c.gs) + " 9>&- 2>&1");
    if (r.status == 200 || r.output.find("unshare:") != std::string::npos) {
      std::printf("skipped: a mount namespace of its own is not permitted here: %s\n", r.output.c_str());
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::strerror(c.reason)), std::string::npos) << r.output;
    if (existed)
      EXPECT_EQ(rztest::ReadFileText(c.kept), "what the user had");
    else
      EXPECT_FALSE(rztest::FileExists(c.kept));
    EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(dir.path()) + " | grep -c rz-save").output, "0\n");
  }
}

}  // namespace
