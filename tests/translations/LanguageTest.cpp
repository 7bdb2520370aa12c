// The language the program speaks, and the English catalogue it carries.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QTranslator>

#include "appmodel/EqualizerModel.h"
#include "appmodel/WaveView.h"
#include "core/ObjectFile.h"
#include "core/TBaseStream.h"
#include "core/halgdat.h"
#include "noteeditor/view/NoteView.h"
#include "platform/base/Translation.h"
#include "translations/Language.h"

namespace {

using translations::TLanguage;

// One row of the table below: the UI languages in order of preference, and the language that list
// must choose.
struct TLanguageCase {
  QStringList languages;
  TLanguage expected;
};

// Only the first entry decides: "de, de-DE, ru" gives English even though Russian follows. "C",
// "POSIX" and an empty list give Russian, as does any Russian tag. Every other first language,
// Ukrainian included, gives English.
TEST(Language, FollowsTheFirstUiLanguageRussianForRussianAndTheCLocale) {
  const TLanguageCase cases[] = {
      {{"C"}, TLanguage::Russian},
      {{"POSIX"}, TLanguage::Russian},
      {{}, TLanguage::Russian},
      {{"ru-RU", "ru-Cyrl-RU", "ru"}, TLanguage::Russian},
      {{"ru"}, TLanguage::Russian},
      {{"en-US", "en-Latn-US", "en"}, TLanguage::English},
      {{"en-GB"}, TLanguage::English},
      {{"de", "de-DE", "ru"}, TLanguage::English},  // the first language counts
      {{"fr-FR"}, TLanguage::English},
      {{"uk-UA"}, TLanguage::English},
  };
  // Joining the row into the failure message names the failing case, e.g. "en-US,en-Latn-US,en".
  for (const TLanguageCase& c : cases)
    EXPECT_EQ(translations::LanguageOfUiLanguages(c.languages), c.expected) << c.languages.join(',').toStdString();
}

// An explicit choice of Russian or English is taken as it stands. A stored number maps 0 to
// System, 1 to Russian and 2 to English. Any other number, such as 7 or -1, falls back to System.
TEST(Language, StoredChoiceOverridesTheSystemAndUnknownValuesFollowIt) {
  EXPECT_EQ(translations::LanguageOf(translations::TLanguageChoice::Russian), TLanguage::Russian);
  EXPECT_EQ(translations::LanguageOf(translations::TLanguageChoice::English), TLanguage::English);
  EXPECT_EQ(translations::LanguageChoiceOf(0), translations::TLanguageChoice::System);
  EXPECT_EQ(translations::LanguageChoiceOf(1), translations::TLanguageChoice::Russian);
  EXPECT_EQ(translations::LanguageChoiceOf(2), translations::TLanguageChoice::English);
  EXPECT_EQ(translations::LanguageChoiceOf(7), translations::TLanguageChoice::System);
  EXPECT_EQ(translations::LanguageChoiceOf(-1), translations::TLanguageChoice::System);
}

// Every entry of the catalogue's source is in the compiled catalogue the program carries, as written there,
// and holds no Cyrillic letter.
TEST(EnglishCatalogue, CarriesEveryTranslationOfItsSource) {
  QFile file(QStringLiteral(RZ_CATALOGUE_SOURCE));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  // Each translation is checked against the last name and source elements read before it, so the
  // test relies on the catalogue listing a context's name before its messages and each source
  // before its translation.
  QString context, source, translation;
  int entries = 0;
  // The Cyrillic block U+0400 to U+04FF; a letter from it in an English translation means Russian
  // text was left in.
  const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    if (xml.name() == QLatin1String("source")) source = xml.readElementText();
    if (xml.name() == QLatin1String("translation")) {
      translation = xml.readElementText();
      ++entries;
      EXPECT_FALSE(translation.isEmpty()) << source.toStdString();
      EXPECT_FALSE(translation.contains(cyrillic)) << translation.toStdString();
      // translate takes C strings, so the UTF-8 copies are held in named strings that outlive the
      // call.
      const std::string ctx = context.toStdString(), src = source.toStdString();
      EXPECT_EQ(translations::EnglishCatalogue().translate(ctx.c_str(), src.c_str()), translation) << src;
    }
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  // An XML error stops the loop early, so the error check and this lower bound together keep a
  // broken or truncated source from passing with only a few entries checked.
  EXPECT_GT(entries, 600);
}

// The engine's texts: a constant and a template with a file name, in each language, and Russian again.
TEST(EngineTexts, FollowTheLanguageInUse) {
  // The save targets a folder that does not exist, so opening fails and fills the error. The
  // lambda is called again after each language switch because the text is built when the failure
  // happens.
  auto saveError = [] {
    halgdat object;
    std::string error;
    SaveObjectToFile("/no/such/folder/settings.alg", object, error);
    return error;
  };
  translations::UseLanguage(TLanguage::English);
  EXPECT_STREQ(kBadDataFormatText.Shown(), "Invalid data format");
  EXPECT_EQ(waveview::SelectionLengthText(100, 100 + 3307), "0.150 s");
  EXPECT_EQ(std::string(AlgParamTable[apMidiTempo].message), "The MIDI tempo must be in the range 30..250");
  // rfind(text, 0) == 0 tests only that the message begins with this text, so whatever system
  // reason follows does not matter.
  EXPECT_EQ(saveError().rfind("Cannot open the file “/no/such/folder/settings.alg” for writing.", 0), 0u)
      << saveError();
  translations::UseLanguage(TLanguage::Russian);
  EXPECT_STREQ(kBadDataFormatText.Shown(), "Неправильный формат данных");
  // Russian differs from English here only by the dot after the unit.
  EXPECT_EQ(waveview::SelectionLengthText(100, 100 + 3307), "0.150 s.");
  EXPECT_EQ(saveError().rfind("Не удается открыть файл </no/such/folder/settings.alg> для записи.", 0), 0u)
      << saveError();
}

// The Russian note names follow the German letters, where B is B flat and H is B; an English musician reads
// A# and B. The equalizer and the note editor's status line name a band or key so in each language.
TEST(NoteNames, FollowTheLanguagesLetters) {
  struct TCase {
    int band;
    const char* russian;
    const char* english;
  };
  const TCase cases[] = {{0, "C", "C"},  {1, "C#", "C#"}, {9, "A", "A"}, {10, "B", "A#"},
                         {11, "H", "B"}, {46, "B", "A#"}, {47, "H", "B"}};
  // UseLanguage changes state shared by the whole program, so each pass sets its language before
  // its checks. The last pass leaves Russian in use.
  for (TLanguage language : {TLanguage::English, TLanguage::Russian}) {
    translations::UseLanguage(language);
    for (const TCase& c : cases) {
      const char* expected = language == TLanguage::English ? c.english : c.russian;
      EXPECT_STREQ(eq::NoteName(c.band), expected) << c.band;
      // The status line is indexed by band % 12, so band 46 reads the same entry as band 10 (46 %
      // 12 = 10). NoteName must give the same answer for either band.
      EXPECT_STREQ(noteview::kStatusKeyNames[c.band % 12].Shown(), expected) << c.band;
    }
  }
}

TEST(Fill, PutsTheArgumentsWhereTheTemplateSays) {
  // %N takes the Nth argument, counted from 1, wherever it stands. A % not followed by a digit is
  // kept as written. A placeholder with no argument, such as %3 here, stays literally in the text.
  EXPECT_EQ(platform::Fill("%2 then %1", {"a", "b"}), "b then a");
  EXPECT_EQ(platform::Fill("100% of <%1>", {"x"}), "100% of <x>");
  EXPECT_EQ(platform::Fill("%1 and %3", {"only"}), "only and %3");
}

}  // namespace
