// The help's pages name the windows' buttons as the windows show them: every button that shows a glyph is
// named on the help page of its window (the topic its F1 opens) by its hint, beside the picture of its
// glyph (<img src="images/glyphs/NAME.png" alt="HINT">), and every such picture on that page is a button of
// the window. A button whose glyph or hint changes, or a new or removed button, fails here until its page
// follows. (The pictures themselves are drawn from the windows while the help is built.)
#include <QAction>
#include <QToolButton>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "app/OpenDocument.h"
#include "app/iMain1.h"
#include "core/hguess.h"
#include "documents/TGSData.h"
#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(rztest::SourcePath(relative));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The help file's map from context numbers to pages, as its project file gives it.
std::map<int, std::string> HelpPages() {
  const std::string project = ReadSource("help/ro-zaru.hhp");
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

void CheckPage(QWidget* window, int context) {
  const std::map<int, std::string> pages = HelpPages();
  ASSERT_TRUE(pages.count(context)) << context;
  const std::string page = "help/" + pages.at(context);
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

class HelpPagesTest : public ShellTest {};

TEST_F(HelpPagesTest, EveryWindowsPageNamesItsButtonsByHintAndGlyph) {
  MakeTone(dir / "tone.wav", 1.0);
  MakeMidi(dir / "notes.mid", {60, 64, 67});
  StartMain({dir / "tone.wav", dir / "notes.mid"});
  {
    SCOPED_TRACE("the main window");
    CheckPage(main, kMainHelpContext);
  }
  TPtr<hfguess> spectrum = TPtr<hfguess>::New();
  spectrum->step = 0.01;
  spectrum->Resize(10);
  TPtr<TGSData> gs;
  MakeGSData(spectrum, TPtr<TWavData>(), "analysis", 0, 220, gs);
  OpenDocumentWindow(TPtr<TWinData>(gs));
  TPtr<hNEData> editor = MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>::New(), "Notes");
  OpenDocumentWindow(TPtr<TWinData>(editor));
  Pump();
  const std::vector<TMDIChild*> windows = main->DocumentWindows();
  ASSERT_EQ(windows.size(), 4u) << "audio, MIDI, GS and the note editor";
  for (TMDIChild* window : windows) {
    SCOPED_TRACE(window->metaObject()->className());
    CheckPage(window, window->HelpContext());
  }
}

}  // namespace
