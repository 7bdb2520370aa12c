/*
 * A masked line edit for dates, with a calendar popup or dialog. The text is parsed with format_
 * and shown through an input mask built from the library mask, the blanks character and the year
 * digits. UpdateMask rebuilds both and sets the date again, so the text follows the new layout.
 * SetDate turns invalid dates into today or NullDate, clamps into MinDate..MaxDate when
 * DateAutoBetween is on, and marks the edit modified only when the parsed date changes.
 * formatting_ silences change events while the mask is rebuilt or a typed date is checked.
 */
#include "controls/DateEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include "controls/PopupCalendar.h"
#include "platform/forms/Guard.h"
#include "platform/forms/SysColors.h"

namespace controls {

namespace {

// Replaces each "%s" from left to right with the next argument. The search continues past the
// inserted text, so an argument holding "%s" is never substituted again. Extra arguments are
// ignored and extra placeholders kept: "a %s b %s" with {"1"} gives "a 1 b %s".
std::string Format(std::string pattern, const std::vector<std::string>& args) {
  size_t at = 0;
  for (const std::string& a : args) {
    at = pattern.find("%s", at);
    if (at == std::string::npos) break;
    pattern.replace(at, 2, a);
    at += a.size();
  }
  return pattern;
}

// The library's mask ("!99/99/9999;1;_") as Qt's: an optional digit is "0", the separator the locale's.
QString QtMask(const std::string& mask) {
  const size_t first = mask.find(';');
  // The body lies between an optional leading '!' and the first ';', and the blank is the last
  // character. "!99/99/9999;1;_" with separator '.' gives "00.00.0000;_".
  const std::string body = mask.substr(mask.front() == '!' ? 1 : 0, first - (mask.front() == '!' ? 1 : 0));
  const char blank = mask.back();
  QString out;
  for (char c : body) {
    if (c == '9')
      out += '0';
    else if (c == '/') {
      const QChar sep(DateSettings().dateSeparator);
      // A separator that is one of Qt's mask characters is escaped so it stays literal.
      if (QString("AaNnXx90Dd#HhBb><!\\[]{}").contains(sep)) out += '\\';
      out += sep;
    } else {
      out += QChar(c);
    }
  }
  return out + ';' + QChar(blank);
}

bool ShiftKeys(Qt::KeyboardModifiers m) {
  // The keypad modifier does not count.
  return (m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

}  // namespace

TCustomDateEdit::TCustomDateEdit(QWidget* parent)
    : TCustomComboEdit(parent), popupColor_(forms::clBtnFace), weekendColor_(forms::clRed) {
  SetGlyphKind(gkDefault);
  // Builds the first mask, format and text.
  UpdateMask();
}

TCustomDateEdit::~TCustomDateEdit() = default;

bool TCustomDateEdit::FourDigitYear() const {
  // dyFour and dyTwo force the choice; any other value follows the global FourDigitYear setting.
  return yearDigits_ == dyFour ? true : yearDigits_ == dyTwo ? false : controls::FourDigitYear;
}

std::string TCustomDateEdit::GetDateMask() const { return DefDateMask(blanksChar_, FourDigitYear()); }

std::string TCustomDateEdit::Text() const {
  // Blanks are turned back into spaces for the parser: "12/__/____" becomes "12/  /    ".
  std::string s = displayText().toStdString();
  if (blanksChar_ != ' ')
    for (char& c : s)
      if (c == blanksChar_) c = ' ';
  return s;
}

bool TCustomDateEdit::DialogTitleStored() const {
  return !dialogTitle_.empty() && dialogTitle_ != kSelectDateCaption;
}

bool TCustomDateEdit::TextStored() const {
  for (char c : displayText().toStdString())
    if (c != '\0' && c != ' ' && c != blanksChar_ && c != DateSettings().dateSeparator) return true;
  return false;
}

TDateTime TCustomDateEdit::Date() const {
  const TDateTime today = controls::Date();
  // Unreadable text gives today under DefaultToday, else NullDate. A parsed NullDate also becomes
  // today under DefaultToday.
  const TDateTime d = StrToDateFmtDef(format_, Text(), defaultToday_ ? today : NullDate);
  return d == NullDate && defaultToday_ ? today : d;
}

void TCustomDateEdit::UpdateMask() {
  // The date is read before format_ changes, so the old text is parsed with the old format and
  // shown again in the new one. On the first call format_ is empty and NullDate is used.
  const TDateTime date = format_.empty() ? NullDate : Date();
  const std::string format = DefDateFormat(FourDigitYear());
  const std::string mask = GetDateMask();
  if (mask != mask_ || format != format_) {
    format_ = format;
    mask_ = mask;
    // Keeps the text changes caused by re-masking from reaching DoChange.
    formatting_ = true;
    setInputMask(QString());
    setInputMask(QtMask(mask));
    formatting_ = false;
  }
  UpdatePopup();
  SetDate(date);
}

void TCustomDateEdit::TestDateBetween(TDateTime& date) const {
  // A NullDate bound means no limit. With a minimum of 10 Jan, a date of 5 Jan becomes 10 Jan.
  if (!dateAutoBetween_ || date == NullDate) return;
  if (minDate_ != NullDate && date < minDate_) date = minDate_;
  if (maxDate_ != NullDate && date > maxDate_) date = maxDate_;
}

void TCustomDateEdit::SetDate(TDateTime value) {
  if (!ValidDate(value) || value == NullDate) value = defaultToday_ ? controls::Date() : NullDate;
  const TDateTime old = Date();
  TestDateBetween(value);
  // A date set here is a change like any other: only the check of a typed date keeps it silent.
  setText(QString::fromStdString(FormatOf(value)));
  // Setting the same date clears the modified flag.
  setModified(Date() != old);
}

void TCustomDateEdit::SetMinDate(TDateTime value) {
  if (value == minDate_) return;
  // A minimum above the maximum either throws or, under auto-between, pulls the maximum up to it,
  // leaving a one-day range. The current date is then clamped again.
  if (value != NullDate && maxDate_ != NullDate && value > maxDate_) {
    if (!dateAutoBetween_)
      throw platform::Exception(Format(kMinDateAboveMax.Shown(), {FormatOf(maxDate_)}));
    maxDate_ = value;
  }
  minDate_ = value;
  UpdatePopup();
  if (dateAutoBetween_) SetDate(Date());
}

void TCustomDateEdit::SetMaxDate(TDateTime value) {
  if (value == maxDate_) return;
  // A maximum below the minimum mirrors SetMinDate: it throws, or under auto-between pulls the
  // minimum down to it.
  if (value != NullDate && minDate_ != NullDate && value < minDate_) {
    if (!dateAutoBetween_)
      throw platform::Exception(Format(kMaxDateBelowMin.Shown(), {FormatOf(minDate_)}));
    minDate_ = value;
  }
  maxDate_ = value;
  UpdatePopup();
  if (dateAutoBetween_) SetDate(Date());
}

void TCustomDateEdit::SetDateAutoBetween(bool value) {
  if (value == dateAutoBetween_) return;
  dateAutoBetween_ = value;
  // Turning auto-between on clamps the shown date at once; turning it off keeps the text.
  if (value) {
    const TDateTime d = Date();
    TDateTime clamped = d;
    TestDateBetween(clamped);
    if (clamped != d) SetDate(clamped);
  }
  update();
}

void TCustomDateEdit::SetBlanksChar(char value) {
  // Control characters become a space.
  if (value < 32) value = ' ';
  if (value == blanksChar_) return;
  blanksChar_ = value;
  UpdateMask();
}

void TCustomDateEdit::SetYearDigits(TYearDigits value) {
  if (value == yearDigits_) return;
  yearDigits_ = value;
  UpdateMask();
}

void TCustomDateEdit::SetStartOfWeek(TDayOfWeekName value) {
  startOfWeek_ = value;
  UpdatePopup();
}
void TCustomDateEdit::SetWeekends(TDaysOfWeek value) {
  weekends_ = value;
  UpdatePopup();
}
void TCustomDateEdit::SetWeekendColor(forms::TColor value) {
  weekendColor_ = value;
  UpdatePopup();
}
void TCustomDateEdit::SetCalendarHints(const std::vector<std::string>& value) {
  // Keeps at most the first four hints.
  hints_.assign(value.begin(), value.begin() + std::ptrdiff_t(std::min<size_t>(value.size(), 4)));
  UpdatePopup();
}

void TCustomDateEdit::SetCalendarStyle(TCalendarStyle value) {
  if (value == calendarStyle_) return;
  calendarStyle_ = value;
  // The calendar gets the current bounds, and its close-up is routed to PopupCloseUp.
  if (value == csPopup) {
    TPopupCalendar* popup = CreatePopupCalendar(this, minDate_, maxDate_);
    popup->OnCloseUp = [this](bool accept) { PopupCloseUp(accept); };
    SetPopup(popup);
    SetPopupColor(popupColor_);
    UpdatePopup();
  } else {
    TPopupWindow* popup = Popup();
    // Detached from the combo edit before it is deleted.
    SetPopup(nullptr);
    delete popup;
  }
}

void TCustomDateEdit::SetPopupColor(forms::TColor value) {
  popupColor_ = value;
  // The colour is kept even without a popup, so SetCalendarStyle applies it later.
  if (Popup() == nullptr) return;
  QPalette p = Popup()->palette();
  p.setColor(QPalette::Window, QColor(forms::ColorToQRgb(value)));
  Popup()->setPalette(p);
}

void TCustomDateEdit::UpdatePopup() {
  if (Popup() != nullptr)
    SetupPopupCalendar(Popup(), startOfWeek_, weekends_, weekendColor_, hints_, FourDigitYear(), minDate_,
                       maxDate_);
}

void TCustomDateEdit::DoChange() {
  if (!formatting_) TCustomComboEdit::DoChange();
}

void TCustomDateEdit::CheckValidDate() {
  // Empty text is not checked. StrToDateFmt throws on text it cannot read.
  if (!TextStored()) return;
  formatting_ = true;
  try {
    SetDate(StrToDateFmt(format_, Text()));
  } catch (...) {
    // On failure, focus returns to the edit and the error goes on to the caller; formatting_ is
    // reset on both paths.
    formatting_ = false;
    if (isEnabled() && isVisible()) setFocus();
    throw;
  }
  formatting_ = false;
}

void TCustomDateEdit::ApplyDate(TDateTime value) {
  SetDate(value);
  selectAll();
}

void TCustomDateEdit::ButtonClick() {
  if (calendarStyle_ == csPopup) {
    TCustomComboEdit::ButtonClick();
    return;
  }
  TCustomComboEdit::ButtonClick();
  // The dialog starts from the current date and the edit's calendar settings. OnAcceptDate may
  // change the chosen date or veto it by clearing action.
  TDateTime d = Date();
  TCalendarSettings s;
  s.startOfWeek = startOfWeek_;
  s.weekends = weekends_;
  s.weekendColor = weekendColor_;
  s.hints = hints_;
  s.minDate = minDate_;
  s.maxDate = maxDate_;
  const bool accepted = SelectDate(this, d, dialogTitle_, s);
  if (isEnabled() && isVisible()) setFocus();
  if (!accepted) return;
  bool action = true;
  if (OnAcceptDate) OnAcceptDate(d, action);
  if (!action) return;
  SetDate(d);
  if (hasFocus()) selectAll();
}

void TCustomDateEdit::SetPopupValue(const QVariant&) {
  // Seeds the popup with the typed date, or with today; the incoming value is not used.
  TDateTime d = StrToDateFmtDef(format_, Text(), controls::Date());
  if (d == NullDate) d = controls::Date();
  TCustomComboEdit::SetPopupValue(QVariant(d));
}

bool TCustomDateEdit::AcceptPopup(QVariant& value) {
  // Without a handler, the value is accepted unchanged. A value that cannot be read as a number
  // becomes today or NullDate; an invalid or null value stays NullDate.
  if (!OnAcceptDate) return true;
  TDateTime d = NullDate;
  bool ok = false;
  if (value.isValid() && !value.isNull()) {
    d = value.toDouble(&ok);
    if (!ok) d = defaultToday_ ? controls::Date() : NullDate;
  }
  bool action = true;
  OnAcceptDate(d, action);
  if (action) value = QVariant(d);
  return action;
}

void TCustomDateEdit::AcceptValue(const QVariant& value) {
  SetDate(value.toDouble());  // while the popup still counts as shown: its text change reports nothing
  UpdatePopupVisible();
  // The change is reported through the base DoChange, which formatting_ does not gate.
  if (isModified()) TCustomComboEdit::DoChange();
}

void TCustomDateEdit::keyPressEvent(QKeyEvent* e) {
  bool done = false;
  forms::Guarded("", [&] {
    const int key = e->key();
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    auto* popup = dynamic_cast<TPopupCalendar*>(Popup());
    const bool navigation = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left ||
                            key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                            (keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus));
    // Navigation keys go to a visible calendar and are not seen by the edit.
    if (PopupVisible() && popup != nullptr && navigation) {
      popup->KeyDown(e);
      done = true;
      return;
    }
    // Keypad + and - without modifiers move the date by one day; an empty date starts from today.
    if (!ShiftKeys(e->modifiers()) && DirectInput() && keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
      TDateTime d = Date();
      if (d == NullDate) d = controls::Date();
      ApplyDate(d + (key == Qt::Key_Plus ? 1 : -1));
      done = true;
      return;
    }
    const QString t = e->text();
    // Typed +, - and T go to a visible popup. Otherwise, with direct input, T sets today and + and
    // - are swallowed without changing the date.
    if (t == "+" || t == "-" || t == "T" || t == "t") {
      if (PopupVisible() && popup != nullptr) {
        popup->KeyPress(e);
        done = true;
      } else if (DirectInput()) {
        if (t == "T" || t == "t") ApplyDate(controls::Date());
        done = true;
      }
    }
  });
  if (!done) TCustomComboEdit::keyPressEvent(e);
}

void TCustomDateEdit::focusOutEvent(QFocusEvent* e) {
  // Errors from the check are handled by Guarded, and the base focus handling still runs.
  if (checkOnExit_) forms::Guarded("", [this] { CheckValidDate(); });
  TCustomComboEdit::focusOutEvent(e);
}

QPixmap TCustomDateEdit::GetDefaultBitmap() {
  // Two glyphs of 14 by 12: a calendar page, then its disabled look.
  QImage image(28, 12, QImage::Format_RGB32);
  image.fill(forms::ColorToQRgb(forms::clBtnFace));
  QPainter p(&image);
  for (int g = 0; g < 2; ++g) {
    const QColor ink = g == 0 ? QColor(0, 0, 0) : QColor(128, 128, 128);
    const int x = g * 14 + 1;
    p.fillRect(x, 1, 12, 10, QColor(255, 255, 255));
    p.fillRect(x, 1, 12, 3, g == 0 ? QColor(128, 0, 0) : QColor(160, 160, 160));
    p.setPen(ink);
    p.drawRect(x, 1, 11, 9);
    // A 2 by 4 grid of 2-pixel dots, 3 pixels apart, marks the days on each page.
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c) p.fillRect(x + 2 + c * 3, 5 + r * 3, 2, 2, ink);
  }
  return QPixmap::fromImage(image);
}

TDateEdit::TDateEdit(QWidget* parent) : TCustomDateEdit(parent) { UpdateMask(); }

void TDateEdit::SetDate(TDateTime value) {
  // Without auto-between, a date outside the set bounds throws and the text stays as it was. With
  // both bounds, for example 1 Jan to 31 Jan and a date of 5 Feb, the range message names all
  // three dates; otherwise the message names the bound that was crossed.
  if (!DateAutoBetween() && value != NullDate) {
    const bool hasMin = MinDate() != NullDate, hasMax = MaxDate() != NullDate;
    if (hasMin && hasMax && (value < MinDate() || value > MaxDate()))
      throw platform::Exception(Format(kDateOutOfRange.Shown(), {FormatOf(value), FormatOf(MinDate()), FormatOf(MaxDate())}));
    if (hasMin && value < MinDate())
      throw platform::Exception(Format(kDateBelowMin.Shown(), {FormatOf(value), FormatOf(MinDate())}));
    if (hasMax && value > MaxDate())
      throw platform::Exception(Format(kDateAboveMax.Shown(), {FormatOf(value), FormatOf(MaxDate())}));
  }
  TCustomDateEdit::SetDate(value);
}

// After a change of the date format, every date edit that exists rebuilds its mask and shows its
// date again.
void DateFormatChanged() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* edit = dynamic_cast<TCustomDateEdit*>(w)) edit->UpdateMask();
}

}  // namespace controls
