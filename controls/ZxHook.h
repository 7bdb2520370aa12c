// The window hook: a component that watches the messages of one windowed control by replacing its window's
// procedure, calling its BeforeMessage event before the control's own handling (which it may swallow) and
// its AfterMessage event after it. Hooks of one control share one subclassing (TControlHook); a module-wide
// list keeps those and subclasses a control again when its window is destroyed and made anew. Windows and
// messages are those of platform/base; the list's utility window is served by the message loop of the
// thread that first used the list (the thread of the forms).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Message.h"
#include "platform/base/Window.h"

namespace controls {

class TZxWindowHook;
class TControlHook;

// A windowed control: a window of platform/base, made when it is first needed and made again after it was
// destroyed, with the control's own handling as its default window procedure. Hooks that watch it hear of
// its end (free notification).
class TWinControl {
public:
  // The control's own handling of its messages.
  using THandler = std::function<intptr_t(platform::Message& message)>;
  explicit TWinControl(THandler handler, bool isForm = false);
  virtual ~TWinControl();
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;

  // The window, made when there is none (a window served by the calling thread's message loop).
  platform::WindowHandle Handle();
  void HandleNeeded() { Handle(); }
  bool HandleAllocated() const { return static_cast<bool>(handle_); }
  // Destroys the window (WM_DESTROY goes through its procedure); the next Handle makes a new one.
  void DestroyHandle();
  void RecreateWnd();
  // The control's own procedure, before any subclassing.
  intptr_t DefaultWndProc(platform::Message& message);
  bool Destroying() const { return destroying_; }
  bool IsForm() const { return isForm_; }

  void FreeNotification(TZxWindowHook* hook);
  void RemoveFreeNotification(TZxWindowHook* hook);

private:
  THandler handler_;
  bool isForm_;
  bool destroying_ = false;
  platform::WindowHandle handle_;
  std::vector<TZxWindowHook*> notified_;
};

class TZxWindowHook {
public:
  // Sender, the message (by reference), Handled (by reference).
  using THookMessageEvent = std::function<void(TZxWindowHook* sender, platform::Message& msg, bool& handled)>;

  // A hook is made active without a control; owner is the form it belongs to (or none).
  explicit TZxWindowHook(TWinControl* owner = nullptr);
  virtual ~TZxWindowHook();
  TZxWindowHook(const TZxWindowHook&) = delete;
  TZxWindowHook& operator=(const TZxWindowHook&) = delete;

  bool Active() const { return active_; }
  void SetActive(bool value);
  TWinControl* GetWinControl() const;
  void SetWinControl(TWinControl* value);
  void HookControl();
  void UnhookControl();
  // The module list's utility window; no window (0) when there is no list yet.
  platform::WindowHandle GetHookHandle() const;
  TWinControl* Owner() const { return owner_; }

  THookMessageEvent BeforeMessage;
  THookMessageEvent AfterMessage;

  // The stored "IsForm" value: the watched control is the owner form.
  bool IsForm() const;
  bool NotIsForm() const;
  void ReadForm(bool isForm);
  bool WriteForm() const { return IsForm(); }

  // A component is going away: the watched control, or the owner, leaves the hook without a control.
  void Notification(TWinControl* component);

protected:
  virtual void DoBeforeMessage(platform::Message& msg, bool& handled);
  virtual void DoAfterMessage(platform::Message& msg, bool& handled);

private:
  friend class TControlHook;
  void DoUnhookControl();

  bool active_ = true;
  bool destroying_ = false;
  TWinControl* owner_;
  TWinControl* control_ = nullptr;
  TControlHook* controlHook_ = nullptr;
};

// The private messages of the list's utility window (the component message base + 82 and + 83); the
// second parameter names the control hook.
inline constexpr uint32_t CM_RECREATEWINDOW = 0xB052;
inline constexpr uint32_t CM_DESTROYHOOK = 0xB053;

// How many control hooks the module list holds (tests).
size_t ControlHookCount();

// The routines on tables of virtual methods have no counterpart here: C++ classes have no writable,
// indexable method tables, and no part of this program patches one.

}  // namespace controls
