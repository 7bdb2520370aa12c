// The progress dialog's window over real long tasks: it closes when the work ends, passes the work's error
// on, shows the gauge, and its Esc and Cancel stop the worker at its next check.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/iLongOperationForm.h"
#include "core/iLongOperation.h"
#include "platform/forms/Application.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

class CountingTask final : public TLongTask {
public:
  explicit CountingTask(int steps, bool fail = false) : steps_(steps), fail_(fail) {}
  void Run() override {
    for (int i = 0; i < steps_; ++i) {
      position_.store(i + 1);
      CheckCancel();
    }
    if (fail_) throw std::invalid_argument("Данные повреждены");
  }
  void Finish() override { finished = true; }
  int GetMax() override { return steps_; }
  int GetPosition() override { return position_.load(); }
  bool HasProgress() override { return true; }
  bool finished = false;

private:
  int steps_;
  bool fail_;
  std::atomic<int> position_{0};
};

// Works until cancelled; each step waits a little so that the window's timer runs meanwhile.
class EndlessTask final : public TLongTask {
public:
  void Run() override {
    for (;;) {
      ++steps;
      CheckCancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::atomic<long> steps{0};
};

class ProgressWindowTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    holder = std::make_unique<TiLongOperationForm>();
    SetLongOperationHost(holder.get());
  }
  void TearDown() override {
    SetLongOperationHost(nullptr);
    holder.reset();
    ShellTest::TearDown();
  }
  // Made once the application exists.
  std::unique_ptr<TiLongOperationForm> holder;
};

TEST_F(ProgressWindowTest, AFinishedTaskClosesTheWindowWithItsCaptionsShortened) {
  CountingTask task(500);
  const std::string caption(60, 'c');
  const std::string description = std::string(30, 'a') + std::string(30, 'b');
  TiLongOperationForm& window = *holder;
  RunLongTask(&task, caption, description);
  EXPECT_TRUE(task.finished);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle().toStdString(), std::string(23, 'c') + "..." + std::string(23, 'c'));
  EXPECT_EQ(window.Description()->text().toStdString(), std::string(26, 'a') + "..." + std::string(26, 'b'));
  EXPECT_EQ(window.Gauge()->maximum(), 500);
}

TEST_F(ProgressWindowTest, TheWorksErrorIsThrownAfterFinish) {
  CountingTask task(3, true);
  try {
    RunLongTask(&task, "Обработка...", "файл");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Данные повреждены");
  }
  EXPECT_TRUE(task.finished);
}

TEST_F(ProgressWindowTest, EscAndCancelStopTheWorkerAndTheButtonCannotBePressedTwice) {
  for (const bool useEscape : {true, false}) {
    SCOPED_TRACE(useEscape ? "Esc" : "Cancel");
    EndlessTask task;
    TiLongOperationForm& window = *holder;
    bool pausedFirst = false;
    // Once the worker has made some steps, the user pauses, then presses Esc or Cancel.
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (task.steps.load() < 3 || !window.isVisible()) return;
      if (!pausedFirst) {
        window.PauseButton()->click();
        pausedFirst = true;
        EXPECT_EQ(window.PauseButton()->text().toStdString(), "Продолжить");
        return;
      }
      user.stop();
      if (useEscape)
        window.reject();
      else
        window.CancelButton()->click();
      EXPECT_FALSE(window.CancelButton()->isEnabled());
      EXPECT_EQ(window.PauseButton()->text().toStdString(), "Пауза");
    });
    user.start();
    try {
      RunLongTask(&task, "Обработка...", "");
      FAIL() << "not cancelled";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Действие было отменено пользователем.");
    }
    EXPECT_TRUE(pausedFirst);
    EXPECT_FALSE(window.isVisible());
  }
}

// The program's own progress window (made as the program makes it, without a parent of its own) shows over
// the middle of the main window wherever that is, and F1 on it asks for its own help topic.
TEST_F(ProgressWindowTest, TheWindowShowsOverTheMainWindowAndF1ShowsItsTopic) {
  StartMain();
  main->move(main->pos() + QPoint(53, 37));
  EndlessTask task;
  TiLongOperationForm& window = *holder;
  bool checked = false;
  QTimer user;
  user.setInterval(5);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (task.steps.load() < 3 || !window.isVisible()) return;
    user.stop();
    checked = true;
    EXPECT_LE((window.frameGeometry().center() - main->frameGeometry().center()).manhattanLength(), 4)
        << "window at " << window.frameGeometry().center().x() << "," << window.frameGeometry().center().y()
        << ", main window at " << main->frameGeometry().center().x() << "," << main->frameGeometry().center().y();
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
    override.ignore();
    QApplication::sendEvent(window.PauseButton(), &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(window.PauseButton(), &press);
    window.CancelButton()->click();
  });
  user.start();
  EXPECT_THROW(RunLongTask(&task, "Распознавание", "файл"), std::runtime_error);
  EXPECT_TRUE(checked);
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0].what, "context");
  EXPECT_EQ(desktop.calls[0].context, kLongOperationHelpContext);
  EXPECT_EQ(desktop.calls[0].context, 10680);
  EXPECT_EQ(desktop.calls[0].target, forms::ExecutableDirectory() + "ro-zaru.chm");
}

}  // namespace
