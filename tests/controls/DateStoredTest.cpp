// What a form keeps of the date edit and the calendar (the stored rules of their properties), and the drop-down calendar disabled as a component while its window stays enabled.
#include <gtest/gtest.h>

#include <QApplication>

#include "controls/DateEdit.h"
#include "controls/PopupCalendar.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/RussianDates.h"
#include "tests/controls/UserInput.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;

class DateStoredTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
  controlstest::ScopedRussianDates russianDates_;
};

bool Stored(const TCustomDateEdit& e, const std::string& name) {
  if (name == "MinDate") return e.MinDateStored();
  if (name == "MaxDate") return e.MaxDateStored();
  if (name == "DialogTitle") return e.DialogTitleStored();
  return e.TextStored();
}

TEST_F(DateStoredTest, TheDateEditKeepsOnlyWhatDiffersFromItsDefaults) {
  QWidget form;
  TDateEdit edit(&form);
  EXPECT_FALSE(Stored(edit, "MinDate"));
  EXPECT_FALSE(Stored(edit, "MaxDate"));
  EXPECT_FALSE(Stored(edit, "DialogTitle"));
  EXPECT_FALSE(Stored(edit, "text"));  // only the mask's blanks and separators
  edit.SetMinDate(EncodeDate(2004, 3, 1));
  EXPECT_TRUE(Stored(edit, "MinDate"));
  EXPECT_FALSE(Stored(edit, "MaxDate"));
  edit.SetMaxDate(EncodeDate(2004, 4, 1));
  EXPECT_TRUE(Stored(edit, "MaxDate"));
  edit.SetMinDate(NullDate);
  EXPECT_FALSE(Stored(edit, "MinDate"));
  edit.SetDialogTitle("Дата записи");
  EXPECT_TRUE(Stored(edit, "DialogTitle"));
  edit.SetDialogTitle("");
  EXPECT_FALSE(Stored(edit, "DialogTitle"));
  edit.SetDialogTitle("Выбор даты");
  EXPECT_FALSE(Stored(edit, "DialogTitle"));
  edit.SetDate(EncodeDate(2004, 3, 15));
  EXPECT_TRUE(Stored(edit, "text"));
  edit.setText("");
  EXPECT_FALSE(Stored(edit, "text"));
}

TEST_F(DateStoredTest, TheCalendarKeepsItsDateOnlyWhenItDoesNotFollowToday) {
  TZxCalendar calendar;
  calendar.SetUseCurrentDate(true);
  EXPECT_FALSE(calendar.CalendarDateStored());
  calendar.SetUseCurrentDate(false);
  calendar.SetCalendarDate(EncodeDate(2004, 2, 17));
  EXPECT_TRUE(calendar.CalendarDateStored());
}

TEST_F(DateStoredTest, TheDropDownCalendarIsDisabledButItsWindowTakesTheMouse) {
  QWidget form;
  TDateEdit edit(&form);
  edit.resize(120, 21);
  edit.SetCalendarStyle(csPopup);
  edit.SetDate(EncodeDate(2004, 3, 15));
  form.show();
  edit.setFocus();
  controlstest::Key(&edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit.PopupVisible());
  TLocCalendar* c = dynamic_cast<TPopupCalendar*>(edit.Popup())->Calendar;
  EXPECT_FALSE(c->Enabled());
  EXPECT_TRUE(c->isEnabled());
  // Disabling the window is a change of the component's state; the window is enabled again.
  c->SetEnabled(true);
  EXPECT_TRUE(c->Enabled());
  c->setEnabled(false);
  EXPECT_FALSE(c->Enabled());
  EXPECT_TRUE(c->isEnabled());
  // A click on a day: the calendar takes it, the edit keeps the focus.
  const QRect cell = c->CellRect((20 - c->MonthOffset()) % 7, (20 - c->MonthOffset()) / 7 + 1);
  controlstest::Click(c, cell.center());
  EXPECT_EQ(edit.Date(), EncodeDate(2004, 3, 20));
  EXPECT_NE(QApplication::focusWidget(), c);
}

}  // namespace
