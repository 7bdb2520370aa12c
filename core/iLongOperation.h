// Long tasks: work that runs on a worker thread while the user-interface thread shows the modal progress
// dialog. The user may pause, continue and cancel; cancelling is cooperative (the worker's CheckCancel
// throws once the user has cancelled), and an error of the worker is thrown again on the user-interface
// thread after the task's Finish.
//
// The dialog's logic (TLongOperationDialog) is kept apart from its window: a host shows it modally and
// drives its timer and buttons. The form library's window is one host; THeadlessLongOperationHost runs a
// task without a display and lets tests act as the user.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Event.h"
#include "platform/base/Thread.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kCancelledByUserText = RZ_TEXT("core", "Действие было отменено пользователем.");
inline constexpr platform::TText kUnknownErrorText = RZ_TEXT("core", "Неизвестная ошибка.");
inline constexpr platform::TText kThreadStartFailedText = RZ_TEXT("core", "Не удается создать новую нить.");
inline constexpr platform::TText kPauseCaption = RZ_TEXT("core", "Пауза");
inline constexpr platform::TText kContinueCaption = RZ_TEXT("core", "Продолжить");
inline constexpr platform::TText kCancelCaption = RZ_TEXT("core", "Отменить");
inline constexpr int kLongOperationTimerMs = 50;
inline constexpr int kProgressHelpTopic = 10680;
inline constexpr int mrNone = 0;
inline constexpr int mrCancel = 2;

class TLongTask {
public:
  TLongTask() = default;
  TLongTask(const TLongTask&) = delete;
  TLongTask& operator=(const TLongTask&) = delete;

  // The work, on the worker thread.
  virtual void Run() = 0;
  // On the user-interface thread after the worker has ended, before any error is thrown.
  virtual void Finish() {}
  // Progress, read on the user-interface thread at every timer tick: cheap reads of values the worker
  // writes (atomics).
  virtual int GetMax() { return 100; }
  virtual int GetPosition() { return 0; }
  virtual bool HasProgress() { return false; }

  void SetError(const std::string& text);

  bool IsCancelled() const { return cancel_.load(std::memory_order_acquire); }
  bool HasError() const { return error_.load(std::memory_order_acquire); }
  bool IsDone() const { return done_.load(std::memory_order_acquire); }
  // Read only once the worker has ended.
  const std::string& GetErrorText() const { return errorText_; }

protected:
  // Tasks live on their callers' stacks; nothing deletes one through this type (virtual all the same, as the
  // dialog that runs it is a friend).
  virtual ~TLongTask() = default;

private:
  friend class TLongOperationDialog;

  std::atomic<bool> cancel_{false};  // written by the user-interface thread
  std::atomic<bool> error_{false};   // written by the worker
  std::atomic<bool> done_{false};    // written by the worker, last
  std::string errorText_;
};

// The progress dialog's logic: what it shows and what its timer, buttons and closing do.
class TLongOperationDialog {
public:
  TLongOperationDialog();
  ~TLongOperationDialog();
  TLongOperationDialog(const TLongOperationDialog&) = delete;
  TLongOperationDialog& operator=(const TLongOperationDialog&) = delete;

  // Sets the captions, resets the gauge and the pause button, makes the task the current one and starts
  // the worker, with the timer on. False when the worker cannot start: the task then has the error
  // kThreadStartFailedText and is done, and there is nothing to show.
  bool Start(TLongTask* task, const std::string& caption, const std::string& description);
  // Joins the worker, runs the task's Finish and throws the task's error text as runtime_error.
  void End();

  // FormShow: enables the cancel button.
  void OnShow();
  // Timer1Timer: switches the timer off, updates the gauge, and closes the dialog (modal result
  // mrCancel) once the task is done; otherwise switches the timer on again.
  void OnTimer();
  // PauseBClick: holds the worker at its next CheckCancel, or releases it.
  void OnPauseClick();
  // CancelBtnClick (also Esc): releases a held worker, sets the task's cancel flag, disables the button.
  void OnCancelClick();
  // FormClose: the dialog closes only once the task is done (then it hides, the timer stops and the modal
  // loop ends with mrCancel).
  bool OnCloseQuery();

  const std::string& Caption() const { return caption_; }
  const std::string& Description() const { return description_; }
  int GaugePosition() const { return gaugePosition_; }
  int GaugeMax() const { return gaugeMax_; }
  const std::string& PauseCaption() const { return pauseCaption_; }
  bool IsPaused() const { return paused_; }
  bool CancelEnabled() const { return cancelEnabled_; }
  bool TimerEnabled() const { return timerEnabled_; }
  bool IsVisible() const { return visible_; }
  int ModalResult() const { return modalResult_; }
  TLongTask* Task() const { return task_; }

  // Whether the worker is held at this moment (for the window's status and for tests).
  bool IsWorkerHeld() const { return held_.load(std::memory_order_acquire); }

  // The worker's side of CheckCancel: waits while the dialog is paused, then throws when cancelled. On any
  // thread but the run's worker it does nothing.
  void CheckCancelOnWorker();

private:
  std::string caption_;
  std::string description_;
  int gaugePosition_ = 0;
  int gaugeMax_ = 100;
  std::string pauseCaption_ = kPauseCaption.Shown();
  bool paused_ = false;
  bool cancelEnabled_ = true;
  bool timerEnabled_ = false;
  bool visible_ = false;
  int modalResult_ = mrNone;

  TLongTask* task_ = nullptr;
  platform::Thread worker_;
  platform::Event running_{platform::Event::ManualReset, true};  // reset while paused
  std::atomic<bool> held_{false};
  std::atomic<platform::ThreadId> workerId_{0};
};

// Shows the dialog modally while the worker runs.
class ILongOperationHost {
public:
  // Calls OnShow, then OnTimer every kLongOperationTimerMs while the timer is on, passes the user's
  // buttons on, and returns once the dialog has a modal result (it closes only when the task is done).
  virtual void ShowModal(TLongOperationDialog& dialog) = 0;

protected:
  ~ILongOperationHost() = default;
};

// A host without a window. The timer ticks on the process-wide clock, and at once when the task is done;
// before each tick a script, when given, may act as the user (pause, cancel, try to close).
class THeadlessLongOperationHost final : public ILongOperationHost {
public:
  using Script = std::function<void(TLongOperationDialog& dialog, int tick)>;

  explicit THeadlessLongOperationHost(Script script = nullptr, uint32_t intervalMs = kLongOperationTimerMs);
  void ShowModal(TLongOperationDialog& dialog) override;
  int Ticks() const { return ticks_; }

private:
  Script script_;
  uint32_t intervalMs_;
  int ticks_ = 0;
};

// The host RunLongTask shows the dialog with; null returns to a headless host.
void SetLongOperationHost(ILongOperationHost* host);
// The one progress dialog.
TLongOperationDialog& GetLongOperationDialog();

// Runs the task under the progress dialog and returns when it has ended; throws runtime_error with the
// task's error text when it failed or was cancelled. User-interface thread only, never while a run is shown.
void RunLongTask(TLongTask* task, const std::string& caption, const std::string& description);
// Whether a long task's run is in progress (between its start and its end): nothing else may start one,
// nor anything that could.
bool LongTaskRunning();

// On the worker: throws runtime_error kCancelledByUserText once the user has cancelled the current run;
// while the dialog is paused, waits here until it is continued or cancelled. Outside a run, and on any
// other thread, it does nothing.
void CheckCancel();
