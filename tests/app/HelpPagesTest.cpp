// The help's pages name the windows' buttons as the windows show them: every button that shows a glyph is
// named on the help page of its window (the topic its F1 opens) by its hint, beside the picture of its
// glyph (<img src="images/glyphs/NAME.png" alt="HINT">), and every such picture on that page is a button of
// the window. A button whose glyph or hint changes, or a new or removed button, fails here until its page
// follows. (The pictures themselves are drawn from the windows while the help is built.) Every command a
// page names by its menu ("Файл > Открыть...") is a command of that menu, and so is every one the README's
// walk names ("Файл" → "Открыть..."). The English help's pages and walk are held to the windows in English
// the same way.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/OpenDocument.h"
#include "app/iMain1.h"
#include "core/hguess.h"
#include "documents/TGSData.h"
#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "tests/app/ShellTestSupport.h"
#include "translations/Language.h"

namespace {

using namespace shelltest;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(rztest::SourcePath(relative));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A help's sources: the folder of its pages and its project file there.
struct THelpSources {
  std::string folder;
  std::string project;
};
const THelpSources kRussianHelp{"help/", "ro-zaru.hhp"};
const THelpSources kEnglishHelp{"translations/help/", "ro-zaru-en.hhp"};

// The help file's map from context numbers to pages, as its project file gives it.
std::map<int, std::string> HelpPages(const THelpSources& help) {
  const std::string project = ReadSource(help.folder + help.project);
  std::map<std::string, std::string> pages;
  std::map<int, std::string> byNumber;
  const std::regex alias(R"((IDH_\w+)=(\S+\.htm))"), define(R"(#define (IDH_\w+) (\d+))");
  for (std::sregex_iterator i(project.begin(), project.end(), alias), end; i != end; ++i) pages[(*i)[1]] = (*i)[2];
  for (std::sregex_iterator i(project.begin(), project.end(), define), end; i != end; ++i)
    byNumber[std::stoi((*i)[2])] = pages[(*i)[1]];
  return byNumber;
}

struct TButton {
  std::string glyph;
  std::string hint;
};

// The help context F1 gives on a widget: its own or its nearest parent's "helpContext" property; 0 when none.
int ContextOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (const int context = w->property("helpContext").toInt()) return context;
  return 0;
}

// The buttons of a window that show a glyph, as a user sees them (the visible ones; not those of the
// document windows within the main window, whose pages are their own).
std::vector<TButton> GlyphButtons(QWidget* window) {
  std::vector<TButton> buttons;
  for (QToolButton* b : window->findChildren<QToolButton*>()) {
    if (!b->isVisibleTo(window) || ContextOf(b) != ContextOf(window)) continue;
    QVariant glyph = b->property("glyph");
    if (!glyph.isValid() && b->defaultAction()) glyph = b->defaultAction()->property("glyph");
    if (glyph.isValid()) buttons.push_back({glyph.toString().toStdString(), b->toolTip().toStdString()});
  }
  return buttons;
}

// The page names a hint by the hint itself or, for a hint that names what this machine has ("Запустить
// микшер системы: pavucontrol"), by its text up to that name.
bool Names(const std::string& named, const std::string& hint) {
  return named == hint || hint.rfind(named + ":", 0) == 0 || hint.rfind(named + " (", 0) == 0;
}

void CheckPage(const THelpSources& help, QWidget* window, int context) {
  const std::map<int, std::string> pages = HelpPages(help);
  ASSERT_TRUE(pages.count(context)) << context;
  const std::string page = help.folder + pages.at(context);
  SCOPED_TRACE(page);
  const std::string html = ReadSource(page);
  std::vector<TButton> pictured;
  const std::regex picture(R"re(<img src="images/glyphs/([a-z-]+)\.png" alt="([^"]*)">)re");
  for (std::sregex_iterator i(html.begin(), html.end(), picture), end; i != end; ++i)
    pictured.push_back({(*i)[1], (*i)[2]});
  const std::vector<TButton> buttons = GlyphButtons(window);
  ASSERT_FALSE(buttons.empty());
  for (const TButton& b : buttons) {
    const bool named = std::any_of(pictured.begin(), pictured.end(),
                                   [&](const TButton& p) { return p.glyph == b.glyph && Names(p.hint, b.hint); });
    EXPECT_TRUE(named) << "the button \"" << b.hint << "\" with the glyph " << b.glyph << " is not on its page";
  }
  for (const TButton& p : pictured) {
    const bool shown = std::any_of(buttons.begin(), buttons.end(),
                                   [&](const TButton& b) { return p.glyph == b.glyph && Names(p.hint, b.hint); });
    EXPECT_TRUE(shown) << "the page shows a button \"" << p.hint << "\" (" << p.glyph << ") the window does not have";
  }
}

// A menu's or command's text as the user reads it: without the accelerator's mark and the shortcut.
std::string Plain(const QString& text) {
  QString plain = text.section(QLatin1Char('\t'), 0, 0);
  plain.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return plain.toStdString();
}

// Every menu of the main window and of the document windows in it: its title and its commands.
std::map<std::string, std::set<std::string>> Menus(QWidget* main) {
  std::map<std::string, std::set<std::string>> menus;
  for (QMenuBar* bar : main->findChildren<QMenuBar*>())
    for (QAction* top : bar->actions())
      if (QMenu* menu = top->menu()) {
        std::set<std::string>& commands = menus[Plain(menu->title())];
        for (QAction* a : menu->actions())
          if (!a->isSeparator()) commands.insert(Plain(a->text()));
      }
  return menus;
}

// The commands a page names as "Menu > Command" (in bold or as a table cell): the menu and the command.
std::vector<std::pair<std::string, std::string>> MenuCommandsOnPage(const std::string& page) {
  std::string html = ReadSource(page);
  html = std::regex_replace(html, std::regex(R"(\s+)"), " ");
  std::vector<std::pair<std::string, std::string>> named;
  const std::regex command(R"(<(b|td)>([^<>]+?) &gt; ([^<>]+?)</\1>)");
  for (std::sregex_iterator i(html.begin(), html.end(), command), end; i != end; ++i)
    named.emplace_back((*i)[2], (*i)[3]);
  return named;
}

// The commands the README's walk names as "Menu" → "Command", in Russian (a Cyrillic menu name) or in
// English.
std::vector<std::pair<std::string, std::string>> MenuCommandsInReadme(bool russian) {
  std::string text = ReadSource("README.md");
  text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  std::vector<std::pair<std::string, std::string>> named;
  const std::regex command("\"([^\"]+)\" \u2192 \"([^\"]+)\"");
  for (std::sregex_iterator i(text.begin(), text.end(), command), end; i != end; ++i) {
    const std::string menu = (*i)[1];
    // UTF-8 encodes the Cyrillic letters with the lead bytes 0xD0 to 0xD3.
    const bool cyrillic = std::any_of(menu.begin(), menu.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0xD0 && static_cast<unsigned char>(c) <= 0xD3;
    });
    if (cyrillic == russian) named.emplace_back(menu, (*i)[2]);
  }
  return named;
}

class HelpPagesTest : public ShellTest {
protected:
  // The main window with an audio and a MIDI window, then a GS window and a note editor: every kind of
  // document window.
  void OpenEveryWindow() {
    MakeTone(dir / "tone.wav", 1.0);
    MakeMidi(dir / "notes.mid", {60, 64, 67});
    StartMain({dir / "tone.wav", dir / "notes.mid"});
    TPtr<hfguess> spectrum = TPtr<hfguess>::New();
    spectrum->step = 0.01;
    spectrum->Resize(10);
    TPtr<TGSData> gs;
    MakeGSData(spectrum, TPtr<TWavData>(), "analysis", 0, 220, gs);
    OpenDocumentWindow(TPtr<TWinData>(gs));
    OpenDocumentWindow(TPtr<TWinData>(MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>::New(), "Notes")));
    Pump();
  }

  // Every command a page names by its menu is a command of that menu, as the menus spell them.
  void CheckMenuCommands(const THelpSources& help) {
    OpenEveryWindow();
    const std::map<std::string, std::set<std::string>> menus = Menus(main);
    auto check = [&](const std::string& where, const std::string& menu, const std::string& command) {
      SCOPED_TRACE(where + ": " + menu + " > " + command);
      ASSERT_TRUE(menus.count(menu)) << "no menu \"" << menu << "\"";
      const std::set<std::string>& commands = menus.at(menu);
      // A table cell may explain the command after it, in brackets.
      const bool found = std::any_of(commands.begin(), commands.end(), [&](const std::string& c) {
        return command == c || command.rfind(c + " (", 0) == 0;
      });
      EXPECT_TRUE(found) << "the menu \"" << menu << "\" has no command \"" << command << "\"";
    };
    int named = 0;
    for (const auto& [context, page] : HelpPages(help))
      for (const auto& [menu, command] : MenuCommandsOnPage(help.folder + page)) {
        ++named;
        check(help.folder + page, menu, command);
      }
    EXPECT_GT(named, 20);
    // The README's walk in the same language.
    const auto walk = MenuCommandsInReadme(&help == &kRussianHelp);
    EXPECT_GE(walk.size(), 7u);
    for (const auto& [menu, command] : walk) check("README.md", menu, command);
  }

  // Every window's page names the window's glyph buttons by their hints.
  void CheckButtons(const THelpSources& help) {
    OpenEveryWindow();
    {
      SCOPED_TRACE("the main window");
      CheckPage(help, main, kMainHelpContext);
    }
    const std::vector<TMDIChild*> windows = main->DocumentWindows();
    ASSERT_EQ(windows.size(), 4u) << "audio, MIDI, GS and the note editor";
    for (TMDIChild* window : windows) {
      SCOPED_TRACE(window->metaObject()->className());
      CheckPage(help, window, window->HelpContext());
    }
  }
};

// The English help against the windows in English.
class EnglishHelpPagesTest : public HelpPagesTest {
protected:
  void SetUp() override {
    translations::UseLanguage(translations::TLanguage::English);
    HelpPagesTest::SetUp();
  }
  void TearDown() override {
    HelpPagesTest::TearDown();
    translations::UseLanguage(translations::TLanguage::Russian);
  }
};

TEST_F(HelpPagesTest, EveryMenuCommandAPageNamesIsInThatMenu) { CheckMenuCommands(kRussianHelp); }
TEST_F(HelpPagesTest, EveryWindowsPageNamesItsButtonsByHintAndGlyph) { CheckButtons(kRussianHelp); }
TEST_F(EnglishHelpPagesTest, EveryMenuCommandAPageNamesIsInThatMenu) { CheckMenuCommands(kEnglishHelp); }
TEST_F(EnglishHelpPagesTest, EveryWindowsPageNamesItsButtonsByHintAndGlyph) { CheckButtons(kEnglishHelp); }

}  // namespace
