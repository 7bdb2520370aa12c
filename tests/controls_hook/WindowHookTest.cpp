// The window hook on windows of the platform layer, driven through their message queue: the order of the
// hooks, a hook that swallows a message, unhooking inside a hook, a window made anew, and a control
// destroyed with hooks on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ZxHook.h"
#include "platform/base/ThreadQueue.h"
#include "platform/base/Window.h"
#include "platform/forms/Guard.h"

using namespace controls;
using platform::Message;

namespace {

constexpr uint32_t WM_PING = platform::WM_USER + 1;
constexpr uint32_t WM_OTHER = platform::WM_USER + 2;

// Hands every message waiting in this thread's queue to its window.
void Pump() {
  Message m;
  while (platform::PeekMessage(m, true)) platform::DispatchMessage(m);
}

// A control that logs the messages its own handling sees.
struct LoggedControl {
  std::vector<std::string>& log;
  TWinControl control;
  explicit LoggedControl(std::vector<std::string>& l, bool isForm = false)
      : log(l), control([this](Message& m) -> intptr_t {
          if (m.message == WM_PING) log.push_back("control " + std::to_string(m.wParam));
          if (m.message == platform::WM_DESTROY) log.push_back("control destroy");
          return intptr_t(m.wParam) * 10;
        }, isForm) {}
};

// A hook that logs its events under a name, optionally swallowing messages.
struct LoggedHook {
  TZxWindowHook hook;
  LoggedHook(std::vector<std::string>& log, const std::string& name, bool swallow = false) {
    hook.BeforeMessage = [&log, name, swallow](TZxWindowHook*, Message& m, bool& handled) {
      if (m.message != WM_PING && m.message != platform::WM_DESTROY) return;
      log.push_back(name + " before " + (m.message == WM_PING ? std::to_string(m.wParam) : "destroy"));
      handled = swallow;
    };
    hook.AfterMessage = [&log, name](TZxWindowHook*, Message& m, bool&) {
      if (m.message != WM_PING && m.message != platform::WM_DESTROY) return;
      log.push_back(name + " after " + (m.message == WM_PING ? std::to_string(m.wParam) : "destroy"));
    };
  }
};

using Log = std::vector<std::string>;

TEST(WindowHook, HooksRunLastAttachedFirstAroundTheControl) {
  Log log;
  LoggedControl c(log);
  LoggedHook a(log, "a"), b(log, "b");
  a.hook.SetWinControl(&c.control);
  b.hook.SetWinControl(&c.control);
  EXPECT_EQ(ControlHookCount(), 1u);  // one subclassing for the control
  platform::PostMessage(c.control.Handle(), WM_PING, 1, 0);
  Pump();
  EXPECT_EQ(log, (Log{"b before 1", "a before 1", "control 1", "b after 1", "a after 1"}));
  // The control's answer passes through the hooks.
  EXPECT_EQ(platform::SendMessage(c.control.Handle(), WM_OTHER, 4, 0), 40);
}

TEST(WindowHook, AHookThatSwallowsAMessage) {
  Log log;
  LoggedControl c(log);
  LoggedHook a(log, "a"), b(log, "b", true);
  a.hook.SetWinControl(&c.control);
  b.hook.SetWinControl(&c.control);
  platform::PostMessage(c.control.Handle(), WM_PING, 2, 0);
  Pump();
  // The other hook and the control never see it, and nobody's after-event runs.
  EXPECT_EQ(log, (Log{"b before 2"}));
  log.clear();
  // WM_DESTROY always goes on.
  c.control.DestroyHandle();
  EXPECT_EQ(log, (Log{"b before destroy", "control destroy", "b after destroy"}));
}

TEST(WindowHook, DetachingTheLastHookGivesTheProcedureBack) {
  Log log;
  LoggedControl c(log);
  const platform::WndProc own = platform::GetWindowProc(c.control.Handle());
  {
    LoggedHook a(log, "a");
    a.hook.SetWinControl(&c.control);
    EXPECT_NE(platform::GetWindowProc(c.control.Handle()), own);
    a.hook.SetActive(false);
    EXPECT_EQ(platform::GetWindowProc(c.control.Handle()), own);
    platform::SendMessage(c.control.Handle(), WM_PING, 3, 0);
    EXPECT_EQ(log, (Log{"control 3"}));
    a.hook.SetActive(true);
    EXPECT_NE(platform::GetWindowProc(c.control.Handle()), own);
  }
  EXPECT_EQ(platform::GetWindowProc(c.control.Handle()), own);  // the freed hook detached
  Pump();                                                       // the release of the control hook
  EXPECT_EQ(ControlHookCount(), 0u);
}

TEST(WindowHook, AProcedureSetLaterByAnotherPartyStays) {
  Log log;
  LoggedControl c(log);
  LoggedHook a(log, "a");
  a.hook.SetWinControl(&c.control);
  const platform::WindowHandle h = c.control.Handle();
  const platform::WndProc hooked = platform::GetWindowProc(h);
  platform::WndProc theirs;
  theirs = platform::MakeWndProc([&log, hooked](Message& m) -> intptr_t {
    if (m.message == WM_PING) log.push_back("other " + std::to_string(m.wParam));
    return platform::CallWindowProc(hooked, m);
  });
  platform::SetWindowProc(h, theirs);
  a.hook.SetActive(false);
  EXPECT_EQ(platform::GetWindowProc(h), theirs);
  // The hook's procedure, left in the other party's chain, forwards to the control's own.
  platform::SendMessage(h, WM_PING, 5, 0);
  EXPECT_EQ(log, (Log{"other 5", "control 5"}));
  Pump();
  EXPECT_EQ(ControlHookCount(), 0u);
  log.clear();
  platform::SendMessage(h, WM_PING, 6, 0);  // still fine once the control hook is freed
  EXPECT_EQ(log, (Log{"other 6", "control 6"}));
}

TEST(WindowHook, UnhookingInsideAHook) {
  Log log;
  LoggedControl c(log);
  LoggedHook a(log, "a");
  TZxWindowHook b;
  b.BeforeMessage = [&](TZxWindowHook* self, Message& m, bool&) {
    if (m.message != WM_PING) return;
    log.push_back("b before " + std::to_string(m.wParam));
    self->SetActive(false);  // unhooks itself while the message runs
    a.hook.SetActive(false);  // and the other hook too
  };
  a.hook.SetWinControl(&c.control);
  b.SetWinControl(&c.control);
  platform::PostMessage(c.control.Handle(), WM_PING, 7, 0);
  Pump();
  // Nobody is left for the rest of the pass; the control still gets the message.
  EXPECT_EQ(log, (Log{"b before 7", "control 7"}));
  log.clear();
  platform::PostMessage(c.control.Handle(), WM_PING, 8, 0);
  Pump();
  EXPECT_EQ(log, (Log{"control 8"}));
  EXPECT_EQ(ControlHookCount(), 0u);
}

TEST(WindowHook, AHookFreedInsideItsOwnEvent) {
  Log log;
  LoggedControl c(log);
  LoggedHook a(log, "a");
  auto* b = new TZxWindowHook;
  b->BeforeMessage = [&](TZxWindowHook* self, Message& m, bool&) {
    if (m.message != WM_PING) return;
    log.push_back("b before");
    delete self;
  };
  a.hook.SetWinControl(&c.control);
  b->SetWinControl(&c.control);
  platform::PostMessage(c.control.Handle(), WM_PING, 9, 0);
  Pump();
  EXPECT_EQ(log, (Log{"b before", "a before 9", "control 9", "a after 9"}));
}

TEST(WindowHook, AWindowMadeAnewIsSubclassedAgain) {
  Log log;
  LoggedControl c(log);
  LoggedHook a(log, "a");
  a.hook.SetWinControl(&c.control);
  const platform::WindowHandle first = c.control.Handle();
  c.control.RecreateWnd();
  EXPECT_NE(c.control.Handle(), first);
  log.clear();
  Pump();  // the list's window subclasses the new window
  platform::PostMessage(c.control.Handle(), WM_PING, 11, 0);
  Pump();
  EXPECT_EQ(log, (Log{"a before 11", "control 11", "a after 11"}));
  EXPECT_FALSE(platform::PostMessage(first, WM_PING, 12, 0));  // the old window is closed
  EXPECT_TRUE(a.hook.GetHookHandle());
}

TEST(WindowHook, AControlDestroyedWithHooksOnIt) {
  Log log;
  LoggedHook a(log, "a"), b(log, "b");
  platform::WindowHandle h;
  {
    LoggedControl c(log);
    a.hook.SetWinControl(&c.control);
    b.hook.SetWinControl(&c.control);
    h = c.control.Handle();
    platform::PostMessage(h, WM_PING, 13, 0);  // still queued when the control goes
  }
  // The control's end reached its own handling; no hook heard of a control being destroyed.
  EXPECT_EQ(log, (Log{"control destroy"}));
  EXPECT_EQ(a.hook.GetWinControl(), nullptr);
  EXPECT_EQ(b.hook.GetWinControl(), nullptr);
  Pump();  // the queued message is dropped; the control hook is released
  EXPECT_EQ(log, (Log{"control destroy"}));
  EXPECT_EQ(ControlHookCount(), 0u);
  EXPECT_FALSE(platform::IsWindow(h));
}

TEST(WindowHook, AHookEventDestroysTheControl) {
  Log log;
  auto* c = new LoggedControl(log);
  LoggedHook a(log, "a");
  TZxWindowHook b;
  b.BeforeMessage = [&](TZxWindowHook*, Message& m, bool&) {
    if (m.message == WM_PING) delete c;
  };
  a.hook.SetWinControl(&c->control);
  b.SetWinControl(&c->control);
  platform::PostMessage(c->control.Handle(), WM_PING, 14, 0);
  Pump();
  EXPECT_EQ(log, (Log{"control destroy"}));
  EXPECT_EQ(a.hook.GetWinControl(), nullptr);
  Pump();
  EXPECT_EQ(ControlHookCount(), 0u);
}

TEST(WindowHook, TheOwnerFormAndItsStoredFlag) {
  Log log;
  LoggedControl form(log, true), edit(log);
  {
    TZxWindowHook hook(&form.control);
    EXPECT_FALSE(hook.IsForm());
    hook.ReadForm(true);
    EXPECT_EQ(hook.GetWinControl(), &form.control);
    EXPECT_TRUE(hook.IsForm());
    EXPECT_TRUE(hook.WriteForm());
    EXPECT_FALSE(hook.NotIsForm());
    hook.SetWinControl(&edit.control);
    EXPECT_FALSE(hook.IsForm());
    EXPECT_TRUE(hook.NotIsForm());
  }
  Pump();
  EXPECT_EQ(ControlHookCount(), 0u);
  // The owner going away leaves the hook without a control.
  auto* owner = new LoggedControl(log, true);
  TZxWindowHook hook(&owner->control);
  hook.SetWinControl(&edit.control);
  delete owner;
  EXPECT_EQ(hook.GetWinControl(), nullptr);
  EXPECT_EQ(hook.Owner(), nullptr);
  Pump();
  EXPECT_EQ(ControlHookCount(), 0u);
}

TEST(WindowHook, AFailingEventGoesToTheErrorReportAndThePassGoesOn) {
  std::vector<std::string> reports;
  forms::SetErrorReporter([&](const std::string&, const std::string& text) { reports.push_back(text); });
  Log log;
  LoggedControl c(log);
  LoggedHook a(log, "a");
  TZxWindowHook b;
  b.BeforeMessage = [](TZxWindowHook*, Message& m, bool&) {
    if (m.message == WM_PING) throw std::runtime_error("hook failed");
  };
  a.hook.SetWinControl(&c.control);
  b.SetWinControl(&c.control);
  platform::PostMessage(c.control.Handle(), WM_PING, 15, 0);
  Pump();
  forms::SetErrorReporter(nullptr);
  EXPECT_EQ(reports, (std::vector<std::string>{"hook failed"}));
  EXPECT_EQ(log, (Log{"a before 15", "control 15", "a after 15"}));
}

}  // namespace
