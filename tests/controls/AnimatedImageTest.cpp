// The animated glyph image: the strip cut into glyphs, the inactive glyph shown while stopped and skipped
// while running, stepped by its timer on a virtual clock (on the GUI thread and on the timer's thread),
// and the glyph cell painted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "controls/AnimatedImage.h"
#include "platform/base/Clock.h"
#include "tests/controls/OffscreenApplication.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;
using controlstest::PumpUntil;

const QRgb kColours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0), qRgb(0, 255, 255)};

// n glyphs of size x size, glyph k filled with kColours[k], side by side or one under another.
forms::TBitmap Strip(int n, int size, TGlyphOrientation o) {
  QImage image(o == goHorizontal ? n * size : size, o == goHorizontal ? size : n * size, QImage::Format_RGB32);
  for (int k = 0; k < n; ++k)
    for (int a = 0; a < size; ++a)
      for (int b = 0; b < size; ++b)
        image.setPixel(o == goHorizontal ? k * size + a : a, o == goHorizontal ? b : k * size + b, kColours[k % 5]);
  forms::TBitmap bitmap;
  bitmap.SetImage(image);
  return bitmap;
}

class AnimatedImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    parent = std::make_unique<QWidget>();
    parent->resize(100, 100);
  }
  std::unique_ptr<QWidget> parent;
};

TEST_F(AnimatedImageTest, TheStripsShapeGivesTheGlyphs) {
  TAnimatedImage image(parent.get());
  QImage wide(160, 32, QImage::Format_RGB32);
  wide.fill(Qt::red);
  forms::TBitmap b;
  b.SetImage(wide);
  image.SetGlyph(b);
  EXPECT_EQ(image.NumGlyphs(), 5);
  EXPECT_EQ(image.ImageWidth(), 32);
  EXPECT_EQ(image.ImageHeight(), 32);
  EXPECT_EQ(image.size(), QSize(32, 32));  // auto size: one glyph
  b.SetImage(wide.copy(0, 0, 150, 32));
  image.SetGlyph(b);
  EXPECT_EQ(image.NumGlyphs(), 1);
  EXPECT_EQ(image.ImageWidth(), 150);
  image.SetGlyph(Strip(3, 10, goVertical));
  EXPECT_EQ(image.NumGlyphs(), 1);  // a vertical strip read side by side
  image.SetOrientation(goVertical);
  EXPECT_EQ(image.NumGlyphs(), 3);
  EXPECT_EQ(image.ImageHeight(), 10);
  // The bottom-left pixel names the transparent colour, which the form then does not store.
  EXPECT_EQ(image.TransparentColor(), forms::QRgbToColor(kColours[2]));
  EXPECT_FALSE(image.TransparentStored());
  image.SetTransparentColor(forms::clNone);
  EXPECT_TRUE(image.TransparentStored());
}

TEST_F(AnimatedImageTest, TheInactiveGlyphShowsWhileStoppedAndIsSkippedWhileRunning) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  TAnimatedImage image(parent.get());
  image.SetGlyph(Strip(4, 8, goHorizontal));
  image.SetTransparentColor(forms::clNone);
  image.SetInactiveGlyph(2);
  EXPECT_EQ(image.ShownGlyph(), 2);
  EXPECT_EQ(image.GlyphNum(), 2);
  image.SetGlyphNum(9);
  EXPECT_EQ(image.GlyphNum(), 2);  // beyond the glyphs: ignored
  image.SetGlyphNum(0);
  EXPECT_EQ(image.GlyphNum(), 2);  // stopped: the inactive glyph again
  parent->show();
  std::vector<int> shown;
  int starts = 0, stops = 0;
  image.OnFrameChanged = [&](TAnimatedImage* a) { shown.push_back(a->GlyphNum()); };
  image.OnStart = [&](TAnimatedImage*) { ++starts; };
  image.OnStop = [&](TAnimatedImage*) { ++stops; };
  image.SetActive(true);
  EXPECT_EQ(starts, 1);
  for (int n = 1; n <= 6; ++n) {
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(100);
    ASSERT_TRUE(PumpUntil([&] { return shown.size() == size_t(n); })) << n;
  }
  EXPECT_EQ(shown, (std::vector<int>{3, 0, 1, 3, 0, 1}));
  // The painted picture is the glyph's cell, stretched over the control (not sized to one glyph).
  image.SetAutoSize(false);
  image.resize(16, 16);
  EXPECT_EQ(image.PaintToImage().pixel(10, 10) & 0xFFFFFF, kColours[1] & 0xFFFFFF);
  image.SetActive(false);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(image.ShownGlyph(), 2);
  EXPECT_EQ(image.PaintToImage().pixel(10, 10) & 0xFFFFFF, kColours[2] & 0xFFFFFF);
  // Two glyphs while the inactive one is 3: it is dropped and glyph 0 shows.
  image.SetNumGlyphs(2);
  EXPECT_EQ(image.InactiveGlyph(), -1);
  EXPECT_EQ(image.GlyphNum(), 0);
  EXPECT_EQ(image.ImageWidth(), 16);
}

TEST_F(AnimatedImageTest, OneGlyphDoesNotStepAndAsyncDrawingStepsOnTheTimersThread) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  auto image = std::make_unique<TAnimatedImage>(parent.get());
  parent->show();
  image->SetGlyph(Strip(1, 8, goHorizontal));
  int frames = 0;
  image->OnFrameChanged = [&](TAnimatedImage*) { ++frames; };
  image->TimerExpired();
  EXPECT_EQ(frames, 0);
  image->SetGlyph(Strip(3, 8, goHorizontal));
  image->SetTransparentColor(forms::clNone);
  image->SetStretch(false);
  image->SetAsyncDrawing(true);
  EXPECT_FALSE(image->Timer().SyncEvent());
  std::vector<std::thread::id> threads;
  image->OnFrameChanged = [&](TAnimatedImage*) { threads.push_back(std::this_thread::get_id()); };
  image->SetActive(true);
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(100);
    // A tick that comes while the GUI thread paints the control is dropped (its picture is in use) and the
    // timer sleeps again; the paints that showing and each frame queue run here, so time moves on until
    // the frame comes. A tick that steps waits for the GUI thread in the frame event, not on the clock.
    ASSERT_TRUE(PumpUntil([&] {
      if (threads.size() == size_t(n)) return true;
      if (clock.Waiters() >= 1) clock.Advance(100);
      return false;
    }));
    ASSERT_TRUE(clock.WaitForWaiters(1));
  }
  // The event came to the GUI thread through the timer's synchronisation; the picture painted on the
  // timer's thread (glyph 2) reaches the screen.
  EXPECT_EQ(threads[0], std::this_thread::get_id());
  EXPECT_EQ(image->GlyphNum(), 2);
  ASSERT_TRUE(PumpUntil([&] { return (image->grab().toImage().pixel(4, 4) & 0xFFFFFF) == (kColours[2] & 0xFFFFFF); }));
  image.reset();
  clock.Advance(1000);
  EXPECT_EQ(threads.size(), 2u);
}

}  // namespace
