/*
 * Sends the document model's message boxes and source-file prompts to the shell installed by
 * SetShellServices. With no shell installed they go to a headless shell, which prints "caption:
 * text" to stderr and answers every prompt with an empty path. The release store pairs with the
 * acquire load.
 */
#include "core/ShellServices.h"

#include <atomic>
#include <cstdio>

namespace {

class HeadlessShell final : public IShellServices {
public:
  void ShowErrorText(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
  std::string AskSourceFileName(const std::string&) override { return std::string(); }
};

HeadlessShell g_headless;
std::atomic<IShellServices*> g_services{nullptr};

IShellServices& Services() {
  IShellServices* s = g_services.load(std::memory_order_acquire);
  // The cast gives both branches of the conditional the interface type.
  return s ? *s : static_cast<IShellServices&>(g_headless);
}

}  // namespace

void SetShellServices(IShellServices* services) { g_services.store(services, std::memory_order_release); }

void ShowErrorText(const std::string& caption, const std::string& text) { Services().ShowErrorText(caption, text); }

std::string AskSourceFileName(const std::string& path) { return Services().AskSourceFileName(path); }
