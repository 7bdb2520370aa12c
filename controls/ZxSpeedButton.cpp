/*
 * Implements a Qt speed button that paints a 3D face, latches within a group of sibling buttons,
 * repeats clicks while held and can pop up a drop-down menu. Painting goes from paintEvent through
 * PaintToImage to Paint, which picks a face from state_, hover and flatness, draws it with
 * DrawButtonFace and hands the glyph and caption to glyph_. A left press sets dragging_ and
 * state_, moves update state_, and the release goes through DoMouseUp, which toggles latching
 * through SetDown and calls Click. Buttons of one group share down state and allowAllUp_ through
 * UpdateExclusive, which calls ButtonPressed on each sibling under the same parent widget. Click
 * serves the modal result, OnClick or the linked action.
 */
#include "controls/ZxSpeedButton.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include "controls/FormDraw.h"
#include "controls/Zxapputils.h"
#include "platform/forms/Guard.h"
#include "platform/forms/SysColors.h"

namespace controls {

using forms::TRect;

namespace {

// The platform's dither of clBtnFace and clBtnHighlight behind a latched button.
void FillDither(QPainter& painter, const TRect& r) {
  // Fills one pixel at a time, choosing the colour by the parity of x+y: (0,0) gets the highlight
  // and (1,0) and (0,1) get the face, giving a checkerboard.
  const QRgb face = forms::ColorToQRgb(forms::clBtnFace), light = forms::ColorToQRgb(forms::clBtnHighlight);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      painter.fillRect(x, y, 1, 1, QColor(((x + y) & 1) ? face : light));
}

bool MenuAutoPopup(const QMenu* menu) {
  // A menu without the dynamic property counts as auto-popup, so a plain QMenu opens on the press
  // itself.
  const QVariant v = menu->property("autoPopup");
  return !v.isValid() || v.toBool();
}

TPopupAlignment MenuAlignment(const QMenu* menu) {
  const QVariant v = menu->property("alignment");
  // The stored int is cast unchecked; a value outside the enumerators reaches GetDropDownMenuPos's
  // fallback.
  return v.isValid() ? TPopupAlignment(v.toInt()) : paLeft;
}

}  // namespace

TRect DrawButtonFace(QPainter& painter, const TRect& client, bool isDown, bool isFlat, TButtonStyle style) {
  using namespace forms;
  TRect r = client;
  // bsAutoDetect follows the global NewStyleControls flag; any other style other than bsNew takes
  // the old look.
  const bool newLook = style == bsNew || (style == bsAutoDetect && NewStyleControls);
  if (!isDown) {
    if (newLook && !isFlat) {
      Frame3D(painter, r, clBtnHighlight, clWindowFrame, 1);
      Frame3D(painter, r, clBtnFace, clBtnShadow, 1);
    } else if (newLook) {
      Frame3D(painter, r, clBtnHighlight, clBtnShadow, 1);
    } else if (!isFlat) {
      Frame3D(painter, r, clWindowFrame, clWindowFrame, 1);
      Frame3D(painter, r, clBtnHighlight, clBtnShadow, 1);
    } else {
      Frame3D(painter, r, clBtnHighlight, clWindowFrame, 1);
    }
  } else {
    // The down faces swap the frame colours of the up faces, so light falls from the bottom-right
    // and the face looks sunken.
    if (newLook && !isFlat) {
      Frame3D(painter, r, clWindowFrame, clBtnHighlight, 1);
      Frame3D(painter, r, clBtnShadow, clBtnFace, 1);
    } else if (newLook) {
      Frame3D(painter, r, clBtnShadow, clBtnHighlight, 1);
    } else if (!isFlat) {
      // The old non-flat down face keeps the dark outer frame and adds a shadow line on only the
      // left and top edges.
      Frame3D(painter, r, clWindowFrame, clWindowFrame, 1);
      const QColor shadow(ColorToQRgb(clBtnShadow));
      painter.fillRect(r.left, r.top, 1, r.Height(), shadow);
      painter.fillRect(r.left, r.top, r.Width(), 1, shadow);
    } else {
      Frame3D(painter, r, clWindowFrame, clBtnHighlight, 1);
    }
  }
  // Callers draw the content inside the frames, one more pixel in from the rectangle the frames
  // leave.
  return {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

void TButtonImage::Draw(QPainter& painter, int x, int y, int margin, int spacing, TButtonLayout layout,
                        const QFont* font, int textFlags) {
  DrawEx(painter, x, y, margin, spacing, layout, font, nullptr, -1, textFlags);
}

void TButtonImage::DrawEx(QPainter& painter, int x, int y, int margin, int spacing, TButtonLayout layout,
                          const QFont* font, const forms::TCustomImageList* images, int index, int textFlags) {
  painter.save();
  // Restores the painter on every way out of the method, including when the glyph drawing throws.
  struct Restore {
    QPainter& p;
    ~Restore() { p.restore(); }
  } restore{painter};
  TRect r = forms::Bounds(x, y, ButtonSize.width(), ButtonSize.height());
  forms::FillRect(painter, r, forms::clBtnFace);
  forms::Frame3D(painter, r, forms::clBtnShadow, forms::clWindowFrame, 1);
  forms::Frame3D(painter, r, forms::clBtnHighlight, forms::clBtnShadow, 1);
  if (font != nullptr) painter.setFont(*font);
  painter.setPen(QColor(forms::ColorToQRgb(forms::clBtnText)));
  glyph_.DrawEx(painter, forms::Bounds(x, y, ButtonSize.width(), ButtonSize.height()), Caption, layout, margin,
                spacing, false, images, index, rbsUp, textFlags);
}

// Hover is tracked through enter and leave events and mouseInControl_, not through Qt's hover
// attribute.
TZxSpeedButton::TZxSpeedButton(QWidget* parent) : QWidget(parent) {
  resize(25, 25);
  glyph_.OnChange = [this] { update(); };
  setAttribute(Qt::WA_Hover, false);
}

// The glyph's callback captures this; clearing it keeps glyph changes during teardown from
// reaching the widget.
TZxSpeedButton::~TZxSpeedButton() { glyph_.OnChange = nullptr; }

void TZxSpeedButton::Repaint() { repaint(); }

bool TZxSpeedButton::Inside(const QPoint& p) const {
  return p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() <= height();
}

void TZxSpeedButton::SetAllowAllUp(bool value) {
  if (allowAllUp_ == value) return;
  allowAllUp_ = value;
  // Broadcasts so that siblings of the same group take over this button's allowAllUp_.
  UpdateExclusive();
}

void TZxSpeedButton::SetGroupIndex(int value) {
  if (groupIndex_ == value) return;
  groupIndex_ = value;
  UpdateExclusive();
}

void TZxSpeedButton::SetAllowTimer(bool value) {
  allowTimer_ = value;
  if (!value && repeatTimer_ != nullptr) {
    // A click handler may switch the timer off while the timer's own tick or a release is under way: the
    // timer stops now and goes when the event loop next runs.
    repeatTimer_->stop();
    // Disconnecting keeps a timeout that is already queued from reaching TimerExpired after the
    // timer is gone.
    repeatTimer_->disconnect(this);
    repeatTimer_->deleteLater();
    repeatTimer_ = nullptr;
  }
}

void TZxSpeedButton::SetDown(bool value) {
  // A button outside any group (index 0) can never stay down.
  if (groupIndex_ == 0) value = false;
  if (value == down_) return;
  // A down button whose group needs one down member stays down here; it is raised only by a
  // sibling's ButtonPressed.
  if (down_ && !allowAllUp_) return;
  down_ = value;
  if (value) {
    if (state_ == rbsUp) update();
    state_ = rbsExclusive;
  } else {
    state_ = rbsUp;
  }
  Repaint();
  // Only going down notifies the group. With A down in group 1, SetDown(true) on B calls
  // A->ButtonPressed(B), which raises A.
  if (value) UpdateExclusive();
  update();
}

// Tells the other buttons of the group (the parent's broadcast of "button pressed").
void TZxSpeedButton::UpdateExclusive() {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return;
  for (QObject* child : parent->children())
    if (auto* button = dynamic_cast<TZxSpeedButton*>(child); button != nullptr && button != this)
      button->ButtonPressed(this);
}

void TZxSpeedButton::ButtonPressed(TZxSpeedButton* sender) {
  // Buttons of other groups and ungrouped buttons ignore the broadcast.
  if (sender->groupIndex_ != groupIndex_ || groupIndex_ == 0) return;
  if (sender->down_ && down_) {
    down_ = false;
    state_ = rbsUp;
    Repaint();
  }
  // Copied on every broadcast from the group, so the last sender's setting becomes that of the
  // whole group.
  allowAllUp_ = sender->allowAllUp_;
}

void TZxSpeedButton::SetDropDownMenu(QMenu* menu) {
  if (dropDownMenu_ == menu) return;
  // Drops the watch on the old menu so that its later destruction cannot clear the pointer to the
  // new one.
  if (dropDownMenu_ != nullptr) disconnect(dropDownMenu_, &QObject::destroyed, this, nullptr);
  dropDownMenu_ = menu;
  if (menu != nullptr)
    connect(menu, &QObject::destroyed, this, [this] { dropDownMenu_ = nullptr; });
  if (markDropDown_) update();
}

void TZxSpeedButton::SetFlat(bool value) {
  if (flat_ != value) {
    flat_ = value;
    update();
  }
}
void TZxSpeedButton::SetFlatStandard(bool value) {
  if (flatStandard_ != value) {
    flatStandard_ = value;
    update();
  }
}
void TZxSpeedButton::SetGrayedInactive(bool value) {
  if (grayedInactive_ != value) {
    grayedInactive_ = value;
    update();
  }
}
void TZxSpeedButton::SetLayout(TButtonLayout value) {
  if (layout_ != value) {
    layout_ = value;
    update();
  }
}
void TZxSpeedButton::SetMargin(int value) {
  // -1 is the lowest margin accepted; smaller values are ignored.
  if (value != margin_ && value >= -1) {
    margin_ = value;
    update();
  }
}
void TZxSpeedButton::SetSpacing(int value) {
  if (value != spacing_) {
    spacing_ = value;
    update();
  }
}
void TZxSpeedButton::SetMarkDropDown(bool value) {
  if (value != markDropDown_) {
    markDropDown_ = value;
    update();
  }
}
void TZxSpeedButton::SetNumGlyphs(int value) {
  // Counts above 5 are clamped to 5; no lower bound is applied here.
  glyph_.SetNumGlyphs(value > 5 ? 5 : value);
  update();
}
void TZxSpeedButton::SetStyle(TButtonStyle value) {
  if (style_ != value) {
    style_ = value;
    update();
  }
}
void TZxSpeedButton::SetTransparent(bool value) {
  if (transparent_ != value) {
    transparent_ = value;
    update();
  }
}
void TZxSpeedButton::SetWordWrap(bool value) {
  if (value != glyph_.WordWrap()) {
    glyph_.SetWordWrap(value);
    update();
  }
}
void TZxSpeedButton::SetAlignment(forms::TAlignment value) {
  if (value != glyph_.Alignment()) {
    glyph_.SetAlignment(value);
    update();
  }
}
void TZxSpeedButton::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  setAccessibleName(QString::fromStdString(value));  // the painted caption, for readers of the screen
  // Only the current caption's mnemonic stays grabbed; its QEvent::Shortcut reaches event(), which
  // clicks the button.
  if (shortcutId_ != 0) releaseShortcut(shortcutId_);
  shortcutId_ = 0;
  const QKeySequence mnemonic = QKeySequence::mnemonic(QString::fromStdString(value));
  if (!mnemonic.isEmpty()) shortcutId_ = grabShortcut(mnemonic);
  Repaint();
}

void TZxSpeedButton::BuildCurrentLook() {
  // A disabled look comes first, then the flat inactive look, then the up look.
  if (!isEnabled())
    glyph_.CreateButtonGlyph(rbsDisabled);
  else if (flat_)
    glyph_.CreateButtonGlyph(rbsInactive);
  else
    glyph_.CreateButtonGlyph(rbsUp);
}

void TZxSpeedButton::Loaded() { BuildCurrentLook(); }

void TZxSpeedButton::Paint(QPainter& painter) {
  // Keeps state_ in step with the enabled flag. On re-enabling, a latched button of a group
  // returns to rbsExclusive.
  if (!isEnabled()) {
    state_ = rbsDisabled;
    dragging_ = false;
  } else if (state_ == rbsDisabled) {
    state_ = down_ && groupIndex_ != 0 ? rbsExclusive : rbsUp;
  }
  TZxButtonState face = state_;
  // A flat button shows no frame unless the mouse is over it or it is being designed.
  if (flat_ && !mouseInControl_ && !designing_) face = rbsInactive;
  TRect r{0, 0, width(), height()};
  // A latched button always gets a face, even when flat and not hovered.
  if (face == rbsInactive && state_ != rbsExclusive) {
    // A frameless flat face still insets its content by 2 pixels, matching the space the frames
    // would take.
    if (flat_) r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  } else {
    r = DrawButtonFace(painter, r, state_ == rbsDown || state_ == rbsExclusive, flat_, style_);
  }
  // The dither shows behind a latched button that is not transparent, except for a flat one under
  // the mouse.
  if (state_ == rbsExclusive && !transparent_ && (!flat_ || face == rbsInactive))
    FillDither(painter, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
  // Pressed content shifts one pixel right and down: {2,2,23,23} becomes {3,3,24,24}.
  if (state_ == rbsDown || state_ == rbsExclusive) r = {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
  // With grayedInactive_, a flat button away from the mouse draws its glyph in the inactive state.
  const TZxButtonState glyphState = grayedInactive_ && state_ != rbsDisabled ? face : state_;
  PaintGlyph(painter, r, glyphState, markDropDown_ && dropDownMenu_ != nullptr);
}

void TZxSpeedButton::PaintGlyph(QPainter& painter, const TRect& rect, TZxButtonState state, bool drawMark) {
  // flatStandard_ draws inactive glyphs as latched ones.
  if (flatStandard_ && state == rbsInactive) state = rbsExclusive;
  painter.setPen(QColor(forms::ColorToQRgb(forms::clBtnText)));
  glyph_.Draw(painter, rect, caption_, layout_, margin_, spacing_, drawMark, state,
              forms::DrawTextBiDiModeFlags(layoutDirection() == Qt::RightToLeft,
                                           forms::AlignmentFlag(glyph_.Alignment())));
}

QImage TZxSpeedButton::PaintToImage() {
  // At least 1x1, so a widget of zero size still yields a valid image.
  QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(transparent_ ? QColor(0, 0, 0, 0) : QColor(forms::ColorToQRgb(forms::clBtnFace)));
  QPainter painter(&image);
  painter.setFont(font());
  Paint(painter);
  // PaintOver draws on top of the finished face and glyph.
  PaintOver(painter);
  return image;
}

void TZxSpeedButton::paintEvent(QPaintEvent*) {
  forms::Guarded("", [this] {
    // The button is painted off-screen and copied to the widget in one draw.
    const QImage image = PaintToImage();
    QPainter painter(this);
    painter.drawImage(0, 0, image);
  });
}

void TZxSpeedButton::mousePressEvent(QMouseEvent* e) { Press(e); }

void TZxSpeedButton::Press(QMouseEvent* e) {
  forms::Guarded("", [&] {
    // Presses are ignored while a drop-down menu is being opened.
    if (menuTracking_) return;
    if (isEnabled() && !mouseInControl_) {
      // A press also marks the mouse as inside, for when no enter event came first.
      mouseInControl_ = true;
      Repaint();
    }
    if (e->button() == Qt::LeftButton && isEnabled()) {
      // A latched button keeps its rbsExclusive face while pressed.
      if (!down_) {
        state_ = rbsDown;
        Repaint();
      }
      dragging_ = true;
      menuTracking_ = true;
      struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
      } clear{menuTracking_};
      // When the menu pops, the release runs at once while menuTracking_ is still set, so
      // dragging_ ends without a Click.
      if (CheckMenuDropDown(GetDropDownMenuPos(), false)) DoMouseUp(Qt::LeftButton, e->position().toPoint());
    }
    // The repeat timer starts for every left press while allowed; its first tick comes after
    // initPause_.
    if (allowTimer_ && e->button() == Qt::LeftButton) {
      if (repeatTimer_ == nullptr) {
        repeatTimer_ = new QTimer(this);
        connect(repeatTimer_, &QTimer::timeout, this, [this] { TimerExpired(); });
      }
      repeatTimer_->setInterval(initPause_);
      repeatTimer_->start();
    }
  });
}

void TZxSpeedButton::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  // A latched button stays rbsExclusive; otherwise the face follows the cursor, rising when
  // dragged out so that a release outside does not click.
  const TZxButtonState next = down_ ? rbsExclusive : Inside(e->position().toPoint()) ? rbsDown : rbsUp;
  if (next != state_) {
    state_ = next;
    Repaint();
  }
}

void TZxSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
  forms::Guarded("", [&] {
    // The click may switch the timer off (and so free it): the timer is looked up when the release ends.
    struct Stop {
      TZxSpeedButton& button;
      ~Stop() {
        if (button.repeatTimer_ != nullptr) button.repeatTimer_->stop();
      }
    } stop{*this};
    DoMouseUp(e->button(), e->position().toPoint());
  });
}

void TZxSpeedButton::DoMouseUp(Qt::MouseButton button, const QPoint& p) {
  // Only a release that ends a drag started by a left press changes the state.
  if (button == Qt::LeftButton && dragging_) {
    dragging_ = false;
    const bool inside = Inside(p);
    if (groupIndex_ == 0) {
      state_ = rbsUp;
      mouseInControl_ = false;
      if (inside)
        Repaint();
      else
        update();
    } else if (inside) {
      // Toggles the latch. It may be refused (a down button whose group needs one down member),
      // yet Click below still fires.
      SetDown(!down_);
      if (down_) Repaint();
    } else {
      if (down_) state_ = rbsExclusive;
      Repaint();
    }
    // A release that only closed the drop-down press does not click.
    if (inside && !menuTracking_) Click();
  }
  // Rechecks hover from the release point, which may be outside the button after a drag.
  UpdateTracking(&p);
}

void TZxSpeedButton::mouseDoubleClickEvent(QMouseEvent* e) {
  if (menuTracking_) return;
  // The second press of a double click presses the button again (its release clicks it again).
  Press(e);
  // OnDblClick fires only when the second press leaves the button latched down.
  if (e->button() == Qt::LeftButton && down_ && OnDblClick) forms::Guarded("", [this] { OnDblClick(this); });
}

void TZxSpeedButton::TimerExpired() {
  if (repeatTimer_ == nullptr) return;
  // After the first tick the interval drops to repeatInterval_ for the following repeats.
  repeatTimer_->setInterval(repeatInterval_);
  // Repeats only while the left button is held with the cursor inside, because mouseMoveEvent sets
  // rbsUp outside.
  if (state_ == rbsDown && dragging_) {
    try {
      Click();
    } catch (...) {
      // Checked again because the click may have switched the timer off and freed it.
      if (repeatTimer_ != nullptr) repeatTimer_->stop();
      // The caught exception is rethrown inside forms::Guarded.
      forms::Guarded("", [] { throw; });
    }
  }
}

void TZxSpeedButton::Click() {
  // A non-zero modalResult_ closes an enclosing QDialog with it, or passes it to the form of other
  // windows.
  if (modalResult_ != 0) {
    if (auto* dialog = qobject_cast<QDialog*>(window()); dialog != nullptr)
      dialog->done(modalResult_);
    else
      SetFormModalResult(window(), modalResult_);
  }
  // OnClick takes the place of the action, and the action runs only outside design.
  if (OnClick)
    OnClick(this);
  else if (!designing_)
    actionLink_.Execute();
}

void TZxSpeedButton::SetAction(forms::TBasicAction* action) {
  if (action == actionLink_.Action()) return;
  actionLink_.SetAction(action);
  // A new action copies all its values at once: checkDefaults false overwrites caption, enabled,
  // hint, visibility and latch.
  if (action != nullptr) ActionChange(action, false);
}

// With checkDefaults set, only values still at their defaults are taken: an empty caption,
// enabled, no tooltip, visible, not down.
void TZxSpeedButton::ActionChange(forms::TBasicAction* sender, bool checkDefaults) {
  auto* action = dynamic_cast<forms::TCustomAction*>(sender);
  if (action == nullptr) return;
  // What every control takes from its action.
  if (!checkDefaults || caption_.empty()) SetCaption(action->Caption());
  if (!checkDefaults || isEnabled()) setEnabled(action->Enabled());
  if (!checkDefaults || toolTip().isEmpty()) setToolTip(QString::fromStdString(action->Hint()));
  if (!checkDefaults || !isHidden()) {
    // A button without a parent is not made a window of its own by its action.
    if (!action->Visible())
      hide();
    else if (parentWidget() != nullptr)
      show();
  }
  // A latching button shows the action's checked state.
  if (groupIndex_ != 0 && !(checkDefaults && down_)) SetDown(action->Checked());
  // A button without a glyph shows the action's image.
  const forms::TActionList* list = action->ActionList();
  const forms::TCustomImageList* images = list != nullptr ? list->Images() : nullptr;
  // Draws the action's image on fuchsia and makes fuchsia the transparent colour, so pixels the
  // image leaves uncovered come out transparent.
  if (glyph_.Glyph().GetEmpty() && images != nullptr && images->IndexValid(action->ImageIndex())) {
    QImage image(images->Width(), images->Height(), QImage::Format_RGB32);
    image.fill(forms::ColorToQRgb(forms::clFuchsia));
    {
      // The painter ends at the block's close, before the image is handed to the bitmap.
      QPainter painter(&image);
      images->Draw(painter, 0, 0, action->ImageIndex());
    }
    forms::TBitmap bitmap;
    bitmap.SetImage(image);
    bitmap.SetTransparentColor(forms::clFuchsia);
    SetGlyph(bitmap);
  }
}

void TZxSpeedButton::UpdateTracking(const QPoint* p) {
  const QPoint at = p != nullptr ? *p : mapFromGlobal(QCursor::pos());
  // Counts as inside only when enabled, visible, within the widget and the task is in the
  // foreground.
  const bool inside = isEnabled() && isVisible() && rect().contains(at) && IsForegroundTask();
  // Only changes repaint flat buttons and raise MouseEnter or MouseLeave.
  if (inside == mouseInControl_) return;
  mouseInControl_ = inside;
  if (flat_) {
    if (inside)
      Repaint();
    else
      update();
  }
  if (inside)
    MouseEnter();
  else
    MouseLeave();
}

void TZxSpeedButton::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TZxSpeedButton::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TZxSpeedButton::enterEvent(QEnterEvent*) {
  if (!mouseInControl_ && isEnabled() && IsForegroundTask()) {
    mouseInControl_ = true;
    if (flat_) Repaint();
    MouseEnter();
  }
}

void TZxSpeedButton::leaveEvent(QEvent*) {
  // Hover stays set while dragging, so a held flat button keeps its frame outside; the release's
  // UpdateTracking settles it.
  if (mouseInControl_ && isEnabled() && !dragging_) {
    mouseInControl_ = false;
    if (flat_) Repaint();
    MouseLeave();
  }
}

void TZxSpeedButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    // The look depends on the enabled flag, and hover is rechecked since a disabled button never
    // counts as hovered.
    BuildCurrentLook();
    UpdateTracking();
    Repaint();
  } else if (e->type() == QEvent::FontChange) {
    update();
  } else if (e->type() == QEvent::PaletteChange) {
    // Palette colours are baked into the glyph images, so the cached images are dropped.
    glyph_.Invalidate();
    update();
  }
  QWidget::changeEvent(e);
}

void TZxSpeedButton::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  UpdateTracking();
}

bool TZxSpeedButton::event(QEvent* e) {
  // Raised by the mnemonic grabbed in SetCaption; returning true consumes it.
  if (e->type() == QEvent::Shortcut) {
    forms::Guarded("", [this] { Click(); });
    return true;
  }
  return QWidget::event(e);
}

bool TZxSpeedButton::DialogChar(char32_t key) {
  const char32_t accel = forms::AcceleratorOf(caption_);
  // The key is narrowed to 16 bits and lowercased before it is compared with the caption's
  // accelerator.
  if (!isEnabled() || accel == 0 || QChar(char16_t(key)).toLower().unicode() != accel) return false;
  Click();
  return true;
}

// Returns where the menu opens, in widget coordinates. For a 25x25 button at the bottom: paLeft
// (-1,25), paRight (26,25), paCenter (12,25).
QPoint TZxSpeedButton::GetDropDownMenuPos() const {
  if (dropDownMenu_ == nullptr) return {0, 0};
  const TPopupAlignment a = MenuAlignment(dropDownMenu_);
  if (menuPosition_ == dmpBottom) {
    switch (a) {
      case paLeft: return {-1, height()};
      case paRight: return {width() + 1, height()};
      case paCenter: return {width() / 2, height()};
    }
  }
  // Other positions: paLeft opens at the right edge (25,-1), paRight at (-1,-1), and paCenter as
  // at the bottom.
  switch (a) {
    case paLeft: return {width(), -1};
    case paRight: return {-1, -1};
    case paCenter: return {width() / 2, height()};
  }
  // Reached only by alignment values outside the three enumerators.
  return {0, 0};
}

bool TZxSpeedButton::CheckMenuDropDown(const QPoint& pos, bool manual) {
  if (designing_ || dropDownMenu_ == nullptr) return false;
  // A manual call opens the menu even when autoPopup is off.
  if (!manual && !MenuAutoPopup(dropDownMenu_)) return false;
  // Records the button on the menu, so the menu's handlers can tell which button opened it.
  dropDownMenu_->setProperty("popupComponent", QVariant::fromValue<QObject*>(this));
  dropDownMenu_->popup(mapToGlobal(pos));
  return true;
}

bool TZxSpeedButton::CheckBtnMenuDropDown() { return CheckMenuDropDown(GetDropDownMenuPos(), true); }

void TZxSpeedButton::ButtonClick() {
  // A menu that pops up on press takes the place of the button's click.
  if (menuTracking_ || !isEnabled() || (dropDownMenu_ != nullptr && MenuAutoPopup(dropDownMenu_))) return;
  if (!down_) {
    state_ = rbsDown;
    Repaint();
  }
  auto release = [this] {
    state_ = rbsUp;
    if (groupIndex_ == 0)
      Repaint();
    else
      SetDown(!down_);
  };
  try {
    // Blocks the GUI thread for 20 ms; the synchronous Repaint above shows the pressed face
    // meanwhile.
    QThread::msleep(20);
    // An ungrouped button clicks while drawn pressed; a grouped one clicks after toggling, so
    // handlers see the new down state.
    if (groupIndex_ == 0) Click();
  } catch (...) {
    // The pressed face is released even when the click throws.
    release();
    throw;
  }
  release();
  if (groupIndex_ != 0) Click();
}

}  // namespace controls
