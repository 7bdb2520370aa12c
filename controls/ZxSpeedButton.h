// The library's window-less push button: a glyph and a caption in five looks, latching in a group, a click
// repeated while the mouse is held, a drop-down menu, and a flat look that lights up under the mouse.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "controls/ZxButtonGlyph.h"
#include "platform/forms/Action.h"

class QMenu;
class QTimer;

namespace controls {

enum TZxDropDownMenuPos { dmpBottom, dmpRight };
// The alignment of a popup menu at the point it opens (a property "alignment" of the QMenu).
enum TPopupAlignment { paLeft, paRight, paCenter };

class TZxSpeedButton : public QWidget {
public:
  using TNotifyEvent = std::function<void(TZxSpeedButton* sender)>;

  explicit TZxSpeedButton(QWidget* parent = nullptr);
  ~TZxSpeedButton() override;

  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value);
  bool AllowTimer() const { return allowTimer_; }
  void SetAllowTimer(bool value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value);
  bool Down() const { return down_; }
  void SetDown(bool value);
  // The menu's own "autoPopup" property (default true) says whether a press drops it down by itself.
  QMenu* DropDownMenu() const { return dropDownMenu_; }
  void SetDropDownMenu(QMenu* menu);
  TZxDropDownMenuPos MenuPosition() const { return menuPosition_; }
  void SetMenuPosition(TZxDropDownMenuPos value) { menuPosition_ = value; }
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  bool FlatStandard() const { return flatStandard_; }
  void SetFlatStandard(bool value);
  const forms::TBitmap& Glyph() const { return glyph_.Glyph(); }
  void SetGlyph(const forms::TBitmap& bitmap) { glyph_.SetGlyph(bitmap); }
  bool GrayedInactive() const { return grayedInactive_; }
  void SetGrayedInactive(bool value);
  int InitPause() const { return initPause_; }
  void SetInitPause(int value) { initPause_ = value; }
  int RepeatInterval() const { return repeatInterval_; }
  void SetRepeatInterval(int value) { repeatInterval_ = value; }
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  bool MarkDropDown() const { return markDropDown_; }
  void SetMarkDropDown(bool value);
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  int NumGlyphs() const { return glyph_.NumGlyphs(); }
  void SetNumGlyphs(int value);
  TButtonStyle Style() const { return style_; }
  void SetStyle(TButtonStyle value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool WordWrap() const { return glyph_.WordWrap(); }
  void SetWordWrap(bool value);
  forms::TAlignment Alignment() const { return glyph_.Alignment(); }
  void SetAlignment(forms::TAlignment value);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value);
  // The action the button follows (its caption, enabled state, hint, visibility, checked state in a group,
  // and its image when the button has no glyph); a click runs it when OnClick is not set.
  forms::TBasicAction* Action() const { return actionLink_.Action(); }
  void SetAction(forms::TBasicAction* action);

  TNotifyEvent OnClick, OnDblClick, OnMouseEnter, OnMouseLeave;

  TZxButtonState FState() const { return state_; }
  bool MouseInControl() const { return mouseInControl_; }
  bool Dragging() const { return dragging_; }
  TZxButtonGlyph& ButtonGlyph() { return glyph_; }
  // The repeat timer, null until a press with AllowTimer made it.
  QTimer* RepeatTimer() const { return repeatTimer_; }

  // A click made by code, with the pressed look.
  void ButtonClick();
  // Drops the menu down even when it does not pop up by itself; true when a menu was shown.
  bool CheckBtnMenuDropDown();
  // Where the drop-down menu opens, in client coordinates.
  QPoint GetDropDownMenuPos() const;
  // A dialog character: the caption's accelerator clicks an enabled button (true).
  bool DialogChar(char32_t key);
  // Sets the parent form's modal result, then OnClick.
  virtual void Click();
  // The content of the face; subclasses may draw it differently.
  virtual void PaintGlyph(QPainter& painter, const forms::TRect& rect, TZxButtonState state, bool drawMark);
  // Drawn over the finished face (nothing here).
  virtual void PaintOver(QPainter& painter) { (void)painter; }
  // The face into an image of the button's size, as the next paint shows it.
  QImage PaintToImage();
  // Called after the form has been loaded: builds the image of the current look.
  void Loaded();
  bool Designing() const { return designing_; }
  void SetDesigning(bool value) { designing_ = value; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // The press of the left or another button, also the second press of a double click.
  void Press(QMouseEvent* event);
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  virtual void MouseEnter();
  virtual void MouseLeave();
  // The action changed (or was just linked): the button takes what it shows from it; with checkDefaults
  // only what still has its default value.
  virtual void ActionChange(forms::TBasicAction* sender, bool checkDefaults);

private:
  void Paint(QPainter& painter);
  void Repaint();
  bool Inside(const QPoint& p) const;
  void DoMouseUp(Qt::MouseButton button, const QPoint& p);
  void UpdateTracking(const QPoint* p = nullptr);
  void UpdateExclusive();
  void ButtonPressed(TZxSpeedButton* sender);
  void TimerExpired();
  bool CheckMenuDropDown(const QPoint& pos, bool manual);
  void BuildCurrentLook();

  TZxButtonGlyph glyph_;
  std::string caption_;
  TZxButtonState state_ = rbsUp;
  bool dragging_ = false;
  bool mouseInControl_ = false;
  bool menuTracking_ = false;
  QTimer* repeatTimer_ = nullptr;
  bool allowAllUp_ = false;
  bool allowTimer_ = false;
  int groupIndex_ = 0;
  bool down_ = false;
  QMenu* dropDownMenu_ = nullptr;
  TZxDropDownMenuPos menuPosition_ = dmpBottom;
  bool flat_ = false;
  bool flatStandard_ = false;
  bool grayedInactive_ = true;
  int initPause_ = 500;
  int repeatInterval_ = 100;
  TButtonLayout layout_ = blGlyphTop;
  int margin_ = -1;
  int spacing_ = 1;
  bool markDropDown_ = true;
  int modalResult_ = 0;
  TButtonStyle style_ = bsAutoDetect;
  bool transparent_ = false;
  bool designing_ = false;
  int shortcutId_ = 0;
  forms::TActionLink actionLink_{[this](forms::TBasicAction* action) { ActionChange(action, false); }};
};

// Paints a button face with a glyph and a caption onto any canvas.
class TButtonImage {
public:
  TButtonImage() = default;
  std::string Caption;
  QSize ButtonSize{24, 23};
  const forms::TBitmap& Glyph() const { return glyph_.Glyph(); }
  void SetGlyph(const forms::TBitmap& bitmap) { glyph_.SetGlyph(bitmap); }
  int NumGlyphs() const { return glyph_.NumGlyphs(); }
  void SetNumGlyphs(int value) { glyph_.SetNumGlyphs(value); }
  bool WordWrap() const { return glyph_.WordWrap(); }
  void SetWordWrap(bool value) { glyph_.SetWordWrap(value); }
  forms::TAlignment Alignment() const { return glyph_.Alignment(); }
  void SetAlignment(forms::TAlignment value) { glyph_.SetAlignment(value); }
  // The face at (x, y) in the up state, without a popup mark; the painter's font and brush are kept.
  void Draw(QPainter& painter, int x, int y, int margin, int spacing, TButtonLayout layout, const QFont* font,
            int textFlags);
  // The same with the glyph taken from an image list.
  void DrawEx(QPainter& painter, int x, int y, int margin, int spacing, TButtonLayout layout, const QFont* font,
              const forms::TCustomImageList* images, int index, int textFlags);

private:
  TZxButtonGlyph glyph_;
};

// The button face's frame (DrawSpeedButtonFrame): gives the rectangle inside it.
forms::TRect DrawButtonFace(QPainter& painter, const forms::TRect& client, bool isDown, bool isFlat,
                            TButtonStyle style);

}  // namespace controls
