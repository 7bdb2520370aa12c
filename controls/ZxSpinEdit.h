// The spin edit: a one-line edit that holds a number in its text, with up and down buttons at its right
// edge. The value is a long double read from the text and written back in one of three forms (integer,
// fixed-point with `Decimal` digits, hexadecimal); bounds clamp every value set, the buttons and the arrow
// keys step it by `Increment`, and leaving the field rewrites the text clamped and formatted. Typed text is
// not clamped until then: "25" in a field of 1 .. 18 reads 25 until the field is left.
#pragma once

#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/base/Exception.h"

class QTimer;
class QToolButton;

namespace controls {

enum TValueType { vtInt = 0, vtFloat = 1, vtHex = 2 };
enum TSpinButtonKind { bkStandard = 0, bkDiagonal = 1, bkClassic = 2 };
enum TrSpinButtonStyle { sbsDefault = 0, sbsClassic = 1 };
enum TSpinButtonState { sbNotDown = 0, sbTopDown = 1, sbBottomDown = 2 };

// A value outside the bounds where the field must refuse it ("Value must be between 7 and 200").
class ERangeError : public platform::Exception {
public:
  using Exception::Exception;
};

// The decimal separator of the float texts: the locale's at start; tests set it.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// The conversions of the texts, without a control: fixed-point with `decimals` digits and at most 15
// significant ones; an integer rounded half to even, in decimal or upper-case hexadecimal.
std::string FloatToFixedText(long double value, int decimals, char separator);
std::string IntegerText(long double value, bool hex);
// Text to number: false when the text does not convert (an empty text included).
bool TextToFloat(const std::string& text, char separator, long double& value);
// Decimal, or hexadecimal after "$"; 32-bit like the platform's integers.
bool TextToInteger(const std::string& text, long long& value);

// The system up-down control: two arrow halves filling the control's height, which repeat while held.
class TZxUpDown : public QWidget {
public:
  explicit TZxUpDown(QWidget* parent);
  // 0 the up button, 1 the down button.
  std::function<void(int button)> OnClick;
  QToolButton* Up;
  QToolButton* Down;

protected:
  void resizeEvent(QResizeEvent* event) override;
};

// One button split into an upper and a lower half, along its diagonal (sbsDefault) or across its middle
// (sbsClassic). A press steps at once, again after 400 ms and then every 100 ms while the pressed half stays
// under the mouse.
class TZxSpinButton : public QWidget {
public:
  explicit TZxSpinButton(QWidget* parent);

  TrSpinButtonStyle ButtonStyle() const { return style_; }
  void SetButtonStyle(TrSpinButtonStyle style);
  TSpinButtonState Down() const { return down_; }
  // The widget whose focus a press takes (the edit).
  QWidget* FocusControl = nullptr;
  std::function<void()> OnTopClick;
  std::function<void()> OnBottomClick;
  QTimer* RepeatTimer() const { return repeat_; }
  // The half of a point: the lower one below the diagonal (or the middle line).
  TSpinButtonState HalfAt(int x, int y) const;
  // The arrows; an empty image stands for the built-in one of the style. A glyph's bottom-left colour is
  // see-through.
  const QImage& UpGlyph() const { return upGlyph_; }
  const QImage& DownGlyph() const { return downGlyph_; }
  void SetUpGlyph(const QImage& glyph);
  void SetDownGlyph(const QImage& glyph);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void TopClick();
  void BottomClick();
  void TimerExpired();
  void SetDown(TSpinButtonState state);
  const QImage& ShownGlyph(bool up) const;

  QImage upGlyph_;
  QImage downGlyph_;
  TrSpinButtonStyle style_ = sbsDefault;
  TSpinButtonState down_ = sbNotDown;
  TSpinButtonState lastDown_ = sbNotDown;
  bool dragging_ = false;
  bool leftDown_ = false;  // the left button went down on the control and is not yet up
  QTimer* repeat_ = nullptr;
};

class TZxCustomSpinEdit : public QLineEdit {
public:
  explicit TZxCustomSpinEdit(QWidget* parent = nullptr);
  ~TZxCustomSpinEdit() override;

  // The value: read from the text, written clamped.
  virtual long double GetValue() = 0;
  virtual void SetValue(long double value) = 0;
  long double Value() { return GetValue(); }
  void SetValueProp(long double value) { SetValue(value); }
  long long AsInteger() { return static_cast<long long>(GetValue()); }
  void SetAsInteger(long long value) { SetValue(static_cast<long double>(value)); }

  // The value clamped by the bounds whose checks are on.
  long double CheckValue(long double value) const;
  // CheckValue; raises ERangeError when raiseOnError is set, a check is on and the value was clamped.
  long double CheckValueRange(long double value, bool raiseOnError) const;

  long double MinValue() const { return minValue_; }
  long double MaxValue() const { return maxValue_; }
  void SetMinValue(long double value);
  void SetMaxValue(long double value);
  bool CheckMinValue() const { return checkMin_; }
  bool CheckMaxValue() const { return checkMax_; }
  void SetCheckMinValue(bool check);
  void SetCheckMaxValue(bool check);
  // Whether a form would store the check flag (it differs from the default rule).
  bool StoreCheckMinValue() const;
  bool StoreCheckMaxValue() const;
  long double Increment() const { return increment_; }
  void SetIncrement(long double increment) { increment_ = increment; }
  int Decimal() const { return decimal_; }
  void SetDecimal(int decimal);
  TValueType ValueType() const { return valueType_; }
  virtual void SetValueType(TValueType type);
  bool CheckOnExit = false;
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool enabled) { editorEnabled_ = enabled; }
  bool ArrowKeys = true;
  TSpinButtonKind ButtonKind() const { return buttonKind_; }
  void SetButtonKind(TSpinButtonKind kind);
  // The longest text that typing may make (0: no limit); code may set longer texts.
  int MaxLength = 0;
  bool AutoSelect = true;

  // Loading from a form: check-flag setters then clear the default rule; Loaded re-arms it.
  void BeginLoading() { loading_ = true; }
  void Loaded();

  // One step up or down (a beep and nothing else on a read-only field).
  virtual void UpClick();
  virtual void DownClick();
  // Whether a typed character may enter the field.
  virtual bool IsValidChar(char32_t c) const;

  std::function<void()> OnChange;
  std::function<void()> OnTopClick;
  std::function<void()> OnBottomClick;
  std::function<void()> OnEnter;
  std::function<void()> OnExit;

  // The button control of the kind in force (one of the two is null).
  TZxUpDown* UpDown() const { return upDown_; }
  TZxSpinButton* SpinButton() const { return spinButton_; }
  // The button's width, kept free of text at the right edge.
  int ButtonWidth() const;
  // The lowest the field may be: its font's text height, four border heights and one pixel.
  int MinHeight() const;
  static constexpr int kBorderHeight = 1;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Writes a text; silent while a step runs.
  void WriteText(const std::string& text);
  std::string Text() const { return text().toStdString(); }

private:
  void Step(long double by, bool up);
  void Reapply() { SetValue(GetValue()); }
  void Paste();
  void Cut();
  void TextChanged();
  void RecreateButton();
  void ResizeButton();
  void UpDownClick(int button);
  bool MinRule() const { return minValue_ != 0 || maxValue_ != 0; }

  long double minValue_ = 0;
  long double maxValue_ = 0;
  long double increment_ = 1;
  int decimal_ = 2;
  TValueType valueType_ = vtInt;
  bool checkMin_ = false;
  bool checkMax_ = false;
  bool minRule_ = true;
  bool maxRule_ = true;
  bool loading_ = false;
  bool changing_ = false;
  bool editorEnabled_ = true;
  bool focused_ = false;
  bool exiting_ = false;
  TSpinButtonKind buttonKind_ = bkDiagonal;
  TZxUpDown* upDown_ = nullptr;
  QWidget* buttonWindow_ = nullptr;
  TZxSpinButton* spinButton_ = nullptr;
};

class TZxSpinEdit : public TZxCustomSpinEdit {
public:
  explicit TZxSpinEdit(QWidget* parent = nullptr);
  ~TZxSpinEdit() override;
  long double GetValue() override;
  void SetValue(long double value) override;
};

// Makes a spin edit as the program's forms place them: the system up-down buttons, bounds, increment and
// initial value set in the order a form sets them (bounds first).
TZxSpinEdit* MakeSpinEdit(QWidget* parent, TValueType type, long double minValue, long double maxValue,
                          long double increment, long double value, int decimals = 2);

}  // namespace controls
