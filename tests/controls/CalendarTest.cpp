// The month calendar against Python's calendar module, its date rules (bounds, elements, navigation), the
// keys and clicks of a user, and the date dialog driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <sstream>

#include "controls/PickDate.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/RussianDates.h"
#include "tests/controls/UserInput.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;

// The program's Russian date settings: day-month-year with full stops, Russian month names.
class CalendarTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
  controlstest::ScopedRussianDates russianDates_;
};

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

TEST_F(CalendarTest, EveryMonthsGridEqualsPythonsCalendar) {
  const int years[] = {1900, 2000, 2003, 2004, 2023, 2024, 2100};
  const TDayOfWeekName starts[] = {Mon, Sun, Sat, Wed};
  std::string script = "import calendar\n";
  for (TDayOfWeekName s : starts)
    for (int y : years)
      for (int m = 1; m <= 12; ++m)
        script += "w=calendar.Calendar(" + std::to_string((int(s) + 6) % 7) + ").monthdayscalendar(" +
                  std::to_string(y) + "," + std::to_string(m) + ")\nw+=[[0]*7]*(6-len(w))\nprint(' '.join(str(d) for r in w for d in r))\n";
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "grid.py", script);
  const rztest::RunResult run = rztest::Run(std::string(rztest::Python()) + " " + (dir / "grid.py"));
  ASSERT_EQ(run.status, 0) << run.output;
  std::istringstream lines(run.output);
  TZxCalendar calendar;
  calendar.resize(222, 111);
  int checked = 0;
  for (TDayOfWeekName s : starts) {
    calendar.SetStartOfWeek(s);
    for (int y : years)
      for (int m = 1; m <= 12; ++m) {
        calendar.SetCalendarDate(D(y, m, 1));
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream cells(line);
        for (int r = 1; r <= 6; ++r)
          for (int c = 0; c < 7; ++c) {
            int expected = -1;
            cells >> expected;
            ASSERT_EQ(calendar.CellText(c, r), expected == 0 ? "" : std::to_string(expected))
                << y << "-" << m << " start " << s << " cell " << c << "," << r;
          }
        // The header names the weekdays from the week's start; the current cell is day 1.
        EXPECT_EQ(calendar.CellText(0, 0), ShortDayName(s));
        EXPECT_EQ(calendar.CellText(calendar.Col(), calendar.Row()), "1");
        ++checked;
      }
  }
  EXPECT_EQ(checked, 4 * 7 * 12);
}

TEST_F(CalendarTest, FirstDayOnTheWeeksStartAndOnTheDayBefore) {
  TZxCalendar calendar;
  calendar.SetCalendarDate(D(2004, 3, 1));  // a Monday
  EXPECT_EQ(calendar.CellText(0, 1), "1");
  calendar.SetCalendarDate(D(2004, 2, 10));  // February 2004 begins on a Sunday
  EXPECT_EQ(calendar.CellText(6, 1), "1");
  EXPECT_EQ(calendar.DaysThisMonth(), 29);
  EXPECT_EQ(calendar.CellText(6, 5), "29");
  EXPECT_EQ(calendar.CellText(0, 6), "");
  EXPECT_EQ(calendar.Col(), (10 - calendar.MonthOffset()) % 7);
  EXPECT_TRUE(calendar.IsWeekend(6));
  EXPECT_FALSE(calendar.IsWeekend(5));
}

TEST_F(CalendarTest, ALowerBoundEngravesAndLocksTheDaysBeforeIt) {
  QWidget form;
  TZxCalendar calendar(&form);
  calendar.resize(222, 111);
  calendar.SetCalendarDate(D(2004, 3, 20));
  calendar.SetMinDate(D(2004, 3, 10));
  EXPECT_FALSE(calendar.DateInRange(D(2004, 3, 9)));
  // Day 5 cannot be selected by a click; day 15 can.
  const QRect five = calendar.CellRect((5 - calendar.MonthOffset()) % 7, (5 - calendar.MonthOffset()) / 7 + 1);
  controlstest::Click(&calendar, five.center());
  EXPECT_EQ(calendar.Day(), 20);
  const QRect fifteen = calendar.CellRect((15 - calendar.MonthOffset()) % 7, (15 - calendar.MonthOffset()) / 7 + 1);
  controlstest::Click(&calendar, fifteen.center());
  EXPECT_EQ(calendar.Day(), 15);
  // Left from the 10th stays on the 10th.
  calendar.SetDay(10);
  controlstest::Key(&calendar, Qt::Key_Left);
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 3, 10));
  controlstest::Key(&calendar, Qt::Key_Right);
  EXPECT_EQ(calendar.Day(), 11);
  // Day 5 is drawn in the face colour (a white grid: no engraving needed).
  const QImage image = calendar.PaintToImage();
  bool faceText = false;
  for (int y = five.top(); y <= five.bottom(); ++y)
    for (int x = five.left(); x <= five.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0) faceText = true;
  EXPECT_TRUE(faceText);
  // The dialog's buttons: previous month and previous year disabled in March 2004.
  TSelectDateDlg dialog;
  dialog.Calendar->SetCalendarDate(D(2004, 3, 15));
  dialog.Calendar->SetMinDate(D(2004, 3, 10));
  dialog.CalendarChange();
  EXPECT_FALSE(dialog.PrevMonthBtn->isEnabled());
  EXPECT_FALSE(dialog.PrevYearBtn->isEnabled());
  EXPECT_TRUE(dialog.NextMonthBtn->isEnabled());
  dialog.Calendar->NextMonth();
  EXPECT_TRUE(dialog.PrevMonthBtn->isEnabled());
  EXPECT_FALSE(dialog.PrevYearBtn->isEnabled());
}

TEST_F(CalendarTest, NavigationKeepsTheDayWithinTheMonth) {
  TZxCalendar calendar;
  calendar.SetCalendarDate(D(2004, 2, 29));
  calendar.NextYear();
  EXPECT_EQ(calendar.CalendarDate(), D(2005, 2, 28));
  calendar.SetCalendarDate(D(2004, 2, 29));
  calendar.PrevYear();
  EXPECT_EQ(calendar.CalendarDate(), D(2003, 2, 28));
  calendar.SetCalendarDate(D(2004, 1, 31));
  calendar.NextMonth();
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 2, 29));
  calendar.SetCalendarDate(D(2003, 3, 31));
  calendar.PrevMonth();
  EXPECT_EQ(calendar.CalendarDate(), D(2003, 2, 28));
  calendar.SetCalendarDate(D(2003, 12, 15));
  calendar.NextMonth();
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 1, 15));
  // Month elements clamp the day; an upper bound clamps year and month.
  calendar.SetCalendarDate(D(2004, 3, 31));
  calendar.SetMonth(4);
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 4, 30));
  EXPECT_FALSE(calendar.UseCurrentDate());
  calendar.SetMaxDate(D(2005, 6, 10));
  calendar.SetYear(2007);
  EXPECT_EQ(calendar.CalendarDate(), D(2005, 4, 30));
  calendar.SetMonth(8);
  EXPECT_EQ(calendar.CalendarDate(), D(2005, 6, 10));
  // Setting the upper bound back to none leaves the date.
  calendar.SetMaxDate(NullDate);
  EXPECT_EQ(calendar.CalendarDate(), D(2005, 6, 10));
  // A year element onto 29 February of a common year is refused by the date's encoding.
  calendar.SetCalendarDate(D(2004, 2, 29));
  EXPECT_THROW(calendar.SetYear(2005), forms::EConvertError);
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 2, 29));
}

TEST_F(CalendarTest, KeysStepDaysAcrossMonthsAndTSetsToday) {
  QWidget form;
  TZxCalendar calendar(&form);
  calendar.resize(222, 111);
  int changes = 0;
  calendar.OnChange = [&](TZxCalendar*) { ++changes; };
  calendar.SetCalendarDate(D(2004, 3, 1));
  controlstest::Key(&calendar, Qt::Key_Left);
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 2, 29));
  controlstest::Key(&calendar, Qt::Key_Plus, Qt::KeypadModifier, "+");
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 3, 1));
  controlstest::Key(&calendar, Qt::Key_Down);
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 3, 8));
  controlstest::Key(&calendar, Qt::Key_Up);
  controlstest::Key(&calendar, Qt::Key_Up);  // the header row cannot be selected
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 3, 1));
  // With Shift the arrows are the grid's own: the day stays.
  controlstest::Key(&calendar, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(calendar.CalendarDate(), D(2004, 3, 1));
  controlstest::Key(&calendar, Qt::Key_T, Qt::NoModifier, "t");
  EXPECT_EQ(calendar.CalendarDate(), Date());
  EXPECT_GE(changes, 5);
  // Read-only: a click selects nothing.
  calendar.SetCalendarDate(D(2004, 3, 1));
  calendar.SetReadOnly(true);
  controlstest::Click(&calendar, calendar.CellRect(3, 3).center());
  EXPECT_EQ(calendar.Day(), 1);
}

// Runs work on the dialog once it shows modally.
void WhenModal(const std::function<void(TSelectDateDlg*)>& work) {
  QTimer::singleShot(0, [work] {
    controlstest::PumpUntil([] { return QApplication::activeModalWidget() != nullptr; });
    work(dynamic_cast<TSelectDateDlg*>(QApplication::activeModalWidget()));
  });
}

TEST_F(CalendarTest, TheDialogIsDrivenByKeysAndClicks) {
  TCalendarSettings settings;
  TDateTime date = D(2004, 3, 15);
  // PageDown, Ctrl+PageUp, Tab and Enter: April 2003... then accepted.
  WhenModal([](TSelectDateDlg* dialog) {
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->TitleLabel->text().toStdString(), "Март, 2004");
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Выбор даты");
    controlstest::Key(dialog->Calendar, Qt::Key_PageDown);
    controlstest::Key(dialog->Calendar, Qt::Key_PageUp, Qt::ControlModifier);
    controlstest::Key(dialog->Calendar, Qt::Key_Tab);
    EXPECT_EQ(dialog->TitleLabel->text().toStdString(), "Май, 2003");
    controlstest::Key(dialog->Calendar, Qt::Key_Return);
  });
  EXPECT_TRUE(SelectDate(nullptr, date, "", settings));
  EXPECT_EQ(date, D(2003, 5, 15));
  // The arrow buttons and Escape: nothing is kept.
  WhenModal([](TSelectDateDlg* dialog) {
    controlstest::Click(dialog->NextYearBtn, {5, 5});
    EXPECT_EQ(dialog->Calendar->Year(), 2004);
    controlstest::Key(dialog->Calendar, Qt::Key_Escape);
  });
  EXPECT_FALSE(SelectDate(nullptr, date, "", settings));
  EXPECT_EQ(date, D(2003, 5, 15));
  // A double click on a day accepts it.
  WhenModal([](TSelectDateDlg* dialog) {
    TZxCalendar* c = dialog->Calendar;
    const QRect cell = c->CellRect((20 - c->MonthOffset()) % 7, (20 - c->MonthOffset()) / 7 + 1);
    controlstest::DoubleClick(c, cell.center());
  });
  EXPECT_TRUE(SelectDate(nullptr, date, "Дата", settings));
  EXPECT_EQ(date, D(2003, 5, 20));
  // The text form, in the locale's short format.
  std::string text = "05.03.2004";
  WhenModal([](TSelectDateDlg* dialog) {
    controlstest::Key(dialog->Calendar, Qt::Key_Right);
    controlstest::Click(static_cast<QPushButton*>(dialog->OkButton), {5, 5});
  });
  EXPECT_TRUE(SelectDateStr(nullptr, text, "", settings));
  EXPECT_EQ(text, "06.03.2004");
}

// A weekend column is in the weekend colour from its header down, except the selected day.
TEST_F(CalendarTest, WeekendColumnsTakeTheWeekendColourHeaderIncluded) {
  QWidget form;
  TZxCalendar calendar(&form);
  calendar.resize(222, 111);
  calendar.SetWeekendColor(forms::TColor(0x00FF00));  // green
  calendar.SetCalendarDate(D(2004, 3, 15));           // a Monday: the selected day is no weekend
  const QImage image = calendar.PaintToImage();
  auto hasLime = [&](int col, int row) {
    const QRect r = calendar.CellRect(col, row);
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGreen(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 100 && qBlue(image.pixel(x, y)) < 100)
          return true;
    return false;
  };
  // The week starts on Monday: Sunday is the last column.
  EXPECT_TRUE(hasLime(6, 0));
  EXPECT_TRUE(hasLime(6, 1));
  EXPECT_FALSE(hasLime(0, 0));
  EXPECT_FALSE(hasLime(0, 1));
}

// Counts the keys that reach an object past the filters installed before this one.
class KeysReaching : public QObject {
public:
  std::vector<int> keys;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    return false;
  }
};

// The dialog moves the month at Tab, PageUp and PageDown (once each, though it watches every control) and
// passes the keys on to the calendar; Enter and Escape close it.
TEST_F(CalendarTest, TheDialogPassesItsNavigationKeysOn) {
  TCalendarSettings settings;
  TDateTime date = D(2004, 3, 15);
  KeysReaching reaching;
  WhenModal([&](TSelectDateDlg* dialog) {
    ASSERT_NE(dialog, nullptr);
    TZxCalendar* calendar = dialog->Calendar;
    // The dialog's look at the keys first, then the watcher's.
    calendar->removeEventFilter(dialog);
    calendar->installEventFilter(&reaching);
    calendar->installEventFilter(dialog);
    controlstest::Key(calendar, Qt::Key_PageDown);
    EXPECT_EQ(calendar->CalendarDate(), D(2004, 4, 15));
    controlstest::Key(calendar, Qt::Key_Tab);
    EXPECT_EQ(calendar->CalendarDate(), D(2004, 5, 15));
    controlstest::Key(calendar, Qt::Key_PageUp);
    EXPECT_EQ(calendar->CalendarDate(), D(2004, 4, 15));
    controlstest::Key(calendar, Qt::Key_Escape);
  });
  EXPECT_FALSE(SelectDate(nullptr, date, "", settings));
  EXPECT_EQ(reaching.keys, (std::vector<int>{Qt::Key_PageDown, Qt::Key_Tab, Qt::Key_PageUp}));
}

TEST_F(CalendarTest, PopupDateOpensUnderTheEditAndKeepsItsBounds) {
  QWidget form;
  form.setGeometry(100, 100, 300, 200);
  QWidget edit(&form);
  edit.setGeometry(10, 10, 150, 21);
  form.show();
  const QPoint origin = edit.mapToGlobal(QPoint(0, 0));
  TDateTime date = D(2004, 3, 15);
  WhenModal([&](TSelectDateDlg* dialog) {
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog->pos(), QPoint(origin.x() + 150 - dialog->width(), origin.y() + 21 - 1));
    EXPECT_FALSE(dialog->PrevMonthBtn->isEnabled());
    for (int i = 0; i < 8; ++i) controlstest::Key(dialog->Calendar, Qt::Key_Left);
    controlstest::Key(dialog->Calendar, Qt::Key_Return);
  });
  EXPECT_TRUE(PopupDate(date, &edit, D(2004, 3, 10), D(2004, 4, 30)));
  EXPECT_EQ(date, D(2004, 3, 10));
  WhenModal([](TSelectDateDlg* dialog) { controlstest::Key(dialog->Calendar, Qt::Key_Escape); });
  EXPECT_FALSE(PopupDate(date, &edit, NullDate, NullDate));
  EXPECT_EQ(date, D(2004, 3, 10));
}

}  // namespace
