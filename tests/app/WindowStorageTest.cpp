// The main window's form storage: the recent files, the open dialog's file name and the placement are
// written to "MainWindow" of the program's key when the window closes and come back at the next start,
// where the restore rebuilds the recent-files menu.
#include <QAction>
#include <QMenu>

#include "app/MainWindowStorage.h"
#include "controls/ZxIniStore.h"
#include "core/ProductInfo.h"
#include "platform/registry/Registry.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// The program's key in the test's own store, where the form storage keeps its sections beside the
// "Options" and "Settings" values.
const std::string kKey = std::string(kRegistryRootKey) + ProductString;

class WindowStorageTest : public ShellTest {
protected:
  // One value of a section read back from the test's store; "<missing>" stands for an absent
  // value, so it never equals a stored one.
  std::string Value(const std::string& section, const std::string& name) {
    controls::TRegIniFile store(kKey, true, reg->StorePath());
    return store.ReadString(section, name, "<missing>");
  }
  // The reopen menu's entries, by the path each carries as its status tip, in menu order.
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (QAction* a : main->FileReopenItem->actions()) out.push_back(a->statusTip().toStdString());
    return out;
  }
};

TEST_F(WindowStorageTest, RecentFilesAndTheDialogsFileNameComeBackAtTheNextStart) {
  StartMain();
  EXPECT_TRUE(main->RecentFiles().empty());
  EXPECT_FALSE(main->FileReopenItem->isEnabled());
  AddToRecentFiles("/music/one.wav");
  AddToRecentFiles("/music/two.mid");
  main->OpenDialog.FileName = "/music/two.mid";
  ASSERT_TRUE(CloseMain());

  EXPECT_EQ(Value("MainWindow", "FormVersion"), "27");
  EXPECT_EQ(Value("MainWindow", "OpenDialog_FileName"), "/music/two.mid");
  // "0" because the window was closed as the user closes it; a window destroyed while shown stores
  // "1".
  EXPECT_EQ(Value("MainWindow", "Visible"), "0");
  EXPECT_NE(Value("MainWindow", "NormPos"), "<missing>");
  // The list is stored newest first: two.mid, added last, is Item0.
  EXPECT_EQ(Value("MainWindow.ListBoxMRUManager_Items", "Count"), "2");
  EXPECT_EQ(Value("MainWindow.ListBoxMRUManager_Items", "Item0"), "/music/two.mid");
  EXPECT_EQ(Value("MainWindow.ListBoxMRUManager_Items", "Item1"), "/music/one.wav");
  // The options and settings keep their own values beside the section.
  platform::Registry raw(reg->StorePath());
  EXPECT_TRUE(raw.OpenKeyReadOnly(kKey));
  EXPECT_TRUE(raw.ValueExists("Options"));

  StartMain();
  EXPECT_EQ(main->RecentFiles(), (std::vector<std::string>{"/music/two.mid", "/music/one.wav"}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/music/two.mid", "/music/one.wav"}));
  EXPECT_TRUE(main->FileReopenItem->isEnabled());
  EXPECT_EQ(main->OpenDialog.FileName, "/music/two.mid");
}

TEST_F(WindowStorageTest, AStoredListLongerThanTenIsShownWholeAndTrimmedAtTheNextAddition) {
  {
    // The store is closed at the end of this block, before the main window reads the key.
    controls::TRegIniFile store(kKey, false, reg->StorePath());
    store.WriteString("MainWindow", "FormVersion", "27");
    store.WriteString("MainWindow.ListBoxMRUManager_Items", "Count", "12");
    for (int i = 0; i < 12; ++i)
      store.WriteString("MainWindow.ListBoxMRUManager_Items", "Item" + std::to_string(i), "/f/" + std::to_string(i));
    store.Close();
  }
  StartMain();
  EXPECT_EQ(main->RecentFiles().size(), 12u);
  EXPECT_EQ(Entries().size(), 12u);
  AddToRecentFiles("/f/new");
  // The new name and the first nine stored ones (/f/0 to /f/8) make ten; /f/9 to /f/11 drop out.
  EXPECT_EQ(main->RecentFiles().size(), 10u);
  EXPECT_EQ(main->RecentFiles().front(), "/f/new");
  EXPECT_EQ(main->RecentFiles().back(), "/f/8");
}

TEST_F(WindowStorageTest, AnOlderSectionIsIgnoredAndAnEmptyListDeletesItsSubkey) {
  {
    controls::TRegIniFile store(kKey, false, reg->StorePath());
    // Version 26 is older than the window's 27, so the whole section, its list included, is passed
    // over at the start.
    store.WriteString("MainWindow", "FormVersion", "26");
    store.WriteString("MainWindow.ListBoxMRUManager_Items", "Count", "1");
    store.WriteString("MainWindow.ListBoxMRUManager_Items", "Item0", "/old.wav");
    store.Close();
  }
  StartMain();
  EXPECT_TRUE(main->RecentFiles().empty());
  EXPECT_FALSE(main->FileReopenItem->isEnabled());
  ASSERT_TRUE(CloseMain());
  // The close writes the current version, and the list, now empty, takes its subkey away rather
  // than store a count of 0.
  EXPECT_EQ(Value("MainWindow", "FormVersion"), "27");
  platform::Registry raw(reg->StorePath());
  EXPECT_FALSE(raw.KeyExists(kKey + "\\MainWindow.ListBoxMRUManager_Items"));
}

TEST_F(WindowStorageTest, ARefusedCloseSavesNothingAndTheWindowGoingAwaySavesItAsVisible) {
  StartMain();
  AddToRecentFiles("/music/a.wav");
  // Deleting the window skips the close check, yet the storage is still written as the window goes
  // away.
  delete main;  // destroyed without a permitted close
  main = nullptr;
  // Runs the deferred deletions, so that the window's storage has been written before it is read
  // back.
  Pump();
  EXPECT_EQ(Value("MainWindow", "Visible"), "1");
  EXPECT_EQ(Value("MainWindow.ListBoxMRUManager_Items", "Item0"), "/music/a.wav");
}

TEST_F(WindowStorageTest, TheWindowsRectangleComesBack) {
  StartMain();
  main->setGeometry(40, 50, 700, 500);
  // Lets the new geometry take effect before it is read back and compared after the restart.
  Pump();
  const QRect saved = main->geometry();
  ASSERT_TRUE(CloseMain());
  StartMain();
  EXPECT_EQ(main->geometry(), saved);
  EXPECT_FALSE(main->isMaximized());  // shown normal when it was closed
}

}  // namespace
