/*
 * Picks a tool's language without Qt and shows its texts. UiLanguagesOfEnvironment turns the
 * locale variables into Qt-style UI language names. SpeaksEnglish decides from the first of those
 * names. EnglishTextOf finds English texts by binary search of the generated table.
 * UseSystemLanguage runs these steps in order, then installs the table lookup (or null) together
 * with the matching legacy code page.
 */
#include "translations/plain/PlainLanguage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/base/LegacyText.h"
#include "platform/base/Translation.h"
#include "translations/plain/EnglishTable.h"

namespace translations::plain {

namespace {

bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A script: four letters ("Cyrl", "Latn").
bool IsScript(std::string_view tag) {
  return tag.size() == 4 && std::all_of(tag.begin(), tag.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// "ru_RU.UTF-8@euro" as "ru-RU": the language, a script when the next part is one, and the territory, the
// code set and the modifier left out; empty when the name does not begin with a language.
std::string UiLanguageOfLocaleName(std::string_view name) {
  // Cuts the name at the first '.' or '@'; when neither is found, both finds return npos and the
  // whole name stays.
  name = name.substr(0, std::min(name.find('.'), name.find('@')));
  std::vector<std::string_view> tags;
  // Keeps at most three tags (language, script, territory); any further tags are dropped.
  while (!name.empty() && tags.size() < 3) {
    const std::size_t end = std::min(name.find('_'), name.find('-'));
    tags.push_back(name.substr(0, end));
    name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
  }
  // A name whose first tag is empty or holds a non-alphanumeric character gives "", so the caller
  // drops it. "C" passes as "C".
  if (tags.empty() || tags[0].empty() || !std::all_of(tags[0].begin(), tags[0].end(), IsLetterOrDigit)) return "";
  std::string joined(tags[0]);
  std::size_t next = 1;
  // Only a four-letter second tag counts as a script, so "sr_Latn_RS" gives "sr-Latn-RS", while
  // the "RU" in "ru_RU" counts as the territory.
  if (next < tags.size() && IsScript(tags[next])) joined += "-" + std::string(tags[next++]);
  if (next < tags.size() && !tags[next].empty()) joined += "-" + std::string(tags[next]);
  return joined;
}

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value && *value ? value : nullptr;
}

std::string EnglishText(const char* context, const char* source) {
  const char* english = EnglishTextOf(context, source);
  return english ? english : "";
}

}  // namespace

std::vector<std::string> UiLanguagesOfEnvironment() {
  const char* messages = Variable("LC_ALL");
  if (!messages) messages = Variable("LC_MESSAGES");
  if (!messages) messages = Variable("LANG");
  // With none of the three set, the messages' locale is "C".
  if (!messages) messages = "C";
  std::vector<std::string> names;
  if (const char* list = Variable("LANGUAGE")) {
    // An empty entry of the list stands for the messages' locale.
    std::string_view rest(list);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      // Example: LANGUAGE="fr::de" with LANG=ru_RU.UTF-8 gives "fr", "ru-RU", "de".
      names.emplace_back(entry.empty() ? std::string_view(messages) : entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    names.emplace_back(messages);
  }
  std::vector<std::string> languages;
  for (const std::string& name : names)
    if (std::string language = UiLanguageOfLocaleName(name); !language.empty()) languages.push_back(std::move(language));
  return languages;
}

bool SpeaksEnglish(const std::vector<std::string>& uiLanguages) {
  if (uiLanguages.empty()) return false;
  const std::string& first = uiLanguages.front();
  if (first == "C" || first == "POSIX") return false;
  // Compares only the language tag, lower-cased, so "RU-ru" and "rus" both count as Russian.
  std::string language = first.substr(0, first.find('-'));
  std::transform(language.begin(), language.end(), language.begin(), [](unsigned char c) { return std::tolower(c); });
  return language != "ru" && language != "rus";
}

const char* EnglishTextOf(const char* context, const char* source) {
  const TEnglishRow* end = kEnglishRows + kEnglishRowCount;
  const auto before = [](const TEnglishRow& row, const std::pair<const char*, const char*>& key) {
    const int c = std::strcmp(row.context, key.first);
    return c < 0 || (c == 0 && std::strcmp(row.source, key.second) < 0);
  };
  // The search is correct only if kEnglishRows is sorted by strcmp on context and then on source,
  // the same order that before uses.
  const TEnglishRow* at = std::lower_bound(kEnglishRows, end, std::make_pair(context, source), before);
  // lower_bound returns the first row not before the key, so a missing key lands on another row or
  // on end.
  if (at == end || std::strcmp(at->context, context) != 0 || std::strcmp(at->source, source) != 0) return nullptr;
  return at->english;
}

void UseSystemLanguage() {
  const bool english = SpeaksEnglish(UiLanguagesOfEnvironment());
  // Passes null for Russian, because its texts are shown as written.
  platform::InstallTranslator(english ? &EnglishText : nullptr);
  // Names in old files were most likely written in the code page of the user's language.
  platform::SetLegacyCodePage(english ? platform::TLegacyCodePage::kWindows1252 : platform::TLegacyCodePage::kWindows1251);
}

}  // namespace translations::plain
