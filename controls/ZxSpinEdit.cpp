/*
 * Number text helpers, two arrow-button widgets and a line edit that holds a number and steps it.
 * The helpers read the decimal separator from the system locale, write values as fixed-point,
 * decimal or hex text, and parse text back into a value. TZxCustomSpinEdit owns one button widget:
 * either a TZxUpDown of two tool buttons or a hand-painted TZxSpinButton inside a frame widget. A
 * button click goes through UpClick/DownClick to Step, which reads GetValue, adds the increment
 * and writes it back through SetValue. SetValue clamps with CheckValue and formats through
 * WriteText; OnChange fires once, and only when the text really changed. Typed, pasted and cut
 * text is filtered, and leaving the field clamps the value or keeps focus when the check throws.
 */
#include "controls/ZxSpinEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "controls/ZxBeep.h"
#include "platform/forms/Guard.h"

namespace controls {

namespace {

// A function-local static built once from the system locale: a one-character ASCII decimal point,
// otherwise '.'. It is returned by reference, so SetDecimalSeparator changes it for all later
// formatting, parsing and typing checks.
char& Separator() {
  static char separator = [] {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode()) : '.';
  }();
  return separator;
}

// Round half to even, held within the 64-bit integers.
long long RoundToInteger(long double value) {
  // NaN has no integer, so it becomes 0.
  if (std::isnan(value)) return 0;
  // With the default rounding mode nearbyint rounds ties to even: 2.5 gives 2, 3.5 gives 4.
  const long double r = std::nearbyint(value);
  // The constant is 2^63, one past the largest long long. Casting a value that large would be
  // undefined, so it is clamped instead.
  if (r >= 9.2233720368547758e18L) return std::numeric_limits<long long>::max();
  if (r <= -9.2233720368547758e18L) return std::numeric_limits<long long>::min();
  return static_cast<long long>(r);
}

// Only the space character is stripped; tabs and other white space stay and make parsing fail.
std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return text.substr(b, e - b);
}

std::string Lower(std::string text) {
  // Lowers byte by byte, which is enough for the ASCII digits, letters and separators these fields
  // hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

char DecimalSeparator() { return Separator(); }
// Applies to every spin edit at once, because all of them read the same static.
void SetDecimalSeparator(char separator) { Separator() = separator; }

// NaN and infinities get fixed words. Every other value is cut to 15 significant digits, then
// rounded half away from zero at the kept decimal, so the result does not depend on how the binary
// value is printed.
std::string FloatToFixedText(long double value, int decimals, char separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // More than 18 decimals would go past what 15 significant digits can fill; negative counts mean
  // none.
  decimals = std::clamp(decimals, 0, 18);
  const bool negative = value < 0;
  char buffer[64];
  // The 15 significant digits of the value: value = 0.mant x 10^pointPos.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
  // The buffer is far larger than any 15-digit scientific form, so this fallback only guards the
  // call.
  if (ec != std::errc()) return "0";
  const std::string sci(buffer, end);
  const size_t e = sci.find('e');
  // Example 123.45 gives "1.23450000000000e+02": mant is "123450000000000" (15 digits) and
  // pointPos is 2 + 1 = 3.
  const std::string mant = sci.substr(0, 1) + sci.substr(2, e - 2);
  const int pointPos = std::stoi(sci.substr(e + 1)) + 1;
  // From 1e15 upward the value keeps its scientific text, with the separator and an upper-case E.
  // For example 1.5e20 gives "1.50000000000000E+20".
  if (pointPos > 15) {
    std::string text = (negative ? "-" : "") + sci;
    for (char& c : text) c = c == '.' ? separator : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  // The value x 10^decimals as a digit string, rounded half away from zero at the last kept digit.
  const int keep = pointPos + decimals;
  // Always 15, the significant digits that to_chars produced.
  const int count = static_cast<int>(mant.size());
  std::string kept;
  bool roundUp = false;
  // Asking for more digits than the mantissa has pads with zeros, so nothing rounds.
  if (keep >= count) {
    kept = mant + std::string(keep - count, '0');
  } else if (keep <= 0) {
    // Below the first kept place the value can only round up to one unit of the last decimal, and
    // only when the first dropped digit is that mantissa digit (keep == 0). Example 0.006 with 2
    // decimals: pointPos is -2, keep is 0 and '6' rounds up, giving "0.01".
    roundUp = keep == 0 && mant[0] >= '5';
  } else {
    kept = mant.substr(0, keep);
    // Example 123.45 with 1 decimal: keep is 4, kept is "1234", and mant[4] is '5', so it rounds
    // up to "1235" and prints "123.5".
    roundUp = mant[keep] >= '5';
  }
  if (roundUp) {
    // Carries through trailing nines. For 9.99 with 1 decimal, "99" becomes "00", then a leading
    // '1' makes "100", which prints "10.0".
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) ++kept[i];
    else kept.insert(kept.begin(), '1');
  }
  while (static_cast<int>(kept.size()) < decimals + 1) kept.insert(kept.begin(), '0');
  // The left-padding above leaves at least one integer digit, so intLength is at least 1 and
  // "0.50" keeps its zero.
  const size_t intLength = kept.size() - decimals;
  std::string integer = kept.substr(0, intLength);
  while (integer.size() > 1 && integer[0] == '0') integer.erase(0, 1);
  std::string text = integer;
  if (decimals > 0) text += separator + kept.substr(intLength);
  // The sign is written only when a nonzero digit survives, so -0.001 with 2 decimals prints
  // "0.00", not "-0.00".
  if (negative && kept.find_first_not_of('0') != std::string::npos) text.insert(text.begin(), '-');
  return text;
}

// Rounds half to even and prints in upper case. In hex a negative value shows its 64-bit
// two's-complement pattern, so -1 gives sixteen F digits.
std::string IntegerText(long double value, bool hex) {
  const long long n = RoundToInteger(value);
  char buffer[32];
  auto [end, ec] = hex ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned long long>(n), 16)
                       : std::to_chars(buffer, buffer + sizeof buffer, n);
  // If to_chars fails, the text is empty.
  std::string text(buffer, ec == std::errc() ? end : buffer);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Accepts an optional sign, digits, at most one separator with more digits, at least one digit in
// all, and an exponent that must have digits. Trailing characters are not allowed. The text is
// rebuilt with '.', so from_chars reads it whatever the separator is; on failure value is left
// unchanged.
bool TextToFloat(const std::string& input, char separator, long double& value) {
  const std::string text = Trim(input);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string plain;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) plain += text[i++], ++digits;
  if (i < text.size() && text[i] == separator) {
    plain += '.';
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) plain += text[i++], ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    size_t exponentDigits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) plain += text[i++], ++exponentDigits;
    // "1e" or "1e+" is rejected rather than read as 1.
    if (exponentDigits == 0) return false;
  }
  if (i != text.size()) return false;
  long double parsed = 0;
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  // An overflowing exponent such as "1e5000" fails here, so the field never holds an infinite
  // value.
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(parsed)) return false;
  value = negative ? -parsed : parsed;
  return true;
}

// Accepts leading spaces, an optional sign, and a '$' or 0x prefix for hex; trailing spaces fail.
// Hex takes 32 bits and decimal the 32-bit signed range.
bool TextToInteger(const std::string& input, long long& value) {
  size_t i = 0;
  while (i < input.size() && input[i] == ' ') ++i;
  bool negative = false;
  if (i < input.size() && (input[i] == '+' || input[i] == '-')) negative = input[i++] == '-';
  int base = 10;
  if (i < input.size() && input[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < input.size() && input[i] == '0' && (input[i + 1] == 'x' || input[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A lone sign or a bare prefix has no digits, so it is rejected.
  if (i >= input.size()) return false;
  unsigned long long n = 0;
  auto [end, ec] = std::from_chars(input.data() + i, input.data() + input.size(), n, base);
  if (ec != std::errc() || end != input.data() + input.size()) return false;
  if (base == 16) {
    if (n > 0xFFFFFFFFull) return false;
    // Hex is read as a 32-bit pattern: "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 1.
    const long long wrapped = static_cast<int32_t>(static_cast<uint32_t>(n));
    value = negative ? -wrapped : wrapped;
    return true;
  }
  // The negative side allows one more, so "-2147483648" parses but "2147483648" fails.
  if (n > (negative ? 2147483648ull : 2147483647ull)) return false;
  value = negative ? -static_cast<long long>(n) : static_cast<long long>(n);
  return true;
}

// ---- The up-down control ----

TZxUpDown::TZxUpDown(QWidget* parent) : QWidget(parent) {
  // Both tool buttons are children of the control, so Qt deletes them with it.
  Up = new QToolButton(this);
  Down = new QToolButton(this);
  Up->setArrowType(Qt::UpArrow);
  Down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {Up, Down}) {
    // The arrows take no focus, so clicking them leaves focus in the edit that owns them.
    b->setFocusPolicy(Qt::NoFocus);
    // While held, a tool button emits clicked again after 400 ms and then every 100 ms, so each
    // repeat steps the value once more.
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(400);
    b->setAutoRepeatInterval(100);
    b->setAutoRaise(false);
    b->setIconSize(QSize(7, 4));
  }
  // OnClick gets 0 for up and 1 for down; TZxCustomSpinEdit::UpDownClick relies on that numbering.
  QObject::connect(Up, &QToolButton::clicked, this, [this] { if (OnClick) forms::Guarded("", [this] { OnClick(0); }); });
  QObject::connect(Down, &QToolButton::clicked, this, [this] { if (OnClick) forms::Guarded("", [this] { OnClick(1); }); });
}

void TZxUpDown::resizeEvent(QResizeEvent*) {
  // An odd height gives the extra row to the lower button: 21 pixels split as 10 over 11.
  const int half = height() / 2;
  Up->setGeometry(0, 0, width(), half);
  Down->setGeometry(0, half, width(), height() - half);
}

// ---- The split spin button ----

TZxSpinButton::TZxSpinButton(QWidget* parent) : QWidget(parent) {
  // A default size, so the button is visible before its owner lays it out.
  resize(20, 20);
  setFocusPolicy(Qt::NoFocus);
}

void TZxSpinButton::SetButtonStyle(TrSpinButtonStyle style) {
  style_ = style;
  update();
}

// Which half lies under a point. The diagonal style splits along the line from bottom-left to
// top-right; the classic style splits at mid-height.
TSpinButtonState TZxSpinButton::HalfAt(int x, int y) const {
  if (style_ == sbsDefault) {
    const double w = std::max(1, width());
    // On a 20x20 button, (15, 10) gives 10 > 20 - 15 = 5, which is the bottom half; (5, 10) gives
    // 10 > 15, false, which is the top half. The width is kept at least 1 so the slope never
    // divides by zero.
    return y > height() - (height() / w) * x ? sbBottomDown : sbTopDown;
  }
  return y > height() / 2 ? sbBottomDown : sbTopDown;
}

void TZxSpinButton::SetDown(TSpinButtonState state) {
  // Repaints only when the look actually changes, since mouse moves call this constantly.
  if (state == down_) return;
  down_ = state;
  update();
}

void TZxSpinButton::TopClick() {
  if (OnTopClick) OnTopClick();
  // While the left button is still held, the half stays drawn pressed; a click from code, with no
  // button held, releases the look at once.
  if (!leftDown_) SetDown(sbNotDown);
}

void TZxSpinButton::BottomClick() {
  if (OnBottomClick) OnBottomClick();
  if (!leftDown_) SetDown(sbNotDown);
}

void TZxSpinButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  leftDown_ = true;
  // The button itself takes no focus, so a press hands focus to FocusControl, the edit, if it
  // could be tabbed to.
  if (FocusControl && (FocusControl->focusPolicy() & Qt::TabFocus) && FocusControl->isEnabled() &&
      FocusControl->isVisible() && !FocusControl->hasFocus())
    FocusControl->setFocus(Qt::MouseFocusReason);
  // A press over an already pressed half does not click again or restart the timer.
  if (down_ == sbNotDown) {
    const QPoint p = event->position().toPoint();
    lastDown_ = HalfAt(p.x(), p.y());
    SetDown(lastDown_);
    // The first click happens at once; the timer adds the repeats.
    forms::Guarded("", [this] { lastDown_ == sbBottomDown ? BottomClick() : TopClick(); });
    if (!repeat_) {
      repeat_ = new QTimer(this);
      QObject::connect(repeat_, &QTimer::timeout, this, [this] { TimerExpired(); });
    }
    // The first repeat waits 400 ms; TimerExpired shortens the interval to 100 ms for the ones
    // after.
    repeat_->setInterval(400);
    repeat_->start();
  }
  dragging_ = true;
}

void TZxSpinButton::TimerExpired() {
  repeat_->setInterval(100);
  // The timer keeps running while the pointer is off the pressed half, but it clicks nothing.
  // Clicking resumes when the pointer comes back over that half.
  if (down_ == sbNotDown || !dragging_) return;
  bool failed = true;
  forms::Guarded("", [&] {
    down_ == sbBottomDown ? BottomClick() : TopClick();
    failed = false;
  });
  // failed stays true only when the guarded click did not reach its end, so a click that fails
  // ends the repeating.
  if (failed) repeat_->stop();
}

void TZxSpinButton::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPoint p = event->position().toPoint();
  if (p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height()) {
    // Only the half first pressed can look pressed; moving onto the other half shows neither.
    SetDown(HalfAt(p.x(), p.y()) == lastDown_ ? lastDown_ : sbNotDown);
  } else {
    SetDown(sbNotDown);
  }
}

void TZxSpinButton::mouseReleaseEvent(QMouseEvent* event) {
  // Any button release ends the drag, but only the left one clears leftDown_.
  if (event->button() == Qt::LeftButton) leftDown_ = false;
  dragging_ = false;
  const QPoint p = event->position().toPoint();
  // A release outside the button leaves lastDown_ alone; the move handler has already drawn the
  // look released.
  if (rect().contains(p)) {
    lastDown_ = sbNotDown;
    SetDown(sbNotDown);
  }
  if (repeat_) repeat_->stop();
}

void TZxSpinButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Disabling the button mid-press ends the drag, so the running timer stops clicking.
    if (!isEnabled()) dragging_ = false;
    update();
  }
  QWidget::changeEvent(event);
}

namespace {

// The built-in arrows: black on white, white being the see-through colour (the bottom-left pixel).
QImage ArrowGlyph(const char* const* rows, int width, int height) {
  // Any character other than '#' becomes white, which DrawGlyph later treats as see-through
  // because the bottom-left pixel of every built-in row is '.'.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, rows[y][x] == '#' ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return image;
}

const QImage& BuiltInGlyph(TrSpinButtonStyle style, bool up) {
  // The images are built once on first use and shared by every button.
  static const char* const diagonalUp[] = {"......", "..##..", ".####.", "######", "......", "......"};
  static const char* const diagonalDown[] = {"......", "......", "######", ".####.", "..##..", "......"};
  static const char* const classicUp[] = {"...#...", "..###..", ".#####.", "......."};
  static const char* const classicDown[] = {".......", ".#####.", "..###..", "...#..."};
  static const QImage glyphs[4] = {ArrowGlyph(diagonalUp, 6, 6), ArrowGlyph(diagonalDown, 6, 6),
                                   ArrowGlyph(classicUp, 7, 4), ArrowGlyph(classicDown, 7, 4)};
  // Images 2 and 3 are the 7x4 classic arrows; every other style gets the 6x6 diagonal ones. The
  // up arrow comes before the down arrow.
  return glyphs[(style == sbsClassic ? 2 : 0) + (up ? 0 : 1)];
}

// Draws the glyph at (x, y) without the pixels of its bottom-left colour, clipped to clip; a disabled
// built-in arrow is drawn in the shadow colour.
void DrawGlyph(QPainter& p, const QImage& glyph, int x, int y, const QRect& clip, const QColor* recolour) {
  if (glyph.isNull()) return;
  const QImage source = glyph.convertToFormat(QImage::Format_ARGB32);
  // Alpha is forced opaque on both sides of the comparison, so only the colour decides which
  // pixels are see-through.
  const QRgb seeThrough = source.pixel(0, source.height() - 1) | 0xFF000000u;
  QImage shown(source.size(), QImage::Format_ARGB32);
  for (int gy = 0; gy < source.height(); ++gy)
    for (int gx = 0; gx < source.width(); ++gx) {
      const QRgb c = source.pixel(gx, gy) | 0xFF000000u;
      // See-through pixels become fully transparent. The others take the recolour when one is
      // given, otherwise their own colour, made opaque.
      shown.setPixel(gx, gy, c == seeThrough ? 0u : recolour != nullptr ? recolour->rgb() : c);
    }
  // Save and restore keep the clip from leaking into later drawing.
  p.save();
  p.setClipRect(clip);
  p.drawImage(x, y, shown);
  p.restore();
}

}  // namespace

void TZxSpinButton::SetUpGlyph(const QImage& glyph) {
  // A null image brings back the built-in arrow, through ShownGlyph.
  upGlyph_ = glyph;
  update();
}

void TZxSpinButton::SetDownGlyph(const QImage& glyph) {
  downGlyph_ = glyph;
  update();
}

const QImage& TZxSpinButton::ShownGlyph(bool up) const {
  const QImage& own = up ? upGlyph_ : downGlyph_;
  return own.isNull() ? BuiltInGlyph(style_, up) : own;
}

void TZxSpinButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const QColor face = pal.color(QPalette::Button), shadow = pal.color(QPalette::Dark),
               frame = pal.color(QPalette::Shadow), light = pal.color(QPalette::Light);
  p.fillRect(rect(), face);
  const QImage& up = ShownGlyph(true);
  const QImage& down = ShownGlyph(false);
  // A disabled button greys its built-in arrows; glyphs of the user's own are drawn as they are.
  const QColor* upColour = !isEnabled() && upGlyph_.isNull() ? &shadow : nullptr;
  const QColor* downColour = !isEnabled() && downGlyph_.isNull() ? &shadow : nullptr;
  const int w = width(), h = height();
  if (style_ == sbsDefault) {
    // Upper-left sides belong to the upper half, lower-right to the lower: each sunken while pressed.
    p.setPen(down_ == sbTopDown ? shadow : light);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(down_ == sbBottomDown ? light : shadow);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    // Three diagonal lines form the groove between the halves; a pressed half swaps which of them
    // look lit or shaded.
    QColor c1 = shadow, c2 = frame, c3 = light;
    if (down_ == sbTopDown) c1 = face, c2 = light;
    if (down_ == sbBottomDown) c3 = frame, c2 = shadow;
    const int l = 1, t = 1, r = w - 1, b = h - 1;
    p.setPen(c1);
    p.drawLine(l, b - 2, r - 1, t - 1);
    p.setPen(c2);
    p.drawLine(r - 1, t, l, b - 1);
    p.setPen(c3);
    p.drawLine(l + 1, b - 1, r, t);
    // The up glyph centred on a quarter of the way, moved right and down (once more while pressed); the down
    // glyph on three quarters, moved left and up.
    const int shift = down_ == sbTopDown ? 2 : 1;
    // Example on a 20x20 button with 6x6 glyphs: upX = lround(5 - 3) + 1 = 3, or 4 while pressed.
    // downX = lround(15 - 3) - 1 = 11.
    const int upX = static_cast<int>(std::lround(w / 4.0 - up.width() / 2.0)) + shift;
    const int upY = static_cast<int>(std::lround(h / 4.0 - up.height() / 2.0)) + shift;
    const int downX = static_cast<int>(std::lround(3 * w / 4.0 - down.width() / 2.0)) - 1;
    const int downY = static_cast<int>(std::lround(3 * h / 4.0 - down.height() / 2.0)) - 1;
    DrawGlyph(p, up, upX, upY, rect(), upColour);
    DrawGlyph(p, down, downX, downY, rect(), downColour);
  } else {
    const int half = h / 2;
    auto frameRect = [&](QRect r, bool sunken) {
      p.setPen(sunken ? shadow : light);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(sunken ? light : shadow);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
      return r.adjusted(1, 1, -1, -1);
    };
    // Unpressed, the upper box is one row taller, so it overlaps the lower box's top edge;
    // frameRect gives back the area inside the bevel.
    const QRect upper = frameRect(QRect(0, 0, w, half + (down_ == sbTopDown ? 0 : 1)), down_ == sbTopDown);
    QRect lower = frameRect(QRect(0, half, w, h - half), down_ == sbBottomDown);
    if (down_ == sbTopDown) lower.translate(0, 1);
    // Both glyphs are centred in boxes of the same height. Example for h = 20 with 7x4 glyphs: the
    // upper inner box is 9 high and upY is 3; the lower starts at 11, is stretched from 8 to 9,
    // and downY = 11 + 2 = 13.
    lower.setHeight(upper.height());
    int upY = (half - up.height()) / 2;
    // A glyph taller than the box snaps to its top instead of being centred off it.
    if (up.height() > lower.height()) upY = upper.top();
    DrawGlyph(p, up, (w - up.width()) / 2, upY, upper, upColour);
    QRect downClip = lower;
    int downY = lower.top() + (upper.height() - down.height()) / 2;
    // A tall down glyph is aligned to the bottom, and its clip reaches one row higher so its top
    // is not cut.
    if (down.height() > upper.height()) {
      downY = lower.bottom() + 1 - down.height();
      downClip.setTop(downClip.top() - 1);
    }
    DrawGlyph(p, down, (w - down.width()) / 2, downY, downClip, downColour);
  }
}

// ---- The spin edit ----

TZxCustomSpinEdit::TZxCustomSpinEdit(QWidget* parent) : QLineEdit(parent) {
  // With drag and drop off, text can only come in through typing, paste and code, which are the
  // paths this class checks.
  setAcceptDrops(false);
  setDragEnabled(false);
  QObject::connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  // The edit always has a button widget, of the default kind, from the start.
  RecreateButton();
}

// Setting changing_ keeps OnChange from running for text changes made while the widget is being
// destroyed.
TZxCustomSpinEdit::~TZxCustomSpinEdit() { changing_ = true; }

void TZxCustomSpinEdit::TextChanged() {
  // Suppressed while Step writes the text, because Step decides itself whether the change counts.
  if (changing_ || !OnChange) return;
  forms::Guarded("", [this] { OnChange(); });
}

void TZxCustomSpinEdit::WriteText(const std::string& text) {
  // Setting the same text again would emit textChanged and reset the cursor and selection, so
  // equal text is skipped.
  if (text == Text()) return;
  setText(QString::fromStdString(text));
}

long double TZxCustomSpinEdit::CheckValue(long double value) const {
  // Each bound is compared with the original value, and the max test comes last, so it wins. With
  // min 10, max 5 and value 7, the result is 5.
  long double result = value;
  if (checkMin_ && value < minValue_) result = minValue_;
  if (checkMax_ && value > maxValue_) result = maxValue_;
  return result;
}

long double TZxCustomSpinEdit::CheckValueRange(long double value, bool raiseOnError) const {
  const long double result = CheckValue(value);
  // Throws only when a bound is checked, raising was asked for, and clamping actually changed the
  // value. The bounds are printed with 15 significant digits.
  if ((checkMin_ || checkMax_) && raiseOnError && result != value) {
    auto general = [](long double v) {
      char buffer[64];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
      return std::string(buffer, ec == std::errc() ? end : buffer);
    };
    throw ERangeError("Value must be between " + general(minValue_) + " and " + general(maxValue_));
  }
  return result;
}

// With min at zero, the flag is worth storing only when it differs from "max is nonzero". For
// example min 0, max 100 and checkMin_ false gives true.
bool TZxCustomSpinEdit::StoreCheckMinValue() const { return minValue_ == 0 && checkMin_ != (maxValue_ != 0); }
bool TZxCustomSpinEdit::StoreCheckMaxValue() const { return maxValue_ == 0 && checkMax_ != (minValue_ != 0); }

void TZxCustomSpinEdit::SetMinValue(long double value) {
  if (value == minValue_) return;
  const bool storedExplicitly = StoreCheckMinValue();
  const bool wasZero = minValue_ == 0;
  minValue_ = value;
  // When min moves to or from zero, and the rule is on, the check flag is set again from
  // MinRule().
  if (wasZero != (value == 0) && minRule_) SetCheckMinValue(MinRule());
  if (!storedExplicitly && maxRule_) SetCheckMaxValue(MinRule());
  Reapply();
}

void TZxCustomSpinEdit::SetMaxValue(long double value) {
  if (value == maxValue_) return;
  const bool storedExplicitly = StoreCheckMaxValue();
  const bool wasZero = maxValue_ == 0;
  maxValue_ = value;
  if (wasZero != (value == 0) && maxRule_) SetCheckMaxValue(MinRule());
  if (!storedExplicitly && minRule_) SetCheckMinValue(MinRule());
  Reapply();
}

void TZxCustomSpinEdit::SetCheckMinValue(bool check) {
  // A nonzero min is always checked, whatever is asked. While loading, setting the flag turns the
  // rule off, so an explicitly loaded flag is not overridden later.
  checkMin_ = minValue_ != 0 ? true : check;
  if (loading_) minRule_ = false;
  Reapply();
}

void TZxCustomSpinEdit::SetCheckMaxValue(bool check) {
  checkMax_ = maxValue_ != 0 ? true : check;
  if (loading_) maxRule_ = false;
  Reapply();
}

void TZxCustomSpinEdit::Loaded() {
  loading_ = false;
  // After loading, bound changes may again adjust the check flags.
  minRule_ = maxRule_ = true;
}

void TZxCustomSpinEdit::SetDecimal(int decimal) {
  if (decimal == decimal_) return;
  decimal_ = decimal;
  Reapply();
}

void TZxCustomSpinEdit::SetValueType(TValueType type) {
  if (type == valueType_) return;
  valueType_ = type;
  Reapply();
  if (type == vtInt || type == vtHex) {
    // Integer types cannot step by fractions. The increment is rounded half to even (2.5 becomes
    // 2), and a result of 0 becomes 1, as 0.4 would.
    increment_ = static_cast<long double>(RoundToInteger(increment_));
    if (increment_ == 0) increment_ = 1;
  }
}

void TZxCustomSpinEdit::Step(long double by, bool up) {
  // A read-only field only beeps.
  if (isReadOnly()) {
    MessageBeep();
    return;
  }
  const std::string old = Text();
  // changing_ hides the text change from OnChange and is reset even when SetValue throws, before
  // the error goes on.
  changing_ = true;
  try {
    SetValue(GetValue() + by);
  } catch (...) {
    changing_ = false;
    throw;
  }
  changing_ = false;
  // The comparison ignores case. A hex field holding "ff" that is clamped back to 255 shows "FF"
  // and fires no OnChange.
  if (Lower(Text()) != Lower(old)) {
    setModified(true);
    TextChanged();
  }
  // The click events run after the value has been written.
  if (up && OnTopClick) OnTopClick();
  if (!up && OnBottomClick) OnBottomClick();
}

void TZxCustomSpinEdit::UpClick() { Step(increment_, true); }
void TZxCustomSpinEdit::DownClick() { Step(-increment_, false); }

bool TZxCustomSpinEdit::IsValidChar(char32_t c) const {
  // With the editor off, only control characters other than backspace (8) pass, so nothing can be
  // typed or erased.
  if (!editorEnabled_) return c < 32 && c != 8;
  if (c < 32) return true;
  if (c == '+' || c == '-' || (c >= '0' && c <= '9')) return true;
  const std::string current = Text();
  if (valueType_ == vtFloat) {
    const char separator = DecimalSeparator();
    // Either '.' or the locale's separator is allowed, but only while the text has no separator
    // yet; the key handler turns '.' into the separator.
    if ((c == '.' || c == static_cast<unsigned char>(separator)) && current.find(separator) == std::string::npos)
      return true;
    // One exponent mark at most; TextToFloat later checks where it stands.
    if ((c == 'e' || c == 'E') && current.find_first_of("eE") == std::string::npos) return true;
  }
  if (valueType_ == vtHex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return true;
  return false;
}

void TZxCustomSpinEdit::keyPressEvent(QKeyEvent* event) {
  // The arrow keys step the value instead of moving the cursor, only when ArrowKeys is on.
  if (ArrowKeys && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    forms::Guarded("", [&] { event->key() == Qt::Key_Up ? UpClick() : DownClick(); });
    event->accept();
    return;
  }
  // Paste and cut shortcuts go through the checked versions, never straight to QLineEdit.
  if (event->matches(QKeySequence::Paste)) {
    Paste();
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    Cut();
    return;
  }
  // With the editor off, deleting and undo/redo are swallowed so the text cannot be changed by
  // keys.
  if (!editorEnabled_ && (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Delete ||
                          event->matches(QKeySequence::DeleteEndOfWord) ||
                          event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::Undo) ||
                          event->matches(QKeySequence::Redo))) {
    return;
  }
  const QString typed = event->text();
  const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  // Delete types no character: X11 delivers it with the text U+007F, which is no character to check.
  const bool deleteKey = event->key() == Qt::Key_Delete || typed == QString(QChar(0x7f));
  // Control combinations and Delete go straight to QLineEdit without a character check.
  if (!typed.isEmpty() && !control && !deleteKey) {
    const char32_t c = typed.toUcs4().value(0);
    const bool backspace = event->key() == Qt::Key_Backspace;
    // Backspace is checked as character 8, which is refused only when the editor is off.
    if (backspace ? !IsValidChar(8) : !IsValidChar(c)) {
      MessageBeep();
      return;
    }
    if (c >= 32 && !backspace) {
      // The length counted is what would remain after the selection is replaced; a full field
      // drops the key silently.
      if (MaxLength > 0 && text().size() - selectedText().size() >= MaxLength) return;
      // This is reached only in float mode, because the check refuses '.' otherwise; a comma
      // locale then gets ',' inserted.
      if (c == '.') {
        insert(QString(QChar(DecimalSeparator())));
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TZxCustomSpinEdit::Paste() {
  // The same conditions that disable paste in the context menu.
  if (!editorEnabled_ || isReadOnly()) return;
  const long double previous = GetValue();
  QLineEdit::paste();
  long double ignored;
  // Pasted text is checked as a float for every value type. Text that does not parse is replaced
  // by the earlier value, written in the field's own format.
  if (!TextToFloat(Text(), DecimalSeparator(), ignored)) SetValue(previous);
}

void TZxCustomSpinEdit::Cut() {
  if (!editorEnabled_ || isReadOnly()) return;
  QLineEdit::cut();
}

void TZxCustomSpinEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The standard QLineEdit menu is reused; its paste and cut items are found by their object
  // names.
  QMenu* menu = createStandardContextMenu();
  const bool editable = editorEnabled_ && !isReadOnly();
  for (QAction* action : menu->actions()) {
    const QString name = action->objectName();
    if (name == "edit-paste" || name == "edit-cut") {
      // Qt's own connection is dropped, so the item runs only the checked Paste or Cut.
      QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
      const bool paste = name == "edit-paste";
      QObject::connect(action, &QAction::triggered, this, [this, paste] { paste ? Paste() : Cut(); });
      if (!editable) action->setEnabled(false);
    } else if (!editorEnabled_ && (name == "edit-delete" || name == "edit-undo" || name == "edit-redo")) {
      action->setEnabled(false);
    }
  }
  // popup returns at once, so the menu deletes itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TZxCustomSpinEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) return;  // the selection paste is a paste the field must check
  QLineEdit::mousePressEvent(event);
}

void TZxCustomSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The release is swallowed as well, matching the press.
  if (event->button() == Qt::MiddleButton) return;
  QLineEdit::mouseReleaseEvent(event);
}

void TZxCustomSpinEdit::focusInEvent(QFocusEvent* event) {
  focused_ = true;
  QLineEdit::focusInEvent(event);
  // Select-all is skipped when a left click brought focus, so the click can still place the
  // cursor.
  if (AutoSelect && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) selectAll();
  if (OnEnter && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    forms::Guarded("", [this] { OnEnter(); });
}

void TZxCustomSpinEdit::focusOutEvent(QFocusEvent* event) {
  // Switching windows or opening a menu does not leave the field.
  if (exiting_ || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
    QLineEdit::focusOutEvent(event);
    return;
  }
  exiting_ = true;
  bool failed = true;
  forms::Guarded("", [&] {
    // With CheckOnExit an out-of-range value throws ERangeError; without it the value is clamped
    // silently and reformatted.
    if (CheckOnExit) CheckValueRange(GetValue(), true);
    SetValue(CheckValue(GetValue()));
    failed = false;
  });
  exiting_ = false;
  if (failed) {
    // The field is not left: focus comes back with the text selected.
    QLineEdit::focusOutEvent(event);
    selectAll();
    // Focus is taken back only if the field can hold it.
    if (isEnabled() && isVisible()) setFocus(Qt::OtherFocusReason);
    return;
  }
  focused_ = false;
  QLineEdit::focusOutEvent(event);
  if (OnExit) forms::Guarded("", [this] { OnExit(); });
}

int TZxCustomSpinEdit::ButtonWidth() const {
  if (upDown_) return upDown_->width();
  if (buttonWindow_) return buttonWindow_->width();
  return 0;
}

void TZxCustomSpinEdit::SetButtonKind(TSpinButtonKind kind) {
  if (kind == buttonKind_) return;
  buttonKind_ = kind;
  RecreateButton();
}

// The old widget is deleted first. spinButton_ is a child of buttonWindow_, so it goes with it and
// only the pointer needs clearing.
void TZxCustomSpinEdit::RecreateButton() {
  delete upDown_;
  upDown_ = nullptr;
  delete buttonWindow_;
  buttonWindow_ = nullptr;
  spinButton_ = nullptr;
  if (buttonKind_ == bkStandard) {
    upDown_ = new TZxUpDown(this);
    // The arrow cursor keeps the edit's text cursor off the buttons.
    upDown_->setCursor(Qt::ArrowCursor);
    upDown_->OnClick = [this](int button) { UpDownClick(button); };
    upDown_->show();
  } else {
    buttonWindow_ = new QWidget(this);
    buttonWindow_->setCursor(Qt::ArrowCursor);
    spinButton_ = new TZxSpinButton(buttonWindow_);
    spinButton_->SetButtonStyle(buttonKind_ == bkClassic ? sbsClassic : sbsDefault);
    // Pressing the spin button moves focus into this edit.
    spinButton_->FocusControl = this;
    spinButton_->OnTopClick = [this] { UpClick(); };
    spinButton_->OnBottomClick = [this] { DownClick(); };
    buttonWindow_->show();
  }
  ResizeButton();
}

void TZxCustomSpinEdit::ResizeButton() {
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The button is no wider than 15 pixels, even in styles with wide scroll bars.
  const int w = std::min(scrollBar, 15);
  const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int used = 0;
  if (upDown_) {
    const int h = height() - 2 * frame;
    upDown_->setGeometry(rtl ? frame : width() - frame - w, frame, w, h);
    used = w;
  } else if (buttonWindow_) {
    const int h = height();
    // The classic kind is a narrow strip; the other kind is a square a little less than the
    // field's height. For h = 24 that is 21x21, holding a 20x20 spin button.
    QRect r = buttonKind_ == bkClassic ? QRect(width() - w - 2, 1, w, h - 3) : QRect(width() - h + 1, 1, h - 3, h - 3);
    if (rtl) r.moveLeft(1);
    buttonWindow_->setGeometry(r);
    spinButton_->setGeometry(1, 1, r.width() - 1, r.height() - 1);
    used = r.width();
  }
  // The text margin keeps typed text from running under the button, on whichever side it sits.
  setTextMargins(rtl ? used : 0, 0, rtl ? 0 : used, 0);
}

void TZxCustomSpinEdit::UpDownClick(int button) {
  // The tool buttons take no focus, so the edit takes it before stepping.
  if ((focusPolicy() & Qt::TabFocus) && isEnabled() && isVisible()) setFocus(Qt::OtherFocusReason);
  button == 0 ? UpClick() : DownClick();
}

int TZxCustomSpinEdit::MinHeight() const { return fontMetrics().height() + 4 * kBorderHeight + 1; }

void TZxCustomSpinEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // Too low a field is made as high as its text needs (which sizes it again).
  if (height() < MinHeight()) {
    // Resizing raises another resize event, and that one places the button.
    resize(width(), MinHeight());
    return;
  }
  ResizeButton();
}

void TZxCustomSpinEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange)
    ResizeButton();
}

QSize TZxCustomSpinEdit::sizeHint() const {
  QSize s = QLineEdit::sizeHint();
  // Wide enough for five digits plus the button, or half the QLineEdit hint if that is wider.
  s.setWidth(std::max(s.width() / 2, fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 24));
  return s;
}

QSize TZxCustomSpinEdit::minimumSizeHint() const {
  QSize s = QLineEdit::minimumSizeHint();
  s.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")) + 24);
  s.setHeight(std::max(s.height(), MinHeight()));
  return s;
}

// A new field shows 0 rather than empty text.
TZxSpinEdit::TZxSpinEdit(QWidget* parent) : TZxCustomSpinEdit(parent) { WriteText("0"); }

TZxSpinEdit::~TZxSpinEdit() = default;

long double TZxSpinEdit::GetValue() {
  const std::string text = Text();
  switch (ValueType()) {
    case vtFloat: {
      long double value;
      // Text that does not parse reads as MinValue, so an empty field counts as the lower bound.
      return TextToFloat(text, DecimalSeparator(), value) ? value : MinValue();
    }
    case vtHex: {
      long long value;
      // The field shows bare hex digits, so a '$' is added in front: "FF" reads as 255.
      return TextToInteger("$" + text, value) ? static_cast<long double>(value)
                                              : static_cast<long double>(RoundToInteger(MinValue()));
    }
    case vtInt:
    default: {
      long long value;
      return TextToInteger(text, value) ? static_cast<long double>(value)
                                        : static_cast<long double>(RoundToInteger(MinValue()));
    }
  }
}

void TZxSpinEdit::SetValue(long double value) {
  // The value is clamped before formatting, so the text never shows an out-of-range number.
  const long double v = CheckValue(value);
  switch (ValueType()) {
    case vtFloat:
      WriteText(FloatToFixedText(v, Decimal(), DecimalSeparator()));
      break;
    case vtHex:
      WriteText(IntegerText(v, true));
      break;
    case vtInt:
    default:
      WriteText(IntegerText(v, false));
      break;
  }
}

TZxSpinEdit* MakeSpinEdit(QWidget* parent, TValueType type, long double minValue, long double maxValue,
                          long double increment, long double value, int decimals) {
  auto* edit = new TZxSpinEdit(parent);
  // The up-down kind is chosen before the bounds, so the field is sized with its final button.
  edit->SetButtonKind(bkStandard);
  edit->BeginLoading();
  // Max is set before min, then the type, which rounds the increment. The value comes last, so it
  // is clamped by the final bounds and formatted with the final type and decimals.
  edit->SetMaxValue(maxValue);
  edit->SetMinValue(minValue);
  edit->SetValueType(type);
  edit->SetDecimal(decimals);
  edit->SetIncrement(increment);
  edit->SetValue(value);
  // Ending the load turns the check rules back on.
  edit->Loaded();
  return edit;
}

}  // namespace controls
