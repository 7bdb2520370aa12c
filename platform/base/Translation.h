// The program's texts are written in Russian, its own language, and shown through Tr, which maps a source
// text and its context (the folder that owns it: "core", "audio", "app", ...) to the text of the language in
// use. The layers without Qt call it too: the shell installs the catalogue's lookup at start; until then,
// and in tests that install nothing, Tr shows the source text. A template is translated before a file name,
// a number or a system reason is put into it.
//
// The catalogue's extraction (lupdate) finds every text spelled inside Tr("context", "text") or
// RZ_TEXT("context", "text"). RZ_TEXT makes a TText, for a text kept in a constant or a table: it turns into
// the shown text wherever it is used as a C string, so a constant translates when it is thrown or shown,
// never when the program starts.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#define RZ_TEXT(context, source) (::platform::TText{context, source})

namespace platform {

// Looks a text up in the catalogue of the language in use; an empty result shows the source text.
using TTranslator = std::string (*)(const char* context, const char* source);

// Installs the lookup (null: every text shows as written). Called at start, before the program's threads.
void InstallTranslator(TTranslator translator);
bool TranslatorInstalled();

// The shown text of a source text. The returned text lives as long as the program (a translation is kept
// once made), so it can stand wherever the literal stood.
const char* Tr(const char* context, const char* source);
inline std::string Tr(const char* context, const std::string& source) { return Tr(context, source.c_str()); }

// A source text with its context, shown in the language in use when it is read.
struct TText {
  const char* context;
  const char* source;
  const char* Shown() const { return Tr(context, source); }
  operator const char*() const { return Shown(); }
};
inline std::string operator+(const std::string& left, const TText& right) { return left + right.Shown(); }
inline std::string operator+(const TText& left, const std::string& right) { return left.Shown() + right; }
inline bool operator==(const std::string& left, const TText& right) { return left == right.Shown(); }

// The template with %1, %2, ... replaced by the arguments in order (a translation may move them about).
std::string Fill(std::string_view templ, std::initializer_list<std::string_view> arguments);

}  // namespace platform
