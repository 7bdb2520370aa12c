/*
 * Keeps the table of drawable windows and the helpers that their builders share. Each
 * TShotRegistration object appends one entry to a function-local table while static objects are
 * being built, and ShotWindows hands out a copy sorted by name. DrawWidget and DrawScreen grab
 * widgets into images. DrawWhileModal polls for a modal window while its opener runs, then closes
 * that window after drawing it. DrawSaveDialog lets one real file dialog show between two scripted
 * ones, and every drawing helper calls RecordShownTexts before it grabs.
 */
#include "tools/rz-shot/ShotRegistry.h"
#include "tools/rz-shot/ShotTexts.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "app/iMDIchld.h"
#include "app/iMain1.h"
#include "platform/forms/Application.h"
#include "platform/forms/FileDialog.h"

namespace rzshot {

namespace {

// A function-local static, so that registrations made by other files' static objects find the
// table already built, in whatever order those files are initialized.
std::vector<TShotWindow>& Table() {
  static std::vector<TShotWindow> table;
  return table;
}

}  // namespace

std::vector<TShotWindow> ShotWindows() {
  std::vector<TShotWindow> sorted = Table();
  // Duplicate names are kept, and their order after this unstable sort is not fixed.
  std::sort(sorted.begin(), sorted.end(), [](const TShotWindow& a, const TShotWindow& b) { return a.name < b.name; });
  return sorted;
}

TShotRegistration::TShotRegistration(const char* name, const char* description, TShotBuilder build) {
  Table().push_back({name, description, std::move(build)});
}

void Pump() {
  for (int i = 0; i < 3; ++i) forms::Application().ProcessMessages();
}

QImage DrawWidget(QWidget* widget) {
  if (!widget->isVisible()) widget->show();
  widget->activateWindow();
  Pump();
  RecordShownTexts();
  return widget->grab().toImage();
}

QImage DrawScreen(const std::vector<QWidget*>& backToFront) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the desktop is 800 by 600 pixels.
  QImage picture(screen ? screen->geometry().size() : QSize(800, 600), QImage::Format_RGB32);
  picture.fill(QColor(0x3A, 0x6E, 0xA5));
  RecordShownTexts();
  QPainter painter(&picture);
  for (QWidget* window : backToFront) {
    if (!window || !window->isVisible()) continue;
    // Later windows paint over earlier ones, each at its frame's top-left corner: with the main
    // window at (0,0) and a splash at (200,150), the splash covers that part of the main window.
    painter.drawImage(window->frameGeometry().topLeft(), window->grab().toImage());
  }
  return picture;
}

QImage DrawWhileModal(const std::function<void()>& open, const std::function<QImage(QWidget* modal)>& draw) {
  QImage picture;
  bool drawn = false;
  QElapsedTimer waited;
  waited.start();
  QTimer poll;
  poll.setInterval(20);
  // Fires every 20 ms inside the event loop that open() runs for its modal window; until a modal
  // window is up it only checks the clock, and it gives up after ten seconds.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
      if (waited.elapsed() > 10000) poll.stop();
      return;
    }
    poll.stop();
    if (!drawn) {
      drawn = true;
      forms::Application().ProcessMessages();
      RecordShownTexts();
      picture = draw(modal);
    }
    // Closing the modal window ends its loop so that open() returns; the poll has already stopped,
    // so a second modal window is neither drawn nor closed.
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  });
  poll.start();
  open();
  // Stops the poll as well when open() returned without any modal window having shown.
  poll.stop();
  if (!drawn) std::fprintf(stderr, "rz-shot: no modal window showed\n");
  return picture;
}

QImage DrawModal(TShotContext& context, const std::function<void()>& open) {
  (void)context;
  return DrawWhileModal(open, [](QWidget* modal) { return modal->grab().toImage(); });
}

TMDIChild* FindDocumentWindow(TShotContext& context, int kind, const char* what, bool required) {
  for (TMDIChild* window : context.main->DocumentWindows()) {
    if (kind == 0 || GetDocumentKind(window) == kind) return window;
  }
  if (required) throw std::runtime_error(std::string("no ") + what + " window is open: name a file that opens one");
  return nullptr;
}

QImage DrawSaveDialog(TMDIChild* window, const QString& type) {
  // The real dialog shows for this picture; every other one is cancelled by the tool's script.
  forms::SetFileDialogScript(nullptr);
  const QImage image = DrawWhileModal([&] { window->SaveAs(); }, [&type](QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      for (const QString& filter : dialog->nameFilters())
        if (filter.contains(type)) {
          dialog->selectNameFilter(filter);
          break;
        }
    }
    Pump();
    return modal->grab().toImage();
  });
  // Puts back a script that answers every later file dialog with no file, the same as cancelling
  // it.
  forms::SetFileDialogScript([](const forms::TFileDialogRequest&) -> std::optional<std::string> { return std::nullopt; });
  return image;
}

}  // namespace rzshot
