// The month calendar drawn as a 7 by 7 grid (a header row of weekday names above six rows of days), the
// date dialog built in code around it, its repeating arrow buttons and the routines that run the dialog.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "controls/DateUtil.h"
#include "controls/ZxSpeedButton.h"
#include "platform/base/Translation.h"

class QLabel;

namespace controls {

inline constexpr platform::TText kSelectDateCaption = RZ_TEXT("controls", "Выбор даты");
inline constexpr platform::TText kPrevMonthHint = RZ_TEXT("controls", "Предыдущий месяц|");
inline constexpr platform::TText kPrevYearHint = RZ_TEXT("controls", "Предыдущий год|");
inline constexpr platform::TText kNextMonthHint = RZ_TEXT("controls", "Следующий месяц|");
inline constexpr platform::TText kNextYearHint = RZ_TEXT("controls", "Следующий год|");

// The arrow buttons of the calendars: they repeat their click while held.
class TZxTimerSpeedButton : public TZxSpeedButton {
public:
  explicit TZxTimerSpeedButton(QWidget* parent = nullptr);
};

// The locale's short name of a weekday.
std::string ShortDayName(TDayOfWeekName day);

// The arrows' glyphs: 0 previous year, 1 previous month, 2 next month, 3 next year (8 by 6, black on white).
forms::TBitmap ArrowGlyph(int which);

class TZxCalendar : public QWidget {
public:
  using TNotifyEvent = std::function<void(TZxCalendar* sender)>;

  explicit TZxCalendar(QWidget* parent = nullptr);

  TDateTime CalendarDate() const { return date_; }
  void SetCalendarDate(TDateTime value);
  int Year() const { return GetDateElement(1); }
  int Month() const { return GetDateElement(2); }
  int Day() const { return GetDateElement(3); }
  void SetYear(int v) { SetDateElement(1, v); }
  void SetMonth(int v) { SetDateElement(2, v); }
  void SetDay(int v) { SetDateElement(3, v); }
  int GetDateElement(int index) const;
  void SetDateElement(int index, int value);
  TDateTime MinDate() const { return minDate_; }
  void SetMinDate(TDateTime value);
  TDateTime MaxDate() const { return maxDate_; }
  void SetMaxDate(TDateTime value);
  // Sets the bounds without moving the date (the popup's set-up).
  void SetBounds(TDateTime minDate, TDateTime maxDate);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  TDayOfWeekName StartOfWeek() const { return startOfWeek_; }
  void SetStartOfWeek(TDayOfWeekName value);
  bool UseCurrentDate() const { return useCurrentDate_; }
  // A form keeps the date only when it does not follow today's (the day, month, year and bounds never).
  bool CalendarDateStored() const { return !useCurrentDate_; }
  void SetUseCurrentDate(bool value);
  forms::TColor WeekendColor() const { return weekendColor_; }
  void SetWeekendColor(forms::TColor value);
  TDaysOfWeek Weekends() const { return weekends_; }
  void SetWeekends(TDaysOfWeek value);
  TNotifyEvent OnChange, OnClick, OnDblClick;

  void PrevMonth();
  void NextMonth();
  void PrevYear();
  void NextYear();

  std::string CellText(int col, int row) const;
  TDateTime CellToDate(int col, int row) const;
  bool DateInRange(TDateTime date) const;
  bool IsWeekend(int col) const;
  int DaysThisMonth() const;
  int MonthOffset() const { return monthOffset_; }
  // The current cell.
  int Col() const { return col_; }
  int Row() const { return row_; }
  // The cell under a client point, (-1, -1) outside the grid.
  QPoint MouseCoord(QPoint at) const;
  QRect CellRect(int col, int row) const;
  int DefaultColWidth() const;
  int DefaultRowHeight() const;

  // The grid into an image of the control's size.
  QImage PaintToImage();
  // Moves the current cell as the grid does when the cell may be selected (then clicks).
  bool MoveCurrent(int col, int row);

protected:
  virtual bool SelectCell(int col, int row);
  virtual void Click();
  virtual void UpdateCalendar();
  virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool selected);
  // The colour of the day cells and of the header row.
  virtual QColor GridColor() const;
  virtual QColor FixedColor() const;
  virtual void Change();
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void Paint(QPainter& painter);

  TDateTime date_ = NullDate;
  TDateTime minDate_ = NullDate, maxDate_ = NullDate;
  bool readOnly_ = false;
  TDayOfWeekName startOfWeek_ = Mon;
  bool useCurrentDate_ = true;
  forms::TColor weekendColor_;
  TDaysOfWeek weekends_ = DayOfWeekSet(Sun);
  int monthOffset_ = 0;
  bool updating_ = false;
  int col_ = 0, row_ = 1;
};

// The date dialog: a title with four arrow buttons above the calendar, OK and cancel below.
class TSelectDateDlg : public QDialog {
public:
  explicit TSelectDateDlg(QWidget* parent = nullptr);
  TZxCalendar* Calendar;
  QLabel* TitleLabel;
  TZxTimerSpeedButton* PrevYearBtn;
  TZxTimerSpeedButton* PrevMonthBtn;
  TZxTimerSpeedButton* NextMonthBtn;
  TZxTimerSpeedButton* NextYearBtn;
  QWidget* OkButton;
  QWidget* CancelButton;

  void PrevYearBtnClick() { Calendar->PrevYear(); }
  void PrevMonthBtnClick() { Calendar->PrevMonth(); }
  void NextMonthBtnClick() { Calendar->NextMonth(); }
  void NextYearBtnClick() { Calendar->NextYear(); }
  void CalendarChange();
  void CalendarDblClick() { done(QDialog::Accepted); }
  void TopPanelDblClick() { Calendar->SetCalendarDate(Date()); }
  // Shows a date (NullDate: today).
  void SetDate(TDateTime date);
  // Hints of the arrow buttons from the first four lines (previous year, previous month, next month, next
  // year); empty lines keep the default.
  void SetHints(const std::vector<std::string>& hints);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The key the dialog saw last and the control it was sent to.
  const QEvent* previewed_ = nullptr;
  QPointer<QWidget> previewTarget_;
};

// Title and arrow buttons' states of a calendar (shared by the dialog and the popup).
void UpdateCalendarButtons(const TZxCalendar& calendar, QLabel* title, QWidget* prevYear, QWidget* prevMonth,
                           QWidget* nextMonth, QWidget* nextYear);

struct TCalendarSettings {
  TDayOfWeekName startOfWeek = Mon;
  TDaysOfWeek weekends = DayOfWeekSet(Sun);
  forms::TColor weekendColor;
  std::vector<std::string> hints;
  TDateTime minDate = NullDate, maxDate = NullDate;
  TCalendarSettings();
};

// Runs the date dialog, placed under the control when one is given; on OK the date is stored and true.
bool SelectDate(QWidget* control, TDateTime& date, const std::string& caption, const TCalendarSettings& settings);
// The date dialog without border icons under the edit, with the bounds; on OK the date is stored and true.
bool PopupDate(TDateTime& date, QWidget* edit, TDateTime minDate, TDateTime maxDate);
// The same on a text in the locale's short format.
bool SelectDateStr(QWidget* control, std::string& text, const std::string& caption,
                   const TCalendarSettings& settings);

}  // namespace controls
