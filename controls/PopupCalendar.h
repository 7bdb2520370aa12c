// The drop-down calendar of the date edit: a borderless calendar under a title with four arrow buttons, in
// a popup window under the edit. PopupCalendarSize is its size.
#pragma once

#include <QLabel>

#include "controls/PickDate.h"
#include "controls/ZxToolEdit.h"

namespace controls {

inline constexpr QPoint PopupCalendarSize{187, 124};

// The popup's calendar: no border, the parent's colour, a frame around today.
class TLocCalendar : public TZxCalendar {
public:
  explicit TLocCalendar(QWidget* parent = nullptr);
  // The calendar is disabled as a component while its window stays enabled: it never takes the focus
  // (the edit keeps it and passes the keys on) and still takes the mouse. Disabling the window re-enables it.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);

protected:
  void changeEvent(QEvent* event) override;
  void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool selected) override;
  // The parent's colour, for the days and the header alike.
  QColor GridColor() const override;
  QColor FixedColor() const override { return GridColor(); }

private:
  bool enabled_ = false;
};

class TPopupCalendar : public TPopupWindow {
public:
  explicit TPopupCalendar(TCustomComboEdit* editor);
  QVariant GetValue() override;
  void SetValue(const QVariant& value) override;
  TLocCalendar* Calendar;
  QLabel* TitleLabel;
  // Previous year, previous month, next month, next year.
  TZxTimerSpeedButton* Buttons[4];
  // The keys the edit passes on: PageUp/PageDown (Ctrl: years), the rest to the calendar.
  void KeyDown(QKeyEvent* event);
  void KeyPress(QKeyEvent* event);
  void UpdateButtons();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A new popup for the edit with its bounds.
TPopupCalendar* CreatePopupCalendar(TCustomComboEdit* owner, TDateTime minDate, TDateTime maxDate);
void SetupPopupCalendar(TPopupWindow* popup, TDayOfWeekName startOfWeek, TDaysOfWeek weekends,
                        forms::TColor weekendColor, const std::vector<std::string>& hints, bool fourDigitYear,
                        TDateTime minDate, TDateTime maxDate);

}  // namespace controls
