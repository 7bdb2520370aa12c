// The scrolling text panel: where the text starts, how far it scrolls, the frame it composes, stopping by
// itself and showing its children again, and ticks of its timer on a virtual clock painted from the
// timer's own thread.
#include <gtest/gtest.h>

#include <QLabel>
#include <thread>

#include "controls/SecretPanel.h"
#include "platform/base/Clock.h"
#include "tests/controls/OffscreenApplication.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;
using controlstest::PumpUntil;

class SecretPanelTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
};

// The rows of an image that hold a pixel of the colour.
std::vector<int> RowsWith(const QImage& image, QRgb colour) {
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
        rows.push_back(y);
        break;
      }
  return rows;
}

TEST_F(SecretPanelTest, LeadingBlankLinesAreSkippedAndTrailingOnesScroll) {
  QWidget form;
  TSecretPanel panel(&form);
  panel.resize(200, 100);
  panel.SetAsyncDrawing(false);
  panel.SetLines({"", "  ", "", "Title", "line", "", ""});
  panel.Play();
  EXPECT_TRUE(panel.Active());
  EXPECT_EQ(panel.FirstLine(), 3);
  const int f = 1;  // the lowered outer bevel
  EXPECT_EQ(panel.TextRect(), (forms::TRect{f + 3, f + 3, 200 - f - 3, 100 - f - 3}));
  EXPECT_EQ(panel.MaxScroll(), panel.TextRect().Height() + (7 - 3) * panel.LineHeight());
  // After c ticks the first line stands at h - c: nothing of the text above it.
  const int h = panel.TextRect().Height();
  for (int i = 0; i < 40; ++i) panel.TimerExpired();
  const std::vector<int> rows = RowsWith(panel.MemoryImage(), qRgb(0, 0, 0));
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(rows.front(), h - 40);
  EXPECT_LT(rows.front(), h - 40 + panel.LineHeight());
  // What the panel shows in its text rectangle is that frame.
  const QImage shown = panel.PaintToImage();
  EXPECT_EQ(RowsWith(shown.copy(panel.TextRect().left, panel.TextRect().top, panel.TextRect().Width(), h),
                     qRgb(0, 0, 0)),
            rows);
}

// The text is written in the colour of the panel's font.
TEST_F(SecretPanelTest, TheTextTakesTheFontsColour) {
  QWidget form;
  TSecretPanel panel(&form);
  panel.resize(200, 100);
  panel.SetAsyncDrawing(false);
  panel.SetLines({"Title"});
  panel.SetFontColor(forms::clRed);
  panel.Play();
  for (int i = 0; i < 40; ++i) panel.TimerExpired();
  EXPECT_FALSE(RowsWith(panel.MemoryImage(), qRgb(255, 0, 0)).empty());
  EXPECT_TRUE(RowsWith(panel.MemoryImage(), qRgb(0, 0, 0)).empty());
  // A change while playing shows in the next frame.
  panel.SetFontColor(forms::clBlue);
  panel.TimerExpired();
  EXPECT_FALSE(RowsWith(panel.MemoryImage(), qRgb(0, 0, 255)).empty());
  EXPECT_TRUE(RowsWith(panel.MemoryImage(), qRgb(255, 0, 0)).empty());
}

TEST_F(SecretPanelTest, WithoutCyclingThePanelStopsByItselfAndShowsItsChildren) {
  QWidget form;
  TSecretPanel panel(&form);
  QLabel child("child", &panel);
  panel.resize(120, 60);
  panel.SetAsyncDrawing(false);
  panel.SetLines({"one", "two"});
  int starts = 0, stops = 0;
  panel.OnStartPlay = [&](TSecretPanel*) { ++starts; };
  panel.OnStopPlay = [&](TSecretPanel*) { ++stops; };
  form.show();
  panel.Play();
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(child.isHidden());
  for (int i = 0; i < panel.MaxScroll(); ++i) panel.TimerExpired();
  EXPECT_TRUE(panel.Active());
  EXPECT_EQ(panel.ScrollCount(), panel.MaxScroll());
  panel.TimerExpired();
  EXPECT_FALSE(panel.Active());
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(child.isHidden());
  EXPECT_FALSE(panel.HasMemoryImage());
  // Cycled: at the end it starts again.
  panel.SetCycled(true);
  panel.Play();
  for (int i = 0; i <= panel.MaxScroll(); ++i) panel.TimerExpired();
  EXPECT_TRUE(panel.Active());
  EXPECT_EQ(panel.ScrollCount(), 0);
  // New lines restart the scroll; a new alignment does not.
  for (int i = 0; i < 5; ++i) panel.TimerExpired();
  panel.SetAlignment(forms::taLeftJustify);
  EXPECT_EQ(panel.ScrollCount(), 5);
  panel.SetLines({"three"});
  EXPECT_EQ(panel.ScrollCount(), 0);
  panel.Stop();
}

TEST_F(SecretPanelTest, APanelTooSmallForItsFrameStaysActiveAndDrawsNothing) {
  QWidget form;
  TSecretPanel panel(&form);
  panel.SetAsyncDrawing(false);
  panel.resize(8, 8);
  panel.SetLines({"text"});
  panel.Play();
  EXPECT_TRUE(panel.Active());
  EXPECT_EQ(panel.TextRect(), forms::TRect{});
  for (int i = 0; i < 3; ++i) panel.TimerExpired();
  EXPECT_TRUE(panel.Active());
  EXPECT_TRUE(RowsWith(panel.PaintToImage(), qRgb(0, 0, 0)).empty());
}

TEST_F(SecretPanelTest, HorizontalScrollAndAGlyphBesideTheText) {
  QWidget form;
  TSecretPanel panel(&form);
  panel.resize(200, 80);
  panel.SetAsyncDrawing(false);
  QImage g(16, 16, QImage::Format_RGB32);
  g.fill(qRgb(0, 128, 0));
  forms::TBitmap glyph;
  glyph.SetImage(g);
  glyph.SetTransparentColor(forms::clNone);
  panel.SetGlyph(glyph);
  panel.SetScrollDirection(sdHorizontal);
  panel.SetLines({"wide line of text", "second"});
  panel.Play();
  // Glyph left: 3 pixels into the text rectangle, the text after glyph, frame and 3.
  EXPECT_EQ(panel.GlyphOrigin().x, 1 + 3 + 3);
  EXPECT_EQ(panel.TextRect().left, panel.GlyphOrigin().x + 16 + 1 + 3);
  // The text rectangle is as high as the two lines, centred.
  EXPECT_EQ(panel.TextRect().Height(), 2 * panel.LineHeight());
  const QFontMetrics fm(panel.font());
  EXPECT_EQ(panel.MaxScroll(), fm.horizontalAdvance("wide line of text") + panel.TextRect().Width());
  EXPECT_EQ(panel.PaintToImage().pixel(panel.GlyphOrigin().x + 5, panel.GlyphOrigin().y + 5) & 0xFFFFFF,
            qRgb(0, 128, 0) & 0xFFFFFF);
  panel.Stop();
}

TEST_F(SecretPanelTest, TicksOfItsTimerPaintFromTheTimersThread) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  QWidget form;
  auto panel = std::make_unique<TSecretPanel>(&form);
  panel->resize(150, 60);
  panel->SetLines({"Scrolling", "credits"});
  form.show();
  EXPECT_TRUE(panel->AsyncDrawing());
  EXPECT_FALSE(panel->Timer().SyncEvent());
  panel->Play();
  for (int n = 1; n <= 30; ++n) {
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(30);
  }
  ASSERT_TRUE(clock.WaitForWaiters(1));
  EXPECT_EQ(panel->ScrollCount(), 30);
  // The frame painted on the timer's thread reaches the screen.
  ASSERT_TRUE(PumpUntil([&] { return !RowsWith(panel->grab().toImage(), qRgb(0, 0, 0)).empty(); }));
  panel.reset();  // with the thread asleep
  clock.Advance(1000);
}

}  // namespace
