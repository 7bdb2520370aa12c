/*
 * Forwards window registration to the ticker installed by SetPlayTicker, held in an atomic
 * pointer; while none is installed both calls do nothing.
 */
#include "audio/PlayTicker.h"

#include <atomic>

namespace {

std::atomic<IPlayTicker*> g_ticker{nullptr};

}  // namespace

void SetPlayTicker(IPlayTicker* ticker) { g_ticker.store(ticker, std::memory_order_release); }

void RegisterTickWindow(platform::WindowHandle window) {
  if (IPlayTicker* t = g_ticker.load(std::memory_order_acquire)) t->RegisterTickWindow(window);
}

void UnregisterTickWindow(platform::WindowHandle window) {
  if (IPlayTicker* t = g_ticker.load(std::memory_order_acquire)) t->UnregisterTickWindow(window);
}
