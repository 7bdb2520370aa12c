// The file operator: copies, moves, renames and deletes over name lists, with its progress dialog and
// the confirmations and error boxes answered offscreen by clicking their buttons, and deletes into the
// freedesktop trash of a home of its own, undone from the trash's info files (read by Python as well).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "controls/ZxFileOperator.h"
#include "controls/ZxFileUtil.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/MessageBox.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/ScopedEnvironment.h"
#include "tests/support/ForeignLink.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;
using rztest::ShellQuote;

// A user at the screen: answers each message box by clicking the next of the given buttons and notes its
// caption and text; watches the progress dialog and clicks its Cancel once it shows the given name.
class User {
public:
  // The answers are given in order, one per message box; cancelAt names the file at which the
  // progress dialog's Cancel is clicked, and an empty name means it never is.
  explicit User(std::vector<forms::TMsgDlgBtn> answers, std::string cancelAt = {})
      : answers_(std::move(answers)), cancelAt_(std::move(cancelAt)) {
    // With an interval of 0 the timer fires each time the event loop runs, including the loops
    // that Execute and the modal boxes run, so boxes are answered while the operation is blocked
    // on them.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
  }
  // Each entry is the box's window title and text joined by ": ", so a test can compare the exact
  // wording shown to the user.
  std::vector<std::string> boxes;     // "caption: text" of each box, in order
  std::vector<std::string> progress;  // what the progress dialog showed: its title, then each name
  // Counts the answers that have not yet been given to a box.
  int Unanswered() const { return int(answers_.size()); }

private:
  // Each tick scans every visible top-level window. A message box takes exactly one answer and
  // ends the tick, so a box never consumes two answers in the same tick. The progress dialog is
  // only watched and recorded.
  void Look() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Hidden windows are skipped, so a box that has been answered but not yet deleted is not
      // counted a second time.
      if (!w->isVisible()) continue;
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxes.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
        // With no answers left, any box is a failure; rejecting it closes it so the operation goes
        // on and the test does not hang.
        if (answers_.empty()) {
          ADD_FAILURE() << "an unexpected box: " << boxes.back();
          box->reject();
          return;
        }
        // The button is found by its caption, the text forms::ButtonCaption gives for the answer.
        // The answer is removed before the click, so a box that shows during or after the click
        // gets the next answer.
        const QString caption = QString::fromStdString(forms::ButtonCaption(answers_.front()));
        answers_.erase(answers_.begin());
        for (QAbstractButton* b : box->buttons())
          if (b->text() == caption) return b->click();
        ADD_FAILURE() << "no button " << caption.toStdString() << " in " << boxes.back();
        return;
      }
      // The progress dialog is found by its object name. Its title is recorded once, and then each
      // name its "name" label shows. A hidden or empty label adds nothing, and a name seen on
      // several ticks in a row is recorded once.
      if (w->objectName() == "FileOperationProgress") {
        if (progress.empty()) progress.push_back(w->windowTitle().toStdString());
        auto* name = w->findChild<QLabel*>("name");
        const std::string shown = name != nullptr && name->isVisible() ? name->text().toStdString() : "";
        if (!shown.empty() && shown != progress.back()) progress.push_back(shown);
        // cancelAt_ is cleared before the click, so Cancel is pressed only once even if the same
        // name is still shown on later ticks.
        if (!cancelAt_.empty() && shown == cancelAt_) {
          cancelAt_.clear();
          w->findChild<QPushButton*>("cancel")->click();
        }
      }
    }
  }
  QTimer timer_;
  std::vector<forms::TMsgDlgBtn> answers_;
  std::string cancelAt_;
};

// A temporary folder for one test, with HOME and XDG_DATA_HOME pointed inside it, so a delete into
// the trash lands in dir/home/data/Trash and the tests can look there.
struct Folder {
  rztest::TempDir dir;
  controlstest::ScopedEnvironment env;
  Folder() {
    // The application must exist before any widget, box or timer is made.
    controlstest::EnsureApplication();
    // The trash is the one of a home of its own.
    env.Set("HOME", dir / "home");
    env.Set("XDG_DATA_HOME", dir / "home/data");
    // The data folder is made empty here; the permanent-delete test checks that it is still empty
    // afterwards.
    rztest::Run("mkdir -p " + ShellQuote(dir / "home/data"));
  }
  // Makes the name's parent folders first, so Put("src/d/b", …) also makes dir/src/d. It returns
  // the full path, ready to be joined into a source list.
  std::string Put(const std::string& name, const std::string& text) {
    rztest::Run("mkdir -p " + ShellQuote(FolderOf(dir / name)));
    rztest::WriteFileText(dir / name, text);
    return dir / name;
  }
  // Everything before the last slash: "/t/a/b" gives "/t/a".
  static std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
  std::string Read(const std::string& name) const {
    return rztest::FileExists(dir / name) ? rztest::ReadFileText(dir / name) : "<none>";
  }
};

// Names are split at ';' and at '|', and empty entries are dropped: ";a||b;" gives a and b. Blanks
// inside a name are kept.
TEST(FileOperator, NameListsAreSplitAtSemicolonsAndBars) {
  const struct {
    std::string list;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"/x/a b.wav;/y/c", {"/x/a b.wav", "/y/c"}},
      {"a|b;c", {"a", "b", "c"}},
      {";a||b;", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitFileList(c.list), c.names) << c.list;
}

// The same copy is run once for each separator. "out" is removed before each run, so the folder is
// missing every time.
TEST(FileOperator, CopiesTwoFilesIntoAMissingFolderWithItsProgress) {
  Folder f;
  const std::string big(300000, 'x');
  f.Put("a.wav", big);
  f.Put("b.mid", "MThd");
  for (const char* separator : {";", "|"}) {
    SCOPED_TRACE(separator);
    rztest::Run("rm -rf " + ShellQuote(f.dir / "out"));
    // The User has no answers, so with the default options the missing folder must be made without
    // any box.
    User user({});
    TZxFileOperator op;
    op.Source = f.dir / "a.wav" + separator + f.dir / "b.mid";
    op.Destination = f.dir / "out";
    EXPECT_TRUE(op.Execute());
    EXPECT_FALSE(op.Aborted());
    EXPECT_EQ(f.Read("out/a.wav"), big);
    EXPECT_EQ(f.Read("out/b.mid"), "MThd");
    EXPECT_EQ(f.Read("a.wav"), big);  // a copy leaves the source
    EXPECT_EQ(user.progress, (std::vector<std::string>{kFileOpCopying.Shown(), "a.wav", "b.mid"}));
  }
  // Asked before the folder is made: "Нет" keeps it from being made.
  rztest::Run("rm -rf " + ShellQuote(f.dir / "out"));
  // The second run sets flSilent, and the destination folder is then asked about before it is
  // made.
  User user({forms::mbNo});
  TZxFileOperator op;
  op.Options = flSilent;
  op.Source = f.dir / "a.wav;" + f.dir / "b.mid";
  op.Destination = f.dir / "out";
  EXPECT_FALSE(op.Execute());
  EXPECT_TRUE(op.Aborted());
  EXPECT_FALSE(DirExists(f.dir / "out"));
  EXPECT_EQ(user.boxes, (std::vector<std::string>{"Подтверждение создания папки: Папки «" + f.dir / "out" +
                                                  "» нет.\nСоздать её?"}));
}

// Four files exist in both folders. The answers No, Yes and Yes to all leave "a" old, replace "b"
// and "c", and replace "d" without a fourth question.
TEST(FileOperator, AskedBeforeReplacingAFileEachAnswerDoesItsPart) {
  Folder f;
  for (const char* n : {"a", "b", "c", "d"}) {
    f.Put(std::string("new/") + n, std::string("new ") + n);
    f.Put(std::string("old/") + n, std::string("old ") + n);
  }
  const std::string sources = f.dir / "new/a;" + f.dir / "new/b;" + f.dir / "new/c;" + f.dir / "new/d";
  {
    User user({forms::mbNo, forms::mbYes, forms::mbYesToAll});
    TZxFileOperator op;
    op.Options = flSilent;
    op.Source = sources;
    op.Destination = f.dir / "old";
    // A "No" makes Aborted true but still counts as success for Execute, unlike "Отмена" below.
    EXPECT_TRUE(op.Execute());
    EXPECT_TRUE(op.Aborted());  // "a" was kept from being replaced
    EXPECT_EQ(f.Read("old/a"), "old a");
    EXPECT_EQ(f.Read("old/b"), "new b");
    EXPECT_EQ(f.Read("old/c"), "new c");
    EXPECT_EQ(f.Read("old/d"), "new d");  // after "Да для всех" without a question
    ASSERT_EQ(user.boxes.size(), 3u);
    EXPECT_EQ(user.boxes[0], "Подтверждение замены файла: В папке «" + f.dir / "old" +
                                 "» уже есть файл «a».\n"
                                 "Заменить его?");
  }
  {
    // "Отмена" ends it all; a move keeps its sources then.
    User user({forms::mbCancel});
    // Without flSilent the box is the same, and the single Cancel answer ends the move before any
    // file is moved.
    TZxFileOperator op;
    op.Operation = foMove;
    op.Source = sources;
    op.Destination = f.dir / "old";
    EXPECT_FALSE(op.Execute());
    EXPECT_TRUE(op.Aborted());
    EXPECT_EQ(f.Read("old/a"), "old a");
    EXPECT_EQ(f.Read("new/a"), "new a");
    EXPECT_EQ(user.boxes.size(), 1u);
  }
  {
    // No confirmation: everything replaced, nothing asked.
    User user({});
    // The wildcard takes every file in "new". With flNoConfirmation nothing is asked, and the move
    // leaves "new" empty.
    TZxFileOperator op;
    op.Operation = foMove;
    op.Options = flNoConfirmation | flSilent;
    op.Source = f.dir / "new/*";
    op.Destination = f.dir / "old";
    EXPECT_TRUE(op.Execute());
    EXPECT_FALSE(op.Aborted());
    EXPECT_EQ(f.Read("old/a"), "new a");
    EXPECT_EQ(f.Read("new/a"), "<none>");
  }
}

// "src/d" is merged into the existing "dst/d". Only "c" is new there, so only "c" moves, and
// "src/d" is kept because it still holds "b".
TEST(FileOperator, AMovedFolderStaysWhereTheUserKeptAFileOfIt) {
  Folder f;
  f.Put("src/a", "new a");
  f.Put("src/d/b", "new b");
  f.Put("src/d/c", "new c");
  f.Put("dst/a", "old a");
  f.Put("dst/d/b", "old b");
  User user({forms::mbNo, forms::mbNo});  // "a" and then "d/b" stay as they were
  TZxFileOperator op;
  op.Operation = foMove;
  op.Options = flSilent;
  op.Source = f.dir / "src/a;" + f.dir / "src/d";
  op.Destination = f.dir / "dst";
  EXPECT_TRUE(op.Execute());
  EXPECT_TRUE(op.Aborted());
  EXPECT_EQ(user.boxes.size(), 2u);  // the two questions, and no failure
  EXPECT_EQ(f.Read("dst/a"), "old a");
  EXPECT_EQ(f.Read("dst/d/b"), "old b");
  EXPECT_EQ(f.Read("dst/d/c"), "new c");
  EXPECT_EQ(f.Read("src/d/b"), "new b");  // the folder keeps what was not moved
  EXPECT_EQ(f.Read("src/d/c"), "<none>");
}

// Copied into its own folder, the file gets a new name, and the number goes up with each further
// copy. A file from another folder that collides with an existing name is renamed the same way
// when flRenameOnCollision is set, and the existing file is left as it was.
TEST(FileOperator, ACollisionOrACopyOntoItselfGivesTheCopyAnotherName) {
  Folder f;
  f.Put("d/take.wav", "one");
  TZxFileOperator op;
  op.Options = flSilent;
  op.Source = f.dir / "d/take.wav";
  op.Destination = f.dir / "d";  // its own folder
  ASSERT_TRUE(op.Execute());
  // This second Execute on the same operator finds "Копия take.wav" already there, so it makes
  // "Копия (2) take.wav".
  ASSERT_TRUE(op.Execute());
  EXPECT_EQ(f.Read("d/Копия take.wav"), "one");
  EXPECT_EQ(f.Read("d/Копия (2) take.wav"), "one");
  f.Put("e/take.wav", "two");
  op.Source = f.dir / "e/take.wav";
  op.Options = flSilent | flRenameOnCollision;
  ASSERT_TRUE(op.Execute());
  EXPECT_EQ(f.Read("d/take.wav"), "one");
  EXPECT_EQ(f.Read("d/Копия (3) take.wav"), "two");
}

// The first move renames the tree to "moved". The second moves "moved" into a folder under
// /dev/shm; the trailing "/" makes that folder the place to move into.
TEST(FileOperator, MovesAFolderTreeAcrossFileSystemsAndWithin) {
  Folder f;
  f.Put("tree/x.wav", "x");
  f.Put("tree/sub/y.mid", "y");
  TZxFileOperator op;
  op.Operation = foMove;
  op.Options = flSilent;
  op.Source = f.dir / "tree";
  op.Destination = f.dir / "moved";  // one source to a name that is no folder: it takes that name
  ASSERT_TRUE(op.Execute());
  EXPECT_EQ(f.Read("moved/sub/y.mid"), "y");
  EXPECT_FALSE(DirExists(f.dir / "tree"));
  // Onto another file system: copied, then the source deleted.
  char shm[] = "/dev/shm/rz-move-XXXXXX";
  // mkdtemp replaces the XXXXXX with a unique name. The test is skipped where /dev/shm cannot be
  // written.
  if (mkdtemp(shm) == nullptr) GTEST_SKIP() << "no /dev/shm";
  op.Source = f.dir / "moved";
  op.Destination = std::string(shm) + "/";
  // The result and the moved file are read first, and the /dev/shm folder is removed before the
  // checks, so it is removed whatever the checks find.
  const bool moved = op.Execute();
  const std::string there = rztest::ReadFileText(std::string(shm) + "/moved/sub/y.mid");
  rztest::Run(std::string("rm -rf ") + shm);
  EXPECT_TRUE(moved);
  EXPECT_EQ(there, "y");
  EXPECT_FALSE(DirExists(f.dir / "moved"));
}

// Four failures: a missing source, a rename onto the existing "b.wav", a folder copied into its
// own subfolder, and a move with no destination. Each one is run twice: once answering its single
// error box with OK, and once with flNoErrorUI, where no box may show.
TEST(FileOperator, FailuresShowTheirBoxUnlessAskedNotTo) {
  Folder f;
  f.Put("a.wav", "a");
  f.Put("b.wav", "b");
  f.Put("tree/x", "x");
  const struct {
    TFileOperation operation;
    std::string source, destination, box;
  } cases[] = {
      {foCopy, f.dir / "none.wav", f.dir / "out", "Ошибка копирования: Не удаётся найти «" + f.dir / "none.wav" + "»."},
      {foRename, f.dir / "a.wav", "b.wav",
       "Ошибка переименования: Не удаётся переименовать «" + f.dir / "a.wav" + "» в «" + f.dir / "b.wav" + "»."},
      {foCopy, f.dir / "tree", f.dir / "tree/inner",
       "Ошибка копирования: Не удаётся скопировать «" + f.dir / "tree" + "» в саму себя."},
      {foMove, f.dir / "a.wav", "", "Ошибка перемещения: Не указано, куда."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    for (bool quiet : {false, true}) {
      User user(quiet ? std::vector<forms::TMsgDlgBtn>{} : std::vector<forms::TMsgDlgBtn>{forms::mbOK});
      TZxFileOperator op;
      op.Operation = c.operation;
      // flNoErrorUI is or-ed in only for the quiet run. 0u keeps both branches of the conditional
      // unsigned.
      op.Options = flSilent | (quiet ? flNoErrorUI : 0u);
      op.Source = c.source;
      op.Destination = c.destination;
      EXPECT_FALSE(op.Execute());
      EXPECT_EQ(user.boxes, quiet ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    }
  }
  // None of the failures may change the existing files.
  EXPECT_EQ(f.Read("a.wav"), "a");
  EXPECT_EQ(f.Read("b.wav"), "b");
}

// Destinations pair with sources by position. The bare name "c.wav" stays in the folder of
// "a.wav", while the full path moves "b.wav" into "sub". "sub" must exist beforehand.
TEST(FileOperator, RenamesInTheSourcesFolderOrToAFullName) {
  Folder f;
  f.Put("a.wav", "a");
  f.Put("b.wav", "b");
  TZxFileOperator op;
  op.Operation = foRename;
  op.Options = flSilent;
  op.Source = f.dir / "a.wav|" + f.dir / "b.wav";
  op.Destination = "c.wav|" + f.dir / "sub/d.wav";
  rztest::Run("mkdir " + ShellQuote(f.dir / "sub"));
  ASSERT_TRUE(op.Execute());
  EXPECT_EQ(f.Read("c.wav"), "a");
  EXPECT_EQ(f.Read("sub/d.wav"), "b");
  EXPECT_EQ(f.Read("a.wav"), "<none>");
}

// Five files are copied, and Cancel is clicked when the progress dialog shows "3.wav". "2.wav" is
// complete, "3.wav" and "4.wav" are absent, and no later name appears. flNoConfirmMkDir keeps the
// folder question away from a User that has no answers.
TEST(FileOperator, CancelInTheProgressDialogStopsBeforeTheRest) {
  Folder f;
  std::string sources;
  for (int i = 1; i <= 5; ++i)
    sources += f.Put("in/" + std::to_string(i) + ".wav", std::string(1000, char('0' + i))) + ";";
  User user({}, "3.wav");
  TZxFileOperator op;
  op.ProgressTitle = "Сохранение дублей";
  op.Options = flNoConfirmMkDir;
  op.Source = sources;
  op.Destination = f.dir / "out";
  EXPECT_FALSE(op.Execute());
  EXPECT_TRUE(op.Aborted());
  EXPECT_EQ(user.progress, (std::vector<std::string>{"Сохранение дублей", "1.wav", "2.wav", "3.wav"}));
  EXPECT_EQ(f.Read("out/2.wav"), std::string(1000, '2'));
  EXPECT_EQ(f.Read("out/3.wav"), "<none>");
  EXPECT_EQ(f.Read("out/4.wav"), "<none>");
}

// The trash's info file as Python reads it: the original name.
std::string TrashInfoPath(const std::string& info) {
  // Reads the .trashinfo file with Python's configparser. optionxform=str keeps the key as "Path",
  // and RawConfigParser does not treat "%" specially. unquote then undoes the percent-encoding.
  // The literal "%" in the file name checks that the path was encoded: written raw, "%41" would be
  // decoded to another character and the path would not match.
  return rztest::Run(std::string(rztest::Python()) +
                     " -c 'import sys,configparser,urllib.parse; c=configparser.RawConfigParser(); "
                     "c.optionxform=str; c.read(sys.argv[1], encoding=\"utf-8\"); "
                     "print(urllib.parse.unquote(c[\"Trash Info\"][\"Path\"]), end=\"\")' " +
                     ShellQuote(info))
      .output;
}

// With the default options the two sources go to the trash after one confirmation, which counts
// both. Trashed() lists them in the order of the sources.
TEST(FileOperator, ADeleteIntoTheTrashIsUndone) {
  Folder f;
  f.Put("takes/Дубль 1%41.wav", "one");
  f.Put("takes/sub/two.wav", "two");
  User user({forms::mbYes});
  TZxFileOperator op;
  op.Operation = foDelete;
  op.Source = f.dir / "takes/Дубль 1%41.wav;" + f.dir / "takes/sub";
  ASSERT_TRUE(op.Execute());
  EXPECT_EQ(user.boxes, (std::vector<std::string>{"Подтверждение удаления: Переместить эти объекты (2) в корзину?"}));
  EXPECT_EQ(user.progress, (std::vector<std::string>{kFileOpDeleting.Shown(), "Дубль 1%41.wav", "sub"}));
  EXPECT_EQ(f.Read("takes/Дубль 1%41.wav"), "<none>");
  EXPECT_FALSE(DirExists(f.dir / "takes/sub"));
  ASSERT_EQ(op.Trashed().size(), 2u);
  const std::string trash = f.dir / "home/data/Trash";
  // rfind with a start of 0 succeeds only at position 0, which makes it a starts-with test.
  EXPECT_EQ(op.Trashed()[0].inTrash.rfind(trash + "/files/", 0), 0u) << op.Trashed()[0].inTrash;
  EXPECT_EQ(rztest::ReadFileText(op.Trashed()[0].inTrash), "one");
  // Skips trash + "/files/" (7 more characters) to get the name inside files. The info file is
  // that name plus ".trashinfo".
  const std::string info = trash + "/info/" + op.Trashed()[0].inTrash.substr(trash.size() + 7) + ".trashinfo";
  EXPECT_EQ(TrashInfoPath(info), f.dir / "takes/Дубль 1%41.wav");

  // The undo puts both items back, the folder "sub" included, and removes their info files, which
  // leaves files empty.
  EXPECT_TRUE(op.UndoDelete());
  EXPECT_EQ(f.Read("takes/Дубль 1%41.wav"), "one");
  EXPECT_EQ(f.Read("takes/sub/two.wav"), "two");
  EXPECT_FALSE(rztest::FileExists(info));
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(trash + "/files")).output, "");
}

// The first restore has to remake "a/b". Then the same operator deletes the restored file again,
// and a new file takes its name before the undo.
TEST(FileOperator, AnUndoMakesMissingFoldersAndNeverOverwrites) {
  Folder f;
  f.Put("a/b/take.wav", "old");
  TZxFileOperator op;
  op.Operation = foDelete;
  op.Options = flAllowUndo | flNoConfirmation | flSilent;
  op.Source = f.dir / "a/b/take.wav";
  ASSERT_TRUE(op.Execute());
  const std::string inTrash = op.Trashed().at(0).inTrash;
  rztest::Run("rm -rf " + ShellQuote(f.dir / "a"));
  EXPECT_TRUE(RestoreFromTrash(inTrash));  // the folders it was in are made again
  EXPECT_EQ(f.Read("a/b/take.wav"), "old");

  ASSERT_TRUE(op.Execute());
  f.Put("a/b/take.wav", "new");  // something else took the name meanwhile
  // The undo fails rather than replace "new", and the copy in the trash still holds "old".
  EXPECT_FALSE(op.UndoDelete());
  EXPECT_EQ(f.Read("a/b/take.wav"), "new");
  // The read accepts either state of Trashed() after the failed undo.
  EXPECT_EQ(rztest::ReadFileText(op.Trashed().empty() ? inTrash : op.Trashed()[0].inTrash), "old");
  // A path outside any trash is refused.
  EXPECT_FALSE(RestoreFromTrash(f.dir / "a/b/take.wav"));  // not in a trash
}

TEST(FileOperator, APermanentDeleteAsksAndNoKeepsEverything) {
  Folder f;
  f.Put("w/one.wav", "1");
  f.Put("w/two.mid", "2");
  f.Put("w/dir/three.wav", "3");
  {
    User user({forms::mbNo});
    TZxFileOperator op;
    op.Operation = foDelete;
    op.Options = flSilent;
    op.Source = f.dir / "w/*.wav";
    // "No" keeps the file; Execute still succeeds and only Aborted is set.
    EXPECT_TRUE(op.Execute());
    EXPECT_TRUE(op.Aborted());
    EXPECT_EQ(user.boxes, (std::vector<std::string>{"Подтверждение удаления: Удалить «" + f.dir / "w/one.wav" +
                                                    "» безвозвратно?"}));
    EXPECT_EQ(f.Read("w/one.wav"), "1");
  }
  User user({forms::mbYes});
  TZxFileOperator op;
  op.Operation = foDelete;
  op.Options = flSilent;
  op.Source = f.dir / "w/*";
  ASSERT_TRUE(op.Execute());
  EXPECT_EQ(user.boxes, (std::vector<std::string>{"Подтверждение удаления: Удалить эти объекты (3) безвозвратно?"}));
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(f.dir / "w")).output, "");
  EXPECT_TRUE(op.Trashed().empty());
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(f.dir / "home/data")).output, "");  // nothing went to a trash
}

// The wildcard also matches the folder "dir.wav". flFilesOnly leaves it behind, so "out" holds
// only "one.wav".
TEST(FileOperator, AWildcardForFilesOnlyLeavesFolders) {
  Folder f;
  f.Put("w/one.wav", "1");
  f.Put("w/dir.wav/inner", "2");
  TZxFileOperator op;
  op.Options = flSilent | flFilesOnly | flNoConfirmMkDir;
  op.Source = f.dir / "w/*.wav";
  op.Destination = f.dir / "out";
  ASSERT_TRUE(op.Execute());
  EXPECT_EQ(rztest::Run("cd " + ShellQuote(f.dir / "out") + " && find . | sort").output, ".\n./one.wav\n");
}

TEST(FileOperator, TheShellCopyAndMoveOfTheFileRoutines) {
  Folder f;
  f.Put("a.wav", "new");
  f.Put("out/a.wav", "old");
  {
    // Without leave to overwrite, the user is asked; "Нет" gives up silently.
    User user({forms::mbNo});
    // The third argument false asks before overwriting "out/a.wav". The "No" answer makes
    // CopyFileEx throw forms::EAbort, and no error box is shown.
    EXPECT_THROW(CopyFileEx(f.dir / "a.wav", f.dir / "out", false, true), forms::EAbort);
    EXPECT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(f.Read("out/a.wav"), "old");
  }
  {
    User user({});  // with leave to overwrite nobody is asked
    CopyFileEx(f.dir / "a.wav", f.dir / "out", true, true);
    EXPECT_EQ(f.Read("out/a.wav"), "new");
  }
  {
    // A move within its folder is a rename; onto an existing name it replaces without asking.
    User user({});
    // Both moves are renames, and the second replaces the existing "out/a.wav" without a box,
    // since the User has no answers.
    MoveFileEx(f.dir / "a.wav", f.dir / "b.wav", true);
    EXPECT_EQ(f.Read("b.wav"), "new");
    EXPECT_EQ(f.Read("a.wav"), "<none>");
    f.Put("c.wav", "c");
    MoveFileEx(f.dir / "c.wav", f.dir / "out/a.wav", true);
    EXPECT_EQ(f.Read("out/a.wav"), "c");
    EXPECT_EQ(f.Read("c.wav"), "<none>");
  }
}

}  // namespace

namespace {

// A copy is saved as every file of the program: onto another user's symbolic link in a shared folder it
// fails, and the file the link leads to stays as it was.
TEST(FileOperator, ACopyOntoAnotherUsersLinkInASharedFolderFails) {
  Folder f;
  f.Put("a.wav", "the copy");
  // The trap is set at "out/a.wav", and "secret" is the file its link leads to. Setting it up
  // needs root, so the test is skipped without it.
  const rztest::ForeignLinkTrap trap(f.dir / "out", "a.wav", f.dir / "secret");
  if (!trap.Ready()) GTEST_SKIP() << "giving a link to another user needs root";
  TZxFileOperator op;
  op.Options = flNoConfirmation | flSilent | flNoErrorUI;
  op.Source = f.dir / "a.wav";
  op.Destination = f.dir / "out";
  // flNoErrorUI keeps an error box from showing with no User to answer it.
  EXPECT_FALSE(op.Execute());
  EXPECT_TRUE(trap.Untouched());
  EXPECT_EQ(f.Read("a.wav"), "the copy");
}

}  // namespace
