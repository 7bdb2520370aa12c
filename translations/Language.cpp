#include "translations/Language.h"

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <atomic>
#include <string>

#include "platform/base/LegacyText.h"
#include "platform/base/Translation.h"
#include "translations/EnglishCatalogue.h"

namespace translations {

namespace {

std::atomic<TLanguage> gInUse{TLanguage::Russian};

std::string EnglishText(const char* context, const char* source) {
  return EnglishCatalogue().translate(context, source).toStdString();
}

}  // namespace

TLanguageChoice LanguageChoiceOf(int32_t stored) {
  switch (stored) {
    case static_cast<int32_t>(TLanguageChoice::Russian): return TLanguageChoice::Russian;
    case static_cast<int32_t>(TLanguageChoice::English): return TLanguageChoice::English;
    default: return TLanguageChoice::System;
  }
}

TLanguage SystemLanguage() { return LanguageOfUiLanguages(QLocale::system().uiLanguages()); }

TLanguage LanguageOfUiLanguages(const QStringList& languages) {
  if (languages.isEmpty()) return TLanguage::Russian;
  const QString first = languages.front();
  // Qt names the C and POSIX locales "C": no language chosen, the program's own.
  if (first == QLatin1String("C") || first == QLatin1String("POSIX")) return TLanguage::Russian;
  if (QLocale(first).language() == QLocale::Russian) return TLanguage::Russian;
  return TLanguage::English;
}

TLanguage LanguageOf(TLanguageChoice choice) {
  switch (choice) {
    case TLanguageChoice::Russian: return TLanguage::Russian;
    case TLanguageChoice::English: return TLanguage::English;
    case TLanguageChoice::System: break;
  }
  return SystemLanguage();
}

void UseLanguage(TLanguage language) {
  gInUse.store(language);
  platform::InstallTranslator(language == TLanguage::English ? &EnglishText : nullptr);
  // Names in old files were most likely written in the code page of the user's language.
  platform::SetLegacyCodePage(language == TLanguage::English ? platform::TLegacyCodePage::kWindows1252
                                                             : platform::TLegacyCodePage::kWindows1251);
}

TLanguage LanguageInUse() { return gInUse.load(); }

const QTranslator& EnglishCatalogue() {
  static const QTranslator* catalogue = [] {
    auto* translator = new QTranslator;  // never destroyed: texts are shown while the program exits
    const bool loaded = translator->load(kEnglishCatalogue, static_cast<int>(kEnglishCatalogueSize));
    (void)loaded;  // the build checks and compiles the catalogue; an empty one shows the source texts
    return translator;
  }();
  return *catalogue;
}

}  // namespace translations
