// The play-position ticker of the shell: while the global MIDI player sounds for a window, that window is
// registered with the ticker, which posts it WM_PLAY_TICK every 50 ms. The shell installs its ticker at
// start; until then (and in tools) registration has no effect. Tests install a recording one.
#pragma once

#include "platform/base/Message.h"

class IPlayTicker {
public:
  // Adds the window unless it is listed already, and starts the ticks when they were off. Never fails.
  virtual void RegisterTickWindow(platform::WindowHandle window) = 0;
  // Removes the window when it is listed, and stops the ticks when none is left. Never fails.
  virtual void UnregisterTickWindow(platform::WindowHandle window) = 0;

protected:
  ~IPlayTicker() = default;
};

// Null returns to the ticker that does nothing.
void SetPlayTicker(IPlayTicker* ticker);

void RegisterTickWindow(platform::WindowHandle window);
void UnregisterTickWindow(platform::WindowHandle window);
