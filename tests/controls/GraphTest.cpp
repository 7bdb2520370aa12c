// Tiled drawing, the fitting rule of picture sizes and the colour reduction methods.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <map>
#include <set>

#include "controls/ZxGraph.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/SysColors.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ForeignLink.h"
#include "tests/support/TestSupport.h"

namespace {

using controls::TDib;
using forms::TRect;

// A picture that records where it is drawn.
class TRecordingGraphic : public forms::TGraphic {
public:
  TRecordingGraphic(int w, int h) : w_(w), h_(h) {}
  const char* ClassName() const override { return "TRecordingGraphic"; }
  bool GetEmpty() const override { return w_ == 0 || h_ == 0; }
  int GetWidth() const override { return w_; }
  int GetHeight() const override { return h_; }
  void SetWidth(int v) override { w_ = v; }
  void SetHeight(int v) override { h_ = v; }
  // Keeps each destination rectangle and the painter's clip bounds at that moment, so a test can
  // check both the tile positions and the clipping that TileImage set while drawing.
  void Draw(forms::TCanvas& canvas, const TRect& rect) const override {
    draws.push_back(rect);
    clips.push_back(canvas.Painter().clipBoundingRect().toRect());
  }
  // Mutable because Draw is const; every call appends to both vectors, in the order of drawing.
  mutable std::vector<TRect> draws;
  mutable std::vector<QRect> clips;

private:
  int w_, h_;
};

// The 40 x 20 area from (5, 7) takes tiles at x = 5, 21, 37 and y = 7, 23, which is six tiles, all
// drawn in the same column before the next column starts. The last column and row run past the
// area (37 + 16 = 53 > 45) and are cut by the clip.
TEST(ZxGraph, TileImageCoversTheRectangleColumnByColumn) {
  QImage target(100, 100, QImage::Format_RGB32);
  QPainter painter(&target);
  forms::TCanvas canvas(painter);
  TRecordingGraphic tile(16, 16);
  controls::TileImage(canvas, TRect{5, 7, 45, 27}, tile);
  const std::vector<TRect> expected = {forms::Bounds(5, 7, 16, 16),  forms::Bounds(5, 23, 16, 16),
                                       forms::Bounds(21, 7, 16, 16), forms::Bounds(21, 23, 16, 16),
                                       forms::Bounds(37, 7, 16, 16), forms::Bounds(37, 23, 16, 16)};
  EXPECT_EQ(tile.draws, expected);
  // The clip is the target area itself, 45 - 5 = 40 wide and 27 - 7 = 20 high, for every tile.
  for (const QRect& clip : tile.clips) EXPECT_EQ(clip, QRect(5, 7, 40, 20));
  EXPECT_FALSE(painter.hasClipping());  // the state is restored

  // Zero width makes GetEmpty true, so nothing is drawn and no clip is left behind.
  TRecordingGraphic empty(0, 16);
  controls::TileImage(canvas, TRect{0, 0, 40, 20}, empty);
  EXPECT_TRUE(empty.draws.empty());
  EXPECT_FALSE(painter.hasClipping());
}

// Each of the six tile pixels gets its own colour, so any shift in the tiling would show as a
// wrong pixel.
TEST(ZxGraph, TileImagePaintsTheBitmapsPixels) {
  QImage tile(3, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) tile.setPixel(x, y, qRgb(x * 80, y * 200, 7));
  forms::TBitmap bitmap;
  bitmap.SetImage(tile);
  QImage target(10, 5, QImage::Format_RGB32);
  target.fill(qRgb(1, 2, 3));
  {
    QPainter painter(&target);
    forms::TCanvas canvas(painter);
    controls::TileImage(canvas, TRect{1, 1, 8, 5}, bitmap);
  }
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 1 && x < 8 && y >= 1 && y < 5;
      // Tiling starts at the area's top-left corner (1, 1), so tile pixel ((x - 1) % 3, (y - 1) %
      // 2) repeats across it. Pixels outside keep the fill colour, which shows the clip held.
      const QRgb expected = inside ? tile.pixel((x - 1) % 3, (y - 1) % 2) : qRgb(1, 2, 3);
      EXPECT_EQ(target.pixel(x, y), expected) << x << "," << y;
    }
}

TEST(ZxGraph, ZoomImage) {
  struct Case {
    int w, h, mw, mh;
    bool stretch;
    forms::TPoint expected;
  };
  // The stretched cases keep the picture's proportions (200 x 100 gives 98 x 49, 10 x 20 gives 49
  // x 98), and a zero size on either side gives {0, 0}.
  const std::vector<Case> cases = {
      {200, 100, 100, 100, true, {98, 49}}, {200, 100, 100, 100, false, {100, 100}},
      {0, 100, 100, 100, true, {0, 0}},     {200, 100, 100, 0, false, {0, 0}},
      {10, 20, 100, 100, true, {49, 98}},   {64, 64, 56, 57, true, {55, 55}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(controls::ZoomImage(c.w, c.h, c.mw, c.mh, c.stretch), c.expected) << c.w << "x" << c.h;
}

TEST(ZxGraph, LevelTablesTakeTheNearestLevelAndTheLowerOnATie) {
  EXPECT_EQ(controls::Levels7().nearest[64], 1);
  EXPECT_EQ(controls::Levels7().nearest[65], 2);
  EXPECT_EQ(controls::Levels4().nearest[42], 0);
  EXPECT_EQ(controls::Levels4().nearest[43], 1);
  EXPECT_EQ(controls::Levels6().nearest[255], 5);
  // 128 lies 19 from level 109 and 18 from level 146, so the nearer level, index 4, wins. The
  // other pairs sit on either side of a midpoint: the left value of each pair is the tie that goes
  // to the lower level.
  EXPECT_EQ(controls::Levels8().nearest[128], 4);  // 109 and 146: 19 against 18
}

// Builds a 24-bit picture whose pixel (x, y) is the 0xRRGGBB value that colour returns.
TDib Rgb(int w, int h, const std::function<uint32_t(int, int)>& colour) {
  TDib dib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib.SetPixel(x, y, colour(x, y));
  return dib;
}

// Packs a palette entry into the same 0xRRGGBB layout as a 24-bit Pixel, so an indexed result can
// be compared with the source picture.
uint32_t EntryRgb(const TDib& dib, uint32_t index) {
  const controls::TDibColor& c = dib.Colors()[index];
  return uint32_t(c.blue) | (uint32_t(c.green) << 8) | (uint32_t(c.red) << 16);
}

// Ten colours with 3, 6, ..., 30 pixels fill exactly 165 pixels. Entry 0 must be the 30-pixel
// colour, entry 9 the 3-pixel one, and entries 10 to 255 the mid-grey filler.
TEST(ZxGraph, HistogramKeepsTenColoursMostFrequentFirst) {
  // Colour k appears (k + 1) * 3 times; the picture is 15 x 11 = 165 pixels.
  std::vector<uint32_t> pixels;
  for (int k = 0; k < 10; ++k)
    for (int n = 0; n < (k + 1) * 3; ++n) pixels.push_back(0x010203u * uint32_t(k + 1) + 0x400000u);
  const TDib in = Rgb(15, 11, [&](int x, int y) { return pixels[size_t(y * 15 + x)]; });
  const TDib out = controls::ReduceTo8Bit(in, controls::mmHistogram);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(EntryRgb(out, uint32_t(k)), 0x010203u * uint32_t(10 - k) + 0x400000u) << k;
  for (uint32_t e = 10; e < 256; ++e) EXPECT_EQ(EntryRgb(out, e), 0x808080u);
  // With only ten colours each pixel's entry gives back its exact colour.
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 15; ++x) EXPECT_EQ(EntryRgb(out, out.Pixel(x, y)), in.Pixel(x, y));
}

// Red and green alone (x * 4, y * 4) make all 4096 pixels distinct, well beyond 2049. Blue (x + y)
// varies by one step, so losing its lowest bit merges neighbours.
TEST(ZxGraph, HistogramCoarsensMasksBeyond2049Colours) {
  // 64 x 64 distinct colours: the blue mask loses its lowest bit first, then red, then green.
  const TDib in = Rgb(64, 64, [](int x, int y) { return uint32_t((x * 4) << 16 | (y * 4) << 8 | ((x + y) & 0xFF)); });
  const TDib out = controls::ReduceTo8Bit(in, controls::mmHistogram);
  std::set<uint32_t> used;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) used.insert(out.Pixel(x, y));
  // All 256 entries end up used.
  EXPECT_EQ(used.size(), 256u);
  // Every entry's blue is even: it was chosen among colours of masked blue.
  for (uint32_t e = 0; e < 256; ++e) EXPECT_EQ(EntryRgb(out, e) & 1, 0u) << e;
}

TEST(ZxGraph, QuantizeOfOneColourGivesOneBox) {
  // 0x8040C0 falls in cells 8, 4 and 12 of the 16-wide channel cells, so the single box colour is
  // the top of each cell: 143, 79 and 207.
  const TDib in = Rgb(7, 5, [](int, int) { return 0x8040C0u; });
  const TDib out = controls::ReduceTo8Bit(in, controls::mmQuantize);
  EXPECT_EQ(out.ColorsUsed(), 1u);
  EXPECT_EQ(EntryRgb(out, 0), uint32_t(((16 * 8 + 15) << 16) | ((16 * 4 + 15) << 8) | (16 * 12 + 15)));
  // Entries after the boxes in use stay black, and every pixel maps to box 0.
  for (uint32_t e = 1; e < 256; ++e) EXPECT_EQ(EntryRgb(out, e), 0u);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(out.Pixel(x, y), 0u);
}

TEST(ZxGraph, QuantizeSplitsDistinctCellsIntoBoxes) {
  // Four colours in four cells: four boxes, each pixel mapped to the box of its own colour.
  const uint32_t colours[4] = {0x102030u, 0xF01020u, 0x20F010u, 0x1010F0u};
  // (x / 2 + y) % 4 spreads all four colours over the 8 x 8 picture. Their high nibbles differ, so
  // each colour lies in its own cell.
  const TDib in = Rgb(8, 8, [&](int x, int y) { return colours[(x / 2 + y) % 4]; });
  const TDib out = controls::ReduceTo8Bit(in, controls::mmQuantize);
  EXPECT_EQ(out.ColorsUsed(), 4u);
  std::map<uint32_t, uint32_t> boxOf;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The first pixel of each colour records its index. Later pixels of that colour must give
      // the same index.
      const auto [it, fresh] = boxOf.emplace(in.Pixel(x, y), out.Pixel(x, y));
      EXPECT_EQ(it->second, out.Pixel(x, y));
      const uint32_t box = EntryRgb(out, out.Pixel(x, y));
      // The box colour lies in the colour's cell (the top of it: 16 * value + 15).
      EXPECT_EQ(box & 0xF0F0F0u, in.Pixel(x, y) & 0xF0F0F0u);
    }
  EXPECT_EQ(boxOf.size(), 4u);
  std::set<uint32_t> boxes;
  for (auto& [c, b] : boxOf) boxes.insert(b);
  // Four distinct indexes: no two colours share a box.
  EXPECT_EQ(boxes.size(), 4u);
}

TEST(ZxGraph, TruncatingTripelAndGreyMethods) {
  // Red runs 0 to 255 in steps of 51, blue falls from 255 in steps of 40, and green is 64 or 65 by
  // row.
  const TDib in = Rgb(6, 2, [](int x, int y) { return uint32_t((x * 51) << 16 | (64 + y) << 8 | (255 - x * 40)); });
  const TDib t784 = controls::ReduceTo8Bit(in, controls::mmTrunc784);
  // ColorsUsed gives the palette size of the method, 7 * 8 * 4 = 224 and 6 * 6 * 6 = 216, not the
  // number of distinct pixels.
  EXPECT_EQ(t784.ColorsUsed(), 224u);
  const TDib t666 = controls::ReduceTo8Bit(in, controls::mmTrunc666);
  EXPECT_EQ(t666.ColorsUsed(), 216u);
  const TDib tripel = controls::ReduceTo8Bit(in, controls::mmTripel);
  const TDib grey = controls::ReduceTo8Bit(in, controls::mmGrayscale);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint32_t p = in.Pixel(x, y);
      const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
      const auto& l7 = controls::Levels7();
      const auto& l8 = controls::Levels8();
      const auto& l4 = controls::Levels4();
      // The 7-8-4 index puts red in the high place: red level * 32 + green level * 4 + blue level.
      const uint32_t e784 = uint32_t(l7.nearest[size_t(r)] * 32 + l8.nearest[size_t(g)] * 4 + l4.nearest[size_t(b)]);
      EXPECT_EQ(t784.Pixel(x, y), e784);
      EXPECT_EQ(EntryRgb(t784, e784), uint32_t(l7.levels[l7.nearest[size_t(r)]] << 16 |
                                               l8.levels[l8.nearest[size_t(g)]] << 8 | l4.levels[l4.nearest[size_t(b)]]));
      const auto& l6 = controls::Levels6();
      EXPECT_EQ(t666.Pixel(x, y),
                uint32_t(l6.nearest[size_t(r)] * 36 + l6.nearest[size_t(g)] * 6 + l6.nearest[size_t(b)]));
      // Rows are counted from the bottom of the stored picture, so with two rows row y is stored
      // row 1 - y. The stored row plus x, mod 3, picks the one channel kept at that pixel.
      const int storedRow = 1 - y;
      const int channel = (storedRow + x) % 3;
      // Entries 0-63 hold red, 64-127 green and 128-191 blue, each value cut to 6 bits by >> 2.
      const uint32_t et = channel == 0 ? uint32_t(r >> 2) : channel == 1 ? uint32_t(64 + (g >> 2)) : uint32_t(128 + (b >> 2));
      EXPECT_EQ(tripel.Pixel(x, y), et) << x << "," << y;
      // Grey weights sum to 256, so white gives (77 + 150 + 29) * 255 >> 8 = 255.
      EXPECT_EQ(grey.Pixel(x, y), uint32_t((r * 77 + g * 150 + b * 29) >> 8));
    }
  // Entry 230 lies past the 224 real entries and holds the grey filler.
  EXPECT_EQ(EntryRgb(t784, 230), 0x808080u);
  // 215 = 5 * 36 + 5 * 6 + 5 is the top level of all three channels: white.
  EXPECT_EQ(EntryRgb(t666, 215), 0xFFFFFFu);
  // Green entry 10 holds 10 << 2 = 40.
  EXPECT_EQ(EntryRgb(tripel, 64 + 10), uint32_t(40 << 8));
  // 200 is past the 192 channel entries, so it stays black.
  EXPECT_EQ(EntryRgb(tripel, 200), 0u);
  // Grey entry 77 is 0x4D in every channel.
  EXPECT_EQ(EntryRgb(grey, 77), 0x4D4D4Du);
}

TEST(ZxGraph, BitmapConversions) {
  forms::TBitmap none;
  // A bitmap with no picture is refused before any conversion.
  EXPECT_THROW(controls::BitmapToMemoryStream(none, forms::TPixelFormat::pf8bit, controls::mmHistogram),
               forms::EInvalidGraphic);
  QImage colour(5, 4, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, 255 - i, 3));
  colour.setColorTable(table);
  colour.fill(200);
  forms::TBitmap eight;
  eight.SetImage(colour, forms::TPixelFormat::pf8bit);
  // A picture that is already 8 bits is not converted again; its colour table stays coloured.
  controls::GrayscaleBitmap(eight);  // already 8 bits: left as it is
  EXPECT_EQ(eight.Image(), colour);
  // An unsupported format shows the not-implemented message and gives up silently.
  std::vector<std::string> shown;
  // The script answers the message box in place of a user and records its text.
  forms::SetMessageScript([&](const forms::TMessageRequest& r) {
    shown.push_back(r.text);
    return forms::mrOk;
  });
  EXPECT_THROW(controls::BitmapToMemoryStream(eight, forms::TPixelFormat::pf16bit, controls::mmHistogram),
               forms::EAbort);
  // Cleared so later tests get real message boxes again.
  forms::SetMessageScript(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"Функция не реализована"});
  // A bitmap file round trip keeps the indexed picture.
  const std::vector<uint8_t> file = controls::BitmapToMemoryBytes(eight, forms::TPixelFormat::pf8bit, controls::mmHistogram);
  const TDib dib = TDib::LoadFromBitmapFile(file);
  EXPECT_EQ(dib.BitCount(), 8);
  // Index 200 survives the file round trip, at the bottom-right pixel (4, 3).
  EXPECT_EQ(dib.Pixel(4, 3), 200u);
  forms::TBitmap back;
  controls::DibToBitmap(dib, back);
  EXPECT_EQ(back.Image(), colour);
  // True colour to 8 bits of grey through the bitmap.
  QImage rgb(3, 1, QImage::Format_RGB32);
  rgb.setPixel(0, 0, qRgb(255, 0, 0));
  rgb.setPixel(1, 0, qRgb(0, 255, 0));
  rgb.setPixel(2, 0, qRgb(0, 0, 255));
  forms::TBitmap tc;
  tc.SetImage(rgb);
  controls::GrayscaleBitmap(tc);
  EXPECT_EQ(tc.PixelFormat(), forms::TPixelFormat::pf8bit);
  // Pure red gives 255 * 77 >> 8 = 76, green 255 * 150 >> 8 = 149 and blue 255 * 29 >> 8 = 28.
  EXPECT_EQ(qRed(tc.Image().pixel(0, 0)), 76);
  EXPECT_EQ(qRed(tc.Image().pixel(1, 0)), 149);
  EXPECT_EQ(qRed(tc.Image().pixel(2, 0)), 28);
}

TEST(ZxGraph, BitmapFilesWeWriteAreReadByImageMagick) {
  rztest::TempDir dir;
  QImage rgb(13, 7, QImage::Format_RGB32);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) rgb.setPixel(x, y, (x + y) % 3 ? qRgb(x * 19, 255 - y * 30, 90) : qRgb(255, 255, 255));
  forms::TBitmap bitmap;
  bitmap.SetImage(rgb);
  struct Case {
    int colours;
    int bits;
  };
  // Asking for 2, 16, 256 or 2^24 colours gives files of 1, 4, 8 or 24 bits.
  for (const Case c : {Case{2, 1}, Case{16, 4}, Case{256, 8}, Case{1 << 24, 24}}) {
    const std::string file = dir / ("b" + std::to_string(c.bits) + ".bmp");
    controls::SaveBitmapToFile(file, bitmap, c.colours);
    const TDib ours = TDib::LoadFromBitmapFile(rztest::ReadFileBytes(file));
    EXPECT_EQ(ours.BitCount(), c.bits);
    // ImageMagick decodes the written file to 8-bit packed RGB, three bytes per pixel, row by row
    // from the top.
    const rztest::RunResult r = rztest::Run("/usr/bin/convert " + rztest::ShellQuote(file) + " -depth 8 rgb:-");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.output.size(), size_t(13 * 7 * 3));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        uint32_t expected = ours.Pixel(x, y);
        // Indexed files are compared through their palette, 24-bit ones directly.
        if (c.bits <= 8) expected = EntryRgb(ours, expected);
        const size_t at = size_t(3 * (y * 13 + x));
        const uint32_t magick = uint32_t(uint8_t(r.output[at])) << 16 | uint32_t(uint8_t(r.output[at + 1])) << 8 |
                                uint8_t(r.output[at + 2]);
        EXPECT_EQ(magick, expected) << c.bits << " bits at " << x << "," << y;
      }
    if (c.bits >= 8) {
      // 8 bits keep every colour of this picture (fewer than 256); 24 bits are the picture itself.
      forms::TBitmap back;
      controls::DibToBitmap(ours, back);
      EXPECT_EQ(back.Image().convertToFormat(QImage::Format_RGB32), rgb) << c.bits;
    }
  }
}

TEST(ZxGraph, GradientStoresItsValuesAndFillsInBands) {
  controls::TZxGradient g;
  EXPECT_EQ(g.StartColor(), forms::clSilver);
  EXPECT_EQ(g.EndColor(), forms::clGray);
  EXPECT_EQ(g.StepCount(), 64);
  EXPECT_FALSE(g.Visible());
  int changes = 0;
  g.OnChange = [&](controls::TZxGradient*) { ++changes; };
  g.SetStartColor(forms::clBlack);
  // Setting a value the gradient already has raises no change, so five calls give four changes.
  g.SetStartColor(forms::clBlack);
  g.SetEndColor(forms::clWhite);
  g.SetStepCount(4);
  g.SetDirection(controls::fdLeftToRight);
  EXPECT_EQ(changes, 4);
  controls::TZxGradient copy;
  int copyChanges = 0;
  copy.OnChange = [&](controls::TZxGradient*) { ++copyChanges; };
  // Assign raises one change for the whole copy, not one per value.
  copy.Assign(g);
  EXPECT_EQ(copyChanges, 1);
  EXPECT_EQ(copy.StepCount(), 4);
  QImage target(8, 2, QImage::Format_RGB32);
  {
    QPainter painter(&target);
    forms::TCanvas canvas(painter);
    copy.Draw(canvas, TRect{0, 0, 8, 2});
  }
  // 8 pixels in 4 steps gives bands of 2, and black to white in steps of 255 / 3 = 85.
  const int expected[4] = {0, 85, 170, 255};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(qRed(target.pixel(x, 1)), expected[x / 2]) << x;
}

// The gradient draws through the library's band fill: equal bands and the remainder in the end colour, one
// colour for fewer than two steps, system colours resolved.
TEST(ZxGraph, GradientDrawsEqualBandsWithTheRemainderAtTheEnd) {
  const struct {
    controls::TFillDirection direction;
    uint8_t steps;
    forms::TColor start, end;
    std::vector<int> reds;  // along the fill, one per pixel of a 10 pixels long rectangle
  } cases[] = {
      {controls::fdLeftToRight, 4, forms::clBlack, forms::clWhite, {0, 0, 85, 85, 170, 170, 255, 255, 255, 255}},
      {controls::fdRightToLeft, 4, forms::clBlack, forms::clWhite, {255, 255, 170, 170, 85, 85, 0, 0, 0, 0}},
      {controls::fdLeftToRight, 1, forms::RGBColor(30, 0, 0), forms::clWhite, std::vector<int>(10, 30)},
      {controls::fdLeftToRight,
       2,
       forms::clBtnShadow,
       forms::clBtnFace,
       {128, 128, 128, 128, 128, 192, 192, 192, 192, 192}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.steps));
    controls::TZxGradient g;
    g.SetStartColor(c.start);
    g.SetEndColor(c.end);
    g.SetDirection(c.direction);
    // The step count is set last, after the colours and the direction.
    g.SetStepCount(c.steps);
    QImage target(10, 1, QImage::Format_RGB32);
    target.fill(Qt::blue);
    {
      QPainter painter(&target);
      forms::TCanvas canvas(painter);
      g.Draw(canvas, TRect{0, 0, 10, 1});
    }
    std::vector<int> reds;
    for (int x = 0; x < 10; ++x) reds.push_back(qRed(target.pixel(x, 0)));
    EXPECT_EQ(reds, c.reds);
  }
}

}  // namespace

namespace {

// A bitmap is saved as every file of the program: a save that fails half-way (a file size limit, as a full
// disk) leaves the file it would have replaced as it was, and another user's link in a shared folder is
// not followed.
TEST(SaveBitmapToFile, AFailedSaveLeavesTheOldFileAndAForeignLinkIsNotFollowed) {
  rztest::TempDir dir;
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(qRgb(200, 30, 90));
  forms::TBitmap bitmap;
  bitmap.SetImage(picture);
  const std::string file = dir / "kept.bmp";
  rztest::WriteFileText(file, "what the user had");
  {
    // The 20 x 10 picture at 24 bits is 600 bytes of pixels, so the save fails well before the
    // end.
    const rztest::ScopedFileSizeLimit limit(64);  // far less than the 600 bytes of the picture
    EXPECT_THROW(controls::SaveBitmapToFile(file, bitmap, 1 << 24), forms::EInvalidGraphic);
  }
  EXPECT_EQ(rztest::ReadFileText(file), "what the user had");
  // Only the original file is left: nothing is written beside it and left behind.
  EXPECT_EQ(rztest::Run("ls -A " + rztest::ShellQuote(dir.path())).output, "kept.bmp\n");

  const rztest::ForeignLinkTrap trap(dir, "trap.bmp");
  // A link owned by another user can only be set up as root, so otherwise this part is skipped.
  if (!trap.Ready()) GTEST_SKIP() << "giving a link to another user needs root";
  EXPECT_THROW(controls::SaveBitmapToFile(trap.Link(), bitmap, 1 << 24), forms::EInvalidGraphic);
  // The file the link points at must keep its content and state after the refused save.
  EXPECT_TRUE(trap.Untouched());
}

}  // namespace
