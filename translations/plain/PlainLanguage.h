// The language a tool speaks, chosen and shown without Qt: the same choice as translations/Language.h makes
// for the program from Qt's UI languages (Russian for Russian and for the C and POSIX locales, English for
// any other), read from the environment as Qt reads it on this system, and the same English texts as the
// compiled catalogue gives.
#pragma once

#include <string>
#include <vector>

namespace translations::plain {

// The user's UI languages as Qt names them on Unix (language, script and territory joined by "-": "en-US"),
// from LANGUAGE (a list separated by ":") or else the first of LC_ALL, LC_MESSAGES, LANG that is set; names
// that are no locale's are left out, and an empty list stands for the C locale.
std::vector<std::string> UiLanguagesOfEnvironment();

// Whether the first of the UI languages is one to speak English to.
bool SpeaksEnglish(const std::vector<std::string>& uiLanguages);

// The English text of a source text of a context, or null when the catalogue has none.
const char* EnglishTextOf(const char* context, const char* source);

// Makes platform::Tr show the texts in the desktop's language, and legacy names read in its code page.
void UseSystemLanguage();

}  // namespace translations::plain
