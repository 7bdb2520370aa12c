// The drawing and window utilities, drawn into images and checked pixel by pixel.
#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <string>
#include <vector>

#include "controls/FormDraw.h"
#include "controls/ZxButtonGlyph.h"
#include "platform/base/ThreadQueue.h"
#include "platform/base/Window.h"
#include "platform/forms/Application.h"
#include "tests/controls/OffscreenApplication.h"

using namespace controls;

namespace {

// Qt needs an application object before widgets, fonts or screens can be used, so every test in
// this fixture calls EnsureApplication first.
class FormDraw : public ::testing::Test {
protected:
  void SetUp() override { controlstest::EnsureApplication(); }
};

// A picture whose pixel at (x, y) is (x, y, 7).
forms::TBitmap Ramp(int w, int h) {
  // Each pixel's position becomes its red and green values, so a pixel copied elsewhere shows
  // where it came from. qRgb takes 0..255, so the sizes used stay within 256.
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x, y, 7));
  forms::TBitmap b;
  b.SetImage(image);
  return b;
}

TEST_F(FormDraw, GradientBandsAndTheRemainder) {
  QImage image(3, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    forms::TCanvas canvas(p);
    // Ten rows in 4 colours gives bands of 10 / 4 = 2 rows, leaving 2 rows over. The colour steps
    // are thirds of the span: 90/3 = 30, 30/3 = 10 and 255/3 = 85.
    GradientFillRect(canvas, forms::Bounds(0, 0, 3, 10), forms::RGBColor(0, 0, 0), forms::RGBColor(90, 30, 255),
                     fdTopToBottom, 4);
  }
  // Bands of 2 pixels at 0, 1/3, 2/3 and 1 of the way, the last 2 pixels in the end colour.
  const QRgb want[10] = {qRgb(0, 0, 0),    qRgb(0, 0, 0),    qRgb(30, 10, 85),  qRgb(30, 10, 85),  qRgb(60, 20, 170),
                         qRgb(60, 20, 170), qRgb(90, 30, 255), qRgb(90, 30, 255), qRgb(90, 30, 255), qRgb(90, 30, 255)};
  for (int y = 0; y < 10; ++y) EXPECT_EQ(image.pixel(1, y), want[y]) << y;
  image.fill(Qt::white);
  {
    QPainter p(&image);
    forms::TCanvas canvas(p);
    GradientFillRect(canvas, forms::Bounds(0, 0, 3, 10), forms::RGBColor(0, 0, 0), forms::RGBColor(90, 30, 255),
                     fdBottomToTop, 4);
  }
  EXPECT_EQ(image.pixel(1, 0), qRgb(90, 30, 255));  // from the end colour
  EXPECT_EQ(image.pixel(1, 9), qRgb(0, 0, 0));      // the remainder in the start colour
  image.fill(Qt::white);
  {
    QPainter p(&image);
    forms::TCanvas canvas(p);
    // With one colour the whole rectangle takes the start colour. The second call has a zero
    // width, so it draws nothing and leaves the start colour in place.
    GradientFillRect(canvas, forms::Bounds(0, 0, 3, 10), forms::RGBColor(5, 6, 7), forms::RGBColor(90, 30, 255),
                     fdTopToBottom, 1);
    GradientFillRect(canvas, forms::Bounds(0, 0, 0, 10), forms::clBlack, forms::clBlack, fdTopToBottom, 4);
  }
  EXPECT_EQ(image.pixel(2, 9), qRgb(5, 6, 7));  // fewer than 2 colours: the start colour
}

// Each band's colour lies at its share of the way from the first colour to the last, rounded to the nearest
// value (halves away from zero), in either direction of the fill.
TEST_F(FormDraw, GradientBandColoursAreRounded) {
  // 0 to 10 in 4 colours gives 3.33 and 6.67, which round to 3 and 7. 0 to 5 in 3 colours gives
  // 2.5, which rounds to 3. From 5 to 0 the step is -2.5, which rounds away from zero to -3, so
  // the middle is 2. Right-to-left from 0 to 5 gives the same pixels as left-to-right from 5 to 0.
  // A reversed fill therefore acts like the colours swapped, which also puts the remainder in the
  // start colour.
  const struct {
    int from, to;  // grey levels of the start and end colours
    TFillDirection direction;
    uint8_t colours;
    std::vector<int> pixels;  // along the fill, from the rectangle's top or left
  } cases[] = {
      {0, 10, fdTopToBottom, 4, {0, 0, 3, 3, 7, 7, 10, 10, 10, 10}},
      {0, 10, fdBottomToTop, 4, {10, 10, 7, 7, 3, 3, 0, 0, 0, 0}},
      {0, 5, fdLeftToRight, 3, {0, 3, 5}},
      {5, 0, fdLeftToRight, 3, {5, 2, 0}},
      {0, 5, fdRightToLeft, 3, {5, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + ", direction " +
                 std::to_string(int(c.direction)));
    // The image is 2 pixels across the fill, and row or column 1 is sampled, one pixel in from the
    // edge.
    const bool vertical = c.direction == fdTopToBottom || c.direction == fdBottomToTop;
    const int extent = int(c.pixels.size());
    QImage image(vertical ? 2 : extent, vertical ? extent : 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      forms::TCanvas canvas(p);
      GradientFillRect(canvas, forms::Bounds(0, 0, image.width(), image.height()),
                       forms::RGBColor(c.from, c.from, c.from), forms::RGBColor(c.to, c.to, c.to), c.direction,
                       c.colours);
    }
    // Comparing the #rrggbb names ignores alpha and prints readable colours when a check fails.
    for (int i = 0; i < extent; ++i)
      EXPECT_EQ(QColor(image.pixel(vertical ? 1 : i, vertical ? i : 1)).name().toStdString(),
                QColor(c.pixels[i], c.pixels[i], c.pixels[i]).name().toStdString())
          << i;
  }
}

TEST_F(FormDraw, TransparentBitmapsLeaveTheirColourOut) {
  QImage pic(4, 4, QImage::Format_RGB32);
  pic.fill(qRgb(255, 0, 255));
  pic.setPixel(1, 1, qRgb(10, 20, 30));
  forms::TBitmap bitmap;
  bitmap.SetImage(pic);
  QImage dest(8, 8, QImage::Format_RGB32);
  dest.fill(qRgb(1, 2, 3));
  {
    QPainter p(&dest);
    forms::TCanvas canvas(p);
    // The empty source rectangle draws the whole 4 by 4 bitmap stretched to 8 by 8. Source pixel
    // (1, 1) becomes dest (2..3, 2..3), and with clDefault no magenta reaches the destination.
    StretchBitmapRectTransparent(canvas, 0, 0, 8, 8, forms::TRect{}, bitmap, forms::clDefault);
  }
  int magenta = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) magenta += dest.pixel(x, y) == qRgb(255, 0, 255);
  EXPECT_EQ(magenta, 0);
  EXPECT_EQ(dest.pixel(2, 2), qRgb(10, 20, 30));  // stretched twice
  // Dest (7, 7) comes from source (3, 3), which is magenta and left out, so the background stays.
  EXPECT_EQ(dest.pixel(7, 7), qRgb(1, 2, 3));
  {
    QPainter p(&dest);
    forms::TCanvas canvas(p);
    DrawBitmapTransparent(canvas, 0, 0, bitmap, forms::clNone);  // clNone draws everything
  }
  // The bitmap is drawn whole at 4 by 4, so (0, 0) takes its magenta while (5, 5), outside it,
  // keeps the earlier background.
  EXPECT_EQ(dest.pixel(0, 0), qRgb(255, 0, 255));
  EXPECT_EQ(dest.pixel(5, 5), qRgb(1, 2, 3));
  {
    QPainter p(&dest);
    forms::TCanvas canvas(p);
    // Only a part of the bitmap around source (1, 1) is drawn, at (4, 4). Dest (5, 5) stays the
    // background.
    DrawBitmapRectTransparent(canvas, 4, 4, forms::Bounds(1, 1, 2, 2), bitmap, forms::RGBColor(255, 0, 255));
  }
  EXPECT_EQ(dest.pixel(4, 4), qRgb(10, 20, 30));
  EXPECT_EQ(dest.pixel(5, 5), qRgb(1, 2, 3));
}

TEST_F(FormDraw, CellsPatternsAndColours) {
  forms::TBitmap ramp = Ramp(64, 32);
  forms::TBitmap cell;
  // 64 by 32 split into 4 columns and 2 rows gives 16 by 16 cells. Index 5 is row 5 / 4 = 1 and
  // column 5 % 4 = 1, which starts at (16, 16).
  AssignBitmapCell(&ramp, &cell, 4, 2, 5);
  EXPECT_EQ(cell.GetWidth(), 16);
  EXPECT_EQ(cell.GetHeight(), 16);
  EXPECT_EQ(cell.Image().pixel(0, 0), qRgb(16, 16, 7));  // column 1 of row 1
  // A negative index gives the first cell, whose origin is (0, 0).
  AssignBitmapCell(&ramp, &cell, 4, 2, -3);
  EXPECT_EQ(cell.Image().pixel(0, 0), qRgb(0, 0, 7));
  AssignBitmapCell(&ramp, &cell, 0, 0, 0);  // below 1 counts as 1
  EXPECT_EQ(cell.GetWidth(), 64);
  // A null source must only return; the test asks for nothing more.
  AssignBitmapCell(nullptr, &cell, 1, 1, 0);

  // The checked pixels fit a checkerboard: where x + y is even the pixel takes the second colour
  // (black), and where it is odd the first (white). (3, 5) sums to 8, so it is black.
  const auto pattern = CreateTwoColorsBrushPattern(forms::clWhite, forms::clBlack);
  EXPECT_EQ(pattern->GetWidth(), 8);
  EXPECT_EQ(pattern->Image().pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(pattern->Image().pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(pattern->Image().pixel(3, 5), qRgb(0, 0, 0));

  // Only pixels of exactly that colour change. (3, 4) is (3, 4, 7) and is replaced, while (4, 3)
  // is (4, 3, 7) and is not, which also shows x and y are not swapped.
  const auto changed = ChangeBitmapColor(ramp, forms::RGBColor(3, 4, 7), forms::RGBColor(200, 0, 0));
  EXPECT_EQ(changed->Image().pixel(3, 4), qRgb(200, 0, 0));
  EXPECT_EQ(changed->Image().pixel(4, 3), qRgb(4, 3, 7));

  QImage glyph(4, 4, QImage::Format_RGB32);
  glyph.fill(Qt::white);
  glyph.setPixel(1, 1, qRgb(0, 0, 0));
  forms::TBitmap g;
  g.SetImage(glyph);
  const auto disabled = CreateDisabledBitmapEx(g, forms::clWhite, forms::RGBColor(192, 192, 192),
                                               forms::clWhite, forms::RGBColor(128, 128, 128), true);
  // The black glyph pixel differs from the white background colour, so it takes the 128 grey.
  // Pixels that are neither glyph nor highlight take the 192 grey.
  EXPECT_EQ(disabled->Image().pixel(1, 1), qRgb(128, 128, 128));  // the shadow where the glyph is
  EXPECT_EQ(disabled->Image().pixel(2, 2), qRgb(255, 255, 255));  // the highlight one pixel off
  EXPECT_EQ(disabled->Image().pixel(3, 0), qRgb(192, 192, 192));
  // The low three bytes hold red, green and blue, from the least significant upward, and the top
  // byte is 0x02.
  EXPECT_EQ(PaletteColor(forms::RGBColor(1, 2, 3)), 0x02030201u);
}

TEST_F(FormDraw, IconsAndBitmaps) {
  QImage pic(6, 5, QImage::Format_RGB32);
  pic.fill(qRgb(0, 255, 0));
  pic.setPixel(2, 2, qRgb(9, 9, 9));
  forms::TBitmap bitmap;
  bitmap.SetImage(pic);
  // Pixels of the given colour become fully transparent in the icon, and the others keep their
  // colour.
  const auto icon = CreateIconFromBitmap(bitmap, forms::RGBColor(0, 255, 0));
  EXPECT_EQ(icon->GetWidth(), 6);
  EXPECT_EQ(qAlpha(icon->Image().pixel(0, 0)), 0);
  EXPECT_EQ(icon->Image().pixel(2, 2), qRgb(9, 9, 9));
  // Transparent pixels are filled with the given colour, which is also recorded as the bitmap's
  // transparent colour, so the round trip keeps which pixels are see-through.
  const auto back = CreateBitmapFromIcon(*icon, forms::RGBColor(1, 1, 1));
  EXPECT_EQ(back->Image().pixel(0, 0), qRgb(1, 1, 1));
  EXPECT_EQ(back->Image().pixel(2, 2), qRgb(9, 9, 9));
  EXPECT_TRUE(back->GetTransparent());
  EXPECT_EQ(back->TransparentColor(), forms::RGBColor(1, 1, 1));
  // Missing resources give nullptr, not an empty bitmap.
  EXPECT_EQ(MakeModuleBitmap(":/no/such/bitmap"), nullptr);
  EXPECT_EQ(MakeIcon("no-such-icon"), nullptr);
}

TEST_F(FormDraw, RectanglesAndPolygons) {
  const forms::TRect r{0, 0, 10, 5};
  EXPECT_EQ(WidthOf(r), 10);
  EXPECT_EQ(HeightOf(r), 5);
  // PointInRect counts the right and bottom edges as inside, so (10, 5) lies in a 10 by 5
  // rectangle and (11, 5) does not.
  EXPECT_TRUE(PointInRect({10, 5}, r));  // the right and bottom edges are inside
  EXPECT_TRUE(PointInRect({0, 0}, r));
  EXPECT_FALSE(PointInRect({11, 5}, r));
  const std::vector<forms::TPoint> triangle = {{0, 0}, {10, 0}, {0, 10}};
  // The triangle's long side is x + y = 10. (2, 2) sums to 4 and is inside; (8, 8) sums to 16 and
  // is outside.
  EXPECT_TRUE(PointInPolyRgn({2, 2}, triangle));
  EXPECT_FALSE(PointInPolyRgn({8, 8}, triangle));
  QImage shade(8, 8, QImage::Format_RGB32);
  shade.fill(Qt::white);
  {
    QPainter p(&shade);
    forms::TCanvas canvas(p);
    ShadeRect(canvas, forms::Bounds(0, 0, 8, 8));
  }
  int black = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) black += shade.pixel(x, y) == qRgb(0, 0, 0);
  // The checked pixels fit a diagonal pattern, black where (x + y) mod 4 is 3: (3, 0), (7, 0) and
  // (2, 1) all give 3.
  EXPECT_EQ(black, 16);  // two pixels a row
  EXPECT_EQ(shade.pixel(3, 0), qRgb(0, 0, 0));
  EXPECT_EQ(shade.pixel(7, 0), qRgb(0, 0, 0));
  EXPECT_EQ(shade.pixel(2, 1), qRgb(0, 0, 0));
}

TEST_F(FormDraw, ShortenedCaptions) {
  QImage image(10, 10, QImage::Format_RGB32);
  // The small image only serves as a paint device, so the painter's font can be measured with the
  // same metrics MinimizeText uses.
  QPainter p(&image);
  forms::TCanvas canvas(p);
  const QFontMetrics fm(p.font());
  const std::string text = "A rather long caption";
  EXPECT_EQ(MinimizeText(text, canvas, fm.horizontalAdvance(QString::fromStdString(text))), text);
  const std::string first = text.substr(0, text.size() - 2) + "...";
  // When the text does not fit, characters come off the end and "..." is added. A width that
  // exactly fits the text less two characters plus "..." gives that string.
  EXPECT_EQ(MinimizeText(text, canvas, fm.horizontalAdvance(QString::fromStdString(first))), first);
  EXPECT_EQ(MinimizeText("W", canvas, 1), "...");  // one try for one character
  const QPoint ave = GetAveCharSize(canvas);
  EXPECT_GT(ave.x(), 0);
  EXPECT_EQ(ave.y(), fm.height());
  // The round trip from dialog units to pixels and back must give 400 units again.
  EXPECT_EQ(PixelsToDialogUnitsX(DialogUnitsToPixelsX(400)), 400 - (400 % 1));
  EXPECT_GT(DialogUnitsToPixelsY(8), 0);
}

// The transparent stretch on pictures: the source rectangle stretched, its pixels of the colour left out; the
// bitmap drawn whole at its place.
TEST_F(FormDraw, TheTransparentStretchAndTheWholeBitmap) {
  QImage source(3, 2, QImage::Format_RGB32);
  source.fill(qRgb(0, 255, 0));
  source.setPixel(1, 0, qRgb(200, 10, 10));
  source.setPixel(2, 1, qRgb(200, 10, 10));
  QImage dest(8, 8, QImage::Format_RGB32);
  dest.fill(qRgb(1, 2, 3));
  {
    QPainter p(&dest);
    // The right two columns of the source, doubled, at (2, 2); green is see-through.
    StretchBltTransparent(p, 2, 2, 4, 4, source, 1, 0, 2, 2, forms::RGBColor(0, 255, 0));
  }
  const QRgb red = qRgb(200, 10, 10), back = qRgb(1, 2, 3);
  const QRgb expected[4][4] = {
      {red, red, back, back}, {red, red, back, back}, {back, back, red, red}, {back, back, red, red}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.pixel(2 + x, 2 + y), expected[y][x]) << x << "," << y;
  EXPECT_EQ(dest.pixel(1, 1), back);
  forms::TBitmap bitmap;
  bitmap.SetImage(source);
  dest.fill(qRgb(1, 2, 3));
  {
    QPainter p(&dest);
    // The whole 3 by 2 bitmap lands at (5, 6). Source (1, 0) goes to (6, 6) and (2, 1) to (7, 7),
    // both red. Green (0, 0) at (5, 6) and (1, 1) at (6, 7) stay background.
    DrawTransparentBitmap(p, bitmap, 5, 6, forms::RGBColor(0, 255, 0));
  }
  EXPECT_EQ(dest.pixel(5, 6), back);
  EXPECT_EQ(dest.pixel(6, 6), red);
  EXPECT_EQ(dest.pixel(7, 7), red);
  EXPECT_EQ(dest.pixel(6, 7), back);
}

// Centring on a screen counts from the screen's own origin; an MDI child form is centred in the main form's
// MDI area.
TEST_F(FormDraw, CentringFollowsTheScreensOriginAndTheMdiArea) {
  // (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334 are added to the screen's own origin. A width
  // of 2000 exceeds the screen, so x stays at the screen's left edge, -1024. Odd sizes divide
  // down: (1024 - 201) / 2 = 411.
  EXPECT_EQ(CenteredOrigin(QSize(200, 100), QRect(1280, 0, 1024, 768)), QPoint(1280 + 412, 334));
  EXPECT_EQ(CenteredOrigin(QSize(2000, 100), QRect(-1024, 50, 1024, 768)), QPoint(-1024, 50 + 334));
  EXPECT_EQ(CenteredOrigin(QSize(201, 101), QRect(0, 0, 1024, 768)), QPoint(411, 333));
  QMainWindow main;
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);
  main.resize(800, 600);
  main.show();
  // CenterControl finds the MDI area through the main form. The main form is cleared afterwards
  // because this local window is destroyed when the test ends.
  forms::Application().SetMainForm(&main);
  auto* child = new QWidget;
  QMdiSubWindow* frame = area->addSubWindow(child);
  frame->resize(200, 100);
  frame->show();
  // Moving the frame to (0, 0) ensures the centred position differs from where addSubWindow placed
  // it.
  frame->move(0, 0);
  CenterControl(child);
  forms::Application().SetMainForm(nullptr);
  const QSize client = area->viewport()->size();
  // The child's frame is centred in the area's viewport, not in the main window.
  EXPECT_EQ(frame->pos(), QPoint((client.width() - 200) / 2, (client.height() - 100) / 2));
}

TEST_F(FormDraw, WindowsCentredAndMerged) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QWidget big;
  big.resize(screen.width() + 100, 50);
  CenterWindow(&big);
  // The form is wider than the screen, so x is held at 0. y is centred using the frame height,
  // which includes the window frame.
  EXPECT_EQ(big.pos().x(), 0);
  EXPECT_EQ(big.pos().y(), (screen.height() - big.frameGeometry().height()) / 2);
  QWidget parent;
  parent.resize(200, 100);
  auto* child = new QWidget(&parent);
  child->resize(50, 40);
  CenterControl(child);
  // (200 - 50) / 2 = 75 and (100 - 40) / 2 = 30.
  EXPECT_EQ(child->pos(), QPoint(75, 30));
  child->resize(300, 40);
  CenterControl(child);
  EXPECT_EQ(child->pos().x(), 0);  // a negative position becomes 0
  QWidget container;
  container.resize(300, 200);
  auto* form = new QWidget;
  form->resize(100, 50);
  // The form is reparented into the container and aligned to the bottom-right corner of its
  // contents rectangle.
  MergeForm(&container, form, Qt::AlignRight | Qt::AlignBottom, true);
  EXPECT_EQ(form->parentWidget(), &container);
  EXPECT_EQ(form->geometry().bottomRight(), container.contentsRect().bottomRight());
  EXPECT_EQ(WindowClassName(&container), "QWidget");
  EXPECT_FALSE(ScreenWorkArea().isEmpty());
}

TEST_F(FormDraw, ThePictureBehindAControl) {
  QWidget parent;
  parent.resize(40, 40);
  parent.setAutoFillBackground(true);
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, QColor(10, 100, 200));
  parent.setPalette(pal);
  auto* under = new QWidget(&parent);
  under->setGeometry(0, 0, 20, 20);
  under->setAutoFillBackground(true);
  QPalette red = under->palette();
  red.setColor(QPalette::Window, QColor(255, 0, 0));
  under->setPalette(red);
  auto* control = new QWidget(&parent);
  control->setGeometry(10, 10, 20, 20);
  parent.show();
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter p(&image);
    // CopyParentImage paints what lies behind the control: the parent's background and the sibling
    // created before it. The control sits at (10, 10), so image (2, 2) is parent (12, 12), inside
    // the red sibling, while image (15, 15) is parent (25, 25), outside it.
    CopyParentImage(control, p);
  }
  EXPECT_EQ(image.pixel(2, 2), qRgb(255, 0, 0));      // the sibling before it
  EXPECT_EQ(image.pixel(15, 15), qRgb(10, 100, 200));  // the parent's background
}

}  // namespace

namespace {

TEST_F(FormDraw, AnImageOfAGlyphListDrawnDisabled) {
  // A 4 by 3 glyph whose magenta pixels are see-through: an L of three pixels down and two across.
  QImage glyph(4, 3, QImage::Format_RGB32);
  glyph.fill(qRgb(255, 0, 255));
  for (QPoint p : {QPoint(0, 0), QPoint(0, 1), QPoint(0, 2), QPoint(1, 2)}) glyph.setPixel(p, qRgb(0, 0, 200));
  // The list holds 4 by 3 images, and this glyph is its only entry, so indexes -1 and 1 are both
  // out of range.
  TGlyphList list(4, 3);
  const int index = list.AddMaskedImage(glyph, forms::RGBColor(255, 0, 255));
  const QRgb back = qRgb(1, 2, 3), light = qRgb(250, 250, 250), grey = qRgb(100, 100, 100);
  QImage image(8, 6, QImage::Format_RGB32);
  // Each draw refills the image so earlier drawing does not show. The painter ends with the
  // lambda, before any pixel is read.
  auto draw = [&](int which, bool highlight) {
    image.fill(back);
    QPainter p(&image);
    forms::TCanvas canvas(p);
    ImageListDrawDisabled(list, canvas, 2, 1, which, forms::RGBColor(250, 250, 250),
                          forms::RGBColor(100, 100, 100), highlight);
  };
  // The L covers (0, 0), (0, 1), (0, 2) and (1, 2), so the grey goes to (2, 1), (2, 2), (2, 3) and
  // (3, 3). The highlight, shifted by one, covers (3, 2), (3, 3), (3, 4) and (4, 4). Grey is drawn
  // over it, so (3, 3), which both cover, is grey.
  draw(index, true);
  // The glyph in grey at (2, 1); its highlight one pixel right and down shows where the grey does not.
  EXPECT_EQ(image.pixel(2, 1), grey);
  EXPECT_EQ(image.pixel(2, 3), grey);
  EXPECT_EQ(image.pixel(3, 3), grey);
  EXPECT_EQ(image.pixel(3, 2), light);
  EXPECT_EQ(image.pixel(4, 4), light);
  EXPECT_EQ(image.pixel(3, 1), back);  // see-through
  EXPECT_EQ(image.pixel(5, 3), back);
  draw(index, false);
  EXPECT_EQ(image.pixel(2, 3), grey);
  EXPECT_EQ(image.pixel(4, 4), back);
  // An index outside the list draws nothing.
  for (int which : {-1, 1}) {
    draw(which, true);
    EXPECT_EQ(image.pixel(2, 1), back) << which;
  }
}

TEST(KillMessage, TakesOneWaitingMessageOfTheWindowAndKeepsAQuit) {
  std::vector<uintptr_t> handled;
  const platform::WindowHandle a = platform::CreateThreadWindow([&](const platform::Message& m) { handled.push_back(m.wParam); });
  const platform::WindowHandle b = platform::CreateThreadWindow([&](const platform::Message& m) { handled.push_back(m.wParam); });
  const uint32_t paint = platform::WM_USER + 15, other = platform::WM_USER + 16;
  platform::PostMessage(b, paint, 1, 0);
  platform::PostMessage(a, other, 2, 0);
  platform::PostMessage(a, paint, 3, 0);
  platform::PostMessage(a, paint, 4, 0);
  // Only the first waiting paint of window a, wParam 3, is taken. Its later paint 4, the other
  // message and window b's paint all stay, so dispatch order gives 1, 2, 4.
  KillMessage(a, paint);
  KillMessage(a, platform::WM_USER + 99);  // none waiting: nothing happens
  platform::Message m;
  while (platform::PeekMessage(m, true)) platform::DispatchMessage(m);
  EXPECT_EQ(handled, (std::vector<uintptr_t>{1, 2, 4}));
  // A quit taken out is posted again, so the loop still ends.
  platform::PostQuitMessage(3);
  platform::PostMessage(a, paint, 5, 0);
  // The quit is taken out and posted again. GetMessage then returns paint 5 first, and after that
  // returns false with the quit's code 3.
  KillMessage({}, platform::WM_QUIT);
  ASSERT_TRUE(platform::GetMessage(m));
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(platform::GetMessage(m));
  EXPECT_EQ(m.message, platform::WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  // Both windows' callbacks hold handled by reference, so the windows are destroyed before handled
  // goes out of scope.
  platform::DestroyWindowHandle(a);
  platform::DestroyWindowHandle(b);
}

}  // namespace
