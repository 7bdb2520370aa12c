/*
 * A modal progress window that drives a TLongOperationDialog. ShowModal binds the dialog, calls
 * its OnShow and starts a timer; each tick runs OnTimer when enabled and copies the dialog's
 * caption, description, gauge, pause caption and cancel state into the widgets. Once the dialog's
 * modal result is no longer mrNone, the tick ends exec with it. Pause, cancel, Escape and close
 * all go to the dialog's handlers.
 */
#include "app/iLongOperationForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/DocumentShell.h"
#include "platform/forms/Guard.h"
#include "platform/base/Translation.h"

using platform::Tr;

// CustomizeWindowHint with only WindowTitleHint gives a title bar without a close button.
TiLongOperationForm::TiLongOperationForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      description_(new QLabel(this)),
      gauge_(new QProgressBar(this)),
      cancel_(new QPushButton(QString::fromUtf8(kCancelCaption.Shown()), this)),
      pause_(new QPushButton(QString::fromUtf8(kPauseCaption.Shown()), this)),
      timer_(new QTimer(this)) {
  setObjectName("iLongOperationForm");
  description_->setObjectName("LDescription");
  gauge_->setObjectName("ProgressBar");
  cancel_->setObjectName("CancelBtn");
  pause_->setObjectName("PauseB");
  timer_->setObjectName("Timer1");
  setWindowTitle(QString::fromUtf8(Tr("app", "Обработка ....")));
  setModal(true);
  setCursor(Qt::WaitCursor);
  setProperty("helpContext", kLongOperationHelpContext);  // F1 anywhere in the dialog shows its topic
  description_->setAlignment(Qt::AlignCenter);
  gauge_->setTextVisible(true);
  gauge_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: rgb(240, 202, 166); }"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(pause_);
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(description_);
  layout->addWidget(gauge_);
  layout->addLayout(buttons);
  resize(420, 130);

  timer_->setInterval(kLongOperationTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] { forms::Guarded("", [this] { Tick(); }); });
  connect(pause_, &QPushButton::clicked, this, [this] {
    if (dialog_) dialog_->OnPauseClick();
    Refresh();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (dialog_) dialog_->OnCancelClick();
    Refresh();
  });
}

TiLongOperationForm::~TiLongOperationForm() = default;

void TiLongOperationForm::ShowModal(TLongOperationDialog& dialog) {
  dialog_ = &dialog;
  dialog.OnShow();
  Refresh();
  timer_->start();
  // If OnShow already set a result, exec is skipped and the window never appears.
  if (dialog.ModalResult() == mrNone) exec();
  timer_->stop();
  // Clearing the pointer makes late ticks, clicks and close events do nothing.
  dialog_ = nullptr;
}

void TiLongOperationForm::Tick() {
  if (!dialog_) return;
  if (dialog_->TimerEnabled()) dialog_->OnTimer();
  Refresh();
  if (dialog_->ModalResult() != mrNone) {
    timer_->stop();
    done(dialog_->ModalResult());
  }
}

void TiLongOperationForm::Refresh() {
  if (!dialog_) return;
  setWindowTitle(QString::fromStdString(dialog_->Caption()));
  description_->setText(QString::fromStdString(dialog_->Description()));
  // The maximum is at least 1, because a maximum of 0 makes QProgressBar show a busy indicator.
  // The position is clamped to it: 150 with a maximum of 100 shows 100.
  gauge_->setMaximum(std::max(dialog_->GaugeMax(), 1));
  gauge_->setValue(std::clamp(dialog_->GaugePosition(), 0, gauge_->maximum()));
  pause_->setText(QString::fromStdString(dialog_->PauseCaption()));
  cancel_->setEnabled(dialog_->CancelEnabled());
}

void TiLongOperationForm::closeEvent(QCloseEvent* event) {
  if (!dialog_ || dialog_->OnCloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TiLongOperationForm::showEvent(QShowEvent* event) {
  // Centers the window over its parent's window, or over the shell's dialog owner, when that
  // window is visible.
  QWidget* owner = parentWidget() ? parentWidget()->window() : DocumentShell().DialogOwner();
  if (owner && owner->isVisible()) move(owner->frameGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

// QDialog::reject is not called, so the window stays open until a tick sees the dialog's result.
void TiLongOperationForm::reject() {
  // Esc (and the window's own close) is the cancel button; the dialog closes only once the task is done.
  if (dialog_ && cancel_->isEnabled()) {
    dialog_->OnCancelClick();
    Refresh();
  }
}
