#include "platform/base/Translation.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

std::atomic<TTranslator> gTranslator{nullptr};

// The translations made so far, by lookup, context and source text. A node-based map keeps each text where it was
// stored, so the pointers handed out stay valid while others are added.
struct TShownTexts {
  std::mutex lock;
  std::unordered_map<std::string, std::string> texts;
};

TShownTexts& ShownTexts() {
  static auto* texts = new TShownTexts;  // never destroyed: threads may show texts while the program exits
  return *texts;
}

}  // namespace

void InstallTranslator(TTranslator translator) { gTranslator.store(translator); }

bool TranslatorInstalled() { return gTranslator.load() != nullptr; }

const char* Tr(const char* context, const char* source) {
  if (!source || !*source) return source;
  const TTranslator translator = gTranslator.load();
  if (!translator) return source;
  // Texts shown before another lookup was installed keep theirs: the key names the lookup too.
  std::string key = std::to_string(reinterpret_cast<uintptr_t>(translator)) + '\x04' + (context ? context : "") +
                    '\x04' + source;
  TShownTexts& shown = ShownTexts();
  std::lock_guard<std::mutex> guard(shown.lock);
  auto found = shown.texts.find(key);
  if (found == shown.texts.end()) found = shown.texts.emplace(std::move(key), translator(context, source)).first;
  return found->second.empty() ? source : found->second.c_str();
}

std::string Fill(std::string_view templ, std::initializer_list<std::string_view> arguments) {
  std::string out;
  out.reserve(templ.size());
  for (size_t i = 0; i < templ.size(); ++i) {
    const char c = templ[i];
    if (c == '%' && i + 1 < templ.size() && templ[i + 1] >= '1' && templ[i + 1] <= '9') {
      const size_t index = static_cast<size_t>(templ[i + 1] - '1');
      if (index < arguments.size()) {
        out += *(arguments.begin() + index);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace platform
