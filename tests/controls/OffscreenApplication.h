#pragma once
// The control tests' Qt application on the offscreen platform, and a pump of its events.

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/forms/Application.h"

namespace controlstest {

inline void EnsureApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  forms::Application().Initialize();
}

// Handles the GUI thread's events until pred holds (a real-time safety net of ten seconds against a hang).
inline bool PumpUntil(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    std::this_thread::yield();
  }
  return true;
}

}  // namespace controlstest
