// Answers a modal dialog that a command is about to show, as a user at the screen would.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace shelltest {

// Answers the next modal dialog of the form with `act`, which ends it; another modal window is closed. Waits
// for the dialog up to `tries` turns of the event loop 10 ms apart.
template <class Form>
void WhenShown(std::function<void(Form&)> act, int tries = 200) {
  QTimer::singleShot(10, [act, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* form = dynamic_cast<Form*>(modal))
      act(*form);
    else if (modal)
      modal->close();
    else if (tries > 0)
      WhenShown<Form>(act, tries - 1);
  });
}

}  // namespace shelltest
