// Inverting rectangles, focus frames and a canvas on the screen, over a window of known colours on a real
// X server. ImageMagick's "import" takes each screenshot of the whole screen: it is the oracle of what a
// person sees. Inverting the same pixels again must give the screen back exactly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "controls/ScreenCanvas.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;

// A window of colour bands (each column its own colour) at a known place.
class Bands : public QWidget {
public:
  Bands() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
    setGeometry(100, 100, 400, 300);
  }
  static QRgb At(int x, int y) { return qRgb((x * 3) & 255, (y * 5) & 255, ((x + y) * 7) & 255); }
  QPoint pressedAt{-1, -1};  // where the last click on the window landed (screen coordinates)

protected:
  void mousePressEvent(QMouseEvent* e) override { pressedAt = e->globalPosition().toPoint(); }
  void paintEvent(QPaintEvent*) override {
    QImage image(size(), QImage::Format_RGB32);
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x) image.setPixel(x, y, At(x + 100, y + 100));
    QPainter(this).drawImage(0, 0, image);
  }
};

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_controls_screen";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The whole screen; with RZ_SCREEN_SHOTS set, each shot is also kept there (shot-N.png) to be looked at.
QImage Screenshot() {
  rztest::TempDir dir;
  const auto r = rztest::Run("import -window root " + rztest::ShellQuote(dir / "shot.png"));
  EXPECT_EQ(r.status, 0) << r.output;
  if (const char* keep = std::getenv("RZ_SCREEN_SHOTS")) {
    static int n = 0;
    rztest::Run("cp " + rztest::ShellQuote(dir / "shot.png") + " " +
                rztest::ShellQuote(std::string(keep) + "/shot-" + std::to_string(++n) + ".png"));
  }
  return QImage(QString::fromStdString(dir / "shot.png")).convertToFormat(QImage::Format_RGB32);
}

QRgb Inverse(QRgb c) { return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)); }

// Waits (a real-time safety net of ten seconds) until a screenshot shows over the band window what
// expected gives for each pixel; the message names the first pixel that differs in the last one taken.
std::string ScreenShows(const std::function<QRgb(int, int)>& expected) {
  std::string last;
  for (int attempt = 0; attempt < 50; ++attempt) {
    Pump(20);
    const QImage shot = Screenshot();
    last.clear();
    for (int y = 100; y < 400 && last.empty(); ++y)
      for (int x = 100; x < 500 && last.empty(); ++x)
        if (shot.pixel(x, y) != expected(x, y)) {
          char text[160];
          std::snprintf(text, sizeof text, "(%d, %d) is %06x, expected %06x", x, y, shot.pixel(x, y) & 0xFFFFFF,
                        expected(x, y) & 0xFFFFFF);
          last = text;
        }
    if (last.empty()) return "";
    Pump(180);
  }
  return last;
}

class ScreenCanvas : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    window_ = std::make_unique<Bands>();
    window_->show();
    ASSERT_EQ(ScreenShows(Bands::At), "");  // the window is there
  }
  std::unique_ptr<Bands> window_;
};

TEST_F(ScreenCanvas, ARectangleIsInvertedAndGivenBack) {
  // Corners in either order; the far row and column stay out.
  const struct { QPoint a, b; } cases[] = {{{150, 120}, {260, 200}}, {{300, 390}, {180, 310}}};
  for (const auto& c : cases) {
    const QRect r(QPoint(std::min(c.a.x(), c.b.x()), std::min(c.a.y(), c.b.y())),
                  QPoint(std::max(c.a.x(), c.b.x()) - 1, std::max(c.a.y(), c.b.y()) - 1));
    PaintInverseRect(c.a, c.b);
    EXPECT_EQ(ScreenShows([&](int x, int y) { return r.contains(x, y) ? Inverse(Bands::At(x, y)) : Bands::At(x, y); }),
              "");
    ASSERT_NE(ScreenOverlayWindow(), nullptr);
    PaintInverseRect(c.b, c.a);
    EXPECT_EQ(ScreenShows(Bands::At), "");
    EXPECT_EQ(ScreenOverlayWindow(), nullptr);  // nothing left to show: the overlay is gone
  }
  // Overlapping rectangles: the pixels of both are inverted twice, so they show the window again.
  PaintInverseRect({120, 120}, {220, 220});
  PaintInverseRect({170, 170}, {270, 270});
  const QRect one(120, 120, 100, 100), two(170, 170, 100, 100);
  EXPECT_EQ(ScreenShows([&](int x, int y) {
              return one.contains(x, y) != two.contains(x, y) ? Inverse(Bands::At(x, y)) : Bands::At(x, y);
            }),
            "");
  PaintInverseRect({120, 120}, {220, 220});
  PaintInverseRect({170, 170}, {270, 270});
  EXPECT_EQ(ScreenShows(Bands::At), "");
}

TEST_F(ScreenCanvas, AFocusFrameOfSomeWidthIsDrawnAndTakenAway) {
  const QRect frame(140, 130, 200, 150);
  const int width = 3;
  const auto onFrame = [&](int x, int y) {
    return frame.contains(x, y) && !frame.adjusted(width, width, -width, -width).contains(x, y) && (x + y) % 2 == 0;
  };
  DrawInvertFrame(frame, width);
  EXPECT_EQ(ScreenShows([&](int x, int y) { return onFrame(x, y) ? Inverse(Bands::At(x, y)) : Bands::At(x, y); }), "");
  DrawInvertFrame(frame, width);
  EXPECT_EQ(ScreenShows(Bands::At), "");
}

TEST_F(ScreenCanvas, TheCanvasDrawsAtItsOriginAndIsErased) {
  {
    TScreenCanvas canvas;
    EXPECT_FALSE(canvas.HandleAllocated());
    canvas.SetOrigin(200, 150);
    canvas.Painter().fillRect(QRect(0, 0, 40, 20), QColor(0, 0, 255));
    EXPECT_TRUE(canvas.HandleAllocated());
    canvas.SetOrigin(300, 250);
    canvas.Painter().fillRect(QRect(10, 10, 5, 5), QColor(255, 255, 0));
  }  // the handle is given back: what was drawn shows
  const QRect blue(200, 150, 40, 20), yellow(310, 260, 5, 5);
  EXPECT_EQ(
      ScreenShows([&](int x, int y) {
        return blue.contains(x, y) ? qRgb(0, 0, 255) : yellow.contains(x, y) ? qRgb(255, 255, 0) : Bands::At(x, y);
      }),
      "");
  // An inversion over the drawing inverts what the drawing shows.
  PaintInverseRect({190, 150}, {230, 160});
  const QRect inverted(190, 150, 40, 10);
  EXPECT_EQ(ScreenShows([&](int x, int y) {
              const QRgb under = blue.contains(x, y)     ? qRgb(0, 0, 255)
                                 : yellow.contains(x, y) ? qRgb(255, 255, 0)
                                                         : Bands::At(x, y);
              return inverted.contains(x, y) ? Inverse(under) : under;
            }),
            "");
  PaintInverseRect({190, 150}, {230, 160});
  TScreenCanvas::Erase();
  EXPECT_EQ(ScreenShows(Bands::At), "");
}

TEST_F(ScreenCanvas, TheOverlayLetsEveryClickThroughAndStaysOnTop) {
  PaintInverseRect({150, 150}, {160, 160});
  ASSERT_EQ(ScreenShows([](int x, int y) {
              return QRect(150, 150, 10, 10).contains(x, y) ? Inverse(Bands::At(x, y)) : Bands::At(x, y);
            }),
            "");
  QWidget* overlay = ScreenOverlayWindow();
  ASSERT_NE(overlay, nullptr);
  // The X server's view: the overlay is mapped and placed by nobody but itself.
  const auto info = rztest::Run("xwininfo -id " + std::to_string(overlay->winId()));
  EXPECT_NE(info.output.find("Override Redirect State: yes"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Map State: IsViewable"), std::string::npos) << info.output;
  // A real click on an inverted pixel, through the X server's test extension, reaches the window below.
  const auto click = rztest::Run("xdotool mousemove 155 155 click 1");
  ASSERT_EQ(click.status, 0) << click.output;
  for (int i = 0; i < 200 && window_->pressedAt != QPoint(155, 155); ++i) Pump(10);
  EXPECT_EQ(window_->pressedAt, QPoint(155, 155));
  // A window raised later stays below it.
  window_->raise();
  EXPECT_EQ(ScreenShows([](int x, int y) {
              return QRect(150, 150, 10, 10).contains(x, y) ? Inverse(Bands::At(x, y)) : Bands::At(x, y);
            }),
            "");
  PaintInverseRect({150, 150}, {160, 160});
  EXPECT_EQ(ScreenShows(Bands::At), "");
}

}  // namespace
