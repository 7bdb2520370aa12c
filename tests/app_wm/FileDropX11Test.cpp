// Files dropped onto the main window on a real X server under a window manager, through the X drag-and-drop
// protocol a file manager speaks (xdnd_drop plays the file manager): the window takes local files as a copy
// and opens them, refuses web addresses, and refuses every drag while a modal dialog is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QProcess>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "app/OpenDocument.h"
#include "app/iMDIchld.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// The drag runs through another program and the window manager, and a program under ThreadSanitizer on a
// busy machine answers it only after tens of seconds: every wait lasts until what it waits for has happened
// (xdnd_drop ends once the window answered), and the test's own time limit (four times longer under
// ThreadSanitizer) is the net against a hang.
constexpr int kLimitMs = std::numeric_limits<int>::max();

std::string FileUri(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
}

class FileDropX11Test : public ShellTest {
protected:
  void StartShown() {
    StartMain();
    ASSERT_TRUE(PumpUntil([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }, kLimitMs))
        << "the main window never showed";
  }

  // The drag of the URIs onto the middle of the document area, to its end; xdnd_drop's answer lines.
  std::string DragThroughX(const std::vector<std::string>& uris, const QString& suggestion = {}) {
    const QPoint at = main->MdiArea()->geometry().center();
    QStringList args;
    if (!suggestion.isEmpty()) args << suggestion;
    args << QString::number(main->windowHandle()->winId()) << QString::number(at.x()) << QString::number(at.y());
    for (const std::string& uri : uris) args << QString::fromStdString(uri);
    QProcess source;
    source.start(XDND_DROP, args);
    EXPECT_TRUE(PumpUntil([&] { return source.state() == QProcess::NotRunning; }, kLimitMs)) << "xdnd_drop did not end";
    EXPECT_EQ(source.exitCode(), 0) << source.readAllStandardError().toStdString();
    Pump();
    return source.readAllStandardOutput().toStdString();
  }
};

TEST_F(FileDropX11Test, AFileManagersDropOpensTheFilesAsACopy) {
  MakeTone(dir / "take one.wav");
  MakeMidi(dir / "song.mid", {60, 64});
  ASSERT_NO_FATAL_FAILURE(StartShown());
  const std::string answer = DragThroughX({FileUri(dir / "take one.wav"), FileUri(dir / "song.mid")});
  // A drag that did not end as it should opens nothing: the test ends here rather than wait for windows.
  ASSERT_EQ(answer, "accepted XdndActionCopy\nfinished XdndActionCopy\n");
  EXPECT_TRUE(PumpUntil([&] { return main->DocumentWindows().size() == 2; }, kLimitMs))
      << main->DocumentWindows().size();
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  ASSERT_GE(main->RecentFiles().size(), 2u);
  EXPECT_EQ(main->RecentFiles()[0], CanonicalPath(dir / "song.mid"));
  EXPECT_EQ(main->RecentFiles()[1], CanonicalPath(dir / "take one.wav"));
}

// A file manager suggests a move within one file system; the window answers that it copies, so the file
// manager keeps its file. A source that offers nothing but a move is refused.
TEST_F(FileDropX11Test, ASuggestedMoveIsAnsweredWithACopyAndAMoveAloneIsRefused) {
  MakeMidi(dir / "song.mid", {60});
  ASSERT_NO_FATAL_FAILURE(StartShown());
  EXPECT_EQ(DragThroughX({FileUri(dir / "song.mid")}, "--move-only"), "refused\n");
  EXPECT_TRUE(main->DocumentWindows().empty());
  ASSERT_EQ(DragThroughX({FileUri(dir / "song.mid")}, "--move"), "accepted XdndActionCopy\nfinished XdndActionCopy\n");
  EXPECT_TRUE(PumpUntil([&] { return main->DocumentWindows().size() == 1; }, kLimitMs));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FileDropX11Test, WebAddressesAndDragsUnderAModalDialogAreRefused) {
  MakeMidi(dir / "song.mid", {60});
  ASSERT_NO_FATAL_FAILURE(StartShown());
  EXPECT_EQ(DragThroughX({"http://example.org/song.mid"}), "refused\n");

  QDialog dialog(main);
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(PumpUntil([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }, kLimitMs));
  EXPECT_EQ(DragThroughX({FileUri(dir / "song.mid")}), "refused\n");
  dialog.hide();
  Pump();
  EXPECT_TRUE(main->DocumentWindows().empty());
  EXPECT_TRUE(boxes.empty());

  // Once the dialog has gone, the same drag is taken.
  ASSERT_EQ(DragThroughX({FileUri(dir / "song.mid")}), "accepted XdndActionCopy\nfinished XdndActionCopy\n");
  EXPECT_TRUE(PumpUntil([&] { return main->DocumentWindows().size() == 1; }, kLimitMs));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  shelltest::UseRealDisplay();
  return RUN_ALL_TESTS();
}
