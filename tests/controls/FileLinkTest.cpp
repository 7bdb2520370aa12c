// Links to files in the special folders: desktop entries in the XDG folders that stand for them, checked
// by desktop-file-validate, launched by gio (which reads the Exec line as the desktop does) and read back
// by Python's URL decoding.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "controls/FormUtils.h"
#include "controls/ZxFileLink.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/ScopedEnvironment.h"
#include "tests/support/ForeignLink.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;
using rztest::ShellQuote;

// A home of its own: the configuration and data folders in it, the desktop named by user-dirs.dirs.
struct Home {
  rztest::TempDir dir;
  controlstest::ScopedEnvironment env;
  Home() {
    controlstest::EnsureApplication();
    env.Set("HOME", dir.path());
    env.Set("XDG_CONFIG_HOME", dir / "config");
    env.Set("XDG_DATA_HOME", dir / "data");
    rztest::Run("mkdir -p " + ShellQuote(dir / "config"));
    rztest::WriteFileText(dir / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
  }
};

std::string Validate(const std::string& path) {
  const auto r = rztest::Run("desktop-file-validate " + ShellQuote(path));
  return r.status == 0 ? r.output : "exit " + std::to_string(r.status) + ": " + r.output;
}

TEST(FileLinks, EachSpecialFolderHasItsXdgFolder) {
  Home home;
  const struct {
    int folder;
    std::string path;
  } cases[] = {
      {CSIDL_DESKTOP, home.dir / "Рабочий стол"},
      {CSIDL_DESKTOPDIRECTORY, home.dir / "Рабочий стол"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, home.dir / "Рабочий стол"},
      {CSIDL_PROGRAMS, home.dir / "data/applications"},
      {CSIDL_STARTMENU, home.dir / "data/applications"},
      {CSIDL_COMMON_PROGRAMS, home.dir / "data/applications"},
      {CSIDL_STARTUP, home.dir / "config/autostart"},
      {CSIDL_COMMON_STARTUP, home.dir / "config/autostart"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpecialFolderPath(c.folder), c.path) << c.folder;
  // Folders with nothing to stand for them here: the drives, the network, the recycle bin, fonts.
  for (int folder : {0x0011, 0x0012, 0x000A, 0x0014}) {
    EXPECT_THROW(SpecialFolderPath(folder), EOSError) << folder;
    EXPECT_THROW(CreateFileLink(home.dir / "x", "x", folder), EOSError) << folder;
    EXPECT_THROW(DeleteFileLink("x", folder), EOSError) << folder;
  }
}

TEST(FileLinks, AProgramsLinkStartsItFromEveryFolderAndGoesAgain) {
  Home home;
  // A program whose name holds what an Exec line must quote: a blank, a dollar, a quote, a backslash.
  const std::string program = home.dir / "bin/ro zaru $x \\ \"pro\"";
  rztest::Run("mkdir -p " + ShellQuote(home.dir / "bin"));
  rztest::WriteFileText(program, "#!/bin/sh\necho \"$0\" > " + ShellQuote(home.dir / "started") + "\n");
  chmod(program.c_str(), 0755);
  for (int folder : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS, CSIDL_STARTUP}) {
    SCOPED_TRACE(folder);
    CreateFileLink(program, "RO-ZARU Pro", folder);
    const std::string link = SpecialFolderPath(folder) + "/RO-ZARU Pro.desktop";
    ASSERT_TRUE(rztest::FileExists(link));
    EXPECT_EQ(Validate(link), "");
    EXPECT_EQ(FileLinkPath("RO-ZARU Pro", folder), link);
    const std::string text = rztest::ReadFileText(link);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=RO-ZARU Pro\n"), std::string::npos) << text;
    // gio starts the program as the desktop would: the Exec line names it exactly.
    unlink((home.dir / "started").c_str());
    const auto launched = rztest::Run("timeout 20 gio launch " + ShellQuote(link));
    ASSERT_EQ(launched.status, 0) << launched.output;
    ASSERT_TRUE(controlstest::PumpUntil([&] { return rztest::ReadFileText(home.dir / "started").size() > 0; }));
    EXPECT_EQ(rztest::ReadFileText(home.dir / "started"), program + "\n");
    DeleteFileLink("RO-ZARU Pro", folder);
    EXPECT_FALSE(rztest::FileExists(link));
    EXPECT_NO_THROW(DeleteFileLink("RO-ZARU Pro", folder));  // nothing left to delete
  }
}

TEST(FileLinks, APercentInAProgramsNameIsNoFieldCode) {
  Home home;
  // GLib looks for the program before it expands "%%", so gio cannot start this one; the validator checks
  // that no lone "%" makes a field code of it.
  const std::string program = home.dir / "50% mix %f";
  rztest::WriteFileText(program, "#!/bin/sh\n");
  chmod(program.c_str(), 0755);
  CreateFileLink(program, "Mix", CSIDL_STARTUP);
  const std::string link = home.dir / "config/autostart/Mix.desktop";
  EXPECT_EQ(Validate(link), "");
  EXPECT_NE(rztest::ReadFileText(link).find("50%% mix %%f"), std::string::npos) << rztest::ReadFileText(link);
}

TEST(FileLinks, ADocumentsLinkOpensItsUrlAndALinkMayGoIntoAGroup) {
  Home home;
  const std::string song = home.dir / "music/Песня 50%#1.mid";
  rztest::Run("mkdir -p " + ShellQuote(home.dir / "music"));
  rztest::WriteFileText(song, "MThd");
  CreateFileLink(song, "RO-ZARU/Песня", CSIDL_PROGRAMS);
  const std::string link = home.dir / "data/applications/RO-ZARU/Песня.desktop";
  ASSERT_TRUE(rztest::FileExists(link));
  EXPECT_EQ(Validate(link), "");
  const std::string text = rztest::ReadFileText(link);
  EXPECT_NE(text.find("Type=Link\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=Песня\n"), std::string::npos) << text;
  // Python decodes the URL back into the file's name.
  const auto url = rztest::Run(std::string(rztest::Python()) +
                               " -c 'import sys,configparser,urllib.parse; c=configparser.RawConfigParser(); "
                               "c.optionxform=str; c.read(sys.argv[1], encoding=\"utf-8\"); "
                               "u=urllib.parse.urlparse(c[\"Desktop Entry\"][\"URL\"]); "
                               "print(u.scheme, urllib.parse.unquote(u.path), end=\"\")' " +
                               ShellQuote(link));
  EXPECT_EQ(url.output, "file " + song);
  DeleteFileLink("RO-ZARU/Песня", CSIDL_PROGRAMS);
  EXPECT_FALSE(rztest::FileExists(link));
}

TEST(FileLinks, AFolderThatCannotBeWrittenRaises) {
  Home home;
  rztest::Run("mkdir -p " + ShellQuote(home.dir / "data") + " && touch " + ShellQuote(home.dir / "data/applications"));
  // The applications folder's name is taken by a file: nothing can go in.
  EXPECT_THROW(CreateFileLink(home.dir / "x", "x", CSIDL_PROGRAMS), EOSError);
}

}  // namespace

namespace {

// A link's entry is saved as every file of the program: another user's symbolic link in its folder, when
// that folder is shared (sticky, writable by everyone), is not followed and the file it leads to stays.
TEST(FileLinks, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  Home home;
  ASSERT_EQ(::mkdir((home.dir / "data").c_str(), 0700), 0);
  const rztest::ForeignLinkTrap trap(home.dir / "data/applications", "Trap.desktop", home.dir / "secret");
  if (!trap.Ready()) GTEST_SKIP() << "giving a link to another user needs root";
  EXPECT_THROW(CreateFileLink(home.dir / "x", "Trap", CSIDL_PROGRAMS), EOSError);
  EXPECT_TRUE(trap.Untouched());
}

}  // namespace
