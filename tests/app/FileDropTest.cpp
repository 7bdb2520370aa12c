// Files dragged from a file manager onto the main window: the drag is taken only when it carries a local
// file, and each file then opens as File › Open opens it (its window, its error box, the one-source
// question, the recent files), in the order dropped; nothing opens while the program is busy.
#include <sys/stat.h>
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/OpenDocument.h"
#include "app/iLongOperationForm.h"
#include "app/iMDIchld.h"
#include "core/iLongOperation.h"
#include "documents/TQUILState.h"
#include "documents/TWinData.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;
using rztest::ShellQuote;

constexpr Qt::DropActions kFileManagerOffer = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// What the program answered to one drag: whether the enter and the last move were taken, and with which
// action, and whether the drop was.
struct DragAnswer {
  bool entered = false;
  bool moved = false;
  bool dropped = false;
  Qt::DropAction action = Qt::IgnoreAction;
  QWidget* target = nullptr;
};

// A drag arriving over the main window at a point of it, as Qt delivers one: to the widget under the
// pointer or the nearest parent inside the window that takes drops; an enter, a move and, when the move
// was taken (or always, with dropAnyway), the drop.
DragAnswer Drag(QWidget* window, QPoint at, const QMimeData& data, Qt::DropActions offered = kFileManagerOffer,
                bool dropAnyway = false) {
  DragAnswer answer;
  QWidget* target = window->childAt(at);
  if (!target) target = window;
  while (!target->acceptDrops() && !target->isWindow()) target = target->parentWidget();
  if (!target->acceptDrops()) return answer;
  answer.target = target;
  const QPoint local = target->mapFrom(window, at);
  QDragEnterEvent enter(local, offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  answer.entered = enter.isAccepted();
  if (answer.entered) {
    QDragMoveEvent move(local, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    answer.moved = move.isAccepted();
    answer.action = move.dropAction();
  }
  if (answer.moved || dropAnyway) {
    QDropEvent drop(QPointF(local), offered, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    answer.dropped = drop.isAccepted();
    if (answer.dropped) answer.action = drop.dropAction();
  }
  return answer;
}

// The text/uri-list a file manager sends: one percent-encoded file URL per line, ended by CR LF.
std::unique_ptr<QMimeData> UriList(const std::vector<std::string>& uris) {
  QByteArray list;
  for (const std::string& uri : uris) list += QByteArray::fromStdString(uri) + "\r\n";
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("text/uri-list"), list);
  return data;
}

std::string FileUri(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
}

class FileDropTest : public ShellTest {
protected:
  QPoint Middle() const { return main->MdiArea()->geometry().center(); }
  DragAnswer DropFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> uris;
    for (const std::string& p : paths) uris.push_back(FileUri(p));
    const DragAnswer answer = Drag(main, Middle(), *UriList(uris));
    Pump();
    return answer;
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (TMDIChild* w : main->DocumentWindows()) out.push_back(w->Caption());
    return out;
  }
  std::string Canonical(const std::string& path) { return CanonicalPath(path); }
  void MakeFlac(const std::string& path) {
    const rztest::RunResult r = rztest::Run("sox -n -r 44100 -c 2 -b 16 -t wav - synth 0.5 sine 330 | ffmpeg -v error -i - " +
                                            ShellQuote(path));
    ASSERT_EQ(r.status, 0) << r.output;
  }
};

TEST_F(FileDropTest, DroppedFilesOpenInTheirOrderAsTheOpenActionOpensThem) {
  MakeTone(dir / "first take.wav");  // a space, percent-encoded in the URL
  ASSERT_NO_FATAL_FAILURE(MakeFlac(dir / "second.flac"));
  MakeMidi(dir / "song.mid", {60, 64});
  StartMain();
  answers = {forms::mrYes};
  const DragAnswer answer = DropFiles({dir / "first take.wav", dir / "song.mid", dir / "second.flac"});
  EXPECT_EQ(answer.target, main) << "the main window takes the drop over its document area";
  EXPECT_TRUE(answer.entered);
  EXPECT_TRUE(answer.dropped);
  EXPECT_EQ(answer.action, Qt::CopyAction) << "a file manager offering a move must not be told the file moved";
  // The FLAC file came while the WAV file's window was open: the one-source question, answered Yes,
  // replaced it, as File › Open does.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Одновременно можно открыть только один исходный файл.\nЗакрыть предыдущий исходный файл?");
  std::vector<std::string> captions = Captions();
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(captions, (std::vector<std::string>{Canonical(dir / "second.flac"), Canonical(dir / "song.mid")}));
  ASSERT_NE(GetQUILState()->GetSourceWaveWindow(), nullptr);
  EXPECT_EQ(GetQUILState()->GetSourceWaveWindow()->Caption(), Canonical(dir / "second.flac"));
  EXPECT_EQ(main->ActiveDocumentWindow(), GetQUILState()->GetSourceWaveWindow()) << "the last file dropped is in front";
  // The recent files show the order of opening, the last one first.
  ASSERT_GE(main->RecentFiles().size(), 3u);
  EXPECT_EQ(std::vector<std::string>(main->RecentFiles().begin(), main->RecentFiles().begin() + 3),
            (std::vector<std::string>{Canonical(dir / "second.flac"), Canonical(dir / "song.mid"),
                                      Canonical(dir / "first take.wav")}));
}

TEST_F(FileDropTest, ADropOfSeveralFilesOpensEveryOneAndAFileShownAlreadyComesToTheFront) {
  MakeTone(dir / "a.wav");
  MakeMidi(dir / "m.mid", {60});
  MakeMidi(dir / "n.mid", {62});
  StartMain();
  // Dolphin writes the machine as "localhost"; Qt's own URLs carry none.
  auto data = std::make_unique<QMimeData>();
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "a.wav")),
                 QUrl(QStringLiteral("file://localhost") + QString::fromStdString(dir / "m.mid")),
                 QUrl::fromLocalFile(QString::fromStdString(dir / "n.mid"))});
  EXPECT_TRUE(Drag(main, Middle(), *data).dropped);
  Pump();
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  ASSERT_EQ(main->DocumentWindows().size(), 3u);
  EXPECT_EQ(main->ActiveDocumentWindow()->Caption(), Canonical(dir / "n.mid"));

  // Over a document window the frame takes the drop too; a file already shown is brought to the front.
  TMDIChild* wave = GetQUILState()->GetSourceWaveWindow();
  ASSERT_NE(wave, nullptr);
  const QPoint overWave = wave->mapTo(main, wave->rect().center());
  const DragAnswer again = Drag(main, overWave, *UriList({FileUri(dir / "a.wav")}));
  Pump();
  EXPECT_EQ(again.target, main);
  EXPECT_TRUE(again.dropped);
  EXPECT_TRUE(boxes.empty()) << "no one-source question for the file that is open";
  EXPECT_EQ(main->DocumentWindows().size(), 3u);
  EXPECT_EQ(main->ActiveDocumentWindow(), wave);

  // A name that is not UTF-8 (Latin-1 "café") still names its file.
  const std::string latin1 = dir / "caf\xe9.mid";
  MakeMidi(latin1, {64});
  const std::string uri = "file://" + QByteArray::fromStdString(latin1).toPercentEncoding("/").toStdString();
  EXPECT_TRUE(Drag(main, Middle(), *UriList({uri})).dropped) << uri;
  Pump();
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  ASSERT_EQ(main->DocumentWindows().size(), 4u);
  EXPECT_EQ(main->ActiveDocumentWindow()->Document()->path, Canonical(latin1));
}

TEST_F(FileDropTest, AFileThatCannotOpenGetsTheOpenActionsBoxAndTheRestStillOpen) {
  MakeMidi(dir / "good.mid", {60});
  rztest::WriteFileText(dir / "notes.txt", "These are notes, not sound.\n");
  rztest::WriteFileBytes(dir / "cut.wav", {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'});
  const std::vector<std::string> bad = {dir / "missing.wav", dir / "notes.txt", dir / "cut.wav"};
  StartMain();
  // What File › Open says of each, the oracle of what a drop must say.
  std::vector<forms::TMessageRequest> openBoxes;
  for (const std::string& path : bad) {
    boxes.clear();
    OpenFile(path);
    Pump();
    ASSERT_EQ(boxes.size(), 1u) << path;
    openBoxes.push_back(boxes[0]);
  }
  ASSERT_TRUE(main->DocumentWindows().empty());
  boxes.clear();
  const DragAnswer answer = DropFiles({bad[0], bad[1], dir / "good.mid", bad[2]});
  EXPECT_TRUE(answer.entered) << "a missing file is still a local file: opening it says so";
  ASSERT_EQ(boxes.size(), bad.size());
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(bad[i]);
    EXPECT_EQ(boxes[i].caption, "Ошибка открытия файла");
    EXPECT_EQ(boxes[i].caption, openBoxes[i].caption);
    EXPECT_EQ(boxes[i].text, openBoxes[i].text);
    EXPECT_EQ(boxes[i].type, openBoxes[i].type);
  }
  EXPECT_EQ(boxes[0].text, "Файл не существует\n" + (dir / "missing.wav"));
  EXPECT_EQ(boxes[1].text, "Неизвестный тип файла <" + Canonical(dir / "notes.txt") + ">");
  EXPECT_EQ(Captions(), std::vector<std::string>{Canonical(dir / "good.mid")});
}

struct RefusedCase {
  const char* name;
  std::function<std::unique_ptr<QMimeData>(const rztest::TempDir&)> make;
  Qt::DropActions offered = kFileManagerOffer;
};

// Drags the window must refuse at the enter, without a word, and whose drop (were it delivered) opens
// nothing.
TEST_F(FileDropTest, DragsWithoutALocalFileAreRefusedWithoutAWord) {
  MakeMidi(dir / "m.mid", {60});
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  const std::vector<RefusedCase> cases = {
      {"web", [](const rztest::TempDir&) { return UriList({"http://example.org/song.mid"}); }},
      {"webAndFtp", [](const rztest::TempDir&) { return UriList({"https://example.org/a.wav", "ftp://example.org/b.wav"}); }},
      {"plainText",
       [](const rztest::TempDir& d) {
         auto data = std::make_unique<QMimeData>();
         data->setText(QString::fromStdString(d / "m.mid"));
         return data;
       }},
      {"folder", [](const rztest::TempDir& d) { return UriList({FileUri(d / "folder")}); }},
      {"anotherMachine", [](const rztest::TempDir& d) { return UriList({"file://faraway.example" + (d / "m.mid")}); }},
      {"moveOnly", [](const rztest::TempDir& d) { return UriList({FileUri(d / "m.mid")}); }, Qt::MoveAction},
  };
  StartMain();
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QMimeData> data = c.make(dir);
    const DragAnswer answer = Drag(main, Middle(), *data, c.offered, /*dropAnyway=*/true);
    Pump();
    EXPECT_EQ(answer.target, main);
    EXPECT_FALSE(answer.entered);
    EXPECT_FALSE(answer.dropped);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(main->DocumentWindows().empty());
  }
  // A web address or a folder beside a local file: the file is taken, the rest passed over in silence.
  const DragAnswer mixed =
      Drag(main, Middle(), *UriList({"http://example.org/x.wav", FileUri(dir / "folder"), FileUri(dir / "m.mid")}));
  Pump();
  EXPECT_TRUE(mixed.dropped);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  EXPECT_EQ(Captions(), std::vector<std::string>{Canonical(dir / "m.mid")});
}

// Works until the test lets it end.
class HeldTask final : public TLongTask {
public:
  void Run() override {
    while (!release.load()) {
      CheckCancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::atomic<bool> release{false};
};

TEST_F(FileDropTest, NothingIsTakenWhileALongTaskRuns) {
  MakeMidi(dir / "m.mid", {60});
  StartMain();
  // With the progress window (a modal window over the main one) and without a window at all (the
  // program's own guard alone).
  for (const bool withWindow : {true, false}) {
    SCOPED_TRACE(withWindow ? "progress window" : "no window");
    auto form = std::make_unique<TiLongOperationForm>(main);
    HeldTask task;
    DragAnswer during;
    bool tried = false;
    auto tryDrop = [&] {
      if (tried) return;
      tried = true;
      EXPECT_TRUE(LongTaskRunning());
      during = Drag(main, Middle(), *UriList({FileUri(dir / "m.mid")}), kFileManagerOffer, /*dropAnyway=*/true);
      task.release = true;
    };
    THeadlessLongOperationHost headless([&](TLongOperationDialog&, int) { tryDrop(); });
    if (withWindow) {
      SetLongOperationHost(form.get());
      QTimer::singleShot(0, form.get(), tryDrop);
    } else {
      SetLongOperationHost(&headless);
    }
    RunLongTask(&task, "Работа", "Ждёт");
    SetLongOperationHost(nullptr);
    Pump();
    EXPECT_TRUE(tried);
    EXPECT_FALSE(LongTaskRunning());
    EXPECT_FALSE(during.entered);
    EXPECT_FALSE(during.dropped);
    EXPECT_TRUE(main->DocumentWindows().empty());
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(FileDropTest, FilesDroppedJustBeforeADialogOpenWhenItCloses) {
  MakeMidi(dir / "m.mid", {60});
  StartMain();
  EXPECT_TRUE(Drag(main, Middle(), *UriList({FileUri(dir / "m.mid")})).dropped);
  // A modal dialog comes up before the drop's files are opened (they wait for the drop to be over).
  QDialog dialog(main);
  dialog.setModal(true);
  dialog.show();
  Pump();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  EXPECT_TRUE(main->DocumentWindows().empty()) << "nothing opens under a modal dialog";
  EXPECT_FALSE(Drag(main, Middle(), *UriList({FileUri(dir / "m.mid")})).entered) << "nor is a drag taken then";
  dialog.hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !main->DocumentWindows().empty(); }, 10000));
  EXPECT_EQ(Captions(), std::vector<std::string>{Canonical(dir / "m.mid")});
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
