// The folder edit as the options dialog places it (no typing, the browser behind its button) and the path
// routines it stands on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "controls/ZxFileUtil.h"
#include "controls/ZxToolEdit.h"
#include "platform/forms/Application.h"
#include "platform/forms/SysColors.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;

void PressKey(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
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
  PressKey(edit, Qt::Key_X, "x");
  PressKey(edit, Qt::Key_Backspace, QString(QChar(8)));
  QApplication::clipboard()->setText("/etc");
  PressKey(edit, Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), "/tmp");
  edit->SelectAll();
  EXPECT_FALSE(edit->hasSelectedText());

  // The button: the browser opens at the text's folder; OK replaces the text.
  const std::string chosen = dir / "chosen";
  std::filesystem::create_directories(chosen);
  answer = chosen + "/";
  changes = 0;
  edit->Button()->ButtonClick();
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
  PressKey(edit, Qt::Key_Down, QString(), Qt::AltModifier);
  edit->SetText(dir / "no such folder");
  PressKey(edit, Qt::Key_Down, QString(), Qt::AltModifier);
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
// The edit's button is the library's speed button: it draws the folder glyph with its two left lines while up
// and clicks the edit's action when the mouse is released on it.
TEST_F(DirectoryEditTest, TheButtonIsASpeedButtonWithTheEditsGlyph) {
  TEditButton* button = edit->Button();
  ASSERT_EQ(button->width(), 25);
  const QImage up = button->PaintToImage();
  EXPECT_EQ(up.pixel(0, 5) & 0xFFFFFF, forms::ColorToQRgb(forms::clBtnFace) & 0xFFFFFF);
  EXPECT_EQ(up.pixel(1, 5) & 0xFFFFFF, forms::ColorToQRgb(forms::clBtnHighlight) & 0xFFFFFF);
  int yellow = 0;  // the folder's body
  for (int y = 0; y < up.height(); ++y)
    for (int x = 0; x < up.width(); ++x) yellow += (up.pixel(x, y) & 0xFFFFFF) == (qRgb(255, 255, 128) & 0xFFFFFF);
  EXPECT_GT(yellow, 50);
  answer.reset();
  controlstest::Press(button, {10, 10});
  EXPECT_EQ(button->FState(), rbsDown);
  const QImage pressed = button->PaintToImage();
  EXPECT_NE(pressed.pixel(1, 5) & 0xFFFFFF, forms::ColorToQRgb(forms::clBtnHighlight) & 0xFFFFFF);
  EXPECT_TRUE(requests.empty());
  controlstest::Release(button, {10, 10});
  EXPECT_EQ(requests.size(), 1u);
}

// An edit made too low takes the height its text needs.
TEST_F(DirectoryEditTest, AnEditTooLowTakesItsMinimumHeight) {
  const int minimum = std::min(QFontMetrics(QApplication::font()).height(), QFontMetrics(edit->font()).height()) + 5;
  EXPECT_EQ(edit->MinHeight(), minimum);
  edit->resize(300, 4);
  EXPECT_EQ(edit->height(), minimum);
}

// The painting routine puts the text where its alignment says, left of the button when right-aligned.
TEST_F(DirectoryEditTest, PaintComboEditPlacesTheTextByItsAlignment) {
  EXPECT_EQ(EditorTextMargins(edit), QPoint(1 + edit->textMargins().left(), 1));
  QImage image(edit->size(), QImage::Format_RGB32);
  auto inkColumns = [&](Qt::Alignment alignment) {
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_TRUE(PaintComboEdit(edit, "/tmp", alignment, false, painter));
    painter.end();
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 128) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return std::pair{first, last};
  };
  const auto left = inkColumns(Qt::AlignLeft);
  const auto right = inkColumns(Qt::AlignRight);
  const auto centre = inkColumns(Qt::AlignHCenter);
  EXPECT_LE(left.first, EditorTextMargins(edit).x() + 2);
  EXPECT_LT(right.second, 300 - 25);
  EXPECT_GT(right.second, 300 - 25 - 1 - EditorTextMargins(edit).x() - 4);
  EXPECT_GT(centre.first, left.first + 50);
  EXPECT_LT(centre.second, right.second - 50);
  QPainter painter(&image);
  EXPECT_FALSE(PaintComboEdit(edit, "/tmp", Qt::AlignLeft, true, painter));
}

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
