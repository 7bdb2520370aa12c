// The language the program speaks: Russian, its own (the texts as written in the code), or English from the
// catalogue compiled into the program. The user's choice is stored with the options; "as the system" follows
// the first of the user's UI languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): Russian when it is Russian or
// when no language is chosen (the C or POSIX locale), English for any other.
#pragma once

#include <cstdint>

#include <QStringList>

class QTranslator;

namespace translations {

// Stored values: do not renumber.
enum class TLanguageChoice : int32_t { System = 0, Russian = 1, English = 2 };
enum class TLanguage { Russian, English };

// The choice of a stored value; an unknown value follows the system.
TLanguageChoice LanguageChoiceOf(int32_t stored);

// The language of the user's UI languages, first one first (Qt's QLocale::uiLanguages()).
TLanguage LanguageOfUiLanguages(const QStringList& languages);
// The system's language, from the user's UI languages.
TLanguage SystemLanguage();
TLanguage LanguageOf(TLanguageChoice choice);

// Makes platform::Tr show the texts in the given language (Russian: as written). Called at start, before
// the program's threads; a tool calls UseSystemLanguage.
void UseLanguage(TLanguage language);
inline void UseSystemLanguage() { UseLanguage(SystemLanguage()); }
TLanguage LanguageInUse();

// The English catalogue (loaded at the first call); its lookup is what UseLanguage installs.
const QTranslator& EnglishCatalogue();

}  // namespace translations
