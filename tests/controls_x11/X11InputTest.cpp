// The controls on a real X server: xdotool presses keys and clicks the mouse through the X server, so the
// events carry what X11 gives them (Delete comes with the text U+007F, a quick second click is a double click,
// Alt+letter goes through the window's shortcuts).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "controls/DateEdit.h"
#include "controls/PopupCalendar.h"
#include "controls/ZxBeep.h"
#include "controls/ZxLabel.h"
#include "controls/ZxSpeedButton.h"
#include "controls/ZxSpinEdit.h"
#include "tests/controls/RussianDates.h"

namespace {

using namespace controls;

bool PumpUntil(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs xdotool with the arguments; the X server queues what it sends until the events are handled.
void Xdotool(const QStringList& args) {
  QProcess p;
  p.start("xdotool", args);
  ASSERT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A shown, active window holding the widgets a test puts into it.
class X11InputTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->setGeometry(100, 100, 300, 200);
    layout = new QVBoxLayout(window.get());
    SetMessageBeepHook([this] { ++beeps; });
  }
  void TearDown() override { SetMessageBeepHook(nullptr); }
  void ShowAndFocus(QWidget* focus) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == window.get(); }));
    focus->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return focus->hasFocus(); }));
  }
  std::unique_ptr<QWidget> window;
  QVBoxLayout* layout = nullptr;
  int beeps = 0;
};

// Delete takes the character after the cursor in every kind of number field and never beeps.
TEST_F(X11InputTest, DeleteIsTakenInANumberField) {
  const struct {
    TValueType type;
    const char* text;
    const char* afterDelete;
    const char* typed;
    const char* afterTyping;
  } cases[] = {{vtInt, "123", "23", "5", "523"}, {vtFloat, "1,50", ",50", "7", "7,50"}, {vtHex, "AF", "F", "3", "3F"}};
  SetDecimalSeparator(',');
  auto* edit = new TZxSpinEdit(window.get());
  layout->addWidget(edit);
  ShowAndFocus(edit);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    edit->SetValueType(c.type);
    edit->setText(c.text);
    edit->deselect();
    edit->setCursorPosition(0);
    beeps = 0;
    Xdotool({"key", "Delete"});
    EXPECT_TRUE(PumpUntil([&] { return edit->text().toStdString() == c.afterDelete; })) << edit->text().toStdString();
    Xdotool({"type", c.typed});
    EXPECT_TRUE(PumpUntil([&] { return edit->text().toStdString() == c.afterTyping; })) << edit->text().toStdString();
    EXPECT_EQ(beeps, 0);
  }
}

// An accelerator turned on after the caption was set focuses the label's control at Alt+letter.
TEST_F(X11InputTest, AnAcceleratorTurnedOnLaterFocusesTheControl) {
  auto* label = new TZxLabel(window.get());
  auto* target = new QLineEdit(window.get());
  auto* other = new QLineEdit(window.get());
  layout->addWidget(label);
  layout->addWidget(target);
  layout->addWidget(other);
  label->SetShowAccelChar(false);
  label->SetCaption("&Name");
  label->SetFocusControl(target);
  label->SetShowAccelChar(true);
  ShowAndFocus(other);
  Xdotool({"key", "alt+n"});
  EXPECT_TRUE(PumpUntil([&] { return target->hasFocus(); }));
}

// A quick double click on a speed button clicks it twice.
TEST_F(X11InputTest, ADoubleClickOnASpeedButtonClicksTwice) {
  auto* button = new TZxSpeedButton(window.get());
  button->setFixedSize(40, 40);
  layout->addWidget(button);
  int clicks = 0;
  button->OnClick = [&](TZxSpeedButton*) { ++clicks; };
  auto* other = new QLineEdit(window.get());
  layout->addWidget(other);
  ShowAndFocus(other);
  const QPoint at = button->mapToGlobal(QPoint(20, 20));
  Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
  Xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
  EXPECT_TRUE(PumpUntil([&] { return clicks == 2; })) << clicks;
}

// Moves the pointer to a point of the widget and clicks the left button count times.
void ClickAt(QWidget* widget, QPoint at, int count = 1) {
  const QPoint p = widget->mapToGlobal(at);
  Xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
  Xdotool({"click", "--repeat", QString::number(count), "--delay", "60", "1"});
}

// The drop-down calendar of a date edit stays open for every release but one on a day: on its weekday header,
// its title, a disabled arrow; a double click on the title shows today. One pick is one change.
TEST_F(X11InputTest, TheDropDownCalendarClosesOnlyOnADay) {
  controlstest::ScopedRussianDates russianDates;
  auto* edit = new TDateEdit(window.get());
  layout->addWidget(edit);
  edit->SetCalendarStyle(csPopup);
  edit->SetMinDate(EncodeDate(2024, 1, 1));  // the previous-year arrow is disabled in 2024
  edit->SetDate(EncodeDate(2024, 3, 10));
  int changes = 0;
  edit->OnChange = [&] { ++changes; };
  ShowAndFocus(edit);
  auto* popup = dynamic_cast<TPopupCalendar*>(edit->Popup());
  ASSERT_NE(popup, nullptr);
  TZxCalendar* calendar = popup->Calendar;
  auto dropDown = [&] {
    Xdotool({"key", "alt+Down"});
    ASSERT_TRUE(PumpUntil([&] { return popup->windowHandle() != nullptr && popup->windowHandle()->isExposed(); }));
  };
  dropDown();
  ASSERT_FALSE(popup->Buttons[0]->isEnabled());
  ClickAt(calendar, calendar->CellRect(3, 0).center());
  ClickAt(popup->TitleLabel, popup->TitleLabel->rect().center());
  ClickAt(popup->Buttons[0], popup->Buttons[0]->rect().center());
  // The clicks arrive in order: once the next month shows, the ones before it have been handled.
  ClickAt(popup->Buttons[2], popup->Buttons[2]->rect().center());
  EXPECT_TRUE(PumpUntil([&] { return calendar->CalendarDate() == EncodeDate(2024, 4, 10); }));
  EXPECT_TRUE(edit->PopupVisible());
  ClickAt(popup->TitleLabel, popup->TitleLabel->rect().center(), 2);
  EXPECT_TRUE(PumpUntil([&] { return calendar->CalendarDate() == Date(); }));
  EXPECT_TRUE(edit->PopupVisible());
  EXPECT_EQ(edit->Text(), "10.03.2024");
  EXPECT_EQ(changes, 0);
  // A click on the 15th takes it, once.
  const int at15 = 15 - calendar->MonthOffset();
  ClickAt(calendar, calendar->CellRect(at15 % 7, at15 / 7 + 1).center());
  const TDateTime fifteenth = EncodeDate(ExtractYear(Date()), ExtractMonth(Date()), 15);
  EXPECT_TRUE(PumpUntil([&] { return !edit->PopupVisible() && edit->Date() == fifteenth; }));
  EXPECT_EQ(changes, 1);
  // Right and Return take the next day, once.
  changes = 0;
  dropDown();
  // As a user does: Right until the popup shows the next day (a key that comes before the popup holds the
  // keyboard goes to the edit's text, a slow machine's lot), then Return.
  for (int tries = 0; tries < 5 && calendar->CalendarDate() != fifteenth + 1; ++tries) {
    Xdotool({"key", "Right"});
    PumpUntil([&] { return calendar->CalendarDate() == fifteenth + 1; }, std::chrono::seconds(2));
  }
  ASSERT_EQ(calendar->CalendarDate(), fifteenth + 1);
  Xdotool({"key", "Return"});
  EXPECT_TRUE(PumpUntil([&] { return !edit->PopupVisible(); }));
  EXPECT_EQ(edit->Date(), fifteenth + 1);
  EXPECT_EQ(changes, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
