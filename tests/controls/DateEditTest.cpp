// The date edit: typing into its mask, the bounds that clamp or refuse (with the message and the focus
// kept), the keys that step the date or set today, the locale's format changing under it, the date dialog
// from its button and the drop-down calendar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <set>

#include "controls/DateEdit.h"
#include "controls/PopupCalendar.h"
#include "platform/forms/Guard.h"
#include "platform/forms/SysColors.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/RussianDates.h"
#include "tests/controls/UserInput.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;

TDateTime DateOf(int y, int m, int d) { return EncodeDate(y, m, d); }

class DateEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    forms::SetErrorReporter([this](const std::string&, const std::string& text) { errors.push_back(text); });
  }
  void TearDown() override { forms::SetErrorReporter(nullptr); }
  controlstest::ScopedRussianDates russianDates_;
  std::vector<std::string> errors;
};

TEST_F(DateEditTest, TypedDatesAndTheEmptyField) {
  QWidget form;
  TDateEdit edit(&form);
  EXPECT_EQ(edit.GetDateFormat(), "DD/MM/YYYY");
  EXPECT_EQ(edit.GetDateMask(), "!99/99/9999;1; ");
  EXPECT_EQ(edit.Date(), NullDate);
  EXPECT_FALSE(edit.TextStored());
  edit.SetDefaultToday(true);
  EXPECT_EQ(edit.Date(), Date());
  edit.SetDefaultToday(false);
  form.show();
  edit.setFocus();
  edit.setCursorPosition(0);
  controlstest::Type(&edit, "05032004");
  EXPECT_EQ(edit.Text(), "05.03.2004");
  EXPECT_EQ(edit.Date(), DateOf(2004, 3, 5));
  EXPECT_TRUE(edit.TextStored());
  edit.SetDate(DateOf(1999, 12, 31));
  EXPECT_EQ(edit.Text(), "31.12.1999");
  edit.SetYearDigits(dyTwo);
  EXPECT_EQ(edit.Text(), "31.12.99");
  EXPECT_EQ(edit.Date(), DateOf(1999, 12, 31));
}

// What a user types into the field under the locale's formats, and what the field makes of it: the date
// it reads, and the text it shows after checking (or the refusal of the check).
TEST_F(DateEditTest, ReadingTheFormatsAndTheRefusals) {
  struct Case {
    const char* shortFormat;
    char separator;
    TYearDigits digits;
    bool typed;        // typed digit by digit into the mask; else the whole text set at once
    const char* input;
    int y, m, d;       // 0: refused; -1: no date
    const char* shown; // the text after the check
  } cases[] = {
      {"dd/mm/yyyy", '.', dyFour, true, "05032004", 2004, 3, 5, "05.03.2004"},
      {"dd/mm/yyyy", '.', dyFour, true, "29022004", 2004, 2, 29, "29.02.2004"},
      {"dd/mm/yyyy", '.', dyFour, true, "29022005", 0, 0, 0, nullptr},
      {"dd/mm/yyyy", '.', dyFour, true, "31042004", 0, 0, 0, nullptr},
      {"dd/mm/yyyy", '.', dyFour, true, "05132004", 0, 0, 0, nullptr},
      {"dd/mm/yyyy", '.', dyFour, true, "00032004", 0, 0, 0, nullptr},
      {"dd/mm/yyyy", '.', dyFour, true, "0503", 0, 0, 0, nullptr},  // a blank year stays no year
      {"dd/mm/yyyy", '.', dyFour, true, "", -1, 0, 0, "  .  .    "},
      {"dd/mm/yyyy", '.', dyFour, false, " 5.03.2004", 2004, 3, 5, "05.03.2004"},
      {"dd/mm/yyyy", '.', dyFour, false, " 5. 3.  04", 2004, 3, 5, "05.03.2004"},
      {"dd/mm/yyyy", '.', dyFour, false, "  .03.2004", 0, 0, 0, nullptr},
      {"dd/mm/yyyy", '.', dyFour, false, "  .  .    ", -1, 0, 0, "  .  .    "},
      {"dd/mm/yyyy", '.', dyTwo, true, "050304", 2004, 3, 5, "05.03.04"},
      {"dd/mm/yyyy", '.', dyTwo, true, "311299", 1999, 12, 31, "31.12.99"},
      {"dd/mm/yyyy", '.', dyTwo, true, "290201", 0, 0, 0, nullptr},
      {"mm/dd/yyyy", '/', dyFour, true, "12311999", 1999, 12, 31, "12/31/1999"},
      {"mm/dd/yyyy", '/', dyFour, true, "31121999", 0, 0, 0, nullptr},
      {"mm/dd/yyyy", '/', dyTwo, true, "022904", 2004, 2, 29, "02/29/04"},
      {"yyyy/mm/dd", '-', dyFour, true, "20040229", 2004, 2, 29, "2004-02-29"},
      {"yyyy/mm/dd", '-', dyFour, true, "20041301", 0, 0, 0, nullptr},
      {"yyyy/mm/dd", '-', dyTwo, true, "040229", 2004, 2, 29, "04-02-29"},
      {"yyyy/mm/dd", '-', dyTwo, true, "050229", 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shortFormat) + " " + (c.digits == dyTwo ? "YY" : "YYYY") + " \"" + c.input + "\"");
    TDateSettings settings = DateSettings();
    settings.shortDateFormat = c.shortFormat;
    settings.dateSeparator = c.separator;
    SetDateSettings(settings);
    QWidget form;
    TDateEdit edit(&form);
    edit.SetYearDigits(c.digits);
    form.show();
    edit.setFocus();
    if (c.typed) {
      edit.setCursorPosition(0);
      controlstest::Type(&edit, c.input);
    } else {
      edit.setText(c.input);
    }
    const std::string text = edit.Text();
    if (c.y == 0) {
      EXPECT_EQ(edit.Date(), NullDate);
      try {
        edit.CheckValidDate();
        ADD_FAILURE() << "accepted as " << edit.Text();
      } catch (const forms::EConvertError& e) {
        EXPECT_EQ(e.Message(), "''" + text + "'' is not a valid date");
      }
      EXPECT_EQ(edit.Text(), text);  // a refused text is left for the user to mend
    } else {
      const TDateTime expected = c.y == -1 ? NullDate : DateOf(c.y, c.m, c.d);
      EXPECT_EQ(edit.Date(), expected);
      EXPECT_NO_THROW(edit.CheckValidDate());
      EXPECT_EQ(edit.Text(), c.shown);
      EXPECT_EQ(edit.Date(), expected);
    }
  }
}

TEST_F(DateEditTest, ABoundClampsOrRefusesTheDate) {
  QWidget form;
  TDateEdit edit(&form);
  QLineEdit other(&form);
  other.move(0, 30);
  form.show();
  // Focus moves, with its events, only within the active window.
  form.activateWindow();
  ASSERT_TRUE(controlstest::PumpUntil([&] { return QApplication::activeWindow() == &form; }));
  edit.SetMinDate(DateOf(2004, 3, 1));
  edit.SetCheckOnExit(true);
  edit.setFocus();
  edit.setCursorPosition(0);
  controlstest::Type(&edit, "15022004");
  other.setFocus();
  EXPECT_EQ(edit.Text(), "01.03.2004");
  EXPECT_TRUE(errors.empty());
  // Without clamping the same input is refused with the message and the focus stays in the field.
  edit.SetDateAutoBetween(false);
  edit.setFocus();
  edit.setText("15.02.2004");
  other.setFocus();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "\"15.02.2004\" - неверная дата. Значение должно быть не меньше \"01.03.2004\"");
  EXPECT_TRUE(controlstest::PumpUntil([&] { return edit.hasFocus(); }));
  edit.SetMaxDate(DateOf(2004, 12, 31));
  EXPECT_THROW(edit.SetDate(DateOf(2005, 1, 1)), platform::Exception);
  try {
    edit.SetDate(DateOf(2003, 1, 1));
    ADD_FAILURE() << "a date below both bounds was taken";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(),
              "\"01.01.2003\" - неверная дата. Значение должно быть между \"01.03.2004\" и \"31.12.2004\"");
  }
  // A lower bound above the upper one is refused without clamping, moves it with.
  try {
    edit.SetMinDate(DateOf(2005, 6, 1));
    ADD_FAILURE() << "a lower bound above the upper one was taken";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "Наименьшая дата должна быть не больше \"31.12.2004\"");
  }
  EXPECT_EQ(edit.MinDate(), DateOf(2004, 3, 1));
  try {
    edit.SetMaxDate(DateOf(2004, 1, 1));
    ADD_FAILURE() << "an upper bound below the lower one was taken";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "Наибольшая дата должна быть не меньше \"01.03.2004\"");
  }
  EXPECT_EQ(edit.MaxDate(), DateOf(2004, 12, 31));
  edit.SetDateAutoBetween(true);
  edit.SetMinDate(DateOf(2005, 6, 1));
  EXPECT_EQ(edit.MaxDate(), DateOf(2005, 6, 1));
  EXPECT_EQ(edit.Date(), DateOf(2005, 6, 1));
  // An unreadable text with CheckOnExit is refused as not a date.
  edit.SetMinDate(NullDate);
  edit.SetMaxDate(NullDate);
  edit.setFocus();
  edit.setText("31.02.2004");
  other.setFocus();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "''31.02.2004'' is not a valid date");
}

TEST_F(DateEditTest, KeysStepTheDateAndSetToday) {
  QWidget form;
  TDateEdit edit(&form);
  form.show();
  edit.setFocus();
  controlstest::Key(&edit, Qt::Key_Plus, Qt::KeypadModifier, "+");
  EXPECT_EQ(edit.Date(), Date() + 1);  // an empty field steps from today
  controlstest::Key(&edit, Qt::Key_Minus, Qt::KeypadModifier, "-");
  controlstest::Key(&edit, Qt::Key_Minus, Qt::KeypadModifier, "-");
  EXPECT_EQ(edit.Date(), Date() - 1);
  edit.SetDate(DateOf(2004, 3, 5));
  controlstest::Key(&edit, Qt::Key_T, Qt::NoModifier, "t");
  EXPECT_EQ(edit.Date(), Date());
  EXPECT_EQ(edit.selectedText().toStdString(), edit.displayText().toStdString());
  // "+" of the main keyboard is swallowed: the text stays.
  edit.SetDate(DateOf(2004, 3, 5));
  controlstest::Key(&edit, Qt::Key_Plus, Qt::NoModifier, "+");
  EXPECT_EQ(edit.Date(), DateOf(2004, 3, 5));
}

// Each way of putting a new date into the field tells OnChange once; checking a typed date tells nothing more.
TEST_F(DateEditTest, EveryNewDateIsReportedOnce) {
  QWidget form;
  TDateEdit edit(&form);
  edit.resize(120, 21);
  form.show();
  edit.setFocus();
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  auto answerDialog = [] {
    QTimer::singleShot(0, [] {
      controlstest::PumpUntil([] { return QApplication::activeModalWidget() != nullptr; });
      auto* dialog = dynamic_cast<TSelectDateDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      controlstest::Key(dialog->Calendar, Qt::Key_Right);
      controlstest::Key(dialog->Calendar, Qt::Key_Return);
    });
  };
  const int pick = ExtractDay(Date()) == 15 ? 20 : 15;  // a day of this month that is not today
  const struct {
    const char* way;
    std::function<void()> act;
    TDateTime expected;
  } cases[] = {
      {"by code", [&] { edit.SetDate(DateOf(2004, 3, 5)); }, DateOf(2004, 3, 5)},
      {"keypad plus", [&] { controlstest::Key(&edit, Qt::Key_Plus, Qt::KeypadModifier, "+"); }, DateOf(2004, 3, 6)},
      {"keypad minus", [&] { controlstest::Key(&edit, Qt::Key_Minus, Qt::KeypadModifier, "-"); }, DateOf(2004, 3, 5)},
      {"the dialog", [&] { answerDialog(), edit.DoClick(); }, DateOf(2004, 3, 6)},
      {"today", [&] { controlstest::Key(&edit, Qt::Key_T, Qt::NoModifier, "t"); }, Date()},
      {"a click on a day in the drop-down",
       [&] {
         edit.SetCalendarStyle(csPopup);
         controlstest::Key(&edit, Qt::Key_Down, Qt::AltModifier);
         TZxCalendar* c = dynamic_cast<TPopupCalendar*>(edit.Popup())->Calendar;
         controlstest::Click(c, c->CellRect((pick - c->MonthOffset()) % 7, (pick - c->MonthOffset()) / 7 + 1).center());
       },
       DateOf(ExtractYear(Date()), ExtractMonth(Date()), pick)},
      {"Right and Return in the drop-down",
       [&] {
         controlstest::Key(&edit, Qt::Key_Down, Qt::AltModifier);
         controlstest::Key(&edit, Qt::Key_Right);
         controlstest::Key(&edit, Qt::Key_Return);
       },
       DateOf(ExtractYear(Date()), ExtractMonth(Date()), pick + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    changes = 0;
    c.act();
    EXPECT_FALSE(edit.PopupVisible());
    EXPECT_EQ(edit.Date(), c.expected);
    EXPECT_EQ(changes, 1);
  }
  // The check of a typed date rewrites it silently: the typing was reported as it happened.
  edit.SetDate(DateOf(2004, 3, 5));
  changes = 0;
  edit.CheckValidDate();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(edit.Date(), DateOf(2004, 3, 5));
}

TEST_F(DateEditTest, ANewLocaleFormatRebuildsTheMaskAndKeepsTheDate) {
  QWidget form;
  TDateEdit edit(&form);
  edit.SetDate(DateOf(2004, 3, 5));
  TDateSettings iso = DateSettings();
  iso.shortDateFormat = "yyyy/mm/dd";
  iso.dateSeparator = '-';
  SetDateSettings(iso);
  DateFormatChanged();
  EXPECT_EQ(edit.GetDateFormat(), "YYYY/MM/DD");
  EXPECT_EQ(edit.Text(), "2004-03-05");
  EXPECT_EQ(edit.Date(), DateOf(2004, 3, 5));
}

TEST_F(DateEditTest, TheButtonOpensTheDialogAndThePopupCalendar) {
  QWidget form;
  TDateEdit edit(&form);
  edit.resize(120, 21);
  form.show();
  edit.SetDate(DateOf(2004, 3, 5));
  int offered = 0;
  edit.OnAcceptDate = [&](TDateTime& d, bool& action) {
    ++offered;
    action = d != DateOf(2004, 3, 6);
  };
  QTimer::singleShot(0, [] {
    controlstest::PumpUntil([] { return QApplication::activeModalWidget() != nullptr; });
    auto* dialog = dynamic_cast<TSelectDateDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    controlstest::Key(dialog->Calendar, Qt::Key_Right);
    controlstest::Key(dialog->Calendar, Qt::Key_Right);
    controlstest::Key(dialog->Calendar, Qt::Key_Return);
  });
  edit.DoClick();
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(edit.Date(), DateOf(2004, 3, 7));
  // The drop-down calendar: Alt+Down opens it on the field's date, PageDown moves a month, Enter takes it.
  edit.SetCalendarStyle(csPopup);
  edit.OnAcceptDate = nullptr;
  edit.setFocus();
  controlstest::Key(&edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit.PopupVisible());
  auto* popup = dynamic_cast<TPopupCalendar*>(edit.Popup());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Calendar->CalendarDate(), DateOf(2004, 3, 7));
  EXPECT_EQ(popup->TitleLabel->text().toStdString(), "Март, 2004");
  EXPECT_EQ(popup->palette().color(QPalette::Window).rgb(), forms::ColorToQRgb(forms::clBtnFace));
  edit.SetPopupColor(forms::clWhite);
  EXPECT_EQ(popup->palette().color(QPalette::Window).rgb(), qRgb(255, 255, 255));
  controlstest::Key(&edit, Qt::Key_PageDown);
  controlstest::Key(&edit, Qt::Key_Right);
  controlstest::Key(&edit, Qt::Key_Return);
  EXPECT_FALSE(edit.PopupVisible());
  EXPECT_EQ(edit.Date(), DateOf(2004, 4, 8));
  // A click on a day in the popup takes that day; Escape leaves the field as it was.
  controlstest::Key(&edit, Qt::Key_Down, Qt::AltModifier);
  TZxCalendar* c = popup->Calendar;
  const QRect cell = c->CellRect((20 - c->MonthOffset()) % 7, (20 - c->MonthOffset()) / 7 + 1);
  controlstest::Click(c, cell.center());
  EXPECT_FALSE(edit.PopupVisible());
  EXPECT_EQ(edit.Date(), DateOf(2004, 4, 20));
  controlstest::Key(&edit, Qt::Key_Down, Qt::AltModifier);
  controlstest::Key(&edit, Qt::Key_PageUp, Qt::ControlModifier);
  controlstest::Key(&edit, Qt::Key_Escape);
  EXPECT_EQ(edit.Date(), DateOf(2004, 4, 20));
}

// A press on a control that takes no focus closes the drop-down calendar without taking its date; a press
// inside the calendar does not close it.
TEST_F(DateEditTest, APressElsewhereClosesTheDropDownCalendar) {
  QWidget form;
  TDateEdit edit(&form);
  edit.resize(120, 21);
  QToolButton elsewhere(&form);
  elsewhere.setFocusPolicy(Qt::NoFocus);
  elsewhere.setGeometry(150, 0, 30, 21);
  form.show();
  edit.SetCalendarStyle(csPopup);
  edit.SetDate(DateOf(2004, 3, 5));
  edit.setFocus();
  controlstest::Key(&edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit.PopupVisible());
  auto* popup = dynamic_cast<TPopupCalendar*>(edit.Popup());
  ASSERT_NE(popup, nullptr);
  controlstest::Key(&edit, Qt::Key_Right);
  controlstest::Press(popup->Calendar, {2, 2});  // the header row: no day, nothing taken
  EXPECT_TRUE(edit.PopupVisible());
  controlstest::Press(&elsewhere, {5, 5});
  EXPECT_FALSE(edit.PopupVisible());
  EXPECT_EQ(edit.Date(), DateOf(2004, 3, 5));
}

// Releasing the mouse anywhere in the drop-down calendar but on a day leaves it open with the field as it
// was; a double click on the title shows today.
TEST_F(DateEditTest, OnlyAReleaseOnADayClosesTheDropDownCalendar) {
  QWidget form;
  TDateEdit edit(&form);
  edit.resize(120, 21);
  edit.SetCalendarStyle(csPopup);
  edit.SetMinDate(DateOf(2024, 1, 1));  // the previous-year arrow is disabled in 2024
  edit.SetDate(DateOf(2024, 3, 10));
  form.show();
  edit.setFocus();
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  controlstest::Key(&edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit.PopupVisible());
  auto* popup = dynamic_cast<TPopupCalendar*>(edit.Popup());
  ASSERT_NE(popup, nullptr);
  TZxCalendar* c = popup->Calendar;
  ASSERT_FALSE(popup->Buttons[0]->isEnabled());
  ASSERT_TRUE(c->CellText(0, 1).empty());  // March 2024 begins on a Friday
  const struct {
    const char* where;
    QWidget* widget;
    QPoint at;
    TDateTime shown;  // the calendar's date after the click
  } cases[] = {
      {"the weekday header", c, c->CellRect(3, 0).center(), DateOf(2024, 3, 10)},
      {"an empty cell before the 1st", c, c->CellRect(0, 1).center(), DateOf(2024, 3, 10)},
      {"the title", popup->TitleLabel, popup->TitleLabel->rect().center(), DateOf(2024, 3, 10)},
      {"the title's panel", popup->TitleLabel->parentWidget(), {28, 8}, DateOf(2024, 3, 10)},
      {"the disabled previous-year arrow", popup->Buttons[0], popup->Buttons[0]->rect().center(), DateOf(2024, 3, 10)},
      {"the next-month arrow", popup->Buttons[2], popup->Buttons[2]->rect().center(), DateOf(2024, 4, 10)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.where);
    controlstest::Click(k.widget, k.at);
    EXPECT_TRUE(edit.PopupVisible());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(c->CalendarDate(), k.shown);
  }
  controlstest::DoubleClick(popup->TitleLabel, popup->TitleLabel->rect().center());
  EXPECT_TRUE(edit.PopupVisible());
  EXPECT_EQ(c->CalendarDate(), Date());
  EXPECT_EQ(edit.Text(), "10.03.2024");
  EXPECT_EQ(changes, 0);
  controlstest::Key(&edit, Qt::Key_Escape);
  EXPECT_FALSE(edit.PopupVisible());
  EXPECT_EQ(edit.Text(), "10.03.2024");
  EXPECT_EQ(changes, 0);
}

TEST_F(DateEditTest, TheDropDownCalendarTakesThePopupsColourAndEngravesDaysOutOfRange) {
  QWidget form;
  TDateEdit edit(&form);
  edit.resize(120, 21);
  edit.SetCalendarStyle(csPopup);
  edit.SetMinDate(DateOf(2004, 3, 10));
  edit.SetDate(DateOf(2004, 3, 15));
  form.show();
  edit.setFocus();
  controlstest::Key(&edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit.PopupVisible());
  TZxCalendar* c = dynamic_cast<TPopupCalendar*>(edit.Popup())->Calendar;
  const QImage image = c->PaintToImage();
  auto colours = [&](int day) {
    const QRect cell = c->CellRect((day - c->MonthOffset()) % 7, (day - c->MonthOffset()) / 7 + 1);
    std::set<QRgb> seen;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) seen.insert(image.pixel(x, y) & 0xFFFFFF);
    return seen;
  };
  const QRgb face = forms::ColorToQRgb(forms::clBtnFace) & 0xFFFFFF;
  const QRgb light = forms::ColorToQRgb(forms::clBtnHighlight) & 0xFFFFFF;
  const QRgb shadow = forms::ColorToQRgb(forms::clBtnShadow) & 0xFFFFFF;
  // Day 5 lies before the bound: engraved (the highlight shows below and right of the shadow) on the popup's
  // face colour, with nothing darker than the shadow.
  auto lighter = [&](const std::set<QRgb>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](QRgb rgb) { return qGray(rgb) > qGray(face); });
  };
  auto darkest = [&](const std::set<QRgb>& seen) {
    int g = 255;
    for (QRgb rgb : seen) g = std::min(g, qGray(rgb));
    return g;
  };
  ASSERT_GT(qGray(light), qGray(face));
  const std::set<QRgb> five = colours(5);
  EXPECT_TRUE(five.count(face));
  EXPECT_TRUE(lighter(five));
  EXPECT_TRUE(five.count(shadow));
  EXPECT_GE(darkest(five), qGray(shadow));
  // Day 11 is in range: dark text on the face colour, no white cell behind it.
  const std::set<QRgb> eleven = colours(11);
  EXPECT_TRUE(eleven.count(face));
  EXPECT_FALSE(lighter(eleven));
  EXPECT_LT(darkest(eleven), qGray(shadow));
  controlstest::Key(&edit, Qt::Key_Escape);
}

}  // namespace
