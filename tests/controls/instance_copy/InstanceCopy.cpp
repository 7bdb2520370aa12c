// A running copy of a program for the instance tests: shows its main window (minimized or with a modal
// dialog open, as asked) behind another window that it activates, then answers searches for its windows
// and tells "ready"; once something brought its window (or its dialog) to the front it tells what it sees
// and ends.
//   rz-instance-copy <title> [minimized|dialog|hidden]
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "controls/ZxInstance.h"
#include "platform/forms/Application.h"

class TMainForm : public QWidget {
  Q_OBJECT
};

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The program's own application object, which lives to the end of the process as the program's does.
  forms::Application().Initialize(argc, argv);
  const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  TMainForm form;
  form.setWindowTitle(QString::fromLocal8Bit(argv[1]));
  form.resize(200, 100);
  QWidget other;  // another window of the copy, active at first
  other.setWindowTitle("other");
  other.show();
  QDialog dialog(&form);
  dialog.setWindowTitle("dialog");
  if (mode == "minimized")
    form.showMinimized();
  else if (mode != "hidden")
    form.show();
  if (mode == "dialog") dialog.open();
  other.activateWindow();
  QTimer look;
  bool otherWasActive = false;  // what comes to the front afterwards was brought there
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* active = QApplication::activeWindow();
    if (active == &other && !otherWasActive) {
      // Ready once the other window is in front: only now may anyone ask.
      otherWasActive = true;
      controls::ListenForInstanceQueries();
      std::printf("ready\n");
      std::fflush(stdout);
    }
    if (!otherWasActive || active == nullptr || active == &other) return;
    std::printf("front %s minimized=%d visible=%d\n", active->windowTitle().toLocal8Bit().constData(),
                int(form.isMinimized()), int(form.isVisible()));
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  look.start(10);
  return forms::Application().Run();
}

#include "InstanceCopy.moc"
