// The about box and the splash (version label, click labels through the desktop, closing) and the routing of
// F1 to the help context of the focused widget or of its nearest parent that has one.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include "app/HelpRouting.h"
#include "app/iAbout.h"
#include "app/iGenOptions.h"
#include "app/iMidiProp.h"
#include "platform/forms/Application.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// Sends the press and release straight to the widget with sendEvent, so the click needs no real
// mouse, focus or pointer position. The global point is mapped from the same centre so that both
// positions an event carries agree.
void Click(QWidget* target) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  const QPointF global = target->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

TEST(VersionLabel, TheBuildFollowsTheLastDotAndTheVersionDropsThreeCharactersBeforeIt) {
  const struct {
    const char* fileVersion;
    const char* label;
  } cases[] = {
      {"4.0.0.560", "Version 4.0 Build 560"},
      {"4.0.10.560", "Version 4.0. Build 560"},  // a two-digit third part keeps its dot: the cut is fixed
      {"5.1.2.7", "Version 5.1 Build 7"},
      {"12.3", "Version  Build 3"},
      {"4", ""},     // no dot: the label keeps its own text
      {"1.2", ""},   // too short for the cut
      {".5", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionLabelFromFileVersion(c.fileVersion), c.label) << c.fileVersion;
  // A build of 1500 nines comes out as 1000 characters, so the label is the fixed text plus 1000
  // characters.
  EXPECT_EQ(VersionLabelFromFileVersion("1.0.0." + std::string(1500, '9')).size(),
            std::string("Version 1.0 Build ").size() + 1000);
}

// Every desktop request the code makes (opening a target, showing contents or a context topic) is
// read back from desktop.calls, with its kind, target and context.
class AboutHelpTest : public ShellTest {};

// An empty or unparseable version falls back to the label's own text, which here equals the
// program's label. Image4 sits in the bottom-right corner: 398 - 63 = 335 and 398 - 32 = 366.
TEST_F(AboutHelpTest, TheAboutBoxShowsTheProgramsVersionOrKeepsItsOwnText) {
  TAboutBox fromProgram(nullptr);
  EXPECT_EQ(fromProgram.VerLabel->text().toStdString(), "Version 4.0 Build 560");
  TAboutBox other(nullptr, "7.2.3.901");
  EXPECT_EQ(other.VerLabel->text().toStdString(), "Version 7.2 Build 901");
  TAboutBox none(nullptr, "");
  EXPECT_EQ(none.VerLabel->text().toStdString(), "Version 4.0 Build 560");
  TAboutBox broken(nullptr, "garbage");
  EXPECT_EQ(broken.VerLabel->text().toStdString(), "Version 4.0 Build 560");
  EXPECT_EQ(fromProgram.windowTitle().toStdString(), "О программе");
  EXPECT_EQ(fromProgram.size(), QSize(398, 398));
  EXPECT_EQ(fromProgram.Image4->geometry(), QRect(398 - 63, 398 - 32, 63, 32));
}

// The box runs modally, so its checks run in a zero-delay timer that fires inside the box's own
// event loop. trigger() returns only once the box has closed, which is why shown and helpCalls are
// read afterwards. helpCalls starts at -1 so that a lambda that never ran fails the check against
// 4.
TEST_F(AboutHelpTest, TheMenuCommandShowsTheBoxModallyItsLabelsOpenAddressesAndTheCornerClosesIt) {
  StartMain();
  ASSERT_TRUE(main->About1->isEnabled());
  // Moving the main window first shows that the box centres on the window's current frame, within
  // 4 pixels (Manhattan distance).
  main->move(main->pos() + QPoint(37, 21));  // the box follows the main window wherever it is
  bool shown = false;
  int helpCalls = -1;
  QTimer::singleShot(0, [&] {
    auto* box = dynamic_cast<TAboutBox*>(QApplication::activeModalWidget());
    if (!box) {
      ADD_FAILURE() << "no about box";
      // Closing whatever else is modal ends the loop, so trigger() returns and the test fails
      // instead of hanging.
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    shown = true;
    EXPECT_LE((box->geometry().center() - main->frameGeometry().center()).manhattanLength(), 4);
    // The three labels open the web page, the support mail and the general mail, in that order:
    // desktop calls 0 to 2.
    Click(box->Label11);
    Click(box->Label7);
    Click(box->Label10);
    EXPECT_TRUE(box->isVisible());
    // F1 on a label inside the box resolves to the box's help context and makes the fourth call.
    // The count is taken before Image4 closes the box, so closing it is shown to add no call.
    PressF1(box->Label7);
    helpCalls = static_cast<int>(desktop.calls.size());
    Click(box->Image4);
  });
  main->About1->trigger();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(AboutBox()->isVisible());
  ASSERT_EQ(helpCalls, 4);
  ASSERT_EQ(desktop.calls.size(), 4u);
  EXPECT_EQ(desktop.calls[0].what, "open");
  EXPECT_EQ(desktop.calls[0].target, kProductWebPage);
  EXPECT_EQ(desktop.calls[1].target, kSupportMail);
  EXPECT_EQ(desktop.calls[2].target, kGeneralMail);
  // rfind with position 0 matches only at the start, so this checks the prefix.
  EXPECT_EQ(desktop.calls[1].target.rfind("mailto:", 0), 0u);
  EXPECT_NE(desktop.calls[1].target, desktop.calls[2].target);
  EXPECT_EQ(desktop.calls[3].what, "context");
  EXPECT_EQ(desktop.calls[3].context, kAboutHelpContext);
  EXPECT_EQ(desktop.calls[3].target, forms::ExecutableDirectory() + "ro-zaru.chm");

  // The box lives for the run: a second showing is the same box.
  TAboutBox* first = AboutBox();
  // A new offset makes the second showing centre again rather than reuse the old place.
  main->move(main->pos() + QPoint(-30, 45));
  bool again = false;
  QTimer::singleShot(0, [&] {
    if (auto* box = dynamic_cast<TAboutBox*>(QApplication::activeModalWidget())) {
      again = true;
      EXPECT_LE((box->geometry().center() - main->frameGeometry().center()).manhattanLength(), 4);
      // Calls the handler directly, where the first showing used a synthetic click.
      box->Image4Click();
    }
  });
  main->About1->trigger();
  EXPECT_TRUE(again);
  EXPECT_EQ(AboutBox(), first);
}

// The dialog is built with help context 10640. A child line edit that has no context of its own
// reaches it by walking up its parents.
TEST_F(AboutHelpTest, F1ShowsTheTopicOfTheNearestWidgetWithAContextAndLeavesOthersToTheirShortcuts) {
  StartMain();
  ASSERT_TRUE(HelpRoutingInstalled());
  TGenOptions dialog(nullptr, 10640);
  TMidiPropertyForm midiProperties(nullptr);
  auto* edit = new QLineEdit(&dialog);
  PressF1(edit);
  PressF1(dialog.HelpBtn);
  {
    // Shift+F1 is not the help key, so only the two plain presses count.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
    QApplication::sendEvent(edit, &shifted);  // not the help key
  }
  ASSERT_EQ(desktop.calls.size(), 2u);
  for (const DesktopCall& call : desktop.calls) {
    EXPECT_EQ(call.what, "context");
    EXPECT_EQ(call.context, 10640);
  }

  // A nearer context wins over the dialog's.
  auto* inner = new QWidget(&dialog);
  inner->setProperty("helpContext", 777);
  auto* deep = new QLineEdit(inner);
  PressF1(deep);
  ASSERT_EQ(desktop.calls.size(), 3u);
  EXPECT_EQ(desktop.calls[2].context, 777);
  EXPECT_EQ(HelpContextOf(deep), 777);
  EXPECT_EQ(HelpContextOf(edit), 10640);

  // Without any context on the way, F1 is left alone: the override is not claimed, nothing is shown.
  QWidget plain;
  auto* plainEdit = new QLineEdit(&plain);
  // Qt creates key events already accepted, so ignore() comes first; isAccepted then reports only
  // what the routing did. Claiming the override delivers F1 to the widget as a key press instead
  // of firing an application shortcut.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
  override.ignore();
  QApplication::sendEvent(plainEdit, &override);
  EXPECT_FALSE(override.isAccepted());
  QKeyEvent claimed(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
  claimed.ignore();
  QApplication::sendEvent(edit, &claimed);
  EXPECT_TRUE(claimed.isAccepted());
  EXPECT_EQ(HelpContextOf(plainEdit), 0);
  // The MIDI properties form carries its context itself; no property is set here.
  EXPECT_EQ(HelpContextOf(&midiProperties), kMidiPropertiesHelpContext);
  // Neither override event showed a topic: the count is still 3.
  EXPECT_EQ(desktop.calls.size(), 3u);
}

TEST_F(AboutHelpTest, RoutingNestsAndTheLastRemovalTakesItAway) {
  StartMain();
  ASSERT_TRUE(HelpRoutingInstalled());
  // StartMain already installed the routing once. One more install and one removal leave it
  // installed.
  InstallHelpRouting();
  RemoveHelpRouting();
  EXPECT_TRUE(HelpRoutingInstalled());
  QWidget w;
  w.setProperty("helpContext", 55);
  auto contextCalls = [this] {
    int n = 0;
    // Counts only context calls with 55, so calls from other sources do not affect the counts.
    for (const DesktopCall& c : desktop.calls) n += c.what == "context" && c.context == 55;
    return n;
  };
  PressF1(&w);
  EXPECT_EQ(contextCalls(), 1);  // one filter however often it was installed
  RemoveHelpRouting();
  EXPECT_FALSE(HelpRoutingInstalled());
  PressF1(&w);
  EXPECT_EQ(contextCalls(), 1);
  RemoveHelpRouting();   // an extra removal does nothing
  InstallHelpRouting();  // the shell's own removal at tear-down balances this
  PressF1(&w);
  EXPECT_EQ(contextCalls(), 2);
}

TEST_F(AboutHelpTest, TheSplashShowsAtOnceAndAClickClosesItBeforeItsTimer) {
  StartMain();
  // QPointer becomes null when the form is deleted, which is how "closed and freed" is observed.
  QPointer<TLogoForm> splash = new TLogoForm(main);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash->size(), QSize(329, 510));
  EXPECT_TRUE(splash->Timer1->isActive());
  EXPECT_EQ(splash->Timer1->interval(), 3000);
  // Label11 opens the web page but leaves the splash up.
  Click(splash->Label11);
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0].target, kProductWebPage);
  EXPECT_TRUE(splash->isVisible());
  Click(splash->Image1);
  // Pump lets queued events run; after that the form is gone.
  Pump();
  EXPECT_TRUE(splash.isNull());  // closed and freed: its timer went with it

  QPointer<TLogoForm> timed = new TLogoForm(main);
  // Calling the timer handler directly stands in for the 3000 ms timeout without waiting for it.
  timed->Timer1Timer();
  // The null check keeps the test from dereferencing a form that is already freed.
  EXPECT_FALSE(timed.isNull() ? false : timed->Timer1->isActive());
  Pump();
  EXPECT_TRUE(timed.isNull());
}

}  // namespace
