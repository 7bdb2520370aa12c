// The progress dialog's window: it shows the one TLongOperationDialog modally while a long task runs on
// its worker, ticks its timer every 50 ms, passes the pause and cancel buttons on, and refuses to close
// until the task is done.
#pragma once

#include <QDialog>

#include "core/iLongOperation.h"

// The help topic of the progress dialog.
inline constexpr int kLongOperationHelpContext = 10680;

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TiLongOperationForm final : public QDialog, public ILongOperationHost {
public:
  explicit TiLongOperationForm(QWidget* parent = nullptr);
  ~TiLongOperationForm() override;

  void ShowModal(TLongOperationDialog& dialog) override;
  // Esc (and the window's own close) is the cancel button; the dialog closes only once the task is done.
  void reject() override;

  QLabel* Description() const { return description_; }
  QProgressBar* Gauge() const { return gauge_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* PauseButton() const { return pause_; }

protected:
  void closeEvent(QCloseEvent* event) override;
  // Over the middle of the main window each time it shows: the dialog is made apart from it and the main
  // window may have moved since.
  void showEvent(QShowEvent* event) override;

private:
  void Tick();
  void Refresh();

  TLongOperationDialog* dialog_ = nullptr;
  QLabel* description_;
  QProgressBar* gauge_;
  QPushButton* cancel_;
  QPushButton* pause_;
  QTimer* timer_;
};
