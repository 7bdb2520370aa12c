/*
 * Routes MessageBeep to a replaceable hook held in a function-local static, and calls
 * QApplication::beep when no hook is set.
 */
#include "controls/ZxBeep.h"

#include <QApplication>

namespace controls {

namespace {
std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void MessageBeep() {
  if (Hook()) {
    Hook()();
    return;
  }
  QApplication::beep();
}

void SetMessageBeepHook(std::function<void()> hook) { Hook() = std::move(hook); }

}  // namespace controls
