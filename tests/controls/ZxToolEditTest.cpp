// The folder edit as the options dialog places it (no typing, the browser behind its button) and the path
// routines it stands on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "controls/ZxFileUtil.h"
#include "controls/ZxToolEdit.h"
#include "platform/forms/Application.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;

void Key(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
}

class DirectoryEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    controlstest::EnsureApplication();
    window = std::make_unique<QWidget>();
    edit = new TDirectoryEdit(window.get());
    edit->DialogKind = dkWin32;
    edit->DialogText = "Указать директорию для временных файлов";
    edit->SetDirectInput(false);
    edit->SetButtonWidth(25);
    edit->resize(300, 24);
    window->show();
    edit->OnChange = [this] { ++changes; };
    SetFolderBrowserScript([this](const TFolderBrowseRequest& r) -> std::optional<std::string> {
      requests.push_back(r);
      return answer;
    });
  }
  void TearDown() override { SetFolderBrowserScript(nullptr); }

  std::unique_ptr<QWidget> window;
  TDirectoryEdit* edit = nullptr;
  std::vector<TFolderBrowseRequest> requests;
  std::optional<std::string> answer;
  int changes = 0;
  rztest::TempDir dir;
};

TEST_F(DirectoryEditTest, WithoutDirectInputOnlyCodeAndTheBrowserChangeTheText) {
  edit->SetText("/tmp");
  EXPECT_EQ(edit->Text(), "/tmp");
  edit->setFocus();
  edit->setCursorPosition(4);
  Key(edit, Qt::Key_X, "x");
  Key(edit, Qt::Key_Backspace, QString(QChar(8)));
  QApplication::clipboard()->setText("/etc");
  Key(edit, Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), "/tmp");
  edit->SelectAll();
  EXPECT_FALSE(edit->hasSelectedText());

  // The button: the browser opens at the text's folder; OK replaces the text.
  const std::string chosen = dir / "chosen";
  std::filesystem::create_directories(chosen);
  answer = chosen + "/";
  changes = 0;
  edit->Button()->click();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].folder, "/tmp");
  EXPECT_EQ(requests[0].title, "Указать директорию для временных файлов");
  EXPECT_FALSE(requests[0].platformDialog);
  EXPECT_EQ(edit->Text(), chosen);  // no trailing separator
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(edit->InitialDir, chosen);
  // Cancel leaves the text.
  answer.reset();
  edit->DoClick();
  EXPECT_EQ(edit->Text(), chosen);
}

TEST_F(DirectoryEditTest, AnEmptyOrMissingFolderOpensTheBrowserAtTheRootAndAltDownPressesTheButton) {
  answer.reset();
  edit->SetText("");
  edit->setFocus();
  Key(edit, Qt::Key_Down, QString(), Qt::AltModifier);
  edit->SetText(dir / "no such folder");
  Key(edit, Qt::Key_Down, QString(), Qt::AltModifier);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].folder, "/");
  EXPECT_EQ(requests[1].folder, "/");
  // A read-only edit does nothing at the button.
  edit->SetReadOnly(true);
  edit->DoClick();
  EXPECT_EQ(requests.size(), 2u);
}

TEST_F(DirectoryEditTest, SeveralFoldersAreJoinedAndDroppedFilesGiveTheirFolder) {
  edit->MultipleDirs = true;
  edit->SetText("/usr");
  answer = "/tmp";
  edit->DoClick();
  EXPECT_EQ(edit->Text(), "/usr;/tmp");
  EXPECT_EQ(edit->GetLongName(), "/usr;/tmp");
  // The selected folder gives way to the chosen one, also behind a name of letters beyond ASCII.
  const std::string data = dir / "data";
  std::filesystem::create_directories(data);
  const std::string before = data + "/папка;";
  edit->SetText(before + "/usr");
  edit->setSelection(int(QString::fromStdString(before).size()), 4);
  ASSERT_EQ(edit->selectedText().toStdString(), "/usr");
  answer = data;
  edit->DoClick();
  EXPECT_EQ(edit->Text(), before + ";" + data);
  const std::string file = dir / "a.wav";
  rztest::WriteFileText(file, "x");
  edit->MultipleDirs = false;
  edit->DropFiles({file, "/etc"});
  EXPECT_EQ(edit->Text(), dir.path() + "/");
}

// The folder browser's own dialog: OnInitialized runs once it is shown, a help context gives it a Help button
// that asks the application for that help, and each new selection fires OnSelChanged with its folder.
TEST(FileUtil, TheFolderBrowserTellsItsDialogsEvents) {
  controlstest::EnsureApplication();
  rztest::TempDir dir;
  const std::string sub = dir / "sub";
  std::filesystem::create_directories(sub);
  std::vector<intptr_t> helpAsked;
  forms::Application().SetOnHelp([&](int, intptr_t data, bool&) {
    helpAsked.push_back(data);
    return true;
  });
  TBrowseFolderDlg browser;
  browser.FolderName = dir.path();
  browser.HelpContext = 10640;
  bool shownAtInit = false;
  std::string helpCaption;
  std::vector<std::string> selections;
  browser.OnSelChanged = [&] { selections.push_back(browser.SelectedName()); };
  browser.OnInitialized = [&] {
    auto* dialog = qobject_cast<QFileDialog*>(browser.Dialog());
    ASSERT_NE(dialog, nullptr);
    shownAtInit = dialog->isVisible();
    if (auto* help = dialog->findChild<QPushButton*>("help")) {
      helpCaption = help->text().toStdString();
      help->click();
    }
    // The dialog reports new selections as the user moves in it.
    emit dialog->currentChanged(QString::fromStdString(sub));
    emit dialog->currentChanged(QString::fromStdString(dir / "no such folder"));
    dialog->reject();
  };
  EXPECT_FALSE(browser.Execute());
  forms::Application().SetOnHelp(nullptr);
  EXPECT_TRUE(shownAtInit);
  EXPECT_EQ(helpCaption, "&Help");
  EXPECT_EQ(helpAsked, std::vector<intptr_t>{10640});
  EXPECT_EQ(selections, (std::vector<std::string>{sub, ""}));
  EXPECT_EQ(browser.Dialog(), nullptr);
}

TEST(FileUtil, PathRoutines) {
  struct Case {
    const char* in;
    const char* normal;
    const char* removed;
  } cases[] = {{"", "", ""}, {"/", "/", "/"}, {"/tmp", "/tmp/", "/tmp"}, {"/tmp/", "/tmp/", "/tmp"}};
  for (const Case& c : cases) {
    EXPECT_EQ(NormalDir(c.in), c.normal) << c.in;
    EXPECT_EQ(RemoveBackSlash(c.in), c.removed) << c.in;
  }
  EXPECT_TRUE(DirExists("/tmp"));
  EXPECT_FALSE(DirExists("/etc/passwd"));
  EXPECT_FALSE(DirExists(""));
  EXPECT_TRUE(ValidFileName("a b.wav"));
  for (const char* bad : {"", "a|b", "a<b", "a>b", "a\"b", "a[b", "a]b"}) EXPECT_FALSE(ValidFileName(bad)) << bad;
  rztest::TempDir dir;
  const std::string deep = dir / "a/b/c";
  ForceDirectories(deep + "/");
  EXPECT_TRUE(DirExists(deep));
  EXPECT_EQ(ShortToLongFileName(deep), "c");
  EXPECT_EQ(ShortToLongFileName(dir / "none"), "");
  EXPECT_EQ(GetFileSize(deep), -1);
  rztest::WriteFileText(dir / "f", "12345");
  EXPECT_EQ(GetFileSize(dir / "f"), 5);
}

}  // namespace
