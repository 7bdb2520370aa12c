#include "core/iLongOperation.h"

#include <exception>
#include <stdexcept>

#include "core/ProductInfo.h"
#include "platform/base/Clock.h"
#include "platform/base/ThreadQueue.h"

namespace {

// The dialog of the run in progress, read by CheckCancel on the worker. Set before the worker starts.
std::atomic<TLongOperationDialog*> g_current{nullptr};
std::atomic<ILongOperationHost*> g_host{nullptr};

}  // namespace

void TLongTask::SetError(const std::string& text) {
  errorText_ = text;
  error_.store(true, std::memory_order_release);
}

TLongOperationDialog::TLongOperationDialog() = default;

TLongOperationDialog::~TLongOperationDialog() {
  // A dialog destroyed in the middle of a run must not leave its worker waiting for a continue.
  running_.Set();
  worker_.Join();
  TLongOperationDialog* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

bool TLongOperationDialog::Start(TLongTask* task, const std::string& caption, const std::string& description) {
  if (worker_.IsCreated()) throw std::logic_error("A long task is already running");
  caption_ = ShortenMiddle(caption, 50);
  description_ = ShortenMiddle(description, 55);
  task_ = task;
  gaugePosition_ = 0;
  paused_ = false;
  pauseCaption_ = kPauseCaption;
  running_.Set();
  modalResult_ = mrNone;

  g_current.store(this, std::memory_order_release);
  const bool started = worker_.Create([task] {
    try {
      task->Run();
    } catch (const std::exception& e) {
      task->SetError(e.what());
    } catch (...) {
      task->SetError(kUnknownErrorText.Shown());
    }
    task->done_.store(true, std::memory_order_release);
  });
  if (!started) {
    // Nobody would ever set done: end the run at once with an error of our own.
    task->SetError(kThreadStartFailedText.Shown());
    task->done_.store(true, std::memory_order_release);
    return false;
  }
  workerId_.store(worker_.Id(), std::memory_order_release);
  worker_.Resume();
  timerEnabled_ = true;
  return true;
}

void TLongOperationDialog::End() {
  worker_.Join();
  workerId_.store(0, std::memory_order_release);
  TLongOperationDialog* self = this;
  g_current.compare_exchange_strong(self, nullptr);
  timerEnabled_ = false;
  TLongTask* task = task_;
  task->Finish();
  if (task->HasError()) throw std::runtime_error(task->GetErrorText());
}

void TLongOperationDialog::OnShow() {
  cancelEnabled_ = true;
  visible_ = true;
}

void TLongOperationDialog::OnTimer() {
  timerEnabled_ = false;
  // Done is read before the progress: once the worker has ended, the gauge shows its last values. Read
  // after, the worker could write them and end between the two reads, and the dialog would close showing
  // older ones.
  const bool done = task_->IsDone();
  if (task_->HasProgress()) {
    gaugePosition_ = task_->GetPosition();
    gaugeMax_ = task_->GetMax();
  }
  if (done) {
    modalResult_ = mrCancel;
    OnCloseQuery();
    return;
  }
  timerEnabled_ = true;
}

void TLongOperationDialog::OnPauseClick() {
  paused_ = !paused_;
  if (paused_)
    running_.Reset();
  else
    running_.Set();
  pauseCaption_ = paused_ ? kContinueCaption : kPauseCaption;
}

void TLongOperationDialog::OnCancelClick() {
  if (!cancelEnabled_) return;  // pressed once already
  // The flag goes up before a held worker is released, so that the worker stops at once instead of doing
  // one more step of its work.
  task_->cancel_.store(true, std::memory_order_release);
  if (paused_) {
    paused_ = false;
    pauseCaption_ = kPauseCaption;
    running_.Set();
  }
  cancelEnabled_ = false;
}

bool TLongOperationDialog::OnCloseQuery() {
  if (!task_ || !task_->IsDone()) return false;
  // A modal dialog that closes ends its modal loop: closed by hand, it answers as Cancel does.
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  visible_ = false;
  timerEnabled_ = false;
  return true;
}

void TLongOperationDialog::CheckCancelOnWorker() {
  // Only the run's own worker is held or stopped here; any other thread that reaches a check (code shared
  // with work done on the interface thread) passes straight through.
  if (platform::CurrentThreadId() != workerId_.load(std::memory_order_acquire)) return;
  if (!running_.IsSet()) {
    held_.store(true, std::memory_order_release);
    running_.Wait();
    held_.store(false, std::memory_order_release);
  }
  if (task_->IsCancelled()) throw std::runtime_error(kCancelledByUserText);
}

THeadlessLongOperationHost::THeadlessLongOperationHost(Script script, uint32_t intervalMs)
    : script_(std::move(script)), intervalMs_(intervalMs) {}

void THeadlessLongOperationHost::ShowModal(TLongOperationDialog& dialog) {
  dialog.OnShow();
  while (dialog.ModalResult() == mrNone) {
    // The next tick comes when the interval has passed or as soon as the work is over: a task done at
    // once does not wait out the interval (every audio file the shell's tests open paid one, a minute and
    // a half of one test).
    const uint64_t tick = platform::CurrentClock().NowMs() + intervalMs_;
    while (platform::CurrentClock().NowMs() < tick && !(dialog.Task() && dialog.Task()->IsDone())) platform::Sleep(1);
    if (script_) script_(dialog, ticks_);
    if (dialog.TimerEnabled()) dialog.OnTimer();
    ++ticks_;
  }
}

void SetLongOperationHost(ILongOperationHost* host) { g_host.store(host, std::memory_order_release); }

TLongOperationDialog& GetLongOperationDialog() {
  static TLongOperationDialog dialog;
  return dialog;
}

void RunLongTask(TLongTask* task, const std::string& caption, const std::string& description) {
  TLongOperationDialog& dialog = GetLongOperationDialog();
  if (dialog.Start(task, caption, description)) {
    try {
      if (ILongOperationHost* host = g_host.load(std::memory_order_acquire)) {
        host->ShowModal(dialog);
      } else {
        THeadlessLongOperationHost headless;
        headless.ShowModal(dialog);
      }
    } catch (...) {
      // The dialog itself failed: stop the worker at its next check and wait for it, then report the
      // dialog's failure rather than the cancel.
      dialog.OnCancelClick();
      try {
        dialog.End();
      } catch (const std::exception&) {
      }
      throw;
    }
  }
  dialog.End();
}

void CheckCancel() {
  if (TLongOperationDialog* dialog = g_current.load(std::memory_order_acquire)) dialog->CheckCancelOnWorker();
}

bool LongTaskRunning() { return g_current.load(std::memory_order_acquire) != nullptr; }
