/*
 * Connects window hooks to windowed controls through one control hook per control. The control
 * hook swaps its own procedure into the control's window and calls each attached hook's
 * BeforeMessage and AfterMessage around the control's handling. TZxWindowHook finds or makes the
 * control hook for its control in the module list, then attaches itself. When the last hook
 * leaves, deletion is posted to the list's utility window rather than done at once. A WM_DESTROY
 * passing through the procedure puts back the replaced procedure and posts CM_RECREATEWINDOW, so
 * the list subclasses the control's next window later; posted messages carry the control hook's
 * serial, not its address.
 */
#include "controls/ZxHook.h"

#include <algorithm>

#include "platform/forms/Guard.h"

namespace controls {

using platform::Message;
using platform::WindowHandle;
using TWndProc = platform::WndProc;

// What a control hook's window procedure reaches: the hook while it lives, and the procedure it replaced,
// which the procedure forwards to once the hook is gone (when another party subclassed the window after the
// hook, the hook's procedure stays in that party's chain).
struct THookProcState {
  TControlHook* hook = nullptr;
  TWndProc previous;
};

class TControlHook {
public:
  explicit TControlHook(uint64_t serial) : serial_(serial), state_(std::make_shared<THookProcState>()) {
    state_->hook = this;
    std::shared_ptr<THookProcState> state = state_;
    // The procedure holds the shared state, not the control hook, so a call arriving after the
    // control hook is freed still forwards to the procedure it replaced.
    proc_ = platform::MakeWndProc([state](Message& msg) -> intptr_t {
      if (state->hook) return state->hook->HookWndProc(msg);
      TWndProc previous = state->previous;
      return platform::CallWindowProc(previous, msg);
    });
  }
  ~TControlHook();

  uint64_t Serial() const { return serial_; }
  TWinControl* Control() const { return control_; }
  bool HasHooks() const { return !hooks_.empty(); }

  void HookControl();
  void UnhookControl();
  void SetWinControl(TWinControl* value);
  void AddHook(TZxWindowHook* hook);
  void RemoveHook(TZxWindowHook* hook);
  // The control is going away: forget it without touching its window.
  void ControlGone() { control_ = nullptr; }

private:
  intptr_t HookWndProc(Message& msg);
  void NotifyHooks(bool before, Message& msg, bool& handled);

  const uint64_t serial_;
  std::shared_ptr<THookProcState> state_;
  TWndProc proc_;
  TWinControl* control_ = nullptr;
  std::vector<TZxWindowHook*> hooks_;
  // Set first in the destructor, so RemoveHook posts no deferred deletion and HookControl installs
  // nothing while the control hook is taken apart.
  bool destroying_ = false;
};

namespace {

// The module-wide list of control hooks and its utility window.
class THookList {
public:
  THookList() : window_(platform::CreateThreadWindow([this](const Message& m) { WndProc(m); })) {}
  ~THookList() {
    while (!items_.empty()) delete items_.back();  // each removes itself
    platform::DestroyWindowHandle(window_);
  }

  WindowHandle Handle() const { return window_; }
  void Add(TControlHook* hook) { items_.push_back(hook); }
  void Remove(TControlHook* hook) { std::erase(items_, hook); }
  size_t Count() const { return items_.size(); }

  TControlHook* Find(uint64_t serial) const {
    for (TControlHook* h : items_)
      if (h->Serial() == serial) return h;
    return nullptr;
  }
  TControlHook* FindControl(const TWinControl* control) const {
    for (TControlHook* h : items_)
      if (h->Control() == control) return h;
    return nullptr;
  }
  void ControlGone(const TWinControl* control) {
    for (TControlHook* h : items_)
      if (h->Control() == control) h->ControlGone();
  }
  uint64_t NextSerial() { return ++serial_; }

private:
  // The parameter is a serial that is looked up afresh, so a message posted for a control hook
  // freed meanwhile finds none and is ignored. CM_DESTROYHOOK frees the control hook only if no
  // hook attached again since it was posted.
  void WndProc(const Message& m) {
    forms::Guarded("", [&] {
      TControlHook* hook = Find(uint64_t(m.lParam));
      if (!hook) return;
      if (m.message == CM_RECREATEWINDOW) hook->HookControl();
      else if (m.message == CM_DESTROYHOOK && !hook->HasHooks()) delete hook;
    });
  }

  WindowHandle window_;
  std::vector<TControlHook*> items_;
  uint64_t serial_ = 0;
};

std::unique_ptr<THookList> gHookList;

// Made on first use; ControlHookCount only looks and never makes the list.
THookList& HookList() {
  if (!gHookList) gHookList = std::make_unique<THookList>();
  return *gHookList;
}

}  // namespace

size_t ControlHookCount() { return gHookList ? gHookList->Count() : 0; }

// --- TWinControl ---

TWinControl::TWinControl(THandler handler, bool isForm) : handler_(std::move(handler)), isForm_(isForm) {}

TWinControl::~TWinControl() {
  // Set before the window goes, so a hook handling WM_DESTROY neither subclasses the control again
  // nor posts a recreation.
  destroying_ = true;
  DestroyHandle();
  // Free notification: the hooks that watch the control, or that it owns, let it go.
  while (!notified_.empty()) {
    // The hook is taken off before it is told, because Notification may call
    // RemoveFreeNotification on this same list.
    TZxWindowHook* hook = notified_.back();
    notified_.pop_back();
    hook->Notification(this);
  }
  if (gHookList) gHookList->ControlGone(this);
}

WindowHandle TWinControl::Handle() {
  if (!handle_) {
    handle_ = platform::CreateThreadWindow([](const Message&) {});
    // The window's own procedure is the control's handling.
    platform::SetWindowProc(handle_, platform::MakeWndProc([this](Message& m) { return DefaultWndProc(m); }));
  }
  return handle_;
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  const WindowHandle h = handle_;
  // WM_DESTROY goes through the current, possibly subclassed, procedure while the handle is still
  // allocated, so a control hook can still put back the procedure it replaced.
  platform::SendMessage(h, platform::WM_DESTROY, 0, 0);
  handle_ = {};
  platform::DestroyWindowHandle(h);
}

void TWinControl::RecreateWnd() {
  DestroyHandle();
  Handle();
}

intptr_t TWinControl::DefaultWndProc(Message& message) { return handler_ ? handler_(message) : 0; }

void TWinControl::FreeNotification(TZxWindowHook* hook) {
  if (std::find(notified_.begin(), notified_.end(), hook) == notified_.end()) notified_.push_back(hook);
}

void TWinControl::RemoveFreeNotification(TZxWindowHook* hook) { std::erase(notified_, hook); }

// --- TControlHook ---

TControlHook::~TControlHook() {
  destroying_ = true;
  if (gHookList) gHookList->Remove(this);
  while (!hooks_.empty()) hooks_.back()->DoUnhookControl();
  SetWinControl(nullptr);
  state_->hook = nullptr;
}

void TControlHook::HookControl() {
  if (!control_ || control_->Destroying() || destroying_) return;
  const WindowHandle window = control_->Handle();
  TWndProc current = platform::GetWindowProc(window);
  // Installing only when ours is not current keeps previous from pointing at our own procedure,
  // which would make forwarding call itself; a repeated call changes nothing.
  if (current != proc_) {
    state_->previous = current;
    platform::SetWindowProc(window, proc_);
  }
}

void TControlHook::UnhookControl() {
  // The replaced procedure goes back only when ours is on top. With no control or no window there
  // is nothing to restore, so the stored procedure is forgotten.
  if (control_ && control_->HandleAllocated() && state_->previous) {
    const WindowHandle window = control_->Handle();
    if (platform::GetWindowProc(window) == proc_) {
      platform::SetWindowProc(window, state_->previous);
      state_->previous = nullptr;
    }
    // A procedure that another party set later stays; ours keeps forwarding to the one it replaced.
  } else if (!control_ || !control_->HandleAllocated()) {
    state_->previous = nullptr;
  }
}

void TControlHook::SetWinControl(TWinControl* value) {
  if (value == control_) return;
  UnhookControl();
  control_ = value;
  if (HasHooks()) HookControl();
}

void TControlHook::AddHook(TZxWindowHook* hook) {
  if (std::find(hooks_.begin(), hooks_.end(), hook) == hooks_.end()) {
    hooks_.push_back(hook);
    hook->controlHook_ = this;
    // The control hook takes the attached hook's control. When found by FindControl it already has
    // that control; when made new it had none.
    SetWinControl(hook->control_);
  }
  // Called even for a hook that is already attached; it has no effect when the procedure is
  // already in place.
  HookControl();
}

void TControlHook::RemoveHook(TZxWindowHook* hook) {
  hook->controlHook_ = nullptr;
  std::erase(hooks_, hook);
  if (!hooks_.empty()) return;
  UnhookControl();
  // Freed later, from the list's window, unless a hook attaches again meanwhile.
  if (gHookList && !destroying_) platform::PostMessage(gHookList->Handle(), CM_DESTROYHOOK, 0, intptr_t(serial_));
}

void TControlHook::NotifyHooks(bool before, Message& msg, bool& handled) {
  // From the hook attached last to the first. A hook may unhook itself, or others, or be freed in its
  // event: the list is looked at afresh for each call.
  std::vector<TZxWindowHook*> order(hooks_.rbegin(), hooks_.rend());
  for (TZxWindowHook* hook : order) {
    // Stops once the last hook has left, the control has gone, or either side has started being
    // destroyed.
    if (!HasHooks() || !control_ || destroying_ || control_->Destroying()) return;
    if (std::find(hooks_.begin(), hooks_.end(), hook) == hooks_.end()) continue;
    forms::Guarded("", [&] {
      if (before) hook->DoBeforeMessage(msg, handled);
      else hook->DoAfterMessage(msg, handled);
    });
    // A hook that sets handled keeps the hooks attached before it from hearing the message.
    if (handled) return;
  }
}

intptr_t TControlHook::HookWndProc(Message& msg) {
  bool handled = false;
  if (!control_) return 0;
  // A hook's event may free the control, or (through a message loop it runs) this control hook: the
  // state outlives both and keeps the procedure to forward to.
  std::shared_ptr<THookProcState> state = state_;
  const bool destroy = msg.message == platform::WM_DESTROY;
  // Acts only on WM_DESTROY and only while this control hook is still the state's hook, so a freed
  // one is never touched. It unhooks and, unless the control is going away, has the list subclass
  // the next window.
  auto afterDestroy = [&] {
    if (!destroy || state->hook != this) return;
    UnhookControl();
    if (gHookList && !destroying_ && control_ && !control_->Destroying())
      platform::PostMessage(gHookList->Handle(), CM_RECREATEWINDOW, 0, intptr_t(serial_));
  };
  intptr_t result = 0;
  try {
    if (msg.message != platform::WM_QUIT) NotifyHooks(true, msg, handled);
    // The control hook was freed in an event: only the replaced procedure is called, and that is
    // skipped when a hook handled the message, except for WM_DESTROY.
    if (state->hook != this) return handled && !destroy ? 0 : platform::CallWindowProc(state->previous, msg);
    if (!control_) return 0;  // the control went away in an event
    // A handled message skips the control's handling and the AfterMessage events and answers 0;
    // WM_DESTROY always goes through, so the control sees its window end.
    if (!handled || destroy) {
      try {
        TWndProc previous = state->previous;
        result = previous ? platform::CallWindowProc(previous, msg) : control_->DefaultWndProc(msg);
      } catch (...) {
        // The AfterMessage events run even when the control's handling throws, and the exception
        // then goes on.
        if (state->hook == this) NotifyHooks(false, msg, handled);
        throw;
      }
      if (state->hook == this) NotifyHooks(false, msg, handled);
    }
  } catch (...) {
    afterDestroy();
    throw;
  }
  afterDestroy();
  return result;
}

// --- TZxWindowHook ---

TZxWindowHook::TZxWindowHook(TWinControl* owner) : owner_(owner) {
  if (owner_) owner_->FreeNotification(this);
}

TZxWindowHook::~TZxWindowHook() {
  destroying_ = true;
  SetActive(false);
  SetWinControl(nullptr);
  if (owner_) owner_->RemoveFreeNotification(this);
}

void TZxWindowHook::SetActive(bool value) {
  if (active_ == value) return;
  if (value) HookControl();
  else UnhookControl();
}

TWinControl* TZxWindowHook::GetWinControl() const {
  return controlHook_ ? controlHook_->Control() : control_;
}

void TZxWindowHook::SetWinControl(TWinControl* value) {
  if (value == control_) return;
  const bool wasActive = active_;
  // Detaching leaves active_ as it was, so wasActive decides whether the new control is watched.
  DoUnhookControl();
  // The notification on the owner is kept, since the constructor took it to learn of the owner's
  // end.
  if (control_ && control_ != owner_) control_->RemoveFreeNotification(this);
  control_ = value;
  if (control_) control_->FreeNotification(this);
  if (wasActive) HookControl();
}

void TZxWindowHook::HookControl() {
  if (control_ && !destroying_) {
    TControlHook* hook = HookList().FindControl(control_);
    if (!hook) {
      hook = new TControlHook(HookList().NextSerial());
      HookList().Add(hook);
    }
    hook->AddHook(this);
  }
  // Set even without a control, so a control given later is watched at once.
  active_ = true;
}

void TZxWindowHook::UnhookControl() {
  DoUnhookControl();
  active_ = false;
}

void TZxWindowHook::DoUnhookControl() {
  if (controlHook_) controlHook_->RemoveHook(this);
}

WindowHandle TZxWindowHook::GetHookHandle() const { return gHookList ? gHookList->Handle() : WindowHandle{}; }

bool TZxWindowHook::IsForm() const { return GetWinControl() && GetWinControl() == owner_ && owner_->IsForm(); }
bool TZxWindowHook::NotIsForm() const { return GetWinControl() && !GetWinControl()->IsForm(); }

void TZxWindowHook::ReadForm(bool isForm) {
  if (isForm && owner_ && owner_->IsForm()) SetWinControl(owner_);
}

void TZxWindowHook::Notification(TWinControl* component) {
  if (component != control_ && component != owner_) return;
  if (component == owner_) owner_ = nullptr;
  // When the owner goes, the notification on a different watched control is dropped as well; the
  // going component empties its own list.
  if (control_ && control_ != component && control_ != owner_) control_->RemoveFreeNotification(this);
  control_ = nullptr;
  // active_ is left unchanged, so if the hook was active, a control set later is watched.
  DoUnhookControl();
}

void TZxWindowHook::DoBeforeMessage(Message& msg, bool& handled) {
  if (BeforeMessage) BeforeMessage(this, msg, handled);
}

void TZxWindowHook::DoAfterMessage(Message& msg, bool& handled) {
  if (AfterMessage) AfterMessage(this, msg, handled);
}

}  // namespace controls
