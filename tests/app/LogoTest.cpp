// The main window's logos: a GIF drawn at start and written by our own GIF writer, which ImageMagick reads
// frame by frame; both animators show it stretched over their area and step it only by the window's timer.
#include <QImage>
#include <QToolBar>
#include <set>

#include "app/LogoAnimator.h"
#include "app/iMain1.h"
#include "core/wGenData.h"
#include "controls/GIFCtrl.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace shelltest;

TEST(LogoGif, ImageMagickReadsEveryFrameOfTheLogoWeWrite) {
  EnsureApplication();
  const std::vector<uint8_t> gif = MakeLogoGif(57);
  const std::vector<QPixmap> frames = MakeLogoFrames(57);
  ASSERT_GT(frames.size(), 1u);
  rztest::TempDir dir;
  const std::string file = dir / "logo.gif";
  rztest::WriteFileBytes(file, gif);
  const rztest::RunResult r = rztest::Run("/usr/bin/identify -format '%w %h %T\\n' " + rztest::ShellQuote(file));
  ASSERT_EQ(r.status, 0) << r.output;
  std::string expected;
  for (const QPixmap& f : frames)
    expected += std::to_string(f.width()) + " " + std::to_string(f.height()) + " 0\n";
  EXPECT_EQ(r.output, expected);
  // The file is small enough to be made at every start (no picture is kept in the sources).
  EXPECT_LT(gif.size(), 64u * 1024u);

  // The frames read back are the drawn frames up to the colour reduction: the dark ground is kept exactly
  // and the light moves (frames differ).
  controls::TGIFImage image;
  image.LoadFromBytes(gif);
  ASSERT_EQ(image.GetCount(), int(frames.size()));
  std::set<std::vector<QRgb>> distinct;
  for (int i = 0; i < image.GetCount(); ++i) {
    const QImage shown = image.GetFrame(i)->GetBitmap()->Image().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = frames[size_t(i)].toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), drawn.size());
    EXPECT_EQ(shown.pixel(0, 0), drawn.pixel(0, 0)) << i;
    EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), drawn.pixel(drawn.width() - 1, drawn.height() - 1));
    std::vector<QRgb> pixels;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) pixels.push_back(shown.pixel(x, y));
    distinct.insert(pixels);
  }
  EXPECT_EQ(distinct.size(), frames.size());
}

class LogoTest : public ShellTest {};

TEST_F(LogoTest, BothAnimatorsShowTheLogoGifStretchedAndOnlyTheWindowsTimerStepsIt) {
  StartMain();
  controls::TZxGIFAnimator* big = main->ZxGIFAnimator1;
  controls::TZxGIFAnimator* small = main->ZxGIFAnimator1S;
  ASSERT_GT(big->Image().GetCount(), 1);
  EXPECT_EQ(small->Image().GetCount(), big->Image().GetCount());
  EXPECT_EQ(small->Image().GetScreenWidth(), big->Image().GetScreenWidth());
  EXPECT_EQ(small->Image().GetScreenHeight(), big->Image().GetScreenHeight());
  for (controls::TZxGIFAnimator* a : {big, small}) {
    EXPECT_TRUE(a->Stretch());
    EXPECT_TRUE(a->AsyncDrawing());
    EXPECT_FALSE(a->Transparent());
    EXPECT_FALSE(a->AutoSize());
    EXPECT_FALSE(a->Animate());
    EXPECT_EQ(a->GetDelayTime(), 50);  // the logo's delays are 0
    EXPECT_FALSE(a->Timer().ThreadRunning());
  }
  EXPECT_TRUE(forms::TBitmap::LocksCanvasOnDraw());
  // The small tool bar's logo is the same picture at its own size.
  EXPECT_LT(small->height(), big->height());
  EXPECT_EQ(small->height(), main->SpeedPanelS->height() - 6);

  // What the small animator paints: the whole picture squeezed into its area, frame by frame.
  GetGenData()->BigIcons = false;
  GetGenData()->Animation = true;
  ASSERT_EQ(ApplyOptions(), 0);
  Pump();
  ASSERT_TRUE(small->isVisible());
  const QImage first = small->PaintToImage();
  EXPECT_EQ(first.size(), small->size());
  forms::TBitmap frame0;
  small->Image().GetFrame(0)->AssignTo(&frame0);
  EXPECT_EQ(first.pixel(0, 0) & 0xFFFFFF, frame0.Image().pixel(0, 0) & 0xFFFFFF);
  EXPECT_EQ(first.pixel(first.width() - 1, first.height() - 1) & 0xFFFFFF,
            frame0.Image().pixel(frame0.GetWidth() - 1, frame0.GetHeight() - 1) & 0xFFFFFF);
  main->Timer1Timer();
  EXPECT_EQ(small->FrameIndex(), 1);
  EXPECT_NE(small->PaintToImage(), first);
  EXPECT_EQ(big->FrameIndex(), 0);  // hidden: not stepped
  EXPECT_FALSE(small->Timer().ThreadRunning());
}

}  // namespace
