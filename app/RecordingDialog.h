// The base of the two recording dialogs, the wave recorder and real-time recognition. FormShow and
// FormClose run (guarded) when the program shows and hides the dialog, not for the window system's own
// show and hide events; the dialog's keys, wherever the focus is, reach KeyPressed before its controls.
#pragma once

#include <QDialog>

class QKeyEvent;

class TRecordingDialog : public QDialog {
public:
  explicit TRecordingDialog(QWidget* parent) : QDialog(parent) {}

  virtual void FormShow() = 0;
  virtual void FormClose() = 0;

protected:
  // Call once the controls exist: from then on the dialog sees their keys first.
  void WatchKeys();
  // True when the key is the dialog's own and was handled. Combinations with Ctrl or Alt never come here.
  virtual bool KeyPressed(QKeyEvent* event) = 0;

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool HandleKey(QKeyEvent* event);
};
