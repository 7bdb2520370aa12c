// Controls laid out right to left: the list box indents its text from the right edge, the check list box
// keeps its checks (drawn and clicked) at the right, the shadow label aligns and grows from the other
// side, and the scrolling panel brings its text in from the left.
#include <gtest/gtest.h>

#include "controls/SecretPanel.h"
#include "controls/ZxCheckListBox.h"
#include "controls/ZxLabel.h"
#include "controls/ZxListBox.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;

class RightToLeftTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
};

bool Dark(QRgb c) { return qGray(c) < 100; }

// The leftmost and rightmost column with a dark pixel in rows [top, bottom); (width, -1) when none.
std::pair<int, int> DarkSpan(const QImage& image, int top, int bottom, int left = 0, int right = -1) {
  if (right < 0) right = image.width();
  std::pair<int, int> span{image.width(), -1};
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (Dark(image.pixel(x, y))) {
        span.first = std::min(span.first, x);
        span.second = std::max(span.second, x);
      }
  return span;
}

TEST_F(RightToLeftTest, AListBoxIndentsItsTextFromTheRightEdge) {
  QWidget form;
  TZxCustomListBox box(&form);
  box.Init();
  box.resize(160, 80);
  box.SetStyle(lbOwnerDrawFixed);
  box.Items().Add("Wide text");
  const forms::TRect r = box.ItemRect(0);
  const auto ltr = DarkSpan(box.PaintToImage(), r.top, r.bottom);
  EXPECT_GE(ltr.first, r.left + 2);
  EXPECT_LE(ltr.first, r.left + 4);
  box.setLayoutDirection(Qt::RightToLeft);
  const forms::TRect rr = box.ItemRect(0);
  const auto rtl = DarkSpan(box.PaintToImage(), rr.top, rr.bottom);
  EXPECT_LE(rtl.second, rr.right - 3);
  EXPECT_GE(rtl.second, rr.right - 5);
  EXPECT_EQ(rtl.second - rtl.first, ltr.second - ltr.first);  // the same text, moved
}

TEST_F(RightToLeftTest, ACheckListBoxKeepsItsChecksAtTheRight) {
  QWidget form;
  TZxCheckListBox box(&form);
  box.resize(160, 80);
  box.Items().Add("One");
  box.Items().Add("Two");
  box.setLayoutDirection(Qt::RightToLeft);
  box.SetChecked(0, true);
  const forms::TRect r = box.ItemRect(0);
  const int cw = box.CheckWidth();
  // The check's dark mark is in the strip at the right; the left of the item holds no check.
  const QImage image = box.PaintToImage();
  EXPECT_NE(DarkSpan(image, r.top, r.bottom, r.right - cw, r.right).second, -1);
  EXPECT_EQ(DarkSpan(image, r.top, r.bottom, r.left, r.left + cw).second, -1);
  // A click in the right strip toggles; the strip's left edge itself and a click at the left do not.
  controlstest::Click(box.viewport(), {r.left + 4, r.top + 3});
  EXPECT_TRUE(box.Checked(0));
  controlstest::Click(box.viewport(), {r.right - cw, r.top + 3});
  EXPECT_TRUE(box.Checked(0));
  controlstest::Click(box.viewport(), {r.right - cw / 2, r.top + 3});
  EXPECT_FALSE(box.Checked(0));
  // Selected, the highlight leaves the check strip alone.
  box.setLayoutDirection(Qt::LeftToRight);
  box.SetItemIndex(1);
  box.setLayoutDirection(Qt::RightToLeft);
  const forms::TRect r1 = box.ItemRect(1);
  const QImage selected = box.PaintToImage();
  const QRgb highlight = forms::ColorToQRgb(forms::clHighlight);
  EXPECT_EQ(selected.pixel(r1.left + 2, r1.top + 1), highlight);
  EXPECT_NE(selected.pixel(r1.right - 2, r1.top + 1), highlight);
}

TEST_F(RightToLeftTest, AShadowLabelAlignsAndGrowsFromTheOtherSide) {
  QWidget form;
  TZxLabel label(&form);
  label.setLayoutDirection(Qt::RightToLeft);
  label.SetCaption("Caption");
  // Left-justified reads as right-justified: autosize keeps the right edge.
  label.move(100, 10);
  const int right = label.x() + label.width();
  label.SetCaption("A much longer caption");
  EXPECT_EQ(label.x() + label.width(), right);
  // Drawn in a wider box, the text sits at the right.
  label.SetAutoSize(false);
  label.resize(300, label.height());
  const QImage image = label.PaintToImage(forms::clWhite);
  const auto span = DarkSpan(image, 0, image.height());
  EXPECT_GT(span.first, 100);
  EXPECT_GE(span.second, 300 - 6);
}

TEST_F(RightToLeftTest, TheScrollingPanelBringsItsTextInFromTheLeft) {
  auto frameAfter = [](Qt::LayoutDirection direction, int ticks) {
    QWidget form;
    TSecretPanel panel(&form);
    panel.resize(200, 60);
    panel.SetAsyncDrawing(false);
    panel.setLayoutDirection(direction);
    panel.SetScrollDirection(sdHorizontal);
    panel.SetLines({"WWWWWWWW"});
    panel.Play();
    for (int i = 0; i < ticks; ++i) panel.TimerExpired();
    const forms::TRect text = panel.TextRect();
    const QImage image = panel.PaintToImage();
    panel.Stop();
    const auto span = DarkSpan(image, text.top, text.bottom, text.left, text.right);
    return std::pair{span.first - text.left, span.second - text.left};
  };
  // After 20 steps 20 pixels of the text show: at the right end left to right, at the left end right to left.
  const auto ltr = frameAfter(Qt::LeftToRight, 20);
  const auto rtl = frameAfter(Qt::RightToLeft, 20);
  ASSERT_NE(ltr.second, -1);
  ASSERT_NE(rtl.second, -1);
  EXPECT_GT(ltr.first, 100);
  EXPECT_LT(rtl.second, 20);
}

}  // namespace
