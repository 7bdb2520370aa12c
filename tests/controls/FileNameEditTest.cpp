// The file-name edit: names quoted and unquoted, refused names, dropped files with and without multiple
// selection, the dialog kept across a change of kind, and the button's dialog answered by a script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "controls/ZxFileNameEdit.h"
#include "platform/forms/FileDialog.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;

class FileNameEditTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
  void TearDown() override { forms::SetFileDialogScript(nullptr); }
};

TEST_F(FileNameEditTest, NamesWithBlanksAreQuotedAndRefusedNamesRaise) {
  TFilenameEdit edit;
  edit.SetFileName("/home/user/My Files/a.txt");
  EXPECT_EQ(edit.Text(), "\"/home/user/My Files/a.txt\"");
  EXPECT_EQ(edit.FileName(), "/home/user/My Files/a.txt");
  edit.SetFileName("/tmp/plain.txt");
  EXPECT_EQ(edit.Text(), "/tmp/plain.txt");
  edit.SetFileName("");
  EXPECT_EQ(edit.Text(), "");
  edit.SetFileName("/tmp/kept.txt");
  try {
    edit.SetFileName("/tmp/a|b.txt");
    ADD_FAILURE() << "a name with | was taken";
  } catch (const EComboEditError& e) {
    EXPECT_EQ(e.Message(), "Invalid file name - /tmp/a|b.txt");
  }
  EXPECT_EQ(edit.Text(), "/tmp/kept.txt");
  // An existing file whose name has blanks is taken as it stands, not split at its first blank.
  rztest::TempDir dir;
  const std::string spaced = dir / "with blank.txt";
  rztest::WriteFileText(spaced, "x");
  edit.setText(QString::fromStdString(spaced));
  EXPECT_EQ(edit.FileName(), spaced);
  edit.setText("\"/a b/c.txt\" -x");
  EXPECT_EQ(edit.FileName(), "/a b/c.txt");
  EXPECT_EQ(TFilenameEdit::Quoted("\"already\" quoted"), "\"already\" quoted");
  EXPECT_EQ(edit.Filter(), "Все файлы (*.*)|*.*");
  EXPECT_EQ(edit.DialogTitle(), "Список");
  EXPECT_FALSE(edit.FilterStored());
  EXPECT_FALSE(edit.TitleStored());
}

TEST_F(FileNameEditTest, DroppedFilesAndMultipleSelection) {
  TFilenameEdit edit;
  edit.DropFiles({"/tmp/one.wav", "/tmp/two.wav", "/tmp/three.wav"});
  EXPECT_EQ(edit.Text(), "/tmp/one.wav");
  EXPECT_TRUE(edit.GetDialogFiles().empty());
  edit.SetDialogOptions(ofHideReadOnly | ofAllowMultiSelect);
  edit.DropFiles({"/tmp/a file.wav", "/tmp/b.wav", "/tmp/c.wav"});
  EXPECT_EQ(edit.Text(), "\"/tmp/a file.wav\"");
  EXPECT_EQ(edit.GetDialogFiles(), (std::vector<std::string>{"/tmp/a file.wav", "/tmp/b.wav", "/tmp/c.wav"}));
  edit.SetDialogOptions(ofHideReadOnly);
  EXPECT_TRUE(edit.GetDialogFiles().empty());
}

// Files dropped on the edit as the window system delivers them: the name is cut at 255 characters, never
// inside one, whatever the bytes of its characters.
TEST_F(FileNameEditTest, ADroppedNameIsCutAt255Characters) {
  const struct {
    const char* script;
    QString letter;  // the file name's letter, repeated
  } cases[] = {{"Latin", "a"}, {"Cyrillic", QString::fromUtf8("ж")}, {"beyond the BMP", QString::fromUtf8("𝄞")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    QWidget form;
    TFilenameEdit edit(&form);
    edit.resize(200, 21);
    edit.SetAcceptFiles(true);
    form.show();
    const QString path = "/" + c.letter.repeated(299);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
    const QString shown = edit.text();
    EXPECT_EQ(shown.toUcs4().size(), 255);
    EXPECT_EQ(shown.toStdString(), ("/" + c.letter.repeated(254)).toStdString());
    EXPECT_FALSE(shown.contains(QChar(0xFFFD)));
  }
}

// The edit's help context goes with its dialog: to the request a script answers, and onto the dialog shown,
// where F1 finds it.
TEST_F(FileNameEditTest, TheDialogTakesTheEditsHelpContext) {
  QWidget form;
  TFilenameEdit edit(&form);
  edit.resize(200, 21);
  edit.HelpContext = 10640;
  form.show();
  int scripted = -1;
  forms::SetFileDialogScript([&](const forms::TFileDialogRequest& r) -> std::optional<std::string> {
    scripted = r.helpContext;
    return std::nullopt;
  });
  controlstest::Click(edit.Button(), edit.Button()->rect().center());
  EXPECT_EQ(scripted, 10640);
  // The real dialog, closed as soon as it shows.
  forms::SetFileDialogScript(nullptr);
  int shown = -1;
  QTimer::singleShot(0, [&] {
    controlstest::PumpUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = dialog->property("helpContext").toInt();
    dialog->reject();
  });
  controlstest::Click(edit.Button(), edit.Button()->rect().center());
  EXPECT_EQ(shown, 10640);
}

TEST_F(FileNameEditTest, ADifferentKindOfDialogKeepsItsSettings) {
  TFilenameEdit edit;
  edit.SetFilter("Аудио (*.wav)|*.wav");
  edit.SetDialogTitle("Звук");
  edit.SetInitialDir("/tmp/");
  edit.SetDefaultExt("wav");
  EXPECT_TRUE(edit.FilterStored());
  edit.SetDialogKind(dkSave);
  EXPECT_NE(dynamic_cast<forms::TSaveDialog*>(&edit.Dialog()), nullptr);
  EXPECT_EQ(edit.Filter(), "Аудио (*.wav)|*.wav");
  EXPECT_EQ(edit.DialogTitle(), "Звук");
  EXPECT_EQ(edit.InitialDir(), "/tmp/");
  EXPECT_EQ(edit.DefaultExt(), "wav");
}

TEST_F(FileNameEditTest, TheButtonRunsTheDialog) {
  rztest::TempDir dir;
  QWidget form;
  TFilenameEdit edit(&form);
  form.show();
  edit.SetFileName(dir / "old name.txt");
  std::vector<forms::TFileDialogRequest> asked;
  std::optional<std::string> answer = dir / "new name.txt";
  forms::SetFileDialogScript([&](const forms::TFileDialogRequest& r) {
    asked.push_back(r);
    return answer;
  });
  std::vector<std::pair<std::string, bool>> after;
  edit.OnAfterDialog = [&](std::string& name, bool& action) { after.emplace_back(name, action); };
  edit.DoClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Список");
  EXPECT_EQ(asked[0].fileName, dir / "old name.txt");
  EXPECT_EQ(asked[0].initialDir, dir.path() + "/");
  EXPECT_EQ(edit.Text(), "\"" + (dir / "new name.txt") + "\"");
  EXPECT_EQ(edit.InitialDir(), dir.path() + "/");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0].second);
  // A cancelled dialog leaves the text; a handler before the dialog can stop it.
  answer.reset();
  edit.DoClick();
  EXPECT_EQ(edit.Text(), "\"" + (dir / "new name.txt") + "\"");
  EXPECT_FALSE(after.back().second);
  edit.OnBeforeDialog = [](std::string&, bool& action) { action = false; };
  edit.DoClick();
  EXPECT_EQ(asked.size(), 2u);
}

// The edit's dialog settings reach the dialog: the filter shown, the history, the style of the name field,
// several files at once and the overwrite question; the filter the user left and the files come back.
TEST_F(FileNameEditTest, TheDialogTakesTheEditsSettings) {
  rztest::TempDir dir;
  QWidget form;
  TFilenameEdit edit(&form);
  form.show();
  edit.SetFilter("Звук (*.wav)|*.wav|MIDI (*.mid)|*.mid|Все файлы (*.*)|*.*");
  edit.SetFilterIndex(2);
  edit.SetHistoryList({"/usr", "/tmp"});
  edit.SetFileEditStyle(fsComboBox);
  edit.SetDialogOptions(ofHideReadOnly | ofAllowMultiSelect | ofOverwritePrompt);
  std::vector<forms::TFileDialogRequest> asked;
  const std::string a = dir / "a.mid", b = dir / "b c.mid";
  forms::SetFileDialogScript([&](const forms::TFileDialogRequest& r) -> std::optional<std::string> {
    asked.push_back(r);
    return a + "\n" + b;
  });
  edit.DoClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].filterIndex, 2);
  EXPECT_EQ(asked[0].history, (std::vector<std::string>{"/usr", "/tmp"}));
  EXPECT_TRUE(asked[0].comboBoxName);
  EXPECT_TRUE(asked[0].multiSelect);
  EXPECT_TRUE(asked[0].overwritePrompt);
  EXPECT_EQ(edit.FileName(), a);
  EXPECT_EQ(edit.GetDialogFiles(), (std::vector<std::string>{a, b}));
  // Without the options: one file, no question, a plain name field.
  edit.SetDialogOptions(ofHideReadOnly);
  edit.SetFileEditStyle(fsEdit);
  edit.DoClick();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[1].multiSelect);
  EXPECT_FALSE(asked[1].overwritePrompt);
  EXPECT_FALSE(asked[1].comboBoxName);
  EXPECT_EQ(edit.FileName(), a);
  EXPECT_TRUE(edit.GetDialogFiles().empty());
}

}  // namespace
