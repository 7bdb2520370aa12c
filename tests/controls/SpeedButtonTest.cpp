// The speed button and its glyph painter: the glyph strip and its images per state, the layout rules, the
// mouse (a release on the bottom row, outside, held with the repeat timer), groups, the flat look, the
// drop-down menu's place and the click made by code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include "controls/ZxSpeedButton.h"
#include "platform/forms/SysColors.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;
using forms::TColor;

// A strip of n glyphs of size x size: glyph k is filled with colours[k], its top-left pixel fuchsia.
forms::TBitmap Strip(int n, int size, const std::vector<QRgb>& colours, int height = -1) {
  if (height < 0) height = size;
  QImage image(n * size, height, QImage::Format_RGB32);
  for (int k = 0; k < n; ++k)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < size; ++x) image.setPixel(k * size + x, y, colours[size_t(k) % colours.size()]);
  for (int k = 0; k < n; ++k) image.setPixel(k * size, 0, qRgb(255, 0, 255));
  image.setPixel(0, height - 1, qRgb(255, 0, 255));  // the bottom-left pixel names the transparent colour
  forms::TBitmap b;
  b.SetImage(image);
  return b;
}

const QRgb kGlyphRed = qRgb(200, 0, 0), kGlyphGreen = qRgb(0, 200, 0), kGlyphBlue = qRgb(0, 0, 200);

class SpeedButtonTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
};

TEST_F(SpeedButtonTest, TheStripsShapeGivesTheNumberOfGlyphs) {
  struct Case {
    int width, height, before, after;
  } cases[] = {{48, 16, 1, 3}, {96, 16, 1, 1}, {40, 16, 2, 2}, {80, 16, 1, 5}, {16, 16, 4, 1}};
  for (const Case& c : cases) {
    TZxButtonGlyph glyph;
    glyph.SetNumGlyphs(c.before);
    QImage image(c.width, c.height, QImage::Format_RGB32);
    image.fill(kGlyphRed);
    forms::TBitmap b;
    b.SetImage(image);
    glyph.SetGlyph(b);
    EXPECT_EQ(glyph.NumGlyphs(), c.after) << c.width << "x" << c.height;
  }
}

TEST_F(SpeedButtonTest, StatesTakeTheirColumnOrTheUpImage) {
  TZxButtonGlyph one;
  one.SetGlyph(Strip(1, 16, {kGlyphRed}));
  const int up = one.CreateButtonGlyph(rbsUp);
  EXPECT_EQ(one.CreateButtonGlyph(rbsDown), up);
  const QImage disabled = one.GlyphList()->Image(one.CreateButtonGlyph(rbsDisabled));
  // A red glyph has no black outline: the disabled look is the bare face, all see-through.
  EXPECT_EQ(qAlpha(disabled.pixel(5, 5)), 0);
  // The transparent colour (bottom-left pixel, fuchsia) is see-through in the up image.
  EXPECT_EQ(qAlpha(one.GlyphList()->Image(up).pixel(0, 0)), 0);
  EXPECT_EQ(one.GlyphList()->Image(up).pixel(5, 5) & 0xFFFFFF, kGlyphRed & 0xFFFFFF);

  TZxButtonGlyph two;
  two.SetGlyph(Strip(2, 16, {kGlyphRed, kGlyphGreen}));
  const int twoUp = two.CreateButtonGlyph(rbsUp);
  EXPECT_EQ(two.CreateButtonGlyph(rbsDown), twoUp);
  const int twoDisabled = two.CreateButtonGlyph(rbsDisabled);
  EXPECT_EQ(two.GlyphList()->Image(twoDisabled).pixel(5, 5) & 0xFFFFFF, kGlyphGreen & 0xFFFFFF);

  TZxButtonGlyph three;
  three.SetGlyph(Strip(3, 16, {kGlyphRed, kGlyphGreen, kGlyphBlue}));
  const int threeUp = three.CreateButtonGlyph(rbsUp);
  EXPECT_NE(three.CreateButtonGlyph(rbsDown), threeUp);
  EXPECT_EQ(three.GlyphList()->Image(three.CreateButtonGlyph(rbsDown)).pixel(5, 5) & 0xFFFFFF, kGlyphBlue & 0xFFFFFF);
  // Exclusive is the fourth column, missing here: the first.
  EXPECT_EQ(three.GlyphList()->Image(three.CreateButtonGlyph(rbsExclusive)).pixel(5, 5) & 0xFFFFFF,
            kGlyphRed & 0xFFFFFF);
  // Inactive with fewer than 5 glyphs: the first column in grey, (77 R + 150 G + 29 B) >> 8.
  const int grey = (77 * 200) >> 8;
  EXPECT_EQ(three.GlyphList()->Image(three.CreateButtonGlyph(rbsInactive)).pixel(5, 5) & 0xFFFFFF,
            qRgb(grey, grey, grey) & 0xFFFFFF);
}

TEST_F(SpeedButtonTest, DisabledLookOfOneGlyphIsEmbossedFromItsBlackPixels) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(qRgb(255, 0, 255));
  image.setPixel(2, 2, qRgb(0, 0, 0));
  forms::TBitmap b;
  b.SetImage(image);
  TZxButtonGlyph glyph;
  glyph.SetGlyph(b);
  const int index = glyph.CreateButtonGlyph(rbsDisabled);
  const QImage d = glyph.GlyphList()->Image(index);
  EXPECT_EQ(d.pixel(2, 2) & 0xFFFFFF, forms::ColorToQRgb(forms::clBtnShadow) & 0xFFFFFF);
  EXPECT_EQ(d.pixel(3, 3) & 0xFFFFFF, forms::ColorToQRgb(forms::clBtnHighlight) & 0xFFFFFF);
  EXPECT_EQ(qAlpha(d.pixel(5, 5)), 0);
}

TEST_F(SpeedButtonTest, GlyphsOfOneSizeShareAListWhichGoesWithTheLastOfThem) {
  {
    TZxButtonGlyph a, b, c;
    a.SetGlyph(Strip(1, 16, {kGlyphRed}));
    b.SetGlyph(Strip(1, 16, {kGlyphGreen}));
    c.SetGlyph(Strip(1, 12, {kGlyphBlue}));
    a.CreateButtonGlyph(rbsUp);
    b.CreateButtonGlyph(rbsUp);
    c.CreateButtonGlyph(rbsUp);
    EXPECT_EQ(a.GlyphList(), b.GlyphList());
    EXPECT_NE(a.GlyphList(), c.GlyphList());
    EXPECT_EQ(GlyphCache()->ListCount(), 2);
    EXPECT_EQ(a.GlyphList()->UsedCount(), 2);
    a.Invalidate();
    // The freed slot is reused before the list grows.
    const int count = b.GlyphList()->Count();
    a.CreateButtonGlyph(rbsUp);
    EXPECT_EQ(b.GlyphList()->Count(), count);
  }
  EXPECT_EQ(GlyphCache(), nullptr);
}

struct LayoutCase {
  int clientWidth, glyph, margin, spacing;
  std::string caption;
  int glyphX, textX;
};

TEST_F(SpeedButtonTest, LayoutAlongTheAxis) {
  QImage canvas(100, 100, QImage::Format_RGB32);
  QPainter painter(&canvas);
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  TZxButtonGlyph glyph;
  glyph.SetGlyph(Strip(1, 16, {kGlyphRed}));
  // No caption, margin and spacing -1: the spacing becomes 0 first, so margin = 25 / 2 - 16 / 2 = 4.
  std::string caption;
  auto l = glyph.CalcButtonLayout(painter, {0, 0, 25, 25}, caption, blGlyphLeft, -1, -1, false, 0);
  EXPECT_EQ(l.glyphPos.x, 4);
  EXPECT_EQ(l.glyphPos.y, 25 / 2 - 8);
  // A given margin and spacing: glyph at the margin, text after glyph and spacing.
  caption = "Ab";
  l = glyph.CalcButtonLayout(painter, {10, 20, 110, 45}, caption, blGlyphLeft, 3, 2, false, 0);
  EXPECT_EQ(l.glyphPos.x, 10 + 3);
  EXPECT_EQ(l.textBounds.left, 10 + 3 + 16 + 2);
  // Glyph right: the glyph's right edge at the client's less the margin, the text before it.
  l = glyph.CalcButtonLayout(painter, {0, 0, 100, 25}, caption, blGlyphRight, 3, 2, false, 0);
  EXPECT_EQ(l.glyphPos.x, 100 - 3 - 16);
  EXPECT_EQ(l.textBounds.right, 100 - 3 - 16 - 2);
  // Margin and spacing -1 with a caption: (extent - glyph - text) / 3 each.
  l = glyph.CalcButtonLayout(painter, {0, 0, 100, 25}, caption, blGlyphLeft, -1, -1, false, 0);
  const int tw = l.textBounds.Width();
  EXPECT_EQ(l.glyphPos.x, (100 - 16 - tw) / 3);
  EXPECT_EQ(l.textBounds.left, (100 - 16 - tw) / 3 * 2 + 16);
  // Glyph top, margin -1, spacing given: margin = height / 2 - (glyph + spacing + text) / 2.
  l = glyph.CalcButtonLayout(painter, {0, 0, 40, 60}, caption, blGlyphTop, -1, 1, false, 0);
  const int th = l.textBounds.Height();
  EXPECT_EQ(l.glyphPos.y, 60 / 2 - (16 + 1 + th) / 2);
  EXPECT_EQ(l.textBounds.top, l.glyphPos.y + 16 + 1);
  EXPECT_EQ(l.glyphPos.x, 40 / 2 - 16 / 2);
  // A long caption is shortened to the room with "...".
  caption = "A very long caption indeed";
  l = glyph.CalcButtonLayout(painter, {0, 0, 60, 25}, caption, blGlyphLeft, 0, 0, false, 0);
  EXPECT_NE(caption.find("..."), std::string::npos);
  EXPECT_LE(l.textBounds.Width(), 60 - 16);
}

TEST_F(SpeedButtonTest, PropertyRangesAndTheLatch) {
  TZxSpeedButton b;
  EXPECT_EQ(b.width(), 25);
  EXPECT_EQ(b.height(), 25);
  b.SetMargin(-2);
  EXPECT_EQ(b.Margin(), -1);
  b.SetMargin(3);
  b.SetMargin(-2);
  EXPECT_EQ(b.Margin(), 3);
  b.SetNumGlyphs(7);
  EXPECT_EQ(b.NumGlyphs(), 5);
  b.SetDown(true);
  EXPECT_FALSE(b.Down());  // no group
  b.SetGroupIndex(1);
  b.SetDown(true);
  EXPECT_TRUE(b.Down());
  EXPECT_EQ(b.FState(), rbsExclusive);
  b.SetDown(false);
  EXPECT_TRUE(b.Down());  // AllowAllUp off
  b.SetAllowAllUp(true);
  b.SetDown(false);
  EXPECT_FALSE(b.Down());
}

TEST_F(SpeedButtonTest, AReleaseOnTheBottomRowClicksOneAtTheRightEdgeDoesNot) {
  QWidget form;
  TZxSpeedButton b(&form);
  b.setGeometry(0, 0, 25, 25);
  int clicks = 0;
  b.OnClick = [&](TZxSpeedButton*) { ++clicks; };
  controlstest::Press(&b, {5, 5});
  EXPECT_EQ(b.FState(), rbsDown);
  EXPECT_TRUE(b.Dragging());
  controlstest::Release(&b, {5, 25});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.FState(), rbsUp);
  controlstest::Press(&b, {5, 5});
  controlstest::MoveTo(&b, {25, 5});
  EXPECT_EQ(b.FState(), rbsUp);  // dragged outside
  controlstest::MoveTo(&b, {24, 5});
  EXPECT_EQ(b.FState(), rbsDown);
  controlstest::Release(&b, {25, 5});
  EXPECT_EQ(clicks, 1);
  // The right button does not click.
  controlstest::Click(&b, {5, 5}, Qt::RightButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(SpeedButtonTest, HeldDownTheButtonRepeatsItsClickUntilReleased) {
  QWidget form;
  TZxSpeedButton b(&form);
  b.SetAllowTimer(true);
  b.SetInitPause(40);
  b.SetRepeatInterval(5);
  int clicks = 0;
  b.OnClick = [&](TZxSpeedButton*) { ++clicks; };
  controlstest::Press(&b, {5, 5});
  ASSERT_NE(b.RepeatTimer(), nullptr);
  EXPECT_EQ(b.RepeatTimer()->interval(), 40);
  EXPECT_TRUE(controlstest::PumpUntil([&] { return clicks >= 4; }));
  EXPECT_EQ(b.RepeatTimer()->interval(), 5);  // after the first pause, the repeat interval
  controlstest::Release(&b, {5, 5});
  const int held = clicks;
  EXPECT_FALSE(b.RepeatTimer()->isActive());
  EXPECT_EQ(held >= 5, true);  // the repeats and the release's own click
  // Dragged outside, the button is up and the timer clicks no more.
  clicks = 0;
  controlstest::Press(&b, {5, 5});
  controlstest::MoveTo(&b, {40, 5});
  QTimer::singleShot(80, [] {});
  controlstest::PumpUntil([&] { return b.RepeatTimer()->interval() == 5; });
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);
  controlstest::Release(&b, {40, 5});
  EXPECT_EQ(clicks, 0);
  b.SetAllowTimer(false);
  EXPECT_EQ(b.RepeatTimer(), nullptr);
}

TEST_F(SpeedButtonTest, PressingTheSecondButtonOfAGroupReleasesTheFirst) {
  QWidget form;
  TZxSpeedButton a(&form), b(&form), other(&form);
  a.SetGroupIndex(2);
  b.SetGroupIndex(2);
  other.SetGroupIndex(3);
  other.SetDown(true);
  a.SetDown(true);
  b.SetAllowAllUp(true);  // tells the group: a takes it
  EXPECT_TRUE(a.AllowAllUp());
  controlstest::Click(&b, {5, 5});
  EXPECT_TRUE(b.Down());
  EXPECT_FALSE(a.Down());
  EXPECT_EQ(a.FState(), rbsUp);
  EXPECT_TRUE(other.Down());
  // AllowAllUp on: a click on the down button lifts it.
  controlstest::Click(&b, {5, 5});
  EXPECT_FALSE(b.Down());
  // A release outside a down button keeps it latched.
  controlstest::Click(&b, {5, 5});
  controlstest::Press(&b, {5, 5});
  EXPECT_EQ(b.FState(), rbsExclusive);
  controlstest::MoveTo(&b, {50, 5});
  controlstest::Release(&b, {50, 5});
  EXPECT_TRUE(b.Down());
  EXPECT_EQ(b.FState(), rbsExclusive);
}

TEST_F(SpeedButtonTest, AFlatButtonShowsTheGreyGlyphUntilTheMouseEnters) {
  QWidget form;
  TZxSpeedButton b(&form);
  b.resize(24, 24);
  b.SetGlyph(Strip(4, 16, {kGlyphRed, kGlyphGreen, kGlyphBlue, qRgb(200, 200, 0)}));
  b.SetFlat(true);
  int entered = 0, left = 0;
  b.OnMouseEnter = [&](TZxSpeedButton*) { ++entered; };
  b.OnMouseLeave = [&](TZxSpeedButton*) { ++left; };
  const int grey = (77 * 200) >> 8;
  // Glyph top, margin -1: the glyph is centred, spacing 1 with no caption counts as 0.
  const QPoint inGlyph(12, 12);
  EXPECT_EQ(b.PaintToImage().pixel(inGlyph) & 0xFFFFFF, qRgb(grey, grey, grey) & 0xFFFFFF);
  // The mouse over a button of a program in the background lights nothing.
  form.show();
  QApplication::setActiveWindow(nullptr);
  controlstest::Enter(&b);
  EXPECT_FALSE(b.MouseInControl());
  EXPECT_EQ(entered, 0);
  QApplication::setActiveWindow(&form);
  controlstest::Enter(&b);
  EXPECT_TRUE(b.MouseInControl());
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(b.PaintToImage().pixel(inGlyph) & 0xFFFFFF, kGlyphRed & 0xFFFFFF);
  controlstest::Leave(&b);
  EXPECT_EQ(left, 1);
  b.SetFlatStandard(true);  // the exclusive column instead of the grey one
  EXPECT_EQ(b.PaintToImage().pixel(inGlyph) & 0xFFFFFF, qRgb(200, 200, 0) & 0xFFFFFF);
  b.SetGrayedInactive(false);
  b.SetFlatStandard(false);
  EXPECT_EQ(b.PaintToImage().pixel(inGlyph) & 0xFFFFFF, kGlyphRed & 0xFFFFFF);
  // A flat button without the mouse draws no frame; a raised one does.
  EXPECT_EQ(b.PaintToImage().pixel(0, 0) & 0xFFFFFF, forms::ColorToQRgb(forms::clBtnFace) & 0xFFFFFF);
  b.SetFlat(false);
  EXPECT_EQ(b.PaintToImage().pixel(0, 0) & 0xFFFFFF, forms::ColorToQRgb(forms::clBtnHighlight) & 0xFFFFFF);
  EXPECT_EQ(b.PaintToImage().pixel(23, 23) & 0xFFFFFF, 0u);  // clWindowFrame
  // A disabled button shows the disabled column.
  b.setEnabled(false);
  EXPECT_EQ(b.PaintToImage().pixel(inGlyph) & 0xFFFFFF, kGlyphGreen & 0xFFFFFF);
  EXPECT_EQ(b.FState(), rbsDisabled);
}

// A flat button in a modal dialog lights under the mouse like any other: the program is in the foreground.
TEST_F(SpeedButtonTest, AFlatButtonInAModalDialogLightsUnderTheMouse) {
  QDialog dialog;
  TZxSpeedButton b(&dialog);
  b.resize(24, 24);
  b.SetGlyph(Strip(4, 16, {kGlyphRed, kGlyphGreen, kGlyphBlue, qRgb(200, 200, 0)}));
  b.SetFlat(true);
  bool lit = false;
  QRgb shown = 0;
  QTimer::singleShot(0, [&] {
    controlstest::PumpUntil([&] { return QApplication::activeModalWidget() == &dialog; });
    QApplication::setActiveWindow(&dialog);
    controlstest::Enter(&b);
    lit = b.MouseInControl();
    shown = b.PaintToImage().pixel(12, 12) & 0xFFFFFF;
    dialog.accept();
  });
  dialog.exec();
  EXPECT_TRUE(lit);
  EXPECT_EQ(shown, kGlyphRed & 0xFFFFFF);
}

// A quick double click is two clicks: its second press presses the button again, and the double-click
// event fires for a button that is down.
TEST_F(SpeedButtonTest, ADoubleClickPressesTheButtonAgain) {
  const struct {
    int group;
    int clicks;
    int doubleClicks;
    bool downAfter;
  } cases[] = {{0, 2, 0, false}, {1, 2, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    QWidget form;
    TZxSpeedButton b(&form);
    b.setGeometry(0, 0, 25, 25);
    b.SetGroupIndex(c.group);
    b.SetAllowAllUp(true);
    int clicks = 0, doubleClicks = 0;
    std::vector<TZxButtonState> pressed;
    b.OnClick = [&](TZxSpeedButton*) { ++clicks; };
    b.OnDblClick = [&](TZxSpeedButton*) { ++doubleClicks; };
    controlstest::Click(&b, {5, 5});
    controlstest::Mouse(&b, QEvent::MouseButtonDblClick, {5, 5});
    pressed.push_back(b.FState());
    controlstest::Release(&b, {5, 5});
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(doubleClicks, c.doubleClicks);
    EXPECT_EQ(b.Down(), c.downAfter);
    EXPECT_TRUE(pressed[0] == rbsDown || pressed[0] == rbsExclusive);
  }
}

// A click handler may switch the repeat timer off, from the release's click or from the timer's own tick;
// the button lets the timer go safely (the address sanitizer build checks the release).
TEST_F(SpeedButtonTest, AClickThatSwitchesTheRepeatOffEndsSafely) {
  QWidget form;
  TZxSpeedButton b(&form);
  b.resize(25, 25);
  b.SetAllowTimer(true);
  int clicks = 0;
  b.OnClick = [&](TZxSpeedButton* sender) {
    ++clicks;
    sender->SetAllowTimer(false);
  };
  controlstest::Click(&b, {5, 5});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.RepeatTimer(), nullptr);
  // Switched off from a repeated click: the tick ends, no further clicks come and the release clicks once.
  b.SetAllowTimer(true);
  b.SetInitPause(1);
  controlstest::Press(&b, {5, 5});
  ASSERT_TRUE(controlstest::PumpUntil([&] { return clicks == 2; }));
  EXPECT_EQ(b.RepeatTimer(), nullptr);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 2);
  controlstest::Release(&b, {5, 5});
  EXPECT_EQ(clicks, 3);
}

TEST_F(SpeedButtonTest, TheDropDownMenuOpensWhereItsAlignmentSays) {
  QWidget form;
  TZxSpeedButton b(&form);
  b.resize(30, 20);
  QMenu menu;
  menu.addAction("x");
  EXPECT_EQ(b.GetDropDownMenuPos(), QPoint(0, 0));
  b.SetDropDownMenu(&menu);
  struct Case {
    TZxDropDownMenuPos pos;
    TPopupAlignment align;
    QPoint at;
  } cases[] = {{dmpBottom, paLeft, {-1, 20}},  {dmpBottom, paRight, {31, 20}}, {dmpBottom, paCenter, {15, 20}},
               {dmpRight, paLeft, {30, -1}},   {dmpRight, paRight, {-1, -1}},  {dmpRight, paCenter, {15, 20}}};
  for (const Case& c : cases) {
    b.SetMenuPosition(c.pos);
    menu.setProperty("alignment", int(c.align));
    EXPECT_EQ(b.GetDropDownMenuPos(), c.at);
  }
  // A press drops a menu that pops up by itself and fires no click.
  int clicks = 0;
  b.OnClick = [&](TZxSpeedButton*) { ++clicks; };
  controlstest::Click(&b, {5, 5});
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(clicks, 0);
  menu.hide();
  menu.setProperty("autoPopup", false);
  controlstest::Click(&b, {5, 5});
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(b.CheckBtnMenuDropDown());
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
}

TEST_F(SpeedButtonTest, AClickByCodeAlwaysLeavesTheButtonUp) {
  QWidget form;
  TZxSpeedButton b(&form);
  int clicks = 0;
  b.OnClick = [&](TZxSpeedButton* s) {
    ++clicks;
    EXPECT_EQ(s->FState(), rbsDown);
    throw std::runtime_error("refused");
  };
  EXPECT_THROW(b.ButtonClick(), std::runtime_error);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.FState(), rbsUp);
  b.SetGroupIndex(1);
  b.OnClick = [&](TZxSpeedButton*) { ++clicks; };
  b.ButtonClick();
  EXPECT_TRUE(b.Down());
  EXPECT_EQ(clicks, 2);
  b.setEnabled(false);
  b.ButtonClick();
  EXPECT_EQ(clicks, 2);
  b.setEnabled(true);
  b.SetCaption("&Open");
  EXPECT_TRUE(b.DialogChar(U'o'));
  EXPECT_FALSE(b.DialogChar(U'p'));
  EXPECT_EQ(clicks, 3);
}

TEST_F(SpeedButtonTest, AButtonImagePaintsAFaceAnywhere) {
  QImage canvas(60, 40, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  painter.setPen(QColor(1, 2, 3));
  TButtonImage image;
  image.SetGlyph(Strip(1, 16, {kGlyphRed}));
  image.Draw(painter, 10, 5, -1, -1, blGlyphLeft, nullptr, 0);
  EXPECT_EQ(painter.pen().color(), QColor(1, 2, 3));  // the canvas's own pen and font come back
  painter.end();
  // Outer frame: clBtnShadow above and left, clWindowFrame below and right; the inner one highlight.
  EXPECT_EQ(canvas.pixel(12, 5) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(canvas.pixel(33, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(canvas.pixel(12, 6) & 0xFFFFFF, 0xFFFFFFu);
  // The glyph, centred in the 24 by 23 face: margin 24 / 2 - 16 / 2 = 4.
  EXPECT_EQ(canvas.pixel(10 + 4 + 8, 5 + 23 / 2) & 0xFFFFFF, kGlyphRed & 0xFFFFFF);
  EXPECT_EQ(canvas.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
