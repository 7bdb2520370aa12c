#include "platform/forms/GuiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <deque>
#include <mutex>

namespace forms {

namespace {

// The queue of calls exists before main, so no thread can see it half made.
std::mutex g_callsLock;
std::deque<std::function<void()>> g_calls;

class TGuiCalls final : public QObject {
public:
  void Post(std::function<void()> call) {
    {
      std::lock_guard<std::mutex> lock(g_callsLock);
      g_calls.push_back(std::move(call));
    }
    PostBareEvent(this, QEvent::User);
  }

protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard<std::mutex> lock(g_callsLock);
        if (g_calls.empty()) break;
        call = std::move(g_calls.front());
        g_calls.pop_front();
      }
      call();
    }
    return true;
  }
};

// The receiver lives on the application's thread whichever thread makes it first.
TGuiCalls* Calls(QCoreApplication* app) {
  static TGuiCalls* calls = [app] {
    auto* c = new TGuiCalls;
    c->moveToThread(app->thread());
    return c;
  }();
  return calls;
}

}  // namespace

void PostToGuiThread(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  Calls(app)->Post(std::move(call));
}

void PostBareEvent(QObject* receiver, QEvent::Type type) {
  const QEvent prototype(type);
  QCoreApplication::postEvent(receiver, prototype.clone());
}

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

}  // namespace forms
