/*
 * Implements a line edit with a speed button held in a child window at its right edge, plus the
 * drop-down protocol for an optional popup. A left press on the button first runs ButtonPressed,
 * which closes a shown popup and marks the next click as spent, or takes focus. The click that
 * follows runs ButtonClick, which calls OnButtonClick and then opens or closes the popup. While
 * the popup shows, popupVisible_ sends text changes to PopupChange, and an application-wide event
 * filter closes the popup without accepting on any outside press. PopupCloseUp takes the popup's
 * value, hides it, restores the read-only state and, when accepted, lets AcceptValue set the text
 * and raise OnChange once.
 */
#include "controls/ZxToolEdit.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QUrl>
#include <algorithm>

#include "platform/forms/Guard.h"
#include "platform/forms/SysColors.h"

namespace controls {

namespace {

// The folder glyph of the file and folder edits (14 by 12), drawn once.
QPixmap FolderGlyph() {
  // The lambda runs only on the first call; every later call returns the same pixmap.
  static const QPixmap glyph = [] {
    QPixmap p(14, 12);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(128, 128, 0));
    g.setBrush(QColor(255, 255, 128));
    g.drawRect(0, 2, 12, 9);
    g.drawRect(1, 0, 5, 2);
    g.setPen(Qt::black);
    g.drawLine(13, 4, 13, 11);
    g.drawLine(1, 11, 13, 11);
    return p;
  }();
  return glyph;
}

// Three dots 2 by 2 on a line 4 high, spaced by the button's width.
QPixmap EllipsisGlyph(int buttonWidth) {
  // Example: a 21-pixel button gives a 15-pixel-wide strip; anything narrower than 7 pixels still
  // yields a strip at least 1 wide.
  const int width = std::max(1, buttonWidth - 6);
  QPixmap p(width, 4);
  p.fill(Qt::transparent);
  QPainter g(&p);
  // With width 15, the gap is clamp(4, 1, 3) = 3 and x0 = (15 - 6 - 6) / 2 = 1, so the dots start
  // at 1, 6 and 11.
  const int gap = std::clamp((width - 6) / 2, 1, 3);
  const int x0 = (width - 6 - 2 * gap) / 2;
  for (int x : {x0, x0 + 2 + gap, x0 + 4 + 2 * gap}) g.fillRect(x, 1, 2, 2, Qt::black);
  return p;
}

// The first count characters of a UTF-8 text: cut before the lead byte of the character after them, never
// between the bytes of one.
std::string FirstCharacters(const std::string& text, size_t count) {
  // seen counts lead bytes. For "aé" with count 1: 'a' makes seen 1, then the lead byte of 'é'
  // finds seen == 1 and returns "a". A text with count or fewer characters comes back whole.
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // a continuation byte
    if (seen++ == count) return text.substr(0, i);
  }
  return text;
}

// The arrow is drawn by the widget's own style into a transparent 9 by 9 pixmap, so the glyph
// follows the current style.
QPixmap DropDownGlyph(QWidget* w) {
  QPixmap p(9, 9);
  p.fill(Qt::transparent);
  QPainter g(&p);
  QStyleOption option;
  option.initFrom(w);
  option.rect = QRect(0, 0, 9, 9);
  w->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &g, w);
  return p;
}

}  // namespace

// ---- The button ----

TEditButton::TEditButton(QWidget* parent) : TZxSpeedButton(parent) {
  // The button takes no focus, so clicking it leaves the keyboard focus in the edit.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
}

void TEditButton::mousePressEvent(QMouseEvent* event) {
  // OnButtonPress runs before the base press handling and before the click that follows on
  // release. This lets the edit close a shown popup and set NoAction first.
  if (event->button() == Qt::LeftButton && isEnabled() && OnButtonPress) OnButtonPress();
  TZxSpeedButton::mousePressEvent(event);
}

void TEditButton::Click() {
  // NoAction swallows exactly one click and is reset on the way.
  if (NoAction) {
    NoAction = false;  // the press closed the popup
    return;
  }
  TZxSpeedButton::Click();
}

void TEditButton::PaintOver(QPainter& painter) {
  // In the down and exclusive states the button is drawn unchanged. Otherwise a face-coloured line
  // is painted at x 0 and a highlight line at x 1 over its left edge.
  if (FState() == rbsDown || FState() == rbsExclusive) return;
  painter.setPen(QColor(forms::ColorToQRgb(forms::clBtnFace)));
  painter.drawLine(0, 0, 0, height() - 1);
  painter.setPen(QColor(forms::ColorToQRgb(forms::clBtnHighlight)));
  painter.drawLine(1, 1, 1, height() - 2);
}

// ---- The popup ----

TPopupWindow::TPopupWindow(TCustomComboEdit* editor)
    : QFrame(editor, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), editor_(editor) {
  // Together with WindowDoesNotAcceptFocus, showing without activation keeps the keyboard focus in
  // the edit, so the edit's keyPressEvent still sees Enter and Escape while the popup is open.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFrameShape(QFrame::Box);
  // The popup starts hidden; Show places it first and only then shows it.
  QFrame::hide();
}

void TPopupWindow::CloseUp(bool accept) {
  // Only forwards to OnCloseUp; subclasses may override it.
  if (OnCloseUp) OnCloseUp(accept);
}

void TPopupWindow::Show(QPoint origin) {
  move(origin);
  QFrame::show();
}

void TPopupWindow::Hide() { QFrame::hide(); }

void TPopupWindow::childEvent(QChildEvent* event) {
  // The controls inside the popup take their own mouse events, as child windows do: a release on one of
  // them that it does not handle (a title, a disabled button, a header) never reaches the popup's own
  // release, which would close it.
  if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType())
    static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_NoMousePropagation);
  QFrame::childEvent(event);
}

void TPopupWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // A left press can end in a release outside the popup's rectangle (after a drag); that release
    // closes the popup without accepting.
    const bool inside = rect().contains(event->position().toPoint());
    forms::Guarded("", [&] { CloseUp(inside); });
  }
  QFrame::mouseReleaseEvent(event);
}

// ---- The combo edit ----

TCustomComboEdit::TCustomComboEdit(QWidget* parent) : QLineEdit(parent) {
  // The button sits in a plain child window that ResizeButton places; 21 by 17 is only the
  // starting size.
  buttonWindow_ = new QWidget(this);
  buttonWindow_->resize(21, 17);
  button_ = new TEditButton(buttonWindow_);
  button_->OnButtonPress = [this] { ButtonPressed(); };
  button_->OnClick = [this](TZxSpeedButton*) { EditButtonClick(); };
  // Every text change, including setText from AcceptValue, goes through TextChanged.
  QObject::connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  setAcceptDrops(false);
  // The edit starts 21 high; resizeEvent raises it to MinHeight when the font needs more.
  resize(width(), 21);
  ResizeButton();
}

TCustomComboEdit::~TCustomComboEdit() {
  // Removes the application-wide filter so that no later event reaches a destroyed edit. The
  // callbacks capturing this are then cleared.
  WatchCancelMode(false);
  button_->OnClick = nullptr;
  button_->OnButtonPress = nullptr;
}

void TCustomComboEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  // The widget is read-only when either flag asks for it. Without DirectInput only typing is
  // blocked; the button still works, because EditButtonClick checks readOnly_ alone.
  QLineEdit::setReadOnly(readOnly_ || !directInput_);
}

void TCustomComboEdit::SetDirectInput(bool value) {
  directInput_ = value;
  QLineEdit::setReadOnly(readOnly_ || !directInput_);
}

void TCustomComboEdit::SelectAll() {
  if (directInput_) selectAll();
}

void TCustomComboEdit::SetGlyphKind(TGlyphKind kind) {
  if (kind == glyphKind_) return;
  glyphKind_ = kind;
  RecreateGlyph();
  // For gkDefault the width is one picture of the strip plus 6, never narrower than the current
  // width. Example: a 14-wide folder glyph with one picture gives 20, so 21 stays.
  if (kind == gkDefault && !glyph_.isNull())
    SetButtonWidth(std::max(glyph_.width() / std::max(1, numGlyphs_) + 6, buttonWidth_));
  else if (kind == gkDropDown)
    SetButtonWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

void TCustomComboEdit::SetGlyph(const QPixmap& glyph) {
  // Setting a picture always switches the kind to gkCustom, so a later RecreateGlyph keeps it.
  glyphKind_ = gkCustom;
  glyph_ = glyph;
  RecreateGlyph();
}

void TCustomComboEdit::SetNumGlyphs(int count) {
  // Only a custom glyph takes the given count, at least 1. The other kinds keep their fixed count.
  numGlyphs_ = glyphKind_ == gkCustom ? std::max(1, count) : glyphKind_ == gkDefault ? DefaultNumGlyphs() : 1;
  RecreateGlyph();
}

void TCustomComboEdit::RecreateGlyph() {
  switch (glyphKind_) {
    case gkDefault:
      glyph_ = GetDefaultBitmap();
      numGlyphs_ = DefaultNumGlyphs();
      break;
    case gkDropDown:
      glyph_ = DropDownGlyph(this);
      numGlyphs_ = 1;
      break;
    case gkEllipsis:
      glyph_ = EllipsisGlyph(buttonWidth_);
      numGlyphs_ = 1;
      break;
    case gkCustom:
      break;
  }
  // The speed button takes a strip of pictures whose see-through colour is its bottom-left pixel: fuchsia
  // stands behind the glyph's transparent pixels.
  forms::TBitmap strip;
  if (!glyph_.isNull()) {
    // The glyph is painted over an opaque fuchsia image, so transparent pixels become the key
    // colour.
    QImage image(glyph_.size(), QImage::Format_RGB32);
    image.fill(forms::ColorToQRgb(forms::clFuchsia));
    {
      QPainter painter(&image);
      painter.drawPixmap(0, 0, glyph_);
    }
    // The bottom-left pixel is forced to fuchsia even where the glyph covers it, since the button
    // reads its see-through colour from there.
    image.setPixel(0, image.height() - 1, forms::ColorToQRgb(forms::clFuchsia));
    strip.SetImage(image);
    strip.SetTransparentColor(forms::clFuchsia);
  }
  // A null glyph hands the button an empty strip.
  button_->SetGlyph(strip);
  button_->SetNumGlyphs(std::max(1, numGlyphs_));
}

void TCustomComboEdit::SetButtonWidth(int width) {
  if (width == buttonWidth_) return;
  // A shown edit keeps room for its text.
  if (width < QLineEdit::width() || !isVisible()) buttonWidth_ = width;
  // A width of 0 or 1 hides the button window.
  buttonWindow_->setVisible(buttonWidth_ > 1);
  // The ellipsis is drawn to the button's width, so it is redrawn on every width change.
  if (glyphKind_ == gkEllipsis) RecreateGlyph();
  ResizeButton();
}

void TCustomComboEdit::SetButtonHint(const QString& hint) { button_->setToolTip(hint); }

void TCustomComboEdit::ResizeButton() {
  const int bw = buttonWidth_;
  const int W = QLineEdit::width(), H = height();
  // A framed edit keeps the button inside its two-pixel border.
  const QRect r = hasFrame() ? QRect(W - bw - 2, 2, bw, H - 4) : QRect(W - bw, 0, bw, H);
  buttonWindow_->setGeometry(r);
  button_->setGeometry(0, 0, r.width(), r.height());
  // The right text margin reserves the button's width, so the text and caret never run under it.
  setTextMargins(0, 0, buttonWindow_->isVisibleTo(this) || bw > 1 ? bw : 0, 0);
}

int TCustomComboEdit::MinHeight() const {
  // The smaller of the two font heights is used, so a large edit font alone does not raise the
  // minimum.
  const int text = std::min(QFontMetrics(QApplication::font()).height(), fontMetrics().height());
  return text + 4 * 1 + 1;  // the border height is one pixel
}

void TCustomComboEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // The growing resize sends another resizeEvent that places the button. Returning here avoids
  // laying it out twice.
  if (height() < MinHeight()) {
    resize(QLineEdit::width(), MinHeight());  // sizes again
    return;
  }
  ResizeButton();
}

void TCustomComboEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  // The button follows the edit's enabled state, and font or style changes move it again.
  if (event->type() == QEvent::EnabledChange) button_->setEnabled(isEnabled());
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) ResizeButton();
  if (event->type() == QEvent::LayoutDirectionChange && popup_) popup_->setLayoutDirection(layoutDirection());
}

QSize TCustomComboEdit::sizeHint() const {
  QSize s = QLineEdit::sizeHint();
  // The hint widens the plain line edit's hint by the button's width.
  s.setWidth(s.width() + buttonWidth_);
  return s;
}

void TCustomComboEdit::TextChanged() {
  // While the popup is shown, the change belongs to the popup and OnChange is not raised.
  if (popupVisible_) {
    PopupChange();
    return;
  }
  DoChange();
}

void TCustomComboEdit::DoChange() {
  if (OnChange) forms::Guarded("", [this] { OnChange(); });
}

void TCustomComboEdit::EditButtonClick() {
  // Only ReadOnly blocks the button; an edit without DirectInput still runs it.
  if (!readOnly_) ButtonClick();
}

void TCustomComboEdit::ButtonClick() {
  if (OnButtonClick) OnButtonClick();
  if (popup_) {
    // Closing through the button accepts the popup's value.
    if (popupVisible_) PopupCloseUp(true);
    else PopupDropDown(true);
  }
}

void TCustomComboEdit::ButtonPressed() {
  if (popupVisible_) {
    // The click that follows this press's release would reopen the popup, so it is marked as
    // spent.
    button_->NoAction = true;
    PopupCloseUp(true);
  } else if ((focusPolicy() & Qt::TabFocus) && isEnabled() && !hasFocus()) {
    setFocus(Qt::MouseFocusReason);
  }
}

void TCustomComboEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool enterKey = key == Qt::Key_Return || key == Qt::Key_Enter;
  // Ctrl with Enter or Tab is ignored so that it propagates to the parent.
  if ((event->modifiers() & Qt::ControlModifier) && (enterKey || key == Qt::Key_Tab)) {
    event->ignore();  // the form's keys
    return;
  }
  // ClickKey (Alt+Down by default) runs the button only when the button has a width.
  if (!ClickKey.isEmpty() && buttonWidth_ > 0 &&
      QKeySequence(event->keyCombination()) == ClickKey) {
    forms::Guarded("", [this] { EditButtonClick(); });
    event->accept();
    return;
  }
  // With the popup open, Enter accepts and Escape cancels. Both are consumed here.
  if (popupVisible_ && (enterKey || key == Qt::Key_Escape)) {
    forms::Guarded("", [&] { PopupCloseUp(key != Qt::Key_Escape); });
    event->accept();
    return;
  }
  // Tab and Backtab are left to the parent.
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    event->ignore();
    return;
  }
  // Paste and cut are dropped whenever typing is not allowed.
  if ((event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) && (!directInput_ || readOnly_)) {
    return;
  }
  QLineEdit::keyPressEvent(event);  // Enter and Escape go on to the dialog's buttons
}

void TCustomComboEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The menu deletes itself when closed; popup does not block the caller.
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TCustomComboEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // AutoSelect selects the text unless the left button is down, so a click keeps its caret
  // position. Without direct input nothing stays selected.
  if (AutoSelect && directInput_ && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) selectAll();
  if (!directInput_) deselect();
}

void TCustomComboEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A shown popup closes without accepting when focus leaves, except when the whole window lost
  // activation.
  if (popupVisible_ && event->reason() != Qt::ActiveWindowFocusReason)
    forms::Guarded("", [this] { PopupCloseUp(false); });
}

void TCustomComboEdit::mousePressEvent(QMouseEvent* event) {
  // A left press with a popup first takes focus and is dropped if focus was refused. A shown popup
  // then closes without accepting.
  if (event->button() == Qt::LeftButton && popup_) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if (!hasFocus()) return;
    if (popupVisible_) PopupCloseUp(false);
  }
  QLineEdit::mousePressEvent(event);
}

void TCustomComboEdit::ShowPopup(QPoint origin) {
  if (popup_) popup_->Show(origin);
}

void TCustomComboEdit::HidePopup() {
  if (popup_) popup_->Hide();
}

void TCustomComboEdit::SetPopupValue(const QVariant& value) {
  if (popup_) popup_->SetValue(value);
}

QVariant TCustomComboEdit::GetPopupValue() { return popup_ ? popup_->GetValue() : QVariant(); }

void TCustomComboEdit::PopupDropDown(bool disableEdit) {
  // Nothing happens without a popup, in a read-only edit, or when the popup is already shown.
  if (!popup_ || readOnly_ || popupVisible_) return;
  const QPoint p = mapToGlobal(QPoint(0, 0));
  // This fixed rectangle is used only when the edit has no screen.
  QRect screen(0, 0, 1024, 768);
  if (QScreen* s = this->screen()) screen = s->geometry();
  const QSize size = popup_->size();
  int y = p.y() + height();
  // The popup opens below unless it would pass the screen's bottom, then above. Example: an edit
  // at y 700, 21 high, with a 100-high popup on a 768-high screen gives 721 + 100 > 768, so y =
  // 600.
  if (y + size.height() > screen.bottom() + 1) y = p.y() - size.height();
  int x;
  if (PopupAlign == epaRight) {
    x = p.x() + QLineEdit::width() - size.width();
    // Right alignment puts the popup's right edge at the edit's right edge, falling back to the
    // edit's left edge when that goes below x 0.
    if (x < 0) x = p.x();
  } else {
    x = p.x();
    // Left alignment moves to right alignment when the popup would leave the screen on the right.
    if (x + size.width() > screen.right() + 1) x = p.x() + QLineEdit::width() - size.width();
  }
  // x is finally kept between 0 and the screen width minus the popup width.
  x = std::clamp(x, 0, std::max(0, screen.width() - size.width()));
  // An empty text gives the popup a null value.
  SetPopupValue(text().isEmpty() ? QVariant() : QVariant(text()));
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  ShowPopup(QPoint(x, y));
  popupVisible_ = true;
  WatchCancelMode(true);
  // With disableEdit the text cannot be typed while the popup shows; PopupCloseUp restores the
  // state.
  if (disableEdit) QLineEdit::setReadOnly(true);
}

void TCustomComboEdit::WatchCancelMode(bool on) {
  // The filter goes on the application, so it sees presses on every object. Removal is skipped
  // once the application object is gone.
  if (on)
    qApp->installEventFilter(this);
  else if (QCoreApplication::instance() != nullptr)
    qApp->removeEventFilter(this);
}

bool TCustomComboEdit::InsidePopupFamily(const QObject* object) const {
  // Walks up the parent chain, so widgets nested in the popup or in the edit count as inside.
  for (const QObject* o = object; o != nullptr; o = o->parent())
    if (o == this || o == popup_ || o == button_) return true;
  return false;
}

bool TCustomComboEdit::eventFilter(QObject* watched, QEvent* event) {
  // A press on a control that is not the edit, its button, its popup or inside the popup: the popup goes
  // without accepting, also when that control takes no focus.
  if (popupVisible_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
      !InsidePopupFamily(watched))
    forms::Guarded("", [this] { PopupCloseUp(false); });
  return QLineEdit::eventFilter(watched, event);
}

void TCustomComboEdit::PopupCloseUp(bool accept) {
  // A second close-up does nothing.
  if (!popupVisible_) return;
  WatchCancelMode(false);
  // Releasing a mouse grab keeps a grabbing popup child from holding the mouse after it is hidden.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  // The value is read before the popup is hidden.
  QVariant value = GetPopupValue();
  HidePopup();
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  QLineEdit::setReadOnly(readOnly_ || !directInput_);
  update();
  // The popup counts as shown until the value is taken: the text's change is then the popup's, and the
  // one change notification is the one AcceptValue gives.
  struct ClearVisible {
    bool& flag;
    // The destructor clears the flag at the end of the function, also when AcceptValue throws.
    ~ClearVisible() { flag = false; }
  } clearVisible{popupVisible_};
  // AcceptPopup may change the value or refuse it, and EditCanModify refuses in a read-only edit.
  if (accept && AcceptPopup(value) && EditCanModify()) {
    AcceptValue(value);
    if (hasFocus()) selectAll();
  }
}

void TCustomComboEdit::UpdatePopupVisible() { popupVisible_ = popup_ != nullptr && popup_->isVisible(); }

void TCustomComboEdit::AcceptValue(const QVariant& value) {
  const QString shown = value.toString();
  // An unchanged text raises no change.
  if (shown != text()) {
    setText(shown);
    setModified(true);
    // setText went to PopupChange because the flag was still set; the popup is hidden now, so the
    // flag turns false before OnChange.
    UpdatePopupVisible();
    DoChange();
  }
}

// ---- Painting routines for edits that draw their own text ----

QPoint EditorTextMargins(const TCustomComboEdit* editor) {
  if (editor == nullptr) return {};
  // A framed edit adds one pixel of border on the left and top.
  const int i = editor->hasFrame() ? 1 : 0;
  return {i + editor->textMargins().left(), i};
}

bool PaintComboEdit(TCustomComboEdit* editor, const std::string& text, Qt::Alignment alignment, bool selfPainting,
                    QPainter& painter) {
  if (editor == nullptr || selfPainting) return false;
  const QRect client = editor->rect();
  painter.save();
  painter.fillRect(client, editor->palette().color(QPalette::Base));
  painter.setFont(editor->font());
  painter.setPen(editor->isEnabled() ? editor->palette().color(QPalette::Text)
                                     : QColor(forms::ColorToQRgb(forms::clGrayText)));
  const QPoint margins = EditorTextMargins(editor);
  const QString shown = QString::fromStdString(text);
  const int textWidth = painter.fontMetrics().horizontalAdvance(shown);
  // The button's width counts only while its window is shown.
  const int buttonWidth = editor->ButtonWindow()->isVisible() ? editor->ButtonWindow()->width() : 0;
  int x = margins.x();
  // While the popup shows, the text is always drawn from the left margin.
  if (!editor->PopupVisible()) {
    if (alignment & Qt::AlignRight)
      x = client.width() - buttonWidth - (textWidth + (buttonWidth > 0 ? 1 : 0)) - margins.x();
    else if (alignment & Qt::AlignHCenter)
      x = (client.width() - buttonWidth - textWidth) / 2;
  }
  // The text's baseline is the top margin plus the font's ascent.
  painter.drawText(QPoint(x, margins.y() + painter.fontMetrics().ascent()), shown);
  painter.restore();
  return true;
}

// ---- Files and folders ----

TFileDirEdit::TFileDirEdit(QWidget* parent) : TCustomComboEdit(parent) { SetGlyphKind(gkDefault); }

QPixmap TFileDirEdit::GetDefaultBitmap() { return FolderGlyph(); }

void TFileDirEdit::SetAcceptFiles(bool accept) {
  acceptFiles_ = accept;
  // Drops are accepted only while AcceptFiles is set.
  setAcceptDrops(accept);
}

void TFileDirEdit::DropFiles(const std::vector<std::string>& names) {
  ClearFileList();
  for (size_t i = 0; i < names.size(); ++i) {
    // Without multiple files only the first name is taken.
    if (i > 0 && !multipleFiles_) break;
    // Each name is cut to its first 255 characters.
    ReceptFileDir(FirstCharacters(names[i], 255));
  }
  if (OnDropFiles) OnDropFiles();
}

void TFileDirEdit::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted.
  if (acceptFiles_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
  else event->ignore();
}

void TFileDirEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (acceptFiles_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
  else event->ignore();
}

void TFileDirEdit::dropEvent(QDropEvent* event) {
  if (!acceptFiles_) return;
  std::vector<std::string> names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
  forms::Guarded("", [&] { DropFiles(names); });
  event->acceptProposedAction();
}

TDirectoryEdit::TDirectoryEdit(QWidget* parent) : TFileDirEdit(parent) { DialogOptions = 0; }

void TDirectoryEdit::ButtonClick() {
  // The base click runs first: OnButtonClick fires and a popup toggles before the dialog opens.
  TCustomComboEdit::ButtonClick();
  std::string temp = Text();
  bool action = true;
  DoBeforeDialog(temp, action);
  if (!action) return;
  // An empty text starts the dialog at InitialDir, or at "/" when that is empty too. A folder that
  // does not exist falls back to "/".
  if (temp.empty()) temp = InitialDir.empty() ? std::string(1, '/') : InitialDir;
  if (!DirExists(temp)) temp = std::string(1, '/');  // a move: g++ 12 warns falsely on assigning the literal
  // dkWin32 takes the browser with DialogText; any other kind uses SelectDirectory with
  // DialogOptions. Either returns whether to go on.
  action = DialogKind == dkWin32 ? BrowseDirectory(temp, DialogText, HelpContext)
                                 : SelectDirectory(temp, DialogOptions, HelpContext);
  // Focus returns to the edit after the dialog, when it can take it.
  if (isEnabled() && isVisible()) setFocus(Qt::OtherFocusReason);
  // OnAfterDialog may change the chosen name or cancel it.
  DoAfterDialog(temp, action);
  if (!action) return;
  // The selection is counted in the edit's own characters, not in bytes of the text.
  QString remaining = text();
  if (hasSelectedText()) remaining.remove(selectionStart(), selectedText().size());
  const std::string rest = remaining.toStdString();
  // With MultipleDirs the chosen folder is appended after a semicolon to what remains; otherwise
  // it replaces the text.
  if (MultipleDirs && !rest.empty()) SetText(rest + ";" + temp);
  else SetText(temp);
  setModified(true);
  // An existing chosen folder becomes the next dialog's starting folder.
  if (!temp.empty() && DirExists(temp)) InitialDir = temp;
}

void TDirectoryEdit::ReceptFileDir(const std::string& name) {
  std::string dir = name;
  // A dropped file (not a folder, with a size of 0 or more) stands for its folder with the
  // trailing slash: "/home/u/a.txt" gives "/home/u/". A name without a slash gives an empty text.
  if (!name.empty() && !DirExists(name) && GetFileSize(name) >= 0) {
    const size_t slash = name.rfind('/');
    dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  }
  // With MultipleDirs the name is appended after a semicolon.
  if (MultipleDirs && !Text().empty()) SetText(Text() + ";" + dir);
  else SetText(dir);
}

namespace {
// With multiple parts, each semicolon-separated part is converted alone. Parts whose conversion is
// empty are dropped, and the rest are joined with single semicolons.
std::string ConvertParts(const std::string& text, bool multiple, std::string (*convert)(const std::string&)) {
  if (!multiple) return convert(text);
  std::string result;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(';', start);
    const std::string part = convert(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (!part.empty()) {
      if (!result.empty()) result += ";";
      result += part;
    }
    if (at == std::string::npos) return result;
    start = at + 1;
  }
}
}  // namespace

// Long and short forms convert each folder of a multiple text separately.
std::string TDirectoryEdit::GetLongName() { return ConvertParts(Text(), MultipleDirs, ShortToLongPath); }
std::string TDirectoryEdit::GetShortName() { return ConvertParts(Text(), MultipleDirs, LongToShortPath); }

}  // namespace controls
