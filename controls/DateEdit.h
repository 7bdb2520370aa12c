// A masked edit for one date with a button that drops a calendar down under it or opens the date dialog.
// The mask follows the locale's date order; lower and upper bounds clamp the date or refuse it with a
// message; "+", "-" and "T" step the date or set today.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/DateUtil.h"
#include "controls/PickDate.h"
#include "controls/ZxToolEdit.h"
#include "platform/base/Translation.h"

namespace controls {

enum TCalendarStyle { csPopup, csDialog };
enum TYearDigits { dyDefault, dyFour, dyTwo };

inline constexpr platform::TText kDateAboveMax = RZ_TEXT("controls", "\"%s\" - неверная дата. Значение должно быть не больше \"%s\"");
inline constexpr platform::TText kDateBelowMin = RZ_TEXT("controls", "\"%s\" - неверная дата. Значение должно быть не меньше \"%s\"");
// A new lower bound above the upper one, or a new upper bound below the lower one (no clamping).
inline constexpr platform::TText kMinDateAboveMax = RZ_TEXT("controls", "Наименьшая дата должна быть не больше \"%s\"");
inline constexpr platform::TText kMaxDateBelowMin = RZ_TEXT("controls", "Наибольшая дата должна быть не меньше \"%s\"");
inline constexpr platform::TText kDateOutOfRange = RZ_TEXT("controls", "\"%s\" - неверная дата. Значение должно быть между \"%s\" и \"%s\"");

class TCustomDateEdit : public TCustomComboEdit {
public:
  // The date offered (may be changed) and whether to take it.
  using TExecDateDialog = std::function<void(TDateTime& date, bool& action)>;

  explicit TCustomDateEdit(QWidget* parent = nullptr);
  ~TCustomDateEdit() override;

  TDateTime Date() const;
  virtual void SetDate(TDateTime value);
  TDateTime MinDate() const { return minDate_; }
  void SetMinDate(TDateTime value);
  TDateTime MaxDate() const { return maxDate_; }
  void SetMaxDate(TDateTime value);
  bool DateAutoBetween() const { return dateAutoBetween_; }
  virtual void SetDateAutoBetween(bool value);
  bool DefaultToday() const { return defaultToday_; }
  void SetDefaultToday(bool value) { defaultToday_ = value; }
  char BlanksChar() const { return blanksChar_; }
  void SetBlanksChar(char value);
  bool CheckOnExit() const { return checkOnExit_; }
  void SetCheckOnExit(bool value) { checkOnExit_ = value; }
  TCalendarStyle CalendarStyle() const { return calendarStyle_; }
  void SetCalendarStyle(TCalendarStyle value);
  // The drop-down calendar's colour.
  forms::TColor PopupColor() const { return popupColor_; }
  void SetPopupColor(forms::TColor value);
  const std::string& DialogTitle() const { return dialogTitle_; }
  void SetDialogTitle(const std::string& value) { dialogTitle_ = value; }
  // What a form keeps of the edit: the bounds when set, the title when it is neither the default nor empty,
  // the text when it holds a date (TextStored), never the length limit.
  bool MinDateStored() const { return minDate_ != NullDate; }
  bool MaxDateStored() const { return maxDate_ != NullDate; }
  bool DialogTitleStored() const;
  TDayOfWeekName StartOfWeek() const { return startOfWeek_; }
  void SetStartOfWeek(TDayOfWeekName value);
  TDaysOfWeek Weekends() const { return weekends_; }
  void SetWeekends(TDaysOfWeek value);
  forms::TColor WeekendColor() const { return weekendColor_; }
  void SetWeekendColor(forms::TColor value);
  const std::vector<std::string>& CalendarHints() const { return hints_; }
  void SetCalendarHints(const std::vector<std::string>& value);
  TYearDigits YearDigits() const { return yearDigits_; }
  void SetYearDigits(TYearDigits value);
  TExecDateDialog OnAcceptDate;

  // The edit's date format ("DD/MM/YYYY" by the locale's order) and mask.
  std::string GetDateFormat() const { return format_; }
  bool FourDigitYear() const;
  std::string GetDateMask() const;
  // The text with the mask's blanks as blanks.
  std::string Text() const;
  // Whether the text holds any digit of a date (the form stores it then).
  bool TextStored() const;
  // Reads the text strictly (EConvertError) and applies it; keeps the focus on failure.
  void CheckValidDate();
  void UpdateMask();
  void ApplyDate(TDateTime value);
  bool PopupVisibleNow() const { return PopupVisible(); }

  void ButtonClick() override;
  bool AcceptPopup(QVariant& value) override;
  void AcceptValue(const QVariant& value) override;
  void SetPopupValue(const QVariant& value) override;

protected:
  virtual void TestDateBetween(TDateTime& date) const;
  void UpdatePopup();
  QPixmap GetDefaultBitmap() override;
  int DefaultNumGlyphs() const override { return 2; }
  void DoChange() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  std::string FormatOf(TDateTime date) const { return date == NullDate ? std::string() : FormatDateTime(format_, date); }

private:
  TDateTime minDate_ = NullDate, maxDate_ = NullDate;
  bool dateAutoBetween_ = true;
  bool defaultToday_ = false;
  char blanksChar_ = ' ';
  bool checkOnExit_ = false;
  TCalendarStyle calendarStyle_ = csDialog;
  forms::TColor popupColor_;
  std::string dialogTitle_ = kSelectDateCaption.Shown();
  TDayOfWeekName startOfWeek_ = Mon;
  TDaysOfWeek weekends_ = DayOfWeekSet(Sun);
  forms::TColor weekendColor_;
  std::vector<std::string> hints_;
  TYearDigits yearDigits_ = dyDefault;
  std::string format_;
  std::string mask_;
  bool formatting_ = false;
};

// The date edit of forms: out-of-range dates refused with a message when DateAutoBetween is off.
class TDateEdit : public TCustomDateEdit {
public:
  explicit TDateEdit(QWidget* parent = nullptr);
  void SetDate(TDateTime value) override;
};

// Rebuilds the mask of every date edit of the application (the locale's date format changed).
void DateFormatChanged();

}  // namespace controls
