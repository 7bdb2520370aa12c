// The windows rz-shot can draw: a table of names, each with a builder that makes the window (with the
// documents named on the command line already open) and draws it. A source file of this folder adds its
// windows with a file-level TShotRegistration:
//
//   static const TShotRegistration kMine("my-window", "what it shows", [](TShotContext& c) {
//     return DrawWidget(new TMyWindow(c.main));
//   });
//
// A modal dialog is drawn through the road that opens it: DrawModal(c, [&] { c.main->doSomething(); })
// draws the first modal window that shows, then closes it (reject), so the opener returns.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class TMainForm;
class TMDIChild;

namespace rzshot {

struct TShotContext {
  TMainForm* main = nullptr;             // shown, with the files of the command line opened in it
  std::vector<std::string> files;        // as given (each opened by the main window)
  std::vector<std::string> boxes;        // the message boxes shown so far ("caption: text")
};

using TShotBuilder = std::function<QImage(TShotContext&)>;

struct TShotWindow {
  std::string name;
  std::string description;
  TShotBuilder build;
};

// Every registered window, sorted by name.
std::vector<TShotWindow> ShotWindows();

struct TShotRegistration {
  TShotRegistration(const char* name, const char* description, TShotBuilder build);
};

// Shows the widget (when hidden), lets it lay itself out and paints it with its children.
QImage DrawWidget(QWidget* widget);
// Runs `open`, which shows a modal dialog; draws that dialog once it is up and rejects it. A null image
// when no modal window showed within five seconds (the failure is printed).
QImage DrawModal(TShotContext& context, const std::function<void()>& open);
// The screen as it shows the given windows, drawn from the back-most to the front-most at their places
// (frames are not drawn: the offscreen platform has none), over a plain desktop.
QImage DrawScreen(const std::vector<QWidget*>& backToFront);
// Runs `open`, which shows a modal window, and calls `draw` once that window is up (it is the front-most
// window); then rejects it, so the opener returns. A null image when no modal window showed.
QImage DrawWhileModal(const std::function<void()>& open, const std::function<QImage(QWidget* modal)>& draw);
// The first open document window whose document is of the given TDocKind (0: any), front-most first; null
// when there is none. Raises a runtime_error naming `what` when absent and `required` is set.
TMDIChild* FindDocumentWindow(TShotContext& context, int kind, const char* what, bool required = true);
// Runs the events that are waiting, deferred deletions included.
void Pump();
// The window's save dialog, the real one, with the first type whose entry holds `type` chosen, so that the
// picture shows the entry.
QImage DrawSaveDialog(TMDIChild* window, const QString& type);

}  // namespace rzshot
