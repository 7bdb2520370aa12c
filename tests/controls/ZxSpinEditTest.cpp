// The spin edit driven as a user drives it (typed keys, leaving the field, the buttons, paste) and its
// conversions of text and value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "controls/ZxBeep.h"
#include "controls/ZxSpinEdit.h"
#include "platform/forms/Guard.h"
#include "tests/controls/OffscreenApplication.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;
using controlstest::PumpUntil;

// Presses, then releases, the same key; the text comes before the modifiers here, unlike the
// helper in UserInput.h.
void Key(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

void Type(QWidget* w, const std::string& text) {
  for (char c : text) {
    int key = Qt::Key_unknown;
    // Digits, letters and the three punctuation marks map to their key codes, so '7' gives
    // Qt::Key_0 + 7, which is Qt::Key_7; any other character goes as Qt::Key_unknown but still
    // carries its text.
    if (c >= '0' && c <= '9') key = Qt::Key_0 + (c - '0');
    else if (c >= 'a' && c <= 'z') key = Qt::Key_A + (c - 'a');
    else if (c >= 'A' && c <= 'Z') key = Qt::Key_A + (c - 'A');
    else if (c == '.') key = Qt::Key_Period;
    else if (c == ',') key = Qt::Key_Comma;
    else if (c == '-') key = Qt::Key_Minus;
    Key(w, key, QString(QChar(c)));
  }
}

// A window with the field and a second field to move the focus to.
class SpinEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    // Sets the decimal separator to ',' for every test, so float texts read "2,500"; TearDown puts
    // '.' back.
    SetDecimalSeparator(',');
    // Beeps and error messages are counted in the fixture, so tests can check refusals without
    // sound or dialogs.
    SetMessageBeepHook([this] { ++beeps; });
    forms::SetErrorReporter([this](const std::string&, const std::string& text) { errors.push_back(text); });
    window = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(window.get());
    edit = new TZxSpinEdit(window.get());
    edit->SetButtonKind(bkStandard);
    other = new QLineEdit(window.get());
    ok = new QPushButton("OK", window.get());
    // The default button is what Return should press in the Enter test.
    ok->setDefault(true);
    layout->addWidget(edit);
    layout->addWidget(other);
    layout->addWidget(ok);
    window->show();
    window->activateWindow();
    // The tests wait for the dialog to become active, because focus changes only take effect in an
    // active window.
    PumpUntil([&] { return window->isActiveWindow(); });
    // OnChange is hooked last, so nothing done while building the window counts as a change.
    edit->OnChange = [this] { ++changes; };
  }
  void TearDown() override {
    // The window goes first, while the hooks, which capture this, are still the fixture's.
    window.reset();
    SetMessageBeepHook(nullptr);
    forms::SetErrorReporter(nullptr);
    SetDecimalSeparator('.');
  }
  // Sets maximum, then minimum, then value between BeginLoading and Loaded; the tests check the
  // field as it stands after Loaded.
  void Bounds(long double lo, long double hi, long double value) {
    edit->BeginLoading();
    edit->SetMaxValue(hi);
    edit->SetMinValue(lo);
    edit->SetValue(value);
    edit->Loaded();
  }
  void Enter() {
    edit->setFocus(Qt::TabFocusReason);
    // Focus arrives through events, so this waits until the field really has it.
    PumpUntil([&] { return edit->hasFocus(); });
  }
  void Leave() {
    // Moving the focus to the other field is what makes the spin edit run its leaving checks;
    // processEvents lets them finish.
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  void Retype(const std::string& text) {
    Enter();
    edit->selectAll();
    // With everything selected, one Backspace empties the field before the new text is typed, so
    // Retype("25") leaves exactly "25".
    Key(edit, Qt::Key_Backspace, QString(QChar(8)));
    Type(edit, text);
  }
  std::string Text() const { return edit->text().toStdString(); }

  std::unique_ptr<QDialog> window;
  TZxSpinEdit* edit = nullptr;
  QLineEdit* other = nullptr;
  QPushButton* ok = nullptr;
  int beeps = 0;
  int changes = 0;
  std::vector<std::string> errors;
};

TEST_F(SpinEditTest, TypedTextReadsAsTypedAndIsClampedOnlyWhenTheFieldIsLeft) {
  Bounds(1, 18, 7);
  Retype("25");
  EXPECT_EQ(Text(), "25");
  // While the field has focus, 25 stays unclamped in both the text and GetValue; only leaving
  // clamps it to the maximum 18.
  EXPECT_EQ(edit->GetValue(), 25);
  Leave();
  EXPECT_EQ(Text(), "18");
  // At the bound a step changes nothing and tells nobody.
  changes = 0;
  // At the maximum, UpClick changes nothing and fires no OnChange; the DownClick after it fires
  // exactly once and marks the field modified.
  edit->UpClick();
  EXPECT_EQ(Text(), "18");
  EXPECT_EQ(changes, 0);
  edit->DownClick();
  EXPECT_EQ(Text(), "17");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(edit->isModified());
}

TEST_F(SpinEditTest, AnEmptiedFieldReadsTheMinimumAndShowsItOnLeaving) {
  Bounds(30, 250, 120);
  Retype("");
  EXPECT_EQ(Text(), "");
  // An empty text reads as the minimum, here 30, without the text being rewritten until the field
  // is left.
  EXPECT_EQ(edit->GetValue(), 30);
  Leave();
  EXPECT_EQ(Text(), "30");
  // A loaded field with bounds 7..200 starts at its minimum, and "300" leaves as "200".
  Bounds(7, 200, 20);
  EXPECT_EQ(Text(), "20");
  Retype("300");
  Leave();
  EXPECT_EQ(Text(), "200");
}

TEST_F(SpinEditTest, FloatFieldsUseTheLocaleSeparator) {
  edit->SetValueType(vtFloat);
  edit->SetDecimal(3);
  Bounds(0, 10000, 0.001L);
  EXPECT_EQ(Text(), "0,001");
  edit->SetValue(2.5L);
  EXPECT_EQ(Text(), "2,500");
  Retype("12.");
  // Typing '.' inserts the locale separator, so "12." shows as "12,".
  EXPECT_EQ(Text(), "12,");  // "." types the separator
  beeps = 0;
  Type(edit, ".");
  Type(edit, ",");
  EXPECT_EQ(beeps, 2);  // a second separator is refused
  Type(edit, "25");
  EXPECT_DOUBLE_EQ(static_cast<double>(edit->GetValue()), 12.25);
  QApplication::clipboard()->setText("abc");
  // A paste of "abc" gives no number, so the field shows the earlier value again, formatted to
  // three decimals as "12,250".
  Key(edit, Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(Text(), "12,250");  // the paste left no number: the value before it comes back
  QApplication::clipboard()->setText("7,5");
  edit->selectAll();
  Key(edit, Qt::Key_V, "\x16", Qt::ControlModifier);
  // A valid pasted number stays as pasted, "7,5", without being reformatted to three decimals.
  EXPECT_EQ(Text(), "7,5");
  beeps = 0;
  Type(edit, "x");
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(Text(), "7,5");
}

TEST_F(SpinEditTest, ValuesBecomeTextsByType) {
  struct Case {
    TValueType type;
    long double value;
    const char* text;
  } cases[] = {
      {vtInt, 2.5L, "2"},   {vtInt, 3.5L, "4"},     {vtInt, -2.5L, "-2"}, {vtInt, 7, "7"},
      {vtHex, 255, "FF"},   {vtHex, 10.5L, "A"},    {vtHex, 0, "0"},      {vtFloat, 1.0L / 3, "0,33"},
      {vtFloat, -0.001L, "0,00"}, {vtFloat, 1234567.125L, "1234567,13"},
  };
  for (const Case& c : cases) {
    edit->SetValueType(c.type);
    edit->SetValue(c.value);
    EXPECT_EQ(Text(), c.text) << static_cast<double>(c.value);
  }
  edit->SetValueType(vtInt);
  edit->setText("7");
  EXPECT_EQ(edit->AsInteger(), 7);
  // Even under vtInt, a '$' prefix reads as hexadecimal: $1F is 31.
  edit->setText("$1F");
  EXPECT_EQ(edit->GetValue(), 31);
  edit->setText("31");
  // Changing the type keeps the text and reads it again: "31" as hexadecimal is 3 * 16 + 1 = 49.
  edit->SetValueType(vtHex);
  EXPECT_EQ(Text(), "31");  // the old text re-read under the new type: hexadecimal 31
  EXPECT_EQ(edit->GetValue(), 49);
  edit->setText("ff");
  EXPECT_EQ(edit->GetValue(), 255);
}

TEST_F(SpinEditTest, TextConversions) {
  struct FloatCase {
    const char* text;
    bool ok;
    double value;
  } floats[] = {{" 1,5 ", true, 1.5}, {"1,5e2", true, 150},  {"-,5", true, -0.5}, {"+3", true, 3},
                {"1.5", false, 0},    {"", false, 0},        {"+", false, 0},     {"e5", false, 0},
                {"1e", false, 0},     {"1,2,3", false, 0},   {"inf", false, 0},   {"5,", true, 5}};
  for (const FloatCase& c : floats) {
    // The value is preset to -99, so a success that leaves v untouched shows up as -99.
    long double v = -99;
    EXPECT_EQ(TextToFloat(c.text, ',', v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(static_cast<double>(v), c.value) << c.text;
    }
  }
  struct IntCase {
    const char* text;
    bool ok;
    long long value;
  } ints[] = {{"12", true, 12},           {" 12", true, 12},     {"12 ", false, 0},   {"$1F", true, 31},
              {"0x10", true, 16},         {"-7", true, -7},      {"2147483648", false, 0},
              {"-2147483648", true, -2147483648LL},              {"$FFFFFFFF", true, -1}, {"", false, 0},
              {"1,5", false, 0}};
  for (const IntCase& c : ints) {
    long long v = -99;
    EXPECT_EQ(TextToInteger(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(FloatToFixedText(0.001L, 3, ','), "0,001");
  EXPECT_EQ(FloatToFixedText(2.5L, 3, '.'), "2.500");
  // 15 significant digits at most.
  EXPECT_EQ(FloatToFixedText(0.1234567890123456789L, 18, '.'), "0.123456789012346000");
  // A value as large as 1e20 comes out in exponent form instead of fixed form.
  EXPECT_EQ(FloatToFixedText(1e20L, 2, '.').find('E') != std::string::npos, true);
}

TEST_F(SpinEditTest, BoundsOfZeroDoNotClampUntilOneIsSet) {
  edit->SetValue(-5);
  EXPECT_EQ(Text(), "-5");
  // While both bounds are 0, there is no clamping and CheckMinValue is false; setting a maximum of
  // 10 turns on both checks and clamps -5 to the minimum 0.
  EXPECT_FALSE(edit->CheckMinValue());
  edit->SetMaxValue(10);
  EXPECT_TRUE(edit->CheckMinValue());
  EXPECT_TRUE(edit->CheckMaxValue());
  EXPECT_EQ(Text(), "0");  // the minimum 0 is enforced from now on
  edit->SetValue(8);
  edit->SetMaxValue(5);
  EXPECT_EQ(Text(), "5");  // a lower maximum rewrites the text at once
  // A maximum set back to 0, with the minimum still 0, turns clamping off again.
  edit->SetMaxValue(0);
  EXPECT_FALSE(edit->CheckMinValue());
  EXPECT_FALSE(edit->CheckMaxValue());
  edit->SetValue(-5);
  EXPECT_EQ(Text(), "-5");
  // With the minimum above the maximum, a value below both yields the minimum.
  edit->SetMaxValue(3);
  edit->SetMinValue(6);
  // With the minimum 6 above the maximum 3, 1 yields the minimum and 9 yields the maximum.
  EXPECT_EQ(edit->CheckValue(1), 6);
  EXPECT_EQ(edit->CheckValue(9), 3);
}

TEST_F(SpinEditTest, IntegerTypesRoundTheIncrement) {
  edit->SetValueType(vtFloat);
  edit->SetIncrement(0.1L);
  edit->SetValueType(vtInt);
  // An increment of 0.1 under an integer type becomes 1, not 0, and 2.6 rounds to 3.
  EXPECT_EQ(edit->Increment(), 1);
  edit->SetValueType(vtFloat);
  edit->SetIncrement(2.6L);
  edit->SetValueType(vtHex);
  EXPECT_EQ(edit->Increment(), 3);
}

TEST_F(SpinEditTest, KeysStepAndAnEditorThatIsOffTakesNoTyping) {
  Bounds(0, 127, 5);
  Enter();
  Key(edit, Qt::Key_Up);
  EXPECT_EQ(Text(), "6");
  Key(edit, Qt::Key_Down);
  Key(edit, Qt::Key_Down);
  EXPECT_EQ(Text(), "4");
  edit->SetEditorEnabled(false);
  edit->setCursorPosition(1);
  beeps = 0;
  // With the editor off, '9' and Backspace are each refused with a beep (two in all), Delete is
  // refused without one, and the text stays "4"; Up still steps.
  Type(edit, "9");
  Key(edit, Qt::Key_Backspace, QString(QChar(8)));
  Key(edit, Qt::Key_Delete, QString(QChar(0x7f)));  // as X11 delivers it
  EXPECT_EQ(Text(), "4");
  EXPECT_EQ(beeps, 2);
  Key(edit, Qt::Key_Up);
  EXPECT_EQ(Text(), "5");
  // A read-only field beeps at a step and keeps its value.
  edit->setReadOnly(true);
  beeps = 0;
  // A read-only field refuses a step with a beep and keeps its value.
  edit->UpClick();
  EXPECT_EQ(Text(), "5");
  EXPECT_EQ(beeps, 1);
}

// Delete types no character: with the text U+007F that X11 gives it, and without, it takes the character
// after the cursor and never beeps.
TEST_F(SpinEditTest, DeleteTakesTheNextCharacterWithoutABeep) {
  const struct {
    TValueType type;
    const char* text;
    QString keyText;
    const char* after;
  } cases[] = {{vtInt, "123", QString(QChar(0x7f)), "523"},
               {vtInt, "123", QString(), "523"},
               {vtFloat, "1,50", QString(QChar(0x7f)), "5,50"},
               {vtHex, "AF", QString(QChar(0x7f)), "5F"}};
  Enter();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    edit->SetValueType(c.type);
    edit->setText(c.text);
    edit->deselect();
    edit->setCursorPosition(0);
    beeps = 0;
    // With the cursor at 0, Delete removes the first character and '5' takes its place: "123"
    // becomes "23" and then "523".
    Key(edit, Qt::Key_Delete, c.keyText);
    Type(edit, "5");
    EXPECT_EQ(Text(), c.after);
    EXPECT_EQ(beeps, 0);
  }
}

// A field is never lower than its text needs: the font's height, four borders and one pixel.
TEST_F(SpinEditTest, AFieldTooLowTakesItsMinimumHeight) {
  const int minimum = QFontMetrics(edit->font()).height() + 4 + 1;
  EXPECT_EQ(edit->MinHeight(), minimum);
  // Qt's own minimum height is cleared, so any clamping seen here comes from the spin edit.
  edit->setMinimumHeight(0);
  edit->resize(80, 5);
  EXPECT_EQ(edit->height(), minimum);
  edit->resize(80, minimum + 10);
  EXPECT_EQ(edit->height(), minimum + 10);
  QFont big = edit->font();
  big.setPixelSize(40);
  edit->setFont(big);
  edit->resize(80, 6);
  // At a 40-pixel font the minimum follows the new font: its height plus 5.
  EXPECT_EQ(edit->height(), QFontMetrics(big).height() + 5);
}

TEST_F(SpinEditTest, EnterPressesTheDialogsDefaultButtonWithoutChangingTheField) {
  Bounds(1, 32, 4);
  int pressed = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
  Enter();
  // Return presses the default OK button once and leaves "4" as it was.
  Key(edit, Qt::Key_Return, "\r");
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(Text(), "4");
}

TEST_F(SpinEditTest, TheUpDownButtonsStepAndTakeTheFocus) {
  Bounds(0, 200, 0);
  edit->SetIncrement(5);
  // Focus is moved away first, so the test can show that a button click pulls it back.
  Leave();
  ASSERT_NE(edit->UpDown(), nullptr);
  changes = 0;
  int tops = 0;
  edit->OnTopClick = [&] { ++tops; };
  edit->UpDown()->Up->click();
  EXPECT_EQ(Text(), "5");
  EXPECT_EQ(tops, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(edit->hasFocus());
  edit->UpDown()->Down->click();
  // The first Down gives 0 and the second would give -5, which the minimum 0 holds at 0.
  edit->UpDown()->Down->click();
  EXPECT_EQ(Text(), "0");
  // The buttons sit inside the field, at its right edge, beside the text.
  const QRect r = edit->UpDown()->geometry();
  EXPECT_LE(r.right(), edit->width());
  EXPECT_LE(r.width(), 15);
  // The right text margin is at least the buttons' width, so the text never runs under them.
  EXPECT_GE(edit->textMargins().right(), r.width());
}

TEST_F(SpinEditTest, LeavingWithTheCheckOnExitRefusesAndKeepsTheFocus) {
  Bounds(7, 200, 20);
  edit->CheckOnExit = true;
  Retype("300");
  Leave();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Value must be between 7 and 200");
  EXPECT_EQ(Text(), "300");
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->selectedText(), "300");
}

TEST_F(SpinEditTest, TheDiagonalButtonStepsAtOnceThenRepeatsWhileThePressedHalfIsHeld) {
  edit->SetButtonKind(bkDiagonal);
  Bounds(0, 1000, 10);
  edit->resize(100, 24);
  QApplication::processEvents();
  TZxSpinButton* button = edit->SpinButton();
  ASSERT_NE(button, nullptr);
  const int w = button->width(), h = button->height();
  // The diagonal button splits at its diagonal: the upper-left corner is the top half and the
  // lower-right corner is the bottom half.
  EXPECT_EQ(button->HalfAt(1, 1), sbTopDown);
  EXPECT_EQ(button->HalfAt(w - 2, h - 2), sbBottomDown);
  const QPointF top(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, top, button->mapToGlobal(top), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  // A press steps at once, 10 to 11; the timer waits 400 ms before the first repeat and then
  // repeats every 100 ms.
  EXPECT_EQ(Text(), "11");
  EXPECT_EQ(button->Down(), sbTopDown);
  ASSERT_NE(button->RepeatTimer(), nullptr);
  EXPECT_EQ(button->RepeatTimer()->interval(), 400);
  ASSERT_TRUE(PumpUntil([&] { return Text() == "12"; }));
  EXPECT_EQ(button->RepeatTimer()->interval(), 100);
  // Off the pressed half nothing repeats.
  const QPointF bottom(w - 2, h - 2);
  QMouseEvent move(QEvent::MouseMove, bottom, button->mapToGlobal(bottom), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(button, &move);
  // Moving off the pressed half clears Down, and waiting 350 ms, long enough for several 100 ms
  // repeats, leaves the text unchanged.
  EXPECT_EQ(button->Down(), sbNotDown);
  const std::string held = Text();
  QTimer wait;
  bool waited = false;
  QTimer::singleShot(350, [&] { waited = true; });
  PumpUntil([&] { return waited; });
  EXPECT_EQ(Text(), held);
  QMouseEvent release(QEvent::MouseButtonRelease, bottom, button->mapToGlobal(bottom), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button, &release);
  // The lower half steps down.
  QMouseEvent pressLow(QEvent::MouseButtonPress, bottom, button->mapToGlobal(bottom), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
  QApplication::sendEvent(button, &pressLow);
  // A press on the lower half steps down by one from the held value.
  EXPECT_EQ(edit->GetValue(), std::stold(held) - 1);
  QMouseEvent releaseLow(QEvent::MouseButtonRelease, bottom, button->mapToGlobal(bottom), Qt::LeftButton,
                         Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button, &releaseLow);
  EXPECT_EQ(button->Down(), sbNotDown);
}

// The spin button's arrows: built-in ones until glyphs of the user's own are given; a glyph is centred on its
// quarter of the diagonal button (moved by one towards the middle) and drawn without its bottom-left colour.
TEST_F(SpinEditTest, TheSpinButtonDrawsItsGlyphs) {
  TZxSpinButton button(nullptr);
  button.resize(20, 20);
  auto extent = [&](QRgb colour) {
    const QImage image = button.grab().toImage();
    QRect r;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) r |= QRect(x, y, 1, 1);
    return r;
  };
  // Built in: black arrows in the upper-left and lower-right quarters.
  const QRect arrows = extent(qRgb(0, 0, 0));
  ASSERT_FALSE(arrows.isEmpty());
  EXPECT_LT(arrows.top(), 10);
  EXPECT_GT(arrows.bottom(), 10);
  // The user's up glyph: 4 by 4 red, its bottom-left pixel green and so see-through.
  QImage up(4, 4, QImage::Format_RGB32);
  up.fill(qRgb(255, 0, 0));
  up.setPixel(0, 3, qRgb(0, 255, 0));
  button.SetUpGlyph(up);
  // The up glyph sits in the upper-left quarter at round(20 / 4 - 4 / 2) + 1 = 4; its bottom-left
  // colour, green, is drawn as see-through.
  EXPECT_EQ(extent(qRgb(255, 0, 0)), QRect(4, 4, 4, 4));  // round(20 / 4 - 4 / 2) + 1
  EXPECT_TRUE(extent(qRgb(0, 255, 0)).isEmpty());
  // Its down glyph in the classic style: centred across, in the lower half.
  QImage down(7, 4, QImage::Format_RGB32);
  down.fill(qRgb(0, 0, 255));
  down.setPixel(0, 3, qRgb(255, 255, 255));
  button.SetButtonStyle(sbsClassic);
  button.SetDownGlyph(down);
  const QRect blue = extent(qRgb(0, 0, 255));
  // In the classic style the down glyph is centred across: (20 - 7) / 2 = 6.
  EXPECT_EQ(blue.left(), (20 - 7) / 2);
  EXPECT_EQ(blue.width(), 7);
  EXPECT_GE(blue.top(), 10);
  EXPECT_EQ(button.UpGlyph(), up);
}

}  // namespace
