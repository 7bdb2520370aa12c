/*
 * Implements a month calendar and the date-picking dialog around it. The calendar keeps one date,
 * clamps it to optional minimum and maximum dates (NullDate means no bound), and lays the month
 * out in a 7-by-7 grid whose first row names the days. Setters that change the date, start of week
 * or weekends call UpdateCalendar, which places the month in the grid and finds the selected cell.
 * The dialog adds a title and four arrow buttons to the calendar and previews keys for month and
 * year steps. SelectDate, PopupDate and SelectDateStr place the dialog by a control, run it
 * modally and return the date only when it is accepted.
 */
#include "controls/PickDate.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/forms/Guard.h"
#include "platform/forms/SysColors.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace controls {

using forms::TColor;

namespace {

QColor Q(TColor c) { return QColor(forms::ColorToQRgb(c)); }

bool HasBound(TDateTime d) { return d != NullDate; }

void Decode(TDateTime date, int& y, int& m, int& d) {
  // A date that cannot be decoded yields year, month and day 0, so callers never read unset
  // values.
  if (!TryDecodeDate(date, y, m, d)) y = m = d = 0;
}

bool ShiftKeys(Qt::KeyboardModifiers m) {
  // Any of Shift, Ctrl, Alt or Meta counts; the calendar's arrow and keypad keys act only when
  // none is held.
  return (m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

// The short part of a hint ("text|long text").
QString ShortHint(const std::string& hint) {
  const QString s = QString::fromStdString(hint);
  const qsizetype bar = s.indexOf('|');
  // "Back|Go back a month" gives "Back"; a hint without a bar is returned whole.
  return bar < 0 ? s : s.left(bar);
}

}  // namespace

std::string ShortDayName(TDayOfWeekName day) {
  // Qt counts Monday as 1 and Sunday as 7.
  return QLocale().dayName(day == Sun ? 7 : int(day), QLocale::ShortFormat).toStdString();
}

TZxTimerSpeedButton::TZxTimerSpeedButton(QWidget* parent) : TZxSpeedButton(parent) {
  SetAllowTimer(true);
  SetStyle(bsWin31);
}

forms::TBitmap ArrowGlyph(int which) {
  // Each glyph is 8 by 6: one triangle (month) or two (year), pointing left (previous) or right (next).
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(qRgb(255, 255, 255));
  // Glyphs 0 and 3 hold two triangles, and 2 and 3 point right, matching the button order previous
  // year, previous month, next month, next year.
  const bool next = which >= 2, twice = which == 0 || which == 3;
  auto triangle = [&](int tip) {
    // Column i from the tip covers rows 2-i to 3+i, so the columns are 2, 4 and 6 pixels tall; for
    // a left-pointing glyph x grows away from the tip, so triangle(2) fills columns 2 to 4.
    for (int i = 0; i < 3; ++i)
      for (int y = 2 - i; y <= 3 + i; ++y) {
        const int x = next ? tip - i : tip + i;
        if (x >= 0 && x < 8) image.setPixel(x, y, qRgb(0, 0, 0));
      }
  };
  if (twice) {
    triangle(next ? 3 : 1);
    triangle(next ? 7 : 5);
  } else {
    triangle(next ? 5 : 2);
  }
  forms::TBitmap b;
  b.SetImage(image);
  // The white background becomes transparent, so only the black triangles show on the button.
  b.SetTransparentColor(forms::clWhite);
  return b;
}

// --- the calendar -------------------------------------------------------------------------------------

TZxCalendar::TZxCalendar(QWidget* parent) : QWidget(parent), weekendColor_(forms::clRed) {
  setFocusPolicy(Qt::StrongFocus);
  date_ = Date();
  UpdateCalendar();
}

int TZxCalendar::GetDateElement(int index) const {
  int y, m, d;
  Decode(date_, y, m, d);
  // Index 1 is the year, 2 the month, and any other index the day.
  return index == 1 ? y : index == 2 ? m : d;
}

int TZxCalendar::DaysThisMonth() const { return DaysPerMonth(Year(), Month()); }

void TZxCalendar::SetCalendarDate(TDateTime value) {
  // An out-of-range value is replaced by the bound itself, and the change is reported even when
  // the date stays the same.
  if (HasBound(minDate_) && value < minDate_)
    value = minDate_;
  else if (HasBound(maxDate_) && value > maxDate_)
    value = maxDate_;
  date_ = value;
  UpdateCalendar();
  Change();
}

void TZxCalendar::SetDateElement(int index, int v) {
  // Values below 1 are ignored; unknown indices fall to the default case and change nothing.
  if (v < 1) return;
  int y, m, d, y0 = 0, m0 = 0, d0 = 0, y1 = 0, m1 = 0, d1 = 0;
  Decode(date_, y, m, d);
  const bool hasMin = HasBound(minDate_), hasMax = HasBound(maxDate_);
  if (hasMin) Decode(minDate_, y0, m0, d0);
  if (hasMax) Decode(maxDate_, y1, m1, d1);
  switch (index) {
    case 1:
      // With a minimum of 10 May 2020 and a date of 5 March 2021, asking for 2019 gives year 2020,
      // then month 5, then day 10, which is the minimum itself.
      if (hasMin) {
        if (v < y0) v = y0;
        if (v == y0 && m < m0) m = m0;
        if (v == y0 && m == m0 && d < d0) d = d0;
      }
      if (hasMax) {
        if (v > y1) v = y1;
        if (v == y1 && m > m1) m = m1;
        if (v == y1 && m == m1 && d > d1) d = d1;
      }
      // When the clamped year equals the current one, nothing changes, including any month or day
      // adjusted above.
      if (v == y) return;
      y = v;
      break;
    case 2:
      // A month above 12, or the current month, is ignored.
      if (v > 12 || v == m) return;
      if (hasMin && y == y0) {
        if (v < m0) v = m0;
        if (v == m0 && d < d0) d = d0;
      }
      if (hasMax && y == y1) {
        if (v > m1) v = m1;
        if (v == m1 && d > d1) d = d1;
      }
      m = v;
      // The day is shortened to fit the new month: 31 March moved to February 2023 becomes 28
      // February.
      d = std::min(d, DaysPerMonth(y, m));
      break;
    case 3: {
      if (v > DaysPerMonth(y, m) || v == d) return;
      TDateTime at;
      if (TryEncodeDate(y, m, v, at)) {
        if (hasMin && at < minDate_) v = d0;
        if (hasMax && at > maxDate_) v = d1;
      }
      d = v;
      break;
    }
    default: return;
  }
  date_ = EncodeDate(y, m, d);
  // A date chosen here stops the calendar from following today's date.
  useCurrentDate_ = false;
  UpdateCalendar();
  // A day change repaints at once rather than waiting for the queued update.
  if (index == 3) repaint();
  Change();
}

void TZxCalendar::SetMinDate(TDateTime value) {
  if (value == minDate_) return;
  minDate_ = value;
  // Raising the minimum above the current date moves the date up to it, which also reports a
  // change.
  if (value > date_) SetCalendarDate(value);
  UpdateCalendar();
}

void TZxCalendar::SetMaxDate(TDateTime value) {
  if (value == maxDate_) return;
  maxDate_ = value;
  if (HasBound(value) && value < date_) SetCalendarDate(value);
  UpdateCalendar();
}

void TZxCalendar::SetBounds(TDateTime minDate, TDateTime maxDate) {
  minDate_ = minDate;
  // No clamping and no layout here; the dialog's SetDate, called afterwards, clamps through
  // SetCalendarDate.
  maxDate_ = maxDate;
  update();
}

void TZxCalendar::SetStartOfWeek(TDayOfWeekName value) {
  if (value == startOfWeek_) return;
  startOfWeek_ = value;
  UpdateCalendar();
}

void TZxCalendar::SetUseCurrentDate(bool value) {
  if (value == useCurrentDate_) return;
  useCurrentDate_ = value;
  if (value) {
    date_ = Date();
    UpdateCalendar();
  }
}

void TZxCalendar::SetWeekendColor(TColor value) {
  if (value == weekendColor_) return;
  weekendColor_ = value;
  update();
}

void TZxCalendar::SetWeekends(TDaysOfWeek value) {
  if (value == weekends_) return;
  weekends_ = value;
  UpdateCalendar();
}

void TZxCalendar::PrevMonth() {
  int y, m, d;
  Decode(date_, y, m, d);
  int py, pm, pd;
  // The day before the 1st lies in the previous month; the day number is kept where it fits, so 31
  // March becomes 28 or 29 February.
  Decode(EncodeDate(y, m, 1) - 1, py, pm, pd);
  SetCalendarDate(EncodeDate(py, pm, std::min(d, DaysPerMonth(py, pm))));
}

void TZxCalendar::NextMonth() {
  int y, m, d;
  Decode(date_, y, m, d);
  int ny, nm, nd;
  Decode(EncodeDate(y, m, DaysPerMonth(y, m)) + 1, ny, nm, nd);
  SetCalendarDate(EncodeDate(ny, nm, std::min(d, DaysPerMonth(ny, nm))));
}

void TZxCalendar::PrevYear() {
  int y, m, d;
  Decode(date_, y, m, d);
  // Case 1 of SetDateElement does not shorten the day for the new year, so 29 February is moved to
  // the 28th first.
  if (m == 2 && d == 29 && IsLeapYear(y)) date_ = EncodeDate(y, 2, 28);
  SetDateElement(1, y - 1);
}

void TZxCalendar::NextYear() {
  int y, m, d;
  Decode(date_, y, m, d);
  if (m == 2 && d == 29 && IsLeapYear(y)) date_ = EncodeDate(y, 2, 28);
  SetDateElement(1, y + 1);
}

std::string TZxCalendar::CellText(int col, int row) const {
  if (col < 0 || col > 6 || row < 0 || row > 6) return {};
  // The header row names the weekday at column col counted from startOfWeek_.
  if (row == 0) return ShortDayName(TDayOfWeekName((col + startOfWeek_) % 7));
  // For example, with monthOffset_ -1, column 2 of row 1 gives day 1 and column 0 of row 2 gives
  // day 6; numbers outside the month give empty cells.
  const int n = col + monthOffset_ + (row - 1) * 7;
  if (n < 1 || n > DaysThisMonth()) return {};
  return std::to_string(n);
}

TDateTime TZxCalendar::CellToDate(int col, int row) const {
  if (row == 0) return NullDate;
  const std::string text = CellText(col, row);
  if (text.empty()) return NullDate;
  return EncodeDate(Year(), Month(), std::stoi(text));
}

bool TZxCalendar::DateInRange(TDateTime date) const {
  // With no bounds, or for NullDate (such as a header or empty cell), every date counts as in
  // range.
  if ((!HasBound(minDate_) && !HasBound(maxDate_)) || date == NullDate) return true;
  if (HasBound(minDate_) && date < minDate_) return false;
  if (HasBound(maxDate_) && date > maxDate_) return false;
  return true;
}

bool TZxCalendar::IsWeekend(int col) const {
  return (weekends_ & DayOfWeekSet(TDayOfWeekName((col + startOfWeek_) % 7))) != 0;
}

void TZxCalendar::UpdateCalendar() {
  updating_ = true;
  if (ValidDate(date_)) {
    // Day 1 lands in column a-1, or in column 6 when a is 0, so row 1 always holds the 1st: for a
    // = 3, monthOffset_ is -1 and day 1 sits in column 2.
    const int a = (DayOfWeek(EncodeDate(Year(), Month(), 1)) - int(startOfWeek_) + 7) % 7;
    monthOffset_ = a == 0 ? -5 : 2 - a;
    const int d = Day();
    // The selected cell follows from the day: with offset -1, day 1 gives (2 % 7, 2 / 7 + 1),
    // which is column 2, row 1.
    col_ = (d - monthOffset_) % 7;
    row_ = (d - monthOffset_) / 7 + 1;
  }
  updating_ = false;
  update();
}

bool TZxCalendar::SelectCell(int col, int row) {
  // A read-only calendar refuses selection unless it is inside UpdateCalendar.
  if (!updating_ && readOnly_) return false;
  if (row < 1 || CellText(col, row).empty()) return false;
  return DateInRange(CellToDate(col, row));
}

void TZxCalendar::Click() {
  if (OnClick) OnClick(this);
  const std::string text = CellText(col_, row_);
  // Clicking a day cell makes its number the calendar's day, through the usual clamping.
  if (!text.empty() && row_ > 0) SetDay(std::stoi(text));
}

bool TZxCalendar::MoveCurrent(int col, int row) {
  if (!SelectCell(col, row)) return false;
  col_ = col;
  row_ = row;
  update();
  Click();
  return true;
}

void TZxCalendar::Change() {
  if (OnChange) OnChange(this);
}

// 2 pixels of border and 6 grid lines share the width: 220 gives (220 - 8) / 7 = 30, so column c
// starts at 1 + c * 31.
int TZxCalendar::DefaultColWidth() const { return (width() - 2 - 6) / 7; }
int TZxCalendar::DefaultRowHeight() const { return (height() - 2 - 6) / 7; }

QRect TZxCalendar::CellRect(int col, int row) const {
  const int w = DefaultColWidth(), h = DefaultRowHeight();
  return QRect(1 + col * (w + 1), 1 + row * (h + 1), w, h);
}

QPoint TZxCalendar::MouseCoord(QPoint at) const {
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c)
      if (CellRect(c, r).contains(at)) return {c, r};
  // Points on the grid lines or the border lie in no cell and give (-1, -1).
  return {-1, -1};
}

void TZxCalendar::DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool selected) {
  const std::string text = CellText(col, row);
  // A weekend column takes the weekend colour in every cell but the selected one, its header included.
  TColor color = row == 0 ? forms::clBtnText : forms::clWindowText;
  if (row > 0 && selected) {
    color = forms::clHighlightText;
  } else if (IsWeekend(col)) {
    color = weekendColor_;
  }
  // Only day cells with a date outside a set bound are dimmed.
  const bool outOfRange = row > 0 && !text.empty() && (HasBound(minDate_) || HasBound(maxDate_)) &&
                          !DateInRange(CellToDate(col, row));
  const QString s = QString::fromStdString(text);
  if (outOfRange) {
    // The dimmed text is embossed (light copy one pixel down and right, shadow on top) only when
    // the grid colour matches the button face; otherwise it is drawn in the face colour.
    if (GridColor() == Q(forms::clBtnFace)) {
      painter.setPen(Q(forms::clBtnHighlight));
      painter.drawText(rect.translated(1, 1), Qt::AlignCenter, s);
      painter.setPen(Q(forms::clBtnShadow));
    } else {
      painter.setPen(Q(forms::clBtnFace));
    }
  } else {
    painter.setPen(Q(color));
  }
  painter.drawText(rect, Qt::AlignCenter, s);
}

QColor TZxCalendar::GridColor() const { return Q(forms::clWindow); }
QColor TZxCalendar::FixedColor() const { return Q(forms::clBtnFace); }

void TZxCalendar::Paint(QPainter& painter) {
  painter.fillRect(rect(), Q(forms::clBtnFace));
  painter.setPen(Q(forms::clWindowFrame));
  painter.drawRect(0, 0, width() - 1, height() - 1);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) {
      const QRect cell = CellRect(c, r);
      const bool selected = r > 0 && c == col_ && r == row_;
      painter.fillRect(cell, r == 0 ? FixedColor() : selected ? Q(forms::clHighlight) : GridColor());
      DrawCell(painter, c, r, cell, selected);
    }
}

QImage TZxCalendar::PaintToImage() {
  // At least 1 by 1 pixel, so a widget with no size still gives a valid image.
  QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setFont(font());
  Paint(painter);
  return image;
}

void TZxCalendar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter);
}

void TZxCalendar::mousePressEvent(QMouseEvent* e) {
  forms::Guarded("", [&] {
    if (e->button() != Qt::LeftButton) return;
    setFocus();
    const QPoint cell = MouseCoord(e->position().toPoint());
    // A press that falls on no cell is ignored; a refused cell leaves the selection as it was.
    if (cell.x() >= 0) MoveCurrent(cell.x(), cell.y());
  });
}

void TZxCalendar::mouseDoubleClickEvent(QMouseEvent* e) {
  forms::Guarded("", [&] {
    if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
  });
}

void TZxCalendar::keyPressEvent(QKeyEvent* e) {
  forms::Guarded("", [&] {
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    const int key = e->key();
    if (!ShiftKeys(e->modifiers())) {
      const bool back = key == Qt::Key_Left || (keypad && key == Qt::Key_Minus);
      const bool forward = key == Qt::Key_Right || (keypad && key == Qt::Key_Plus);
      if (back || forward) {
        const int old = Day();
        // Stepping past the first or last day goes through SetCalendarDate, which crosses into the
        // next or previous month and clamps to the bounds.
        if (back) {
          if (old > 1)
            SetDay(old - 1);
          else
            SetCalendarDate(date_ - 1);
        } else {
          if (old < DaysThisMonth())
            SetDay(old + 1);
          else
            SetCalendarDate(date_ + 1);
        }
        if (!DateInRange(date_)) SetDay(old);
        return;
      }
      if (key == Qt::Key_Up) {
        // MoveCurrent refuses the header row and empty or out-of-range cells, so Up and Down stay
        // within the month's days.
        MoveCurrent(col_, row_ - 1);
        return;
      }
      if (key == Qt::Key_Down) {
        MoveCurrent(col_, row_ + 1);
        return;
      }
    }
    // T or t jumps to today, with or without modifier keys.
    if (e->text() == "T" || e->text() == "t") {
      SetCalendarDate(Date());
      return;
    }
    // Any other key is left to the parent widget.
    e->ignore();
  });
}

// --- the dialog ---------------------------------------------------------------------------------------

TCalendarSettings::TCalendarSettings() : weekendColor(forms::clRed) {}

void UpdateCalendarButtons(const TZxCalendar& calendar, QLabel* title, QWidget* prevYear, QWidget* prevMonth,
                           QWidget* nextMonth, QWidget* nextYear) {
  if (title != nullptr)
    title->setText(QString::fromStdString(FormatDateTime("mmmm, yyyy", calendar.CalendarDate())));
  const int year = calendar.Year(), month = calendar.Month();
  // With a minimum of November 2023 and a shown February 2024, both back buttons are enabled; a
  // year back then clamps to the minimum.
  if (HasBound(calendar.MinDate())) {
    int y0, m0, d0;
    Decode(calendar.MinDate(), y0, m0, d0);
    prevYear->setEnabled(y0 < year);
    prevMonth->setEnabled(y0 < year || (y0 == year && m0 < month));
  } else {
    prevYear->setEnabled(true);
    prevMonth->setEnabled(true);
  }
  if (HasBound(calendar.MaxDate())) {
    int y1, m1, d1;
    Decode(calendar.MaxDate(), y1, m1, d1);
    nextMonth->setEnabled(year < y1 || (year == y1 && month < m1));
    nextYear->setEnabled(year < y1);
  } else {
    nextMonth->setEnabled(true);
    nextYear->setEnabled(true);
  }
}

namespace {

class TTitleLabel : public QLabel {
public:
  using QLabel::QLabel;
  std::function<void()> OnDblClick;

protected:
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (OnDblClick) forms::Guarded("", OnDblClick);
  }
};

QFrame* Panel(QWidget* parent, QRect geometry, bool lowered) {
  auto* panel = new QFrame(parent);
  panel->setGeometry(geometry);
  panel->setFrameStyle(lowered ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
  panel->setLineWidth(1);
  return panel;
}

}  // namespace

TSelectDateDlg::TSelectDateDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kSelectDateCaption.Shown()));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The three panels stack to the fixed height: 22 + 111 + 25 = 158.
  setFixedSize(222, 158);
  QPalette p = palette();
  p.setColor(QPalette::Window, Q(forms::clBtnFace));
  setPalette(p);
  QFrame* top = Panel(this, QRect(0, 0, 222, 22), true);
  auto* title = new TTitleLabel(top);
  title->setGeometry(35, 4, 152, 14);
  title->setAlignment(Qt::AlignCenter);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  QPalette tp = title->palette();
  tp.setColor(QPalette::WindowText, Q(forms::clBlue));
  title->setPalette(tp);
  title->OnDblClick = [this] { TopPanelDblClick(); };
  TitleLabel = title;
  // The array order matches ArrowGlyph's index and SetHints' order.
  TZxTimerSpeedButton** buttons[4] = {&PrevYearBtn, &PrevMonthBtn, &NextMonthBtn, &NextYearBtn};
  const int lefts[4] = {3, 18, 188, 203};
  const char* hints[4] = {kPrevYearHint, kPrevMonthHint, kNextMonthHint, kNextYearHint};
  for (int i = 0; i < 4; ++i) {
    auto* b = new TZxTimerSpeedButton(top);
    b->setGeometry(lefts[i], 3, 16, 16);
    b->SetGlyph(ArrowGlyph(i));
    b->setToolTip(ShortHint(hints[i]));
    *buttons[i] = b;
  }
  PrevYearBtn->OnClick = [this](TZxSpeedButton*) { PrevYearBtnClick(); };
  PrevMonthBtn->OnClick = [this](TZxSpeedButton*) { PrevMonthBtnClick(); };
  NextMonthBtn->OnClick = [this](TZxSpeedButton*) { NextMonthBtnClick(); };
  NextYearBtn->OnClick = [this](TZxSpeedButton*) { NextYearBtnClick(); };
  QFrame* middle = Panel(this, QRect(0, 22, 222, 111), true);
  Calendar = new TZxCalendar(middle);
  Calendar->setGeometry(1, 1, 220, 109);
  Calendar->SetUseCurrentDate(false);
  Calendar->OnChange = [this](TZxCalendar*) { CalendarChange(); };
  Calendar->OnDblClick = [this](TZxCalendar*) { CalendarDblClick(); };
  QFrame* bottom = Panel(this, QRect(0, 133, 222, 25), false);
  auto* ok = new QPushButton(QString::fromUtf8(Tr("controls", "ОК")), bottom);
  ok->setGeometry(0, 0, 111, 25);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  auto* cancel = new QPushButton(QString::fromUtf8(Tr("controls", "Отменить")), bottom);
  cancel->setGeometry(111, 0, 111, 25);
  connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  OkButton = ok;
  CancelButton = cancel;
  // The buttons never take the focus, so keys stay with the calendar and Return and Escape reach
  // the event filter.
  ok->setFocusPolicy(Qt::NoFocus);
  cancel->setFocusPolicy(Qt::NoFocus);
  // Key preview: the dialog sees every key of its controls first.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);
  Calendar->SetCalendarDate(Date());
  Calendar->setFocus();
}

void TSelectDateDlg::CalendarChange() {
  UpdateCalendarButtons(*Calendar, TitleLabel, PrevYearBtn, PrevMonthBtn, NextMonthBtn, NextYearBtn);
}

void TSelectDateDlg::SetDate(TDateTime date) {
  // NullDate opens on today, and any exception while setting the date also falls back to today.
  if (date == NullDate) date = Date();
  try {
    Calendar->SetCalendarDate(date);
  } catch (...) {
    Calendar->SetCalendarDate(Date());
  }
}

void TSelectDateDlg::SetHints(const std::vector<std::string>& hints) {
  TZxTimerSpeedButton* buttons[4] = {PrevYearBtn, PrevMonthBtn, NextMonthBtn, NextYearBtn};
  // At most four hints, in button order; an empty hint keeps the button's default tooltip.
  for (size_t i = 0; i < std::min<size_t>(hints.size(), 4); ++i)
    if (!hints[i].empty()) buttons[i]->setToolTip(ShortHint(hints[i]));
}

bool TSelectDateDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* e = static_cast<QKeyEvent*>(event);
  // The dialog sees each key once, before its control: a key its control leaves goes on to the control's
  // parents, which this filter watches too.
  auto* target = qobject_cast<QWidget*>(watched);
  // The same event seen again at a parent of the widget that first got it is let through without
  // acting twice.
  if (e == previewed_ && previewTarget_ != nullptr && target != nullptr && target != previewTarget_ &&
      target->isAncestorOf(previewTarget_))
    return false;
  previewed_ = e;
  previewTarget_ = target;
  bool navigated = false, closed = false;
  forms::Guarded("", [&] {
    const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    switch (e->key()) {
      case Qt::Key_Tab:
        Calendar->NextMonth();
        navigated = true;
        break;
      case Qt::Key_Backtab:
        Calendar->PrevMonth();
        navigated = true;
        break;
      case Qt::Key_PageUp:
        // Ctrl with Page Up or Page Down steps a year; without Ctrl it steps a month.
        ctrl ? Calendar->PrevYear() : Calendar->PrevMonth();
        navigated = true;
        break;
      case Qt::Key_PageDown:
        ctrl ? Calendar->NextYear() : Calendar->NextMonth();
        navigated = true;
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        done(QDialog::Accepted);
        closed = true;
        break;
      case Qt::Key_Escape:
        done(QDialog::Rejected);
        closed = true;
        break;
      default: break;
    }
    if (navigated) {
      TitleLabel->repaint();
      CalendarChange();
    }
  });
  // A navigation key goes on to the control that has the focus (Tab moves the focus on); a key that closed
  // the dialog has done its work.
  return closed;
}

bool SelectDate(QWidget* control, TDateTime& date, const std::string& caption, const TCalendarSettings& s) {
  TSelectDateDlg dialog(control != nullptr ? control->window() : nullptr);
  if (!caption.empty()) dialog.setWindowTitle(QString::fromStdString(caption));
  // Bounds are set before SetDate so that the starting date is clamped to them.
  dialog.Calendar->SetBounds(s.minDate, s.maxDate);
  const QRect screen = QApplication::primaryScreen() != nullptr ? QApplication::primaryScreen()->geometry()
                                                                 : QRect(0, 0, 1024, 768);
  if (control != nullptr) {
    const QPoint p = control->mapToGlobal(QPoint(0, 0));
    // The dialog opens below the control with the right edges aligned: a control at (900, 500)
    // sized 100 by 21 puts a 222 by 158 dialog at (778, 520); at y 700 it would pass 768, so it
    // opens above, at 543.
    int top = p.y() + control->height() - 1;
    if (top + dialog.height() > screen.height()) top = p.y() - dialog.height() + 1;
    if (top < 0) top = p.y() + control->height() - 1;
    int left = p.x() + control->width() - dialog.width();
    if (left + dialog.width() > screen.width()) left = screen.width() - dialog.width();
    if (left < 0) left = std::max(p.x(), 0);
    dialog.move(left, top);
  } else {
    // Without a control, the dialog is centred on the primary screen.
    dialog.move(screen.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  }
  dialog.SetDate(date);
  dialog.Calendar->SetStartOfWeek(s.startOfWeek);
  dialog.Calendar->SetWeekends(s.weekends);
  dialog.Calendar->SetWeekendColor(s.weekendColor);
  dialog.SetHints(s.hints);
  dialog.CalendarChange();
  if (dialog.exec() != QDialog::Accepted) return false;
  date = dialog.Calendar->CalendarDate();
  return true;
}

bool PopupDate(TDateTime& date, QWidget* edit, TDateTime minDate, TDateTime maxDate) {
  TSelectDateDlg dialog(edit != nullptr ? edit->window() : nullptr);
  // No border icons: a title bar without system menu, minimise, maximise or close buttons.
  dialog.setWindowFlags((dialog.windowFlags() & ~(Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                                  Qt::WindowMinMaxButtonsHint)) |
                        Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  dialog.Calendar->SetBounds(minDate, maxDate);
  if (edit != nullptr) {
    const QRect screen = QApplication::primaryScreen() != nullptr ? QApplication::primaryScreen()->geometry()
                                                                   : QRect(0, 0, 1024, 768);
    const QPoint p = edit->mapToGlobal(QPoint(0, 0));
    int top = p.y() + edit->height() - 1;
    if (top + dialog.height() > screen.height()) top = p.y() - dialog.height() + 1;
    if (top < 0) top = p.y() + edit->height() - 1;
    int left = p.x() + edit->width() - dialog.width();
    // Here a negative left only falls back to the edit's own left edge; there is no check against
    // the right edge of the screen.
    if (left < 0) left = p.x();
    dialog.move(left, top);
  }
  dialog.SetDate(date);
  dialog.CalendarChange();
  if (dialog.exec() != QDialog::Accepted) return false;
  date = dialog.Calendar->CalendarDate();
  return true;
}

bool SelectDateStr(QWidget* control, std::string& text, const std::string& caption, const TCalendarSettings& s) {
  const std::string format = DateSettings().shortDateFormat;
  // Text that does not parse in the short date format starts the dialog on today; on cancel the
  // text is left unchanged.
  TDateTime date = StrToDateFmtDef(format, text, Date());
  if (date == NullDate) date = Date();
  if (!SelectDate(control, date, caption, s)) return false;
  text = FormatDateTime(format, date);
  return true;
}

}  // namespace controls
