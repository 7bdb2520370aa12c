/*
 * Builds the date edit's drop-down: a window in the button-face colour with a title strip, four
 * repeating arrow buttons and a TLocCalendar below, all placed at fixed pixel positions. Each
 * calendar change refreshes the title and the arrows through UpdateCalendarButtons. The edit
 * passes keys in through KeyDown and KeyPress. An event filter on the calendar closes the popup,
 * accepting the day, on a plain left release. SetValue turns the edit's text or number into the
 * calendar's date, falling back to today, and GetValue reads that date back.
 */
#include "controls/PopupCalendar.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/forms/Guard.h"
#include "platform/forms/SysColors.h"

namespace controls {

namespace {

QColor Q(forms::TColor c) { return QColor(forms::ColorToQRgb(c)); }

// Keeps the text before the first '|', so "Next year|x" gives "Next year"; a string without a bar
// is returned whole.
QString ShortHint(const std::string& hint) {
  const QString s = QString::fromStdString(hint);
  const qsizetype bar = s.indexOf('|');
  return bar < 0 ? s : s.left(bar);
}

// A frame that runs its handler through forms::Guarded when double-clicked; the title strip uses
// it to jump back to today.
class TDblClickPanel : public QFrame {
public:
  using QFrame::QFrame;
  std::function<void()> OnDblClick;

protected:
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (OnDblClick) forms::Guarded("", OnDblClick);
  }
};

}  // namespace

TLocCalendar::TLocCalendar(QWidget* parent) : TZxCalendar(parent) {
  setFocusPolicy(Qt::NoFocus);
  SetUseCurrentDate(false);
}

// Only enabled_ records the component's state; the widget itself is re-enabled every time so it
// keeps taking the mouse, and it never takes the focus.
void TLocCalendar::SetEnabled(bool value) {
  enabled_ = value;
  setFocusPolicy(Qt::NoFocus);
  QWidget::setEnabled(true);
}

void TLocCalendar::changeEvent(QEvent* event) {
  TZxCalendar::changeEvent(event);
  // A change of the window's enabled state is a change of the component's; the window stays enabled.
  if (event->type() == QEvent::EnabledChange && testAttribute(Qt::WA_ForceDisabled)) SetEnabled(false);
}

QColor TLocCalendar::GridColor() const {
  return parentWidget() != nullptr ? parentWidget()->palette().color(QPalette::Window) : Q(forms::clBtnFace);
}

void TLocCalendar::DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool selected) {
  TZxCalendar::DrawCell(painter, col, row, rect, selected);
  // Row 0 is the header and cells without text are skipped, so only a numbered cell holding today
  // gets the sunken frame.
  if (row > 0 && !CellText(col, row).empty() && CellToDate(col, row) == Date()) {
    // Qt's right and bottom are inclusive and TRect's edges are not, so a cell spanning 0 to 24
    // becomes 0 to 25.
    forms::TRect r{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    forms::Frame3D(painter, r, forms::clBtnShadow, forms::clBtnHighlight, 1);
  }
}

TPopupCalendar::TPopupCalendar(TCustomComboEdit* editor) : TPopupWindow(editor) {
  // The popup is never smaller than 180 by 120; with PopupCalendarSize it is 187 by 124.
  resize(std::max(PopupCalendarSize.x(), 180), std::max(PopupCalendarSize.y(), 120));
  QPalette p = palette();
  p.setColor(QPalette::Window, Q(forms::clBtnFace));
  setPalette(p);
  setAutoFillBackground(true);
  auto* title = new TDblClickPanel(this);
  title->setGeometry(2, 2, width() - 4, 18);
  title->OnDblClick = [this] { Calendar->SetCalendarDate(Date()); };
  // Two buttons sit at the left and two at the right of the title, each shifted one pixel right.
  // With the title 183 wide, the right pair lands at 158 and 171.
  const int lefts[4] = {-1, 12, title->width() - 26, title->width() - 13};
  const char* hints[4] = {kPrevYearHint, kPrevMonthHint, kNextMonthHint, kNextYearHint};
  for (int i = 0; i < 4; ++i) {
    Buttons[i] = new TZxTimerSpeedButton(title);
    Buttons[i]->setGeometry(lefts[i] + 1, 1, 14, 14);
    Buttons[i]->SetGlyph(ArrowGlyph(i));
    Buttons[i]->setToolTip(ShortHint(hints[i]));
  }
  TitleLabel = new QLabel(title);
  // The title spans the gap between the arrow pairs, from 29 across width minus 58, which is 125
  // for a 183-wide strip.
  TitleLabel->setGeometry(29, 1, title->width() - 58, 14);
  TitleLabel->setAlignment(Qt::AlignCenter);
  Calendar = new TLocCalendar(this);
  Calendar->setGeometry(2, 20, width() - 4, height() - 22);
  Buttons[0]->OnClick = [this](TZxSpeedButton*) { Calendar->PrevYear(); };
  Buttons[1]->OnClick = [this](TZxSpeedButton*) { Calendar->PrevMonth(); };
  Buttons[2]->OnClick = [this](TZxSpeedButton*) { Calendar->NextMonth(); };
  Buttons[3]->OnClick = [this](TZxSpeedButton*) { Calendar->NextYear(); };
  Calendar->OnChange = [this](TZxCalendar*) { UpdateButtons(); };
  // A release over a day that shows a number closes the popup accepting it.
  Calendar->installEventFilter(this);
  UpdateButtons();
}

void TPopupCalendar::UpdateButtons() {
  UpdateCalendarButtons(*Calendar, TitleLabel, Buttons[0], Buttons[1], Buttons[2], Buttons[3]);
}

QVariant TPopupCalendar::GetValue() { return QVariant(Calendar->CalendarDate()); }

void TPopupCalendar::SetValue(const QVariant& value) {
  QString text = value.toString();
  // Separators and spaces are stripped only to test for content; an empty or separator-only value
  // leaves today's date.
  text.remove(QChar(DateSettings().dateSeparator));
  text = text.trimmed();
  TDateTime date = Date();
  if (value.isValid() && !text.isEmpty()) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    // A double is taken as the date itself. Other values are parsed in the short format with a
    // four-digit year, and an unparsed or invalid result becomes today.
    if (value.typeId() == QMetaType::Double && ok)
      date = d;
    else
      date = StrToDateFmtDef(DefDateFormat(controls::FourDigitYear), value.toString().toStdString(), Date());
    if (date == NullDate || !ValidDate(date)) date = Date();
  }
  Calendar->SetCalendarDate(date);
  UpdateButtons();
}

void TPopupCalendar::KeyDown(QKeyEvent* e) {
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  if (e->key() == Qt::Key_PageUp)
    ctrl ? Calendar->PrevYear() : Calendar->PrevMonth();
  else if (e->key() == Qt::Key_PageDown)
    ctrl ? Calendar->NextYear() : Calendar->NextMonth();
  else
    QApplication::sendEvent(Calendar, e);
}

void TPopupCalendar::KeyPress(QKeyEvent* e) {
  if (!e->text().isEmpty()) QApplication::sendEvent(Calendar, e);
}

bool TPopupCalendar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Calendar && event->type() == QEvent::MouseButtonRelease) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint cell = Calendar->MouseCoord(e->position().toPoint());
    // A release outside the grid gives row -1 and the header is row 0, so cell.y() > 0 with
    // non-empty text means a numbered day.
    if (e->button() == Qt::LeftButton && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
        cell.y() > 0 && !Calendar->CellText(cell.x(), cell.y()).empty()) {
      forms::Guarded("", [this] { CloseUp(true); });
      // The release is consumed so the calendar does not handle it after the popup closes.
      return true;
    }
  }
  return TPopupWindow::eventFilter(watched, event);
}

TPopupCalendar* CreatePopupCalendar(TCustomComboEdit* owner, TDateTime minDate, TDateTime maxDate) {
  auto* popup = new TPopupCalendar(owner);
  popup->Calendar->SetBounds(minDate, maxDate);
  return popup;
}

void SetupPopupCalendar(TPopupWindow* popup, TDayOfWeekName startOfWeek, TDaysOfWeek weekends,
                        forms::TColor weekendColor, const std::vector<std::string>& hints, bool,
                        TDateTime minDate, TDateTime maxDate) {
  // Popups of any other kind are left unchanged.
  auto* p = dynamic_cast<TPopupCalendar*>(popup);
  if (p == nullptr) return;
  p->Calendar->SetBounds(minDate, maxDate);
  p->Calendar->SetStartOfWeek(startOfWeek);
  p->Calendar->SetWeekendColor(weekendColor);
  p->Calendar->SetWeekends(weekends);
  // Only the first four hints count; an empty one keeps the button's default tooltip.
  for (size_t i = 0; i < std::min<size_t>(hints.size(), 4); ++i)
    if (!hints[i].empty()) p->Buttons[i]->setToolTip(ShortHint(hints[i]));
  p->UpdateButtons();
}

}  // namespace controls
