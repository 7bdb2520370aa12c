/*
 * Keeps the hook in an atomic function pointer; each report loads it once and calls it only when
 * it is not null.
 */
#include "audio/ProgressText.h"

#include <atomic>

namespace {
std::atomic<TProgressTextHook> progressTextHook{nullptr};
}

void SetProgressTextHook(TProgressTextHook hook) { progressTextHook.store(hook, std::memory_order_release); }

void ReportProgressText(const char* text) {
  if (TProgressTextHook hook = progressTextHook.load(std::memory_order_acquire)) hook(text);
}
