#include "platform/forms/GuiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <deque>
#include <mutex>

namespace forms {

namespace {

// The calls waiting for the GUI thread. Never destroyed: a thread may still post while the program exits.
// Every thread reaches it through CallQueue, so every thread sees it made (the GUI thread too, which gets
// to event() through Qt's queue).
struct TCallQueue {
  std::mutex lock;
  std::deque<std::function<void()>> calls;
};

TCallQueue& CallQueue() {
  static TCallQueue* const queue = new TCallQueue;
  return *queue;
}

class TGuiCalls final : public QObject {
public:
  void Post(std::function<void()> call) {
    {
      TCallQueue& queue = CallQueue();
      std::lock_guard<std::mutex> lock(queue.lock);
      queue.calls.push_back(std::move(call));
    }
    PostBareEvent(this, QEvent::User);
  }

protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    TCallQueue& queue = CallQueue();
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard<std::mutex> lock(queue.lock);
        if (queue.calls.empty()) break;
        call = std::move(queue.calls.front());
        queue.calls.pop_front();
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
