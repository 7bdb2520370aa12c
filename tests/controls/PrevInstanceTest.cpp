// Finding and activating a running copy: another process (rz-instance-copy) answers through its socket
// and tells what came to its front; windows of this process are found and brought up in it; the sockets
// of copies that died are swept away.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QWidget>
#include <csignal>

#include "controls/ZxInstance.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;

class TMainForm : public QWidget {
  Q_OBJECT
};

// The user's runtime folder of this test alone, so that no other program's copies answer.
struct Runtime {
  rztest::TempDir dir;
  controlstest::ScopedEnvironment env;
  Runtime() {
    env.Set("XDG_RUNTIME_DIR", dir.path());
    controlstest::EnsureApplication();
    ListenForInstanceQueries();
  }
};

// A running copy with its window titled so, in the given state; started and ready.
struct Copy {
  QProcess process;
  Copy(const QString& title, const QString& mode) {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(RZ_INSTANCE_COPY, {title, mode});
    EXPECT_TRUE(process.waitForStarted(10000));
    EXPECT_TRUE(ReadLine().startsWith("ready"));
  }
  ~Copy() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }
  QString ReadLine() {
    while (!process.canReadLine())
      if (!process.waitForReadyRead(10000)) return QString();
    return QString::fromLocal8Bit(process.readLine()).trimmed();
  }
};

TEST(PrevInstance, AnotherProcesssWindowIsFoundByClassOrTitle) {
  Runtime runtime;
  EXPECT_FALSE(FindPrevInstance("TMainForm", "RO-ZARU Pro"));
  EXPECT_FALSE(ActivatePrevInstance("TMainForm", "RO-ZARU Pro"));
  Copy copy("RO-ZARU Pro", "shown");
  const struct {
    std::string className, title;
    bool found;
  } cases[] = {
      {"TMainForm", "RO-ZARU Pro", true},
      {"tmainform", "", true},  // class names without regard to case
      {"", "RO-ZARU Pro", true},
      {"", "ro-zaru pro", false},  // titles exactly
      {"TMainForm", "RO-ZARU", false},
      {"TOptions", "", false},
      {"", "", false},  // both empty: nothing is looked for
  };
  for (const auto& c : cases) {
    const TInstanceWindow w = FindPrevInstance(c.className, c.title);
    EXPECT_EQ(bool(w), c.found) << c.className << "/" << c.title;
    if (c.found) {
      EXPECT_NE(w.server, "");  // in the other process
    }
  }
}

TEST(PrevInstance, TheRunningCopyRestoresAndRaisesItsWindowOrItsDialog) {
  Runtime runtime;
  const struct {
    QString mode, front;
  } cases[] = {
      {"minimized", "front RO-ZARU Pro minimized=0 visible=1"},
      {"shown", "front RO-ZARU Pro minimized=0 visible=1"},
      {"hidden", "front RO-ZARU Pro minimized=0 visible=1"},
      {"dialog", "front dialog minimized=0 visible=1"},  // the open modal dialog comes up in its place
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.toStdString());
    Copy copy("RO-ZARU Pro", c.mode);
    const QString socket =
        QString::fromStdString(InstanceSocketFolder()) + "/" + QString::number(copy.process.processId());
    EXPECT_TRUE(QFile::exists(socket));
    EXPECT_TRUE(ActivatePrevInstance("TMainForm", "RO-ZARU Pro"));
    EXPECT_EQ(copy.ReadLine(), c.front);
    EXPECT_TRUE(copy.process.waitForFinished(10000));
    EXPECT_FALSE(QFile::exists(socket));  // a copy that ends takes its socket with it
  }
}

TEST(PrevInstance, TheSocketOfACopyThatDiedIsSweptAway) {
  Runtime runtime;
  QString socket;
  {
    Copy copy("RO-ZARU Pro", "shown");
    socket = QString::fromStdString(InstanceSocketFolder()) + "/" + QString::number(copy.process.processId());
    ASSERT_TRUE(QFile::exists(socket));
    ::kill(pid_t(copy.process.processId()), SIGKILL);  // no chance to clean up
    copy.process.waitForFinished(10000);
  }
  EXPECT_TRUE(QFile::exists(socket));
  EXPECT_FALSE(FindPrevInstance("TMainForm", ""));
  EXPECT_FALSE(QFile::exists(socket));
}

TEST(PrevInstance, OnlyAFolderOfTheUsersOwnThatNobodyElseEntersHoldsTheSockets) {
  controlstest::EnsureApplication();
  rztest::TempDir dir;
  controlstest::ScopedEnvironment env;
  env.Set("XDG_RUNTIME_DIR", dir.path());
  const std::string folder = dir / "ro-zaru-instances";
  // The user's own folder, open to others: it is closed, then used.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(InstanceSocketFolder(), folder);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link in its place, or a folder of another user, is not used: nothing is looked for or listened on.
  ASSERT_EQ(rmdir(folder.c_str()), 0);
  ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), folder.c_str()), 0);
  EXPECT_EQ(InstanceSocketFolder(), "");
  EXPECT_FALSE(FindPrevInstance("TMainForm", ""));
  if (getuid() == 0) {
    ASSERT_EQ(unlink(folder.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(InstanceSocketFolder(), "");
  }
}

TEST(PrevInstance, AWindowOfThisProgramIsRestoredAndActivatedInPlace) {
  Runtime runtime;
  TMainForm form;
  form.setWindowTitle("RO-ZARU Pro");
  QWidget other;
  other.show();
  form.showMinimized();
  other.activateWindow();
  ASSERT_TRUE(controlstest::PumpUntil([&] { return QApplication::activeWindow() == &other; }));
  const TInstanceWindow found = FindPrevInstance("TMainForm", "");
  ASSERT_TRUE(found);
  EXPECT_EQ(found.server, "");
  EXPECT_TRUE(ActivatePrevInstance("TMainForm", "RO-ZARU Pro"));
  EXPECT_FALSE(form.isMinimized());
  EXPECT_TRUE(controlstest::PumpUntil([&] { return QApplication::activeWindow() == &form; }));
}

}  // namespace

#include "PrevInstanceTest.moc"
