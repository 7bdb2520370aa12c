// The GIF animator: frames composed as the disposal methods say (against ImageMagick's coalesced frames),
// the cache of stepped frames, delays, frame index changes, layout, and animation by its own timer on a
// virtual clock, with the frames painted on the GUI thread or on the timer's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <set>
#include <chrono>
#include <fstream>
#include <thread>

#include "controls/GIFCtrl.h"
#include "platform/base/Clock.h"
#include "platform/forms/Application.h"
#include "tests/controls/GifBuilder.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/support/TestSupport.h"

namespace {

using controls::TZxGIFAnimator;
using forms::TColor;

using controlstest::EnsureApplication;
using controlstest::PumpUntil;

// The global colour table of the builder: entry i is (i, 255 - i, i * 3).
TColor Entry(int i) { return forms::RGBColor(i, 255 - i, i * 3); }

// Packs the graphic control block's flags byte in the GIF89a layout: the disposal method in bits 2
// to 4 and the transparency flag in bit 0. For example, Gce(2, true) is 2 << 2 | 1 = 9.
int Gce(int disposal, bool transparent) { return (disposal << 2) | (transparent ? 1 : 0); }

// An 8 by 6 picture whose frames use every disposal method and transparency over part and all of the
// picture: leave, restore to background (part and all), restore to previous (part and all).
std::vector<uint8_t> DisposalGif() {
  giftest::TBuilder g;
  // The global table has 2^4 = 16 entries and the background index is 5, so Entry(5) is the
  // screen's background colour. Loop(0) adds the looping application block with a count of 0.
  g.Header().Screen(8, 6, 4, 5).Loop(0);
  // Frame 0 fills the whole screen with indices 0 to 15 and is left in place (disposal 1), so
  // every later frame is drawn over this pattern.
  g.Gce(Gce(1, false), 0, 0).Image(0, 0, 8, 6, giftest::Pattern(8, 6, 16));
  // Index 0 is transparent here, so the zeros let frame 0 show through. Afterwards only this 3 by
  // 2 rectangle at (1,1) is restored to the background.
  g.Gce(Gce(2, true), 10, 0).Image(1, 1, 3, 2, {0, 3, 0, 4, 4, 0});
  // This frame uses restore to previous (disposal 3), so frame 3 must be drawn over the picture as
  // it stood before this solid block of index 7.
  g.Gce(Gce(3, false), 10, 0).Image(2, 2, 4, 3, std::vector<uint8_t>(12, 7));
  // Index 15 is transparent, so only the two 9s in the corners of this 2 by 2 block cover what
  // lies beneath.
  g.Gce(Gce(1, true), 10, 15).Image(5, 3, 2, 2, {9, 15, 15, 9});
  std::vector<uint8_t> half(48);
  // i % 8 is the column because the picture is 8 wide. The left four columns get index 0, which is
  // transparent in this frame, and the right four get 11.
  for (int i = 0; i < 48; ++i) half[size_t(i)] = (i % 8) < 4 ? 0 : 11;
  // A frame over the whole screen, half transparent, that is then restored to the background as a
  // whole.
  g.Gce(Gce(2, true), 10, 0).Image(0, 0, 8, 6, half);
  g.Gce(Gce(1, false), 10, 0).Image(0, 0, 3, 3, std::vector<uint8_t>(9, 12));
  // Restore to previous over the whole screen: frame 7 is composed on the picture left by frame 6,
  // not on this block of 13s.
  g.Gce(Gce(3, false), 10, 0).Image(0, 0, 8, 6, std::vector<uint8_t>(48, 13));
  g.Gce(Gce(1, false), 10, 0).Image(3, 2, 2, 2, std::vector<uint8_t>(4, 14));
  return g.Trailer().b;
}

// count frames of one colour each (entry 1, 2, ...), w by h, with the given delays in hundredths.
std::vector<uint8_t> PlainGif(int count, int w, int h, const std::vector<int>& delays) {
  giftest::TBuilder g;
  // A 4-bit global table gives 16 colours. Frame i uses index i % 15 + 1, so frame 0 is Entry(1),
  // frame 1 is Entry(2), and index 0 is never used.
  g.Header().Screen(w, h, 4).Loop(0);
  // The delays repeat through the modulo. An empty list gives every frame a delay of 0.
  for (int i = 0; i < count; ++i)
    g.Gce(Gce(1, false), delays.empty() ? 0 : delays[size_t(i) % delays.size()], 0)
        .Image(0, 0, w, h, std::vector<uint8_t>(size_t(w) * h, uint8_t(i % 15 + 1)));
  return g.Trailer().b;
}

// Lists the colours row by row, so p = y * width + x. This is the same order as the raw RGBA
// files, and two images can be compared with vector equality.
std::vector<TColor> Pixels(const QImage& image) {
  std::vector<TColor> out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) out.push_back(forms::QRgbToColor(image.pixel(x, y)));
  return out;
}

// An animator that counts how often it paints its picture.
class TCountingAnimator : public TZxGIFAnimator {
public:
  using TZxGIFAnimator::TZxGIFAnimator;
  int paints = 0;

protected:
  void DoPaintImage(forms::TCanvas& canvas) override {
    // Counts each paint before passing it on, so a test can wait for a repaint or prove that none
    // happened.
    ++paints;
    TZxGIFAnimator::DoPaintImage(canvas);
  }
};

class GifAnimatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The application must exist before any widget is made. The 200 by 200 parent gives the
    // animators room to show.
    EnsureApplication();
    parent = std::make_unique<QWidget>();
    parent->resize(200, 200);
  }

  std::unique_ptr<QWidget> parent;
};

TEST_F(GifAnimatorTest, ComposedFramesMatchImageMagicksCoalescedFrames) {
  rztest::TempDir dir;
  const std::string file = dir / "disposal.gif";
  const std::vector<uint8_t> bytes = DisposalGif();
  // The GIF is written to disk so that ImageMagick can read it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string pattern = dir / "frame-%d.rgba";
  // -coalesce writes each frame fully composed, +adjoin writes one file per frame named by %d, and
  // rgba with -depth 8 gives 4 raw bytes per pixel.
  ASSERT_EQ(rztest::Run("/usr/bin/convert " + rztest::ShellQuote(file) + " -coalesce +adjoin -depth 8 rgba:" +
                        rztest::ShellQuote(pattern))
                .status,
            0);

  TZxGIFAnimator animator(parent.get());
  animator.Image().LoadFromBytes(bytes);
  ASSERT_EQ(animator.Image().GetCount(), 8);
  std::set<TColor> background;
  for (int i = 0; i < 8; ++i) {
    // The frame index is set first so that the animator composes its way up to frame i.
    animator.SetFrameIndex(i);
    TColor transparent = forms::clNone;
    const std::vector<TColor> ours = Pixels(animator.GetFrameBitmap(i, transparent)->Image());
    std::ifstream in(dir / ("frame-" + std::to_string(i) + ".rgba"), std::ios::binary);
    std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 8 by 6 pixels at 4 bytes each makes 192 bytes per frame.
    ASSERT_EQ(rgba.size(), 8u * 6u * 4u) << i;
    for (size_t p = 0; p < ours.size(); ++p) {
      const uint8_t* px = &rgba[p * 4];
      // Only pixels that ImageMagick marks opaque are compared. Where its alpha is below 255, our
      // colour is collected as background instead.
      if (px[3] == 255)
        EXPECT_EQ(ours[p], forms::RGBColor(px[0], px[1], px[2])) << "frame " << i << " pixel " << p;
      else
        background.insert(ours[p]);
    }
  }
  // Where ImageMagick shows no picture, the composition shows one background colour.
  ASSERT_EQ(background.size(), 1u);
  // The one background colour may be either the window colour or palette entry 5, the screen's
  // background index.
  EXPECT_TRUE(*background.begin() == controls::clWindowColor || *background.begin() == Entry(5));
}

TEST_F(GifAnimatorTest, SteppedFramesUseTheCacheAndEqualFramesComposedAfresh) {
  const std::vector<uint8_t> bytes = DisposalGif();
  TZxGIFAnimator stepped(parent.get());
  stepped.Image().LoadFromBytes(bytes);
  TColor transparent = forms::clNone;
  struct Step {
    int index;
    bool afresh;
  };
  // After a frame that restores the previous picture, and on the way back to frame 0, it composes again.
  const std::vector<Step> steps{{0, true},  {1, false}, {2, false}, {3, true},  {4, false}, {5, false},
                                {6, false}, {7, true},  {0, true},  {1, false}, {4, true},  {4, false}};
  for (const Step& s : steps) {
    // FullCompositions counts compositions made from scratch, so the difference across one step
    // shows whether the cache was drawn on.
    const int before = stepped.FullCompositions();
    stepped.SetFrameIndex(s.index);
    const QImage image = stepped.GetFrameBitmap(s.index, transparent)->Image();
    EXPECT_EQ(stepped.FullCompositions() - before, s.afresh ? 1 : 0) << s.index;

    // A new animator has no cache, so it composes the frame from scratch. Its pixels must equal
    // the ones reached by stepping.
    TZxGIFAnimator fresh(parent.get());
    fresh.Image().LoadFromBytes(bytes);
    fresh.SetFrameIndex(s.index);
    EXPECT_EQ(Pixels(image), Pixels(fresh.GetFrameBitmap(s.index, transparent)->Image())) << s.index;
  }

  // 49 to 0 on a picture of 50 frames composes frame 0 afresh; 0 to 1 draws over the cache.
  TZxGIFAnimator fifty(parent.get());
  fifty.Image().LoadFromBytes(PlainGif(50, 4, 4, {}));
  // Steps to the last frame so the cache holds frame 49.
  fifty.SetFrameIndex(49);
  fifty.GetFrameBitmap(49, transparent);
  int before = fifty.FullCompositions();
  fifty.SetFrameIndex(0);
  fifty.GetFrameBitmap(0, transparent);
  EXPECT_EQ(fifty.FullCompositions(), before + 1);
  before = fifty.FullCompositions();
  fifty.SetFrameIndex(1);
  // Frame 1 of PlainGif has index 1 % 15 + 1 = 2.
  EXPECT_EQ(fifty.GetFrameBitmap(1, transparent)->Pixel(0, 0), Entry(2));
  EXPECT_EQ(fifty.FullCompositions(), before);
}

TEST_F(GifAnimatorTest, FrameIndexChangesOnlyForANewIndexInRange) {
  TCountingAnimator animator(parent.get());
  animator.Image().LoadFromBytes(PlainGif(3, 6, 6, {}));
  parent->show();
  int changes = 0;
  animator.OnFrameChanged = [&](TZxGIFAnimator*) { ++changes; };
  // Waits for the first paint after show, so the count below starts from a settled widget.
  ASSERT_TRUE(PumpUntil([&] { return animator.paints > 0; }));
  const int paints = animator.paints;
  // 0 is already the current index. -1, 3 and 100 lie outside the range 0 to 2 of three frames.
  for (int index : {0, -1, 3, 100}) {
    animator.SetFrameIndex(index);
    // Two rounds of events, so that any repaint queued by SetFrameIndex would have run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(animator.FrameIndex(), 0) << index;
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(animator.paints, paints);

  animator.SetFrameIndex(2);
  // OnFrameChanged fires within SetFrameIndex itself, before any events are processed.
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(PumpUntil([&] { return animator.paints > paints; }));
  // Frame 2 is one solid colour, index 3, so any pixel of the 6 by 6 frame shows Entry(3).
  EXPECT_EQ(animator.grab().toImage().pixel(3, 3), forms::ColorToQRgb(Entry(3)));
}

TEST_F(GifAnimatorTest, DelaysAreClampedAndAStillPictureHasNone) {
  struct Case {
    int hundredths;
    int ms;
  };
  // Hundredths become milliseconds, times 10, kept between 50 and 10000. For example, 4 gives 40,
  // raised to 50, and 2000 gives 20000, lowered to 10000.
  for (const Case& c : std::vector<Case>{{0, 50}, {4, 50}, {5, 50}, {10, 100}, {1000, 10000}, {2000, 10000}}) {
    TZxGIFAnimator animator(parent.get());
    animator.Image().LoadFromBytes(PlainGif(2, 2, 2, {c.hundredths}));
    EXPECT_EQ(animator.GetDelayTime(), c.ms) << c.hundredths;
    EXPECT_EQ(animator.Timer().Interval(), uint32_t(c.ms)) << c.hundredths;
  }
  TZxGIFAnimator still(parent.get());
  // A single frame has no delay, even though its control block asks for 10 hundredths.
  still.Image().LoadFromBytes(PlainGif(1, 2, 2, {10}));
  EXPECT_EQ(still.GetDelayTime(), 0);
  int changes = 0;
  still.OnFrameChanged = [&](TZxGIFAnimator*) { ++changes; };
  // A timer tick on a still picture neither moves the index nor reports a change.
  still.TimerExpired();
  EXPECT_EQ(still.FrameIndex(), 0);
  EXPECT_EQ(changes, 0);
}

TEST_F(GifAnimatorTest, StretchFillsTheClientAreaAndCenterCentresWithTruncatedOffsets) {
  TZxGIFAnimator animator(parent.get());
  // 64 by 64: the left half entry 1, the right half entry 2.
  giftest::TBuilder g;
  std::vector<uint8_t> pixels(64 * 64);
  // i % 64 is the column: columns 0 to 31 get index 1 and columns 32 to 63 get index 2.
  for (int i = 0; i < 64 * 64; ++i) pixels[size_t(i)] = (i % 64) < 32 ? 1 : 2;
  // There is no control block, so this is a still picture. The trailer is already in g.b when it
  // is loaded.
  g.Header().Screen(64, 64, 4).Image(0, 0, 64, 64, pixels).Trailer();
  animator.Image().LoadFromBytes(g.b);
  EXPECT_EQ(animator.width(), 64);  // AutoSize
  animator.SetAutoSize(false);
  animator.SetStretch(true);
  // An odd size: the 64 columns shrink to 56, so the halves meet near x = 28. Pixels 26 and 29
  // stay clear of that edge.
  animator.resize(56, 57);
  const QImage shown = animator.PaintToImage();
  EXPECT_EQ(forms::QRgbToColor(shown.pixel(0, 0)), Entry(1));
  EXPECT_EQ(forms::QRgbToColor(shown.pixel(26, 56)), Entry(1));
  EXPECT_EQ(forms::QRgbToColor(shown.pixel(29, 0)), Entry(2));
  EXPECT_EQ(forms::QRgbToColor(shown.pixel(55, 56)), Entry(2));

  struct Case {
    bool stretch, center;
    int cw, ch;
    forms::TRect rect;
  };
  // The rects are left, top, right, bottom. Centred 64 in 56 by 57 gives (56 - 64) / 2 = -4 and
  // (57 - 64) / 2 = -3.5, truncated to -3. In 71 by 70 it gives 3.5 and 3, both 3.
  for (const Case& c : std::vector<Case>{{true, true, 56, 57, {0, 0, 56, 57}},
                                         {false, true, 56, 57, {-4, -3, 60, 61}},
                                         {false, true, 71, 70, {3, 3, 67, 67}},
                                         {false, false, 56, 57, {0, 0, 64, 64}}}) {
    animator.SetStretch(c.stretch);
    animator.SetCenter(c.center);
    const forms::TRect r = animator.DestinationRect(c.cw, c.ch, 64, 64);
    EXPECT_EQ(r, c.rect) << c.cw << "x" << c.ch << " stretch " << c.stretch << " center " << c.center;
  }
  int w = 10, h = 10;
  animator.SetAlign(controls::alTop);
  // Aligned to the top, the width is left to the alignment and only the height takes the picture's
  // 64. Aligned to the client area, both are left unchanged.
  animator.CanAutoSize(w, h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 64);
  animator.SetAlign(controls::alClient);
  w = h = 10;
  animator.CanAutoSize(w, h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
}

TEST_F(GifAnimatorTest, AnimationWithoutLoopStopsAfterStepingBackToFrameZero) {
  platform::VirtualClock clock;
  // While scoped is alive, the timer waits on the virtual clock, and only Advance moves its time
  // on.
  platform::ScopedClock scoped(clock);
  TZxGIFAnimator animator(parent.get());
  // Delays of 0, 20 and 0 hundredths become 50, 200 and 50 ms.
  animator.Image().LoadFromBytes(PlainGif(3, 4, 4, {0, 20, 0}));
  animator.SetLoop(false);
  parent->show();
  std::vector<int> shown;
  int starts = 0, stops = 0;
  animator.OnFrameChanged = [&](TZxGIFAnimator* a) { shown.push_back(a->FrameIndex()); };
  animator.OnStart = [&](TZxGIFAnimator*) { ++starts; };
  animator.OnStop = [&](TZxGIFAnimator*) { ++stops; };
  animator.SetAnimate(true);
  EXPECT_TRUE(animator.Animate());
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(animator.Timer().ThreadRunning());

  // Frame 0 lasts 50 ms (raised from 0), frame 1 200 ms, frame 2 50 ms.
  for (uint32_t ms : {50u, 200u, 50u}) {
    const size_t before = shown.size();
    // Waiting until the timer thread sleeps on the clock ensures that Advance cannot come before
    // the wait it is meant to end.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // One millisecond short of the delay, no frame may change.
    clock.Advance(ms - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), before) << ms;
    clock.Advance(1);
    ASSERT_TRUE(PumpUntil([&] { return shown.size() == before + 1; })) << ms;
  }
  // Without looping, the step from frame 2 back to 0 is shown and then the animation stops, ending
  // the timer thread.
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 0}));
  EXPECT_FALSE(animator.Animate());
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(animator.Timer().ThreadRunning());
}

TEST_F(GifAnimatorTest, WithAsyncDrawingTheTimerThreadStepsAndPaintsTheFrames) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  auto animator = std::make_unique<TZxGIFAnimator>(parent.get());
  // A delay of 10 hundredths gives 100 ms per frame, which matches Advance(100) below.
  animator->Image().LoadFromBytes(PlainGif(4, 6, 6, {10}));
  parent->show();
  animator->SetAsyncDrawing(true);
  // With async drawing, the timer's events do not go through the GUI thread's synchronisation, and
  // bitmaps lock their canvas while drawing.
  EXPECT_FALSE(animator->Timer().SyncEvent());
  EXPECT_TRUE(forms::TBitmap::LocksCanvasOnDraw());
  controls::HookBitmap();
  EXPECT_EQ(controls::HookBitmapCount(), 1);

  std::vector<std::pair<int, std::thread::id>> shown;
  animator->OnFrameChanged = [&](TZxGIFAnimator* a) { shown.emplace_back(a->FrameIndex(), std::this_thread::get_id()); };
  animator->SetAnimate(true);
  for (int n = 1; n <= 5; ++n) {
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(100);
    // The frame event comes to the GUI thread; the step ends when the thread sleeps again.
    ASSERT_TRUE(PumpUntil([&] { return shown.size() == size_t(n); })) << n;
    // The thread sleeping again marks the end of the step, so the next Advance falls on the next
    // delay.
    ASSERT_TRUE(clock.WaitForWaiters(1));
  }
  ASSERT_EQ(shown.size(), 5u);
  for (size_t i = 0; i < shown.size(); ++i) {
    // After step n the index is n % 4, giving 1, 2, 3, 0, 1.
    EXPECT_EQ(shown[i].first, int((i + 1) % 4));
    // The callbacks run on the test's own thread, which is the GUI thread.
    EXPECT_EQ(shown[i].second, std::this_thread::get_id());
  }
  // The picture painted on the timer thread (frame 1 after five steps) reaches the screen.
  ASSERT_TRUE(PumpUntil([&] {
    // Frame 1 is solid index 2, so any pixel shows Entry(2).
    return forms::QRgbToColor(animator->grab().toImage().pixel(2, 2)) == Entry(2);
  }));
  // The animator is destroyed while its thread waits on the clock. A later Advance must bring no
  // further frame event.
  animator.reset();  // with its thread asleep
  clock.Advance(1000);
  EXPECT_EQ(shown.size(), 5u);
}

}  // namespace
