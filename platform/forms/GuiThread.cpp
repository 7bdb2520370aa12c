#include "platform/forms/GuiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <deque>
#include <mutex>

namespace forms {

namespace {

class TGuiCalls final : public QObject {
public:
  void Post(std::function<void()> call) {
    {
      std::lock_guard<std::mutex> lock(m_);
      calls_.push_back(std::move(call));
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }

protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard<std::mutex> lock(m_);
        if (calls_.empty()) break;
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
    return true;
  }

private:
  std::mutex m_;
  std::deque<std::function<void()>> calls_;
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

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

}  // namespace forms
