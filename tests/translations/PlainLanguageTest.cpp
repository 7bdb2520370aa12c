// The tools' language without Qt against Qt's: the same English texts as the compiled catalogue for every
// text of the catalogue's source, and the same choice of language as Qt's system locale makes under each
// environment (each run in a child process of its own, where Qt reads that environment afresh).
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTranslator>
#include <QXmlStreamReader>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "translations/Language.h"
#include "translations/plain/PlainLanguage.h"

namespace {

TEST(PlainLanguage, GivesTheCompiledCataloguesTextForEveryText) {
  QFile file(QStringLiteral(RZ_CATALOGUE_SOURCE));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QString context;
  int texts = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    if (xml.name() != QLatin1String("source")) continue;
    const std::string ctx = context.toStdString(), source = xml.readElementText().toStdString();
    const QString compiled = translations::EnglishCatalogue().translate(ctx.c_str(), source.c_str());
    const char* plain = translations::plain::EnglishTextOf(ctx.c_str(), source.c_str());
    EXPECT_EQ(plain ? std::string(plain) : std::string(), compiled.toStdString()) << ctx << ": " << source;
    ++texts;
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(texts, 600);
  EXPECT_EQ(translations::plain::EnglishTextOf("core", "no such text at all"), nullptr);
}

// Run in each child: Qt's answer and ours under the environment the child was started with.
TEST(PlainLanguage, ChoosesAsQtDoesInThisEnvironment) {
  const QStringList qt = QLocale::system().uiLanguages();
  const std::vector<std::string> plain = translations::plain::UiLanguagesOfEnvironment();
  const bool qtEnglish = translations::LanguageOfUiLanguages(qt) == translations::TLanguage::English;
  EXPECT_EQ(translations::plain::SpeaksEnglish(plain), qtEnglish)
      << "Qt: " << qt.join(QLatin1Char(' ')).toStdString() << "; ours: " << (plain.empty() ? "none" : plain.front());
  // The first language as a language (Qt may name an entry of LANGUAGE left empty without its territory).
  if (!plain.empty() && !qt.isEmpty()) {
    EXPECT_EQ(plain.front().substr(0, plain.front().find('-')), qt.front().section(QLatin1Char('-'), 0, 0).toStdString());
  }
}

TEST(PlainLanguage, ChoosesAsQtDoesUnderEveryEnvironment) {
  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG ("-": unset).
  const char* cases[][4] = {
      {"-", "-", "-", "-"},
      {"-", "C.UTF-8", "-", "-"},
      {"-", "C", "-", "en_US.UTF-8"},
      {"-", "-", "-", "ru_RU.UTF-8"},
      {"-", "en_GB.UTF-8", "-", "ru_RU.UTF-8"},
      {"-", "-", "ru_RU.UTF-8", "en_US.UTF-8"},
      {"en", "C.UTF-8", "-", "-"},
      {"ru:en", "en_US.UTF-8", "-", "-"},
      {"uk_UA:ru", "-", "-", "-"},
      {":de", "-", "-", "ru_RU.UTF-8"},
      {"sr_RS@latin", "-", "-", "-"},
      {"-", "-", "-", "rus"},
      {"-", "-", "-", "1x_ZZ"},
  };
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  for (const auto& c : cases) {
    std::string unset, set, label;
    for (int i = 0; i < 4; ++i) {
      if (c[i][0] == '-') unset += std::string(" -u ") + names[i];
      else set += std::string(" ") + names[i] + "=" + rztest::ShellQuote(c[i]);
      label += std::string(names[i]) + "=" + c[i] + " ";
    }
    std::string command = "env" + unset + set;
    command += " /proc/" + std::to_string(::getpid()) + "/exe --gtest_filter=PlainLanguage.ChoosesAsQtDoesInThisEnvironment";
    const rztest::RunResult run = rztest::Run(command);
    EXPECT_EQ(run.status, 0) << label << "\n" << run.output;
  }
}

}  // namespace
