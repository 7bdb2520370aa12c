// The shadow label: the shadow's place and colour (also disabled), its own size, the text's layout, the
// focus rectangle and the accelerator that focuses the focus control.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>

#include "controls/ZxLabel.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;
using forms::TRect;

class ZxLabelTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
};

// The bounding box of the pixels of one colour, or an empty rect.
QRect Extent(const QImage& image, QRgb colour) {
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) r |= QRect(x, y, 1, 1);
  return r;
}

TEST_F(ZxLabelTest, TheShadowFallsToItsDiagonal) {
  QImage image(60, 40, QImage::Format_RGB32);
  struct Case {
    TShadowPosition pos;
    int dx, dy;
  } cases[] = {{spLeftTop, -2, -2}, {spLeftBottom, -2, 2}, {spRightBottom, 2, 2}, {spRightTop, 2, -2}};
  for (const Case& c : cases) {
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 255));
    TRect rect{20, 10, 50, 30};
    const int h = DrawShadowText(painter, "H", rect, 0, 2, forms::clRed, c.pos);
    painter.end();
    const QRect text = Extent(image, qRgb(0, 0, 255)), shadow = Extent(image, qRgb(255, 0, 0));
    ASSERT_FALSE(text.isEmpty());
    ASSERT_FALSE(shadow.isEmpty());
    // The text is drawn over its shadow: where they overlap the text wins, so compare the far edges.
    if (c.dx < 0) {
      EXPECT_EQ(shadow.left(), text.left() - 2);
    } else {
      EXPECT_EQ(shadow.right(), text.right() + 2);
    }
    if (c.dy < 0) {
      EXPECT_EQ(shadow.top(), text.top() - 2);
    } else {
      EXPECT_EQ(shadow.bottom(), text.bottom() + 2);
    }
    EXPECT_EQ(rect.Width(), 30 + 2);
    EXPECT_GT(h, 2);
  }
}

TEST_F(ZxLabelTest, ADisabledLabelIsEmbossed) {
  QWidget form;
  TZxLabel label(&form);
  QFont font = label.font();
  font.setStyleStrategy(QFont::NoAntialias);
  label.setFont(font);
  label.SetCaption("Hi");
  label.SetShadowSize(0);
  label.setEnabled(false);
  QImage image = label.PaintToImage();
  // Grey text with a white highlight one pixel to the lower right.
  const QRect grey = Extent(image, qRgb(128, 128, 128)), white = Extent(image, qRgb(255, 255, 255));
  ASSERT_FALSE(grey.isEmpty());
  ASSERT_FALSE(white.isEmpty());
  EXPECT_EQ(white.right(), grey.right() + 1);
  EXPECT_EQ(white.bottom(), grey.bottom() + 1);
  // Shadow size 2 stays 2 at its place, but in the highlight colour.
  label.SetShadowColor(forms::clRed);
  label.SetShadowSize(2);
  label.SetShadowPos(spLeftTop);
  image = label.PaintToImage();
  EXPECT_TRUE(Extent(image, qRgb(255, 0, 0)).isEmpty());
  EXPECT_EQ(Extent(image, qRgb(255, 255, 255)).left(), Extent(image, qRgb(128, 128, 128)).left() - 2);
}

TEST_F(ZxLabelTest, AutoSizeFollowsTextMarginsAndShadow) {
  QWidget form;
  TZxLabel label(&form);
  const int line = QFontMetrics(label.font()).height();
  EXPECT_EQ(label.height(), line);  // an empty caption keeps one line's height; the shadow is above
  label.SetShadowPos(spRightBottom);
  label.SetShadowSize(3);
  EXPECT_EQ(label.height(), line + 3);
  label.SetCaption("Caption");
  const int textWidth = QFontMetrics(label.font()).boundingRect(QRect(0, 0, 1000, 100), 0, "Caption").width();
  EXPECT_EQ(label.width(), textWidth + 2 + 3);
  label.SetLeftMargin(5);
  label.SetRightMargin(-4);
  EXPECT_EQ(label.RightMargin(), 0);
  EXPECT_EQ(label.width(), textWidth + 2 + 3 + 5);
  // A right-aligned label keeps its right edge and grows to the left.
  label.SetAlignment(forms::taRightJustify);
  label.move(100, 10);
  const int right = label.x() + label.width();
  label.SetCaption("A much longer caption");
  EXPECT_EQ(label.x() + label.width(), right);
  EXPECT_LT(label.x(), 100);
  // Off: the size stays whatever the caption.
  label.SetAutoSize(false);
  const QSize size = label.size();
  label.SetCaption("x");
  EXPECT_EQ(label.size(), size);
}

TEST_F(ZxLabelTest, LayoutPutsTheTextAtTheTopCentreOrBottom) {
  QWidget form;
  TZxLabel label(&form);
  label.SetAutoSize(false);
  label.SetShadowSize(0);
  QFont font = label.font();
  font.setStyleStrategy(QFont::NoAntialias);
  label.setFont(font);
  label.SetCaption("Wg");
  label.resize(60, 60);
  label.SetFontColor(forms::clBlack);
  const QRect top = Extent(label.PaintToImage(), qRgb(0, 0, 0));
  label.SetLayout(tlBottom);
  const QRect bottom = Extent(label.PaintToImage(), qRgb(0, 0, 0));
  label.SetLayout(tlCenter);
  const QRect centre = Extent(label.PaintToImage(), qRgb(0, 0, 0));
  const int line = QFontMetrics(label.font()).height();
  EXPECT_EQ(bottom.top() - top.top(), 60 - line);
  EXPECT_EQ(centre.top() - top.top(), (60 - line) / 2);
}

// The focus rectangle goes around the text where the layout put it: one line high, at the top, centre or
// bottom of a taller label.
TEST_F(ZxLabelTest, TheFocusRectangleSurroundsTheTextInEveryLayout) {
  QWidget form;
  TZxLabel label(&form);
  QLineEdit edit(&form);
  form.show();
  label.SetAutoSize(false);
  label.SetShadowSize(0);
  QFont font = label.font();
  font.setStyleStrategy(QFont::NoAntialias);
  label.setFont(font);
  label.SetCaption("Wg");
  label.resize(60, 60);
  label.SetFontColor(forms::clRed);
  label.SetFocusControl(&edit);
  label.SetShowFocus(true);
  edit.setFocus();
  ASSERT_TRUE(controlstest::PumpUntil([&] { return label.Focused(); }));
  const int line = QFontMetrics(label.font()).height();
  const struct {
    TTextLayout layout;
    int top;
  } cases[] = {{tlTop, 0}, {tlCenter, (60 - line) / 2}, {tlBottom, 60 - line}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    label.SetLayout(c.layout);
    const QImage image = label.PaintToImage(forms::clWhite);
    const QRect frame = Extent(image, qRgb(0, 0, 0));  // the dotted rectangle, in clWindowText
    const QRect text = Extent(image, qRgb(255, 0, 0));
    EXPECT_EQ(frame.top(), c.top);
    EXPECT_EQ(frame.height(), c.layout == tlTop ? 60 : line);
    EXPECT_TRUE(frame.contains(text));
  }
}

TEST_F(ZxLabelTest, TheAcceleratorFocusesTheControlAndTheFocusIsShown) {
  // Counted by the mouse handlers, which the widgets' ends still call (Qt sends a leave as the form goes):
  // they outlive the widgets.
  int enter = 0, leave = 0;
  QWidget form;
  TZxLabel label(&form);
  QLineEdit edit(&form);
  form.show();
  label.SetCaption("&Name");
  label.SetFocusControl(&edit);
  label.SetShowFocus(true);
  EXPECT_FALSE(label.DialogChar(U'x'));
  EXPECT_TRUE(label.DialogChar(U'N'));
  EXPECT_TRUE(controlstest::PumpUntil([&] { return label.Focused(); }));
  EXPECT_EQ(QApplication::focusWidget(), &edit);
  label.SetShowAccelChar(false);
  EXPECT_FALSE(label.DialogChar(U'n'));
  // The mouse: entering and leaving; a held button keeps it inside.
  label.OnMouseEnter = [&](TZxCustomLabel*) { ++enter; };
  label.OnMouseLeave = [&](TZxCustomLabel*) { ++leave; };
  controlstest::Enter(&label);
  controlstest::Press(&label, {2, 2});
  controlstest::Leave(&label);
  EXPECT_EQ(leave, 0);
  controlstest::Release(&label, {200, 200});
  EXPECT_EQ(enter, 1);
  EXPECT_EQ(leave, 1);
  // The counters go before the widgets, whose destruction moves the mouse over the label again.
  label.OnMouseEnter = nullptr;
  label.OnMouseLeave = nullptr;
}

}  // namespace
