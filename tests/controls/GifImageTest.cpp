// The GIF image's reading rules, defaults, errors and writing choices on hand-made data.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QPainter>
#include <sstream>

#include "controls/ZxGIF.h"
#include "controls/ZxGraph.h"
#include "controls/Zxgconst.h"
#include "tests/controls/GifBuilder.h"

namespace {

using controls::TGIFImage;
using giftest::Pattern;
using giftest::TBuilder;

// Returns the message of a platform::Exception raised while loading, or an empty string when
// loading succeeds. Other exceptions pass on. By default the frames are decoded too.
std::string ErrorOf(const std::vector<uint8_t>& bytes, bool decode = true) {
  TGIFImage image;
  try {
    image.LoadFromBytes(bytes, decode);
  } catch (const platform::Exception& e) {
    return e.Message();
  }
  return "";
}

std::unique_ptr<TGIFImage> Load(const std::vector<uint8_t>& bytes) {
  auto image = std::make_unique<TGIFImage>();
  // Loads without decoding, so the frames stay encoded until something asks for a bitmap.
  image->LoadFromBytes(bytes, false);
  return image;
}

std::vector<uint8_t> OneImage(const std::string& sig = "GIF89a") {
  // A 4 by 3 picture with a 4-colour global table and a minimum code size of 2.
  return TBuilder().Header(sig).Screen(4, 3, 2).Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2).Trailer().b;
}

TEST(GifRead, SignatureAndVersionInAnyCaseOthersRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GIF89a", ""}, {"gif87A", ""}, {"GiF89A", ""}, {"GIF90a", controls::SUnknownGIFVersion.Shown()},
      {"JIF89a", controls::SUnknownGIFVersion.Shown()}};
  // Case in the signature does not matter. Only the versions 87a and 89a are accepted, and a wrong
  // first three letters gives the same unknown-version message.
  for (const auto& [sig, error] : cases) EXPECT_EQ(ErrorOf(OneImage(sig)), error) << sig;
  TGIFImage image;
  image.LoadFromBytes(OneImage("gif87A"));
  EXPECT_EQ(image.GetVersion(), controls::gv87a);
  // Four bytes end before the header does, which is a stream read error rather than a version
  // error.
  EXPECT_EQ(ErrorOf({'G', 'I', 'F', '8'}), forms::kStreamReadErrorText);
}

TEST(GifRead, BackgroundIndexInsideTheTableOnly) {
  // In a 256-entry table, index 255 is the builder's (255, 0, 765) with the blue byte truncated to
  // 8 bits.
  auto a = Load(TBuilder().Header().Screen(2, 2, 8, 255).Image(0, 0, 2, 2, {1, 2, 3, 4}).Trailer().b);
  EXPECT_EQ(a->GetBackgroundColor(), forms::RGBColor(255, 0, 765 & 0xFF));
  // Index 4 lies past a table of 4 entries, so no background colour is set.
  auto b = Load(TBuilder().Header().Screen(2, 2, 2, 4).Image(0, 0, 2, 2, {1, 2, 3, 0}, 0, false, 2).Trailer().b);
  EXPECT_EQ(b->GetBackgroundColor(), forms::clNone);
}

TEST(GifRead, BlockStructure) {
  auto frame = [](TBuilder& t) -> TBuilder& { return t.Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2); };
  TBuilder zeros;
  // Zero bytes between blocks are skipped, both after the screen and after a frame, so both frames
  // are read.
  zeros.Header().Screen(4, 3, 2).Raw({0, 0, 0});
  frame(zeros).Raw({0, 0});
  frame(zeros).Trailer();
  EXPECT_EQ(Load(zeros.b)->GetCount(), 2);
  TBuilder stray;
  stray.Header().Screen(4, 3, 2);
  // A stray byte after a frame quietly ends reading. The frame after it is never seen.
  frame(stray).Raw({'X'});
  frame(stray).Trailer();
  EXPECT_EQ(ErrorOf(stray.b), "");
  EXPECT_EQ(Load(stray.b)->GetCount(), 1);  // reading ended at the stray byte
  TBuilder afterExtension;
  // The same stray byte after an extension is refused, because that extension has no image yet.
  afterExtension.Header().Screen(4, 3, 2).Gce(0, 5, 0).Raw({'X'});
  frame(afterExtension).Trailer();
  EXPECT_EQ(ErrorOf(afterExtension.b), forms::kStreamReadErrorText);
  TBuilder unknown;
  // An extension with an unknown label is refused, and its label is shown in hexadecimal.
  unknown.Header().Screen(4, 3, 2).Raw({'!', 0x7A, 0});
  EXPECT_EQ(ErrorOf(unknown.b), "Неопределенное расширение GIF: 7a");
}

TEST(GifRead, GraphicControlExtensionsLoopsAndPlainText) {
  TBuilder two;
  // Two control blocks before one image. The frame keeps the larger delay and takes its
  // transparency flag (off) and disposal method (3) from the later block.
  two.Header().Screen(4, 3, 2).Gce(0x01 | (2 << 2), 30, 1).Gce(0x00 | (3 << 2), 7, 2);
  two.Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2).Trailer();
  auto a = Load(two.b);
  EXPECT_EQ(a->GetFrame(0)->GetAnimateInterval(), 300);  // the larger delay
  EXPECT_EQ(a->GetFrame(0)->GetTransparentColor(), forms::clNone);
  EXPECT_EQ(a->GetFrame(0)->GetDisposalMethod(), controls::dmRestorePrevious);

  TBuilder transparent;
  transparent.Header().Screen(4, 3, 2).Gce(1, 0, 2).Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2).Trailer();
  // Transparent index 2 in the builder's table is (2, 253, 6).
  EXPECT_EQ(Load(transparent.b)->GetFrame(0)->GetTransparentColor(), forms::RGBColor(2, 253, 6));
  EXPECT_TRUE(Load(transparent.b)->GetTransparent());

  // Loop counts up to 30000 are kept. 65535 is lowered to 30000.
  const std::vector<std::pair<int, int>> loops = {{0, 0}, {7, 7}, {30000, 30000}, {65535, 30000}};
  for (auto [count, expected] : loops) {
    TBuilder t;
    t.Header().Screen(4, 3, 2).Loop(count).Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2).Trailer();
    auto image = Load(t.b);
    EXPECT_TRUE(image->GetLooping());
    EXPECT_EQ(image->GetRepeatCount(), expected) << count;
  }
  TBuilder other;
  // An application block with another identifier sets no looping, and the repeat count stays at
  // its default of 1.
  other.Header().Screen(4, 3, 2).Loop(3, "XMPDataXMP ").Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2).Trailer();
  EXPECT_FALSE(Load(other.b)->GetLooping());
  EXPECT_EQ(Load(other.b)->GetRepeatCount(), 1);

  TBuilder plain;
  // The control block goes to the plain text block that follows it, so the image gets no delay and
  // no extensions.
  plain.Header().Screen(4, 3, 2).Gce(0, 50, 0).PlainText().Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2).Trailer();
  auto p = Load(plain.b);
  EXPECT_EQ(p->GetFrame(0)->GetAnimateInterval(), 0);
  EXPECT_EQ(p->GetFrame(0)->Extensions(), nullptr);
}

TEST(GifRead, CommentsAfterTheLastImage) {
  TBuilder t;
  t.Header().Screen(4, 3, 2).Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2);
  t.Comment({"first", "line"}).Comment({"second"}).Trailer();
  auto image = Load(t.b);
  // Each block's sub-blocks become lines, and "\r\n\r\n" stands between two comment blocks.
  EXPECT_EQ(image->GetComment(), (std::vector<std::string>{"first", "line", "\r\n\r\n", "second"}));
  TBuilder again = t;
  // Removes the trailer so that more blocks can follow, here a zero byte and a second comment
  // group.
  again.b.pop_back();
  again.Raw({0}).Comment({"late"}).Trailer();  // a second group ended by the trailer
  EXPECT_EQ(ErrorOf(again.b), "");
  TBuilder bad = t;
  bad.b.pop_back();
  // An unknown byte Q after the comments makes the whole load fail.
  bad.Raw({'Q', 0, ';'});
  EXPECT_EQ(ErrorOf(bad.b), forms::kStreamReadErrorText);
}

TEST(GifRead, FrameSizesTablesAndCorruption) {
  TBuilder zeroWidth;
  // A descriptor of 0 by 0 makes the frame take the screen's 5 by 3.
  zeroWidth.Header().Screen(5, 3, 2).Image(0, 0, 5, 3, Pattern(5, 3, 4), 0, false, 2, 0, 0).Trailer();
  auto z = Load(zeroWidth.b);
  EXPECT_EQ(z->GetFrame(0)->GetWidth(), 5);
  EXPECT_EQ(z->GetFrame(0)->GetHeight(), 3);

  // A local table decodes through its own colours.
  TBuilder local;
  // The local table is salted with 7, so entry 3 is (3 + 7, 255 - 3, 3 * 3 + 7) = (10, 252, 16).
  local.Header().Screen(2, 1, 2).Image(0, 0, 2, 1, {0, 3}, 2, false, 2).Trailer();
  auto l = Load(local.b);
  EXPECT_TRUE(l->GetFrame(0)->GetLocalColors());
  EXPECT_EQ(l->GetFrame(0)->GetBitmap()->Pixel(1, 0), forms::RGBColor(10, 252, 16));

  TBuilder noTable;
  // With neither a global nor a local table, loading without decoding passes, but decoding is
  // refused.
  noTable.Header().Screen(2, 1, 0).Image(0, 0, 2, 1, {0, 1}, 0, false, 2).Trailer();
  EXPECT_EQ(ErrorOf(noTable.b, false), "");
  EXPECT_EQ(ErrorOf(noTable.b, true), controls::SWrongGIFColors);

  // The last sub-block cut short: kept as corrupted, decodes without an error.
  TBuilder cut;
  cut.Header().Screen(40, 30, 8).Image(0, 0, 40, 30, Pattern(40, 30, 256));
  // Cutting 20 bytes removes the trailer and the end of the last sub-block.
  cut.b.resize(cut.b.size() - 20);
  TGIFImage c;
  c.LoadFromBytes(cut.b, true);
  EXPECT_TRUE(c.GetCorrupted());
  EXPECT_EQ(c.GetFrame(0)->GetWidth(), 40);
  // With GIFLoadCorrupted off, the same data is an error. The flag is set back to true for the
  // tests that follow.
  controls::GIFLoadCorrupted = false;
  EXPECT_EQ(ErrorOf(cut.b), forms::kStreamReadErrorText);
  controls::GIFLoadCorrupted = true;

  // Code sizes outside 2 to 9.
  std::vector<uint8_t> bytes = TBuilder().Header().Screen(2, 1, 2).Image(0, 0, 2, 1, {0, 1}, 0, false, 2).Trailer().b;
  // The header is 6 bytes, the screen 7, the 4-entry table 12 and the image descriptor 10, so byte
  // 35 is the minimum code size.
  const size_t codeSizeAt = 6 + 7 + 12 + 10;
  ASSERT_EQ(bytes[codeSizeAt], 2);
  // A code size of 12 lies outside the accepted range. Loaded with corruption allowed, it is
  // clamped and the image is marked corrupted.
  bytes[codeSizeAt] = 12;
  TGIFImage clamped;
  clamped.LoadFromBytes(bytes, true);
  EXPECT_TRUE(clamped.GetCorrupted());
  controls::GIFLoadCorrupted = false;
  EXPECT_EQ(ErrorOf(bytes), controls::SBadGIFCodeSize);
  controls::GIFLoadCorrupted = true;
}

TEST(GifRead, AHugeFrameNamedInAFewBytesIsRefusedWhenDecoded) {
  TBuilder t;
  // A descriptor of 0xFFFF by 0xFFFF over a raster of a two-byte sub-block. It loads, and only
  // building the bitmap refuses it.
  t.Header().Screen(1, 1, 1).Raw({',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, ';'});
  auto image = Load(t.b);
  ASSERT_EQ(image->GetCount(), 1);
  EXPECT_THROW(image->GetFrame(0)->GetBitmap(), forms::EInvalidGraphicOperation);
}

TEST(GifRead, InterlacedFramesOfEveryShortHeightWriteEachRowOnce) {
  for (int h = 1; h <= 17; ++h) {
    // Heights 1 to 17 cover every pattern of the four interlace passes. Each pixel's value y * 3 +
    // x + 1 is unique and below 256, so a row written twice or missed shows up.
    std::vector<uint8_t> pixels(size_t(3 * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3; ++x) pixels[size_t(y * 3 + x)] = uint8_t(y * 3 + x + 1);
    auto image = Load(TBuilder().Header().Screen(3, h, 8).Image(0, 0, 3, h, pixels, 0, true).Trailer().b);
    // DecodeToDib gives palette indices, not colours, so they compare directly with the values
    // written.
    const controls::TDib dib = image->GetFrame(0)->DecodeToDib();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3; ++x) ASSERT_EQ(dib.Pixel(x, y), uint32_t(y * 3 + x + 1)) << h << " " << y;
  }
}

TEST(GifImage, SettersClampAndReportChanges) {
  TGIFImage image;
  // An empty image has no current frame (-1) and a repeat count of 1.
  EXPECT_EQ(image.GetFrameIndex(), -1);
  EXPECT_EQ(image.GetRepeatCount(), 1);
  EXPECT_TRUE(image.GetEmpty());
  int changes = 0;
  image.OnChange = [&](forms::TGraphic*) { ++changes; };
  image.SetRepeatCount(40000);
  EXPECT_EQ(image.GetRepeatCount(), 30000);
  // Setting the clamped value again changes nothing and raises no change event, so the count stays
  // at 1.
  image.SetRepeatCount(30000);
  EXPECT_EQ(changes, 1);
  TBuilder t;
  t.Header().Screen(4, 3, 2);
  for (int i = 0; i < 50; ++i) t.Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2);
  image.LoadFromBytes(t.Trailer().b, false);
  // Loading sets the current frame to 0.
  EXPECT_EQ(image.GetFrameIndex(), 0);
  // SetFrameIndex clamps: -5 becomes -1 and 100 becomes 49, the last of 50 frames.
  image.SetFrameIndex(-5);
  EXPECT_EQ(image.GetFrameIndex(), -1);
  image.SetFrameIndex(100);
  EXPECT_EQ(image.GetFrameIndex(), 49);
  // The image's size cannot be set directly. The width stays at the frame's 4.
  EXPECT_THROW(image.SetWidth(3), forms::EInvalidGraphicOperation);
  EXPECT_EQ(image.GetWidth(), 4);
}

TEST(GifWrite, ReadFramesAreWrittenBackByteForByteWithNewDescriptors) {
  TBuilder t;
  // Background index 1, aspect byte 49, and a control block with delay 12, disposal 1 and
  // transparent index 3.
  t.Header("GIF87a").Screen(6, 4, 2, 1, 49).Gce(0x01 | (1 << 2), 12, 3);
  t.Image(1, 0, 5, 4, Pattern(5, 4, 4), 2, true, 2).Image(0, 0, 6, 4, Pattern(6, 4, 4), 0, false, 2).Trailer();
  auto image = Load(t.b);
  // The rasters read are written back unchanged, while descriptors and extensions are written
  // anew.
  const std::vector<uint8_t> out = image->SaveToBytes(false);
  auto back = Load(out);
  ASSERT_EQ(back->GetCount(), 2);
  EXPECT_EQ(back->GetVersion(), controls::gv89a);  // a frame with extensions needs 89a
  for (int i = 0; i < 2; ++i) EXPECT_EQ(back->GetFrame(i)->Item()->data, image->GetFrame(i)->Item()->data);
  // 12 hundredths read back as 120 ms.
  EXPECT_EQ(back->GetFrame(0)->GetAnimateInterval(), 120);
  EXPECT_EQ(back->GetFrame(0)->GetInterlaced(), true);
  EXPECT_EQ(back->GetFrame(0)->GetTopLeft(), (forms::TPoint{1, 0}));
  EXPECT_EQ(back->GetFrame(0)->GetTransparentColor(), image->GetFrame(0)->GetTransparentColor());
  EXPECT_EQ(back->GetBackgroundColor(), image->GetBackgroundColor());
  EXPECT_EQ(back->Data()->aspectRatio, 49);
  // Equal total size shows that nothing was added or dropped, even though the version changed.
  EXPECT_EQ(out.size(), t.b.size());  // the same blocks, the same sizes
}

TEST(GifWrite, WriterChoices) {
  forms::TBitmap mono;
  QImage m(9, 2, QImage::Format_Mono);
  m.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  // The whole 9 by 2 picture is index 1.
  m.fill(1);
  mono.SetImage(m, forms::TPixelFormat::pf1bit);
  TGIFImage one;
  one.AddFrame(&mono);
  // Looping is asked for, but with one frame no looping block is written, as the search below
  // checks.
  one.SetLooping(true);
  std::vector<uint8_t> out = one.SaveToBytes(false);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF87a");
  // Byte 10 is the screen's flags: 0x80 means a global table is present, and size bits of 0 mean 2
  // entries.
  EXPECT_EQ(out[10], 0x80);              // a global table of 2 entries
  // 13 bytes of header and screen, 6 of table and 10 of descriptor lead to the raster's code size
  // byte, which is 2 even for 2 colours.
  EXPECT_EQ(out[13 + 6 + 10], 2);        // minimum code size 2
  // std::end on the literal minus 1 leaves out its terminating zero.
  EXPECT_EQ(std::search(out.begin(), out.end(), std::begin("NETSCAPE"), std::end("NETSCAPE") - 1), out.end());

  // Interval 125 ms is written as 12; a transparent colour missing from the table sets no flag.
  one.GetFrame(0)->SetAnimateInterval(125);
  one.GetFrame(0)->SetTransparentColor(forms::RGBColor(1, 2, 3));
  out = one.SaveToBytes(false);
  const uint8_t gce[] = {'!', 0xF9, 4};
  auto at = std::search(out.begin(), out.end(), std::begin(gce), std::end(gce));
  ASSERT_NE(at, out.end());
  EXPECT_EQ(at[3] & 1, 0);
  // 125 ms is written as 12 hundredths, with the remainder dropped.
  EXPECT_EQ(at[4] | (at[5] << 8), 12);
  // The disposal bits stay 0.
  EXPECT_EQ((at[3] >> 2) & 7, 0);

  // A comment line of 300 characters is written as its first 255.
  one.SetComment({std::string(300, 'c')});
  out = one.SaveToBytes(false);
  // One sub-block holds at most 255 bytes, so the line is cut there.
  EXPECT_EQ(Load(out)->GetComment(), std::vector<std::string>{std::string(255, 'c')});

  // Writing with the byte count, read back through the form property reader.
  std::stringstream data;
  // WriteData writes a byte count before the GIF, which is the form that ReadData expects.
  one.WriteData(data);
  TGIFImage fromData;
  fromData.ReadData(data);
  EXPECT_EQ(fromData.GetCount(), 1);
  // An image without frames cannot be saved.
  EXPECT_THROW(TGIFImage().SaveToBytes(false), forms::EInvalidGraphicOperation);
}

TEST(GifWrite, TrueColourIsReducedByHistogramUnlessGrey) {
  QImage rgb(4, 2, QImage::Format_RGB32);
  const QRgb colours[3] = {qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200)};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) rgb.setPixel(x, y, colours[(x * y) % 3]);  // colour 0 six times
  forms::TBitmap bitmap;
  bitmap.SetImage(rgb);
  TGIFImage gif;
  gif.AddFrame(&bitmap);
  // Reduced to a 256-entry table, the three colours come back exactly.
  auto back = Load(gif.SaveToBytes(false));
  EXPECT_EQ(back->GetFrame(0)->GetBitmap()->Image().convertToFormat(QImage::Format_RGB32), rgb);
  EXPECT_EQ(back->GetGlobalColorCount(), 256);
  // The most frequent colour is entry 0.
  EXPECT_EQ(back->Data()->colorMap.colors[0], (controls::TGIFColorItem{200, 10, 10}));

  gif.Grayscale(true);
  // Once grey, each colour becomes (r * 77 + g * 150 + b * 29) >> 8. Colour 0 gives 17190 >> 8 =
  // 67, and colour 1, at (1,1), gives 31060 >> 8 = 121.
  auto grey = Load(gif.SaveToBytes(false));
  const QImage g = grey->GetFrame(0)->GetBitmap()->Image();
  EXPECT_EQ(qRed(g.pixel(0, 0)), (200 * 77 + 10 * 150 + 10 * 29) >> 8);
  EXPECT_EQ(qGreen(g.pixel(1, 1)), (10 * 77 + 200 * 150 + 10 * 29) >> 8);
}

TEST(GifWrite, ReadFramesTurnGreyThroughTheirColourMaps) {
  TBuilder t;
  // Background index 1 and transparent index 2 over the builder's table.
  t.Header().Screen(4, 3, 2, 1).Gce(1, 0, 2).Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2).Trailer();
  auto image = Load(t.b);
  const std::vector<uint8_t> raster = image->GetFrame(0)->Item()->data;
  // Greying a frame that was read rewrites its colour map. Pixel (0,0) is index 0, that is (0,
  // 255, 0).
  image->Grayscale(false);
  auto grey = [](int r, int g, int b) { return (r * 77 + g * 150 + b * 29) >> 8; };
  EXPECT_EQ(image->GetFrame(0)->GetBitmap()->Pixel(0, 0), forms::RGBColor(grey(0, 255, 0), grey(0, 255, 0), grey(0, 255, 0)));
  EXPECT_EQ(image->GetFrame(0)->Item()->data, raster);  // the raster is untouched
  const int t2 = grey(2, 253, 6);
  EXPECT_EQ(image->GetFrame(0)->GetTransparentColor(), forms::RGBColor(t2, t2, t2));
  // The background, entry 1 = (1, 254, 3), goes grey along with the frames.
  const int b1 = grey(1, 254, 3);
  EXPECT_EQ(image->GetBackgroundColor(), forms::RGBColor(b1, b1, b1));
}

// Decodes our own LZW stream code by code and reports the widths and the codes after the first.
TEST(GifWrite, LongPicturesClearTheTableAndStartAgainAtTheInitialWidth) {
  QImage img(300, 200, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, i, 255 - i));
  img.setColorTable(table);
  uint32_t s = 9;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) img.scanLine(y)[x] = uchar((s = s * 1103515245u + 12345u) >> 24);
  forms::TBitmap bitmap;
  bitmap.SetImage(img, forms::TPixelFormat::pf8bit);
  // An 8-bit picture: clear is 256, end is 257, the first free code is 258, and codes start 9 bits
  // wide.
  controls::TDib dib = controls::BitmapToDib(bitmap);
  const std::vector<uint8_t> data = controls::EncodeGIFRaster(dib, false);
  // Walk the codes with the decoder's width rule; count clear codes after the first.
  std::vector<uint8_t> bytes;
  // data[0] is the minimum code size. After it come length-prefixed sub-blocks up to the zero
  // terminator, and their payloads are joined.
  for (size_t p = 1; p < data.size() && data[p] != 0; p += size_t(data[p]) + 1)
    bytes.insert(bytes.end(), data.begin() + std::ptrdiff_t(p) + 1, data.begin() + std::ptrdiff_t(p) + 1 + data[p]);
  size_t bit = 0;
  int width = 9, next = 258, clears = 0, codes = 0;
  bool first = true;
  auto read = [&] {
    int v = 0;
    // Codes are packed least significant bit first, across byte boundaries.
    for (int i = 0; i < width; ++i, ++bit) v |= ((bytes[bit / 8] >> (bit % 8)) & 1) << i;
    return v;
  };
  for (;;) {
    const int code = read();
    ++codes;
    if (code == 256) {
      if (codes > 1) {
        ++clears;
        // Each later clear must come when the next free code has reached 4094.
        EXPECT_EQ(next, 4094);
      }
      width = 9, next = 258, first = true;
      continue;
    }
    if (code == 257) break;
    // A code may be at most the next free one, since a code equal to it is the decoder's one
    // allowed forward reference.
    ASSERT_LE(code, next) << codes;
    // The first code after a clear adds no entry. Otherwise each code adds one, and the width
    // grows when the count reaches 1 << width, up to 12 bits.
    if (!first && next < 4096 && ++next == (1 << width) && width < 12) ++width;
    first = false;
  }
  EXPECT_GE(clears, 10);
  // The codes read use up every byte, so the encoder leaves no spare bytes after the end code.
  EXPECT_EQ((bit + 7) / 8, bytes.size());
  // Decoding the stream gives back the same indices that were encoded.
  const controls::TGIFDecodeResult back =
      controls::DecodeGIFRaster(data, 300, 200, 8, false, controls::TGIFColorTable{256, {}}, false);
  EXPECT_EQ(back.dib.Bits(), dib.Bits());
}

std::vector<uint8_t> TwoFrames() {
  TBuilder t;
  // 6 by 4 with a 4-colour table. Frame 0 has disposal 2, a delay of 4 and transparent index 3.
  t.Header().Screen(6, 4, 2, 0).Gce(1 | (2 << 2), 4, 3);
  // Frame 0 is 4 by 3 at (1,1). Frame 1 covers the screen with its own local table.
  t.Image(1, 1, 4, 3, Pattern(4, 3, 4), 0, false, 2).Image(0, 0, 6, 4, Pattern(6, 4, 4), 2, false, 2).Trailer();
  return t.b;
}

TEST(GifImage, AssignedImagesShareTheirDataUntilOneChangesIt) {
  auto source = Load(TwoFrames());
  source->SetComment({"shared"});
  TGIFImage copy;
  // Assign copies everything, comment and screen included, and shares the frames' items rather
  // than copying them.
  copy.Assign(source.get());
  EXPECT_TRUE(copy.Equals(source.get()));
  EXPECT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetFrame(0)->Item(), source->GetFrame(0)->Item());  // frames share their items
  EXPECT_EQ(copy.GetFrame(0)->GetTransparentColor(), source->GetFrame(0)->GetTransparentColor());
  EXPECT_EQ(copy.GetFrame(1)->GetLocalColors(), true);
  EXPECT_EQ(copy.GetScreenWidth(), 6);
  // A change on the copy does not reach the source.
  copy.SetComment({"own"});
  EXPECT_FALSE(copy.Equals(source.get()));
  EXPECT_EQ(source->GetComment(), std::vector<std::string>{"shared"});
  EXPECT_EQ(copy.GetFrame(1)->GetBitmap()->Image(), source->GetFrame(1)->GetBitmap()->Image());

  // One frame into a new image: the owner's global table comes along.
  TGIFImage single;
  // Assigning a single frame makes a one-frame image that carries its owner's global table.
  single.Assign(source->GetFrame(0));
  EXPECT_EQ(single.GetCount(), 1);
  EXPECT_EQ(single.GetFrameIndex(), 0);
  EXPECT_EQ(single.Data()->colorMap, source->Data()->colorMap);
  EXPECT_EQ(single.GetFrame(0)->GetBitmap()->Image(), source->GetFrame(0)->GetBitmap()->Image());
  EXPECT_EQ(single.GetVersion(), controls::gv87a);

  // Assigning null empties the image.
  single.Assign(static_cast<const forms::TGraphic*>(nullptr));
  EXPECT_EQ(single.GetCount(), 0);
  EXPECT_TRUE(single.GetEmpty());
}

// A frame assigned from another takes the source's comment, not its other extensions, and keeps its own.
TEST(GifImage, AFrameTakesTheCommentOfTheFrameItIsAssignedFrom) {
  TBuilder t;
  // The control block and the comment both come before frame 0, so both become its extensions, in
  // that order.
  t.Header().Screen(4, 3, 2).Gce(0x01 | (2 << 2), 30, 1).Comment({"from the source"});
  t.Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2);
  t.Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2).Trailer();
  auto image = Load(t.b);
  ASSERT_EQ(image->GetCount(), 2);
  auto kinds = [](const controls::TGIFFrame* frame) {
    std::vector<controls::TExtensionKind> k;
    if (frame->Extensions() != nullptr)
      for (const controls::TExtension& e : *frame->Extensions()) k.push_back(e.kind);
    return k;
  };
  ASSERT_EQ(kinds(image->GetFrame(0)),
            (std::vector<controls::TExtensionKind>{controls::ekGraphicControl, controls::ekComment}));
  controls::TGIFFrame* target = image->GetFrame(1);
  const auto ownKinds = kinds(target);
  // The target keeps its own extensions and gains the source's comment after them.
  target->Assign(image->GetFrame(0));
  std::vector<controls::TExtensionKind> expected = ownKinds;
  expected.push_back(controls::ekComment);
  EXPECT_EQ(kinds(target), expected);
  EXPECT_EQ(target->GetComment(), std::vector<std::string>{"from the source"});
  EXPECT_EQ(target->GetAnimateInterval(), 300);  // the control block's values come as the frame's own
  // A source without a comment leaves the frame's own.
  target->SetComment({"own"});
  image->GetFrame(0)->SetComment({});
  // Only a source with a comment replaces the target's comment.
  target->Assign(image->GetFrame(0));
  EXPECT_EQ(target->GetComment(), std::vector<std::string>{"own"});
}

// The reader's own refusals raise EInvalidGraphicOperation with the stream's text; a stream that ends early
// raises EReadError.
TEST(GifRead, RefusalsOfTheReaderAndShortStreamsRaiseTheirOwnClasses) {
  auto frame = [](TBuilder& b) -> TBuilder& { return b.Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2); };
  TBuilder afterExtension;
  afterExtension.Header().Screen(4, 3, 2).Gce(0, 5, 0).Raw({'X'});
  frame(afterExtension).Trailer();
  TBuilder cut;
  cut.Header().Screen(40, 30, 8).Image(0, 0, 40, 30, Pattern(40, 30, 256));
  cut.b.resize(cut.b.size() - 20);
  const std::vector<uint8_t> shortHeader = {'G', 'I', 'F', '8'};
  auto classOf = [](const std::vector<uint8_t>& bytes) -> std::string {
    TGIFImage image;
    try {
      image.LoadFromBytes(bytes, true);
    } catch (const forms::EInvalidGraphicOperation& e) {
      return "EInvalidGraphicOperation: " + e.Message();
    } catch (const forms::EReadError& e) {
      return "EReadError: " + e.Message();
    }
    return "";
  };
  // The flag is set back before any check, so the tests that follow run with it on.
  controls::GIFLoadCorrupted = false;
  const std::string corrupted = classOf(cut.b);
  controls::GIFLoadCorrupted = true;
  EXPECT_EQ(classOf(afterExtension.b), "EInvalidGraphicOperation: Stream read error");
  EXPECT_EQ(corrupted, "EInvalidGraphicOperation: Stream read error");
  // Only a stream that ends early is an EReadError. The other two, refused by the reader, share
  // its text but not its class.
  EXPECT_EQ(classOf(shortHeader), "EReadError: Stream read error");
}

TEST(GifImage, BitmapsBecomeFramesAndFramesBecomeBitmaps) {
  QImage img(3, 2, QImage::Format_Indexed8);
  img.setColorTable({qRgb(1, 1, 1), qRgb(9, 9, 9)});
  // Index 1, the colour (9,9,9), fills the frame, and it is also the transparent colour set below.
  img.fill(1);
  forms::TBitmap bitmap;
  bitmap.SetImage(img, forms::TPixelFormat::pf8bit);
  bitmap.SetTransparentColor(forms::RGBColor(9, 9, 9));
  bitmap.SetTransparent(true);
  TGIFImage gif;
  // One frame alone needs only 87a. A second frame raises the version to 89a.
  EXPECT_EQ(gif.AddFrame(&bitmap), 0);
  EXPECT_EQ(gif.GetVersion(), controls::gv87a);
  EXPECT_EQ(gif.GetFrame(0)->GetTransparentColor(), forms::RGBColor(9, 9, 9));
  EXPECT_EQ(gif.AddFrame(&bitmap), 1);
  EXPECT_EQ(gif.GetVersion(), controls::gv89a);
  EXPECT_EQ(gif.GetScreenWidth(), 3);
  // Moving frame 1 to (4,5) grows the screen to 4 + 3 = 7 by 5 + 2 = 7.
  gif.GetFrame(1)->SetTopLeft({4, 5});
  EXPECT_EQ(gif.GetScreenWidth(), 7);
  EXPECT_EQ(gif.GetScreenHeight(), 7);
  // The moved frame keeps its position, and the current frame stays at 0.
  gif.MoveFrame(1, 0);
  EXPECT_EQ(gif.GetFrame(0)->GetTopLeft(), (forms::TPoint{4, 5}));
  EXPECT_EQ(gif.GetFrameIndex(), 0);
  EXPECT_THROW(gif.MoveFrame(0, 2), forms::EListError);
  EXPECT_THROW(gif.DeleteFrame(2), forms::EListError);
  EXPECT_THROW(gif.GetFrame(-1), forms::EListError);
  // Deleting the moved frame shrinks the screen back to 3.
  gif.DeleteFrame(0);
  EXPECT_EQ(gif.GetCount(), 1);
  EXPECT_EQ(gif.GetScreenWidth(), 3);

  forms::TBitmap out;
  // A bitmap assigned from the GIF takes the current frame's picture and its transparency.
  out.Assign(&gif);
  EXPECT_EQ(out.Image(), img);
  EXPECT_TRUE(out.GetTransparent());
  EXPECT_EQ(out.TransparentColor(), forms::RGBColor(9, 9, 9));

  // An image without frames hands out a bitmap of a new, empty frame.
  TGIFImage empty;
  // Asking an empty image for its bitmap adds an empty frame and makes it current.
  forms::TBitmap* b = empty.GetBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(empty.GetCount(), 1);
  EXPECT_EQ(empty.GetFrameIndex(), 0);
  EXPECT_EQ(b->GetWidth(), 0);
}

TEST(GifImage, DrawsTheCurrentFrameLeavingOutItsTransparentColour) {
  auto gif = Load(TwoFrames());
  QImage target(6, 4, QImage::Format_RGB32);
  target.fill(qRgb(50, 60, 70));
  {
    QPainter painter(&target);
    forms::TCanvas canvas(painter);
    // Frame 0, 4 by 3, is drawn into a rect of the same size at (1,1).
    gif->Draw(canvas, forms::TRect{1, 1, 5, 4});
  }
  const std::vector<uint8_t> p = Pattern(4, 3, 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const int i = p[size_t(y * 4 + x)];
      // Where the pattern has index 3, the transparent one, the fill colour shows. Elsewhere it is
      // the builder's entry i.
      const QRgb expected = i == 3 ? qRgb(50, 60, 70) : qRgb(i, 255 - i, i * 3);
      EXPECT_EQ(target.pixel(x + 1, y + 1), expected) << x << "," << y;
    }
  // With no current frame, Draw leaves the target as it was.
  gif->SetFrameIndex(-1);
  target.fill(0);
  {
    QPainter painter(&target);
    forms::TCanvas canvas(painter);
    gif->Draw(canvas, forms::TRect{0, 0, 6, 4});
  }
  EXPECT_EQ(target.pixel(2, 2), qRgb(0, 0, 0));
}

TEST(GifImage, ProgressOfDecodingAndEncoding) {
  auto gif = Load(TwoFrames());
  std::vector<std::pair<forms::TProgressStage, int>> seen;
  gif->OnProgress = [&](forms::TGraphic* sender, forms::TProgressStage stage, int percent, bool redraw,
                        const forms::TRect&, const std::string& message) {
    EXPECT_EQ(sender, gif.get());
    EXPECT_FALSE(redraw);
    EXPECT_TRUE(message.empty());
    seen.emplace_back(stage, percent);
  };
  // GetBitmap decodes frame 1. Progress goes from starting at 0, through running steps that never
  // fall, to ending at 100.
  gif->GetFrame(1)->GetBitmap();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), std::make_pair(forms::TProgressStage::psStarting, 0));
  EXPECT_EQ(seen.back(), std::make_pair(forms::TProgressStage::psEnding, 100));
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, forms::TProgressStage::psRunning);
    EXPECT_LE(seen[i - 1].second, seen[i].second);
  }
  // Encoding a bitmap of 4 rows reports 25, 50, 75 and 100 percent.
  seen.clear();
  QImage img(2, 4, QImage::Format_Indexed8);
  img.setColorTable({qRgb(0, 0, 0), qRgb(1, 1, 1)});
  img.fill(0);
  forms::TBitmap bitmap;
  bitmap.SetImage(img, forms::TPixelFormat::pf8bit);
  TGIFImage fresh;
  fresh.AddFrame(&bitmap);
  fresh.OnProgress = gif->OnProgress;
  fresh.OnProgress = [&](forms::TGraphic*, forms::TProgressStage stage, int percent, bool, const forms::TRect&,
                         const std::string&) { seen.emplace_back(stage, percent); };
  // One running step per row: 4 rows give 25, 50, 75 and 100.
  fresh.EncodeAllFrames();
  const std::vector<std::pair<forms::TProgressStage, int>> expected = {
      {forms::TProgressStage::psStarting, 0},  {forms::TProgressStage::psRunning, 25},
      {forms::TProgressStage::psRunning, 50},  {forms::TProgressStage::psRunning, 75},
      {forms::TProgressStage::psRunning, 100}, {forms::TProgressStage::psEnding, 100}};
  EXPECT_EQ(seen, expected);
}

TEST(GifImage, PixelFormatEmptinessAndGlobalColours) {
  auto gif = Load(TwoFrames());
  EXPECT_EQ(gif->GetGlobalColorCount(), 4);
  EXPECT_EQ(gif->GetPixelFormat(), forms::TPixelFormat::pf4bit);
  EXPECT_FALSE(gif->GetEmpty());
  EXPECT_EQ(TGIFImage().GetPixelFormat(), forms::TPixelFormat::pfDevice);
  auto one = Load(TBuilder().Header().Screen(2, 1, 1).Image(0, 0, 2, 1, {0, 1}, 0, false, 2).Trailer().b);
  EXPECT_EQ(one->GetPixelFormat(), forms::TPixelFormat::pf1bit);
  EXPECT_EQ(one->GetFrame(0)->GetBitmap()->PixelFormat(), forms::TPixelFormat::pf1bit);
}

TEST(GifRead, ReadDataTakesItsByteCountAndShortStreamsFail) {
  const std::vector<uint8_t> gif = TwoFrames();
  std::string data;
  const uint32_t n = uint32_t(gif.size());
  data += char(n), data += char(n >> 8), data += char(n >> 16), data += char(n >> 24);
  data.append(gif.begin(), gif.end());
  data += "trailing bytes that belong to the next property";
  std::istringstream in(data);
  TGIFImage image;
  // The count is 4 bytes, least significant first. Exactly that many bytes are read, so the text
  // after them stays in the stream.
  image.ReadData(in);
  EXPECT_EQ(image.GetCount(), 2);
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "trailing bytes that belong to the next property");
  // 30 bytes end before the counted GIF does.
  std::istringstream shortStream(data.substr(0, 30));
  EXPECT_THROW(image.ReadData(shortStream), forms::EReadError);
  // A count of 4 GiB over a few bytes fails as a short stream.
  std::istringstream lying(std::string("\xFF\xFF\xFF\xFF", 4) + std::string(gif.begin(), gif.end()));
  EXPECT_THROW(image.ReadData(lying), forms::EReadError);
  // A frame that fails leaves the frames before it.
  TBuilder broken;
  broken.Header().Screen(6, 4, 2, 0).Image(1, 1, 4, 3, Pattern(4, 3, 4), 0, false, 2);
  // The flag 0x81 asks for a local table of 4 entries, that is 12 bytes.
  broken.Raw({',', 0, 0, 0, 0, 6, 0, 4, 0, 0x81, 1, 2, 3});  // the local table ends early
  EXPECT_EQ(ErrorOf(broken.b), forms::kStreamReadErrorText);
}

TEST(GifImage, ASilentAbortWhileDecodingDropsTheFrameAndThoseAfterIt) {
  TBuilder t;
  t.Header().Screen(4, 3, 2);
  for (int i = 0; i < 4; ++i) t.Image(0, 0, 4, 3, Pattern(4, 3, 4), 0, false, 2);
  auto gif = Load(t.Trailer().b);
  // Frame 0 is decoded before the handler is set, so its first start comes from frame 1 and its
  // second from frame 2.
  gif->GetFrame(0)->GetBitmap();
  int starts = 0;
  gif->OnProgress = [&](forms::TGraphic*, forms::TProgressStage stage, int, bool, const forms::TRect&,
                        const std::string&) {
    if (stage == forms::TProgressStage::psStarting && ++starts == 2) throw forms::EAbort("");
  };
  // EAbort at frame 2 drops frames 2 and 3 without an error and marks the image corrupted.
  gif->DecodeAllFrames();
  EXPECT_EQ(gif->GetCount(), 2);  // frame 1 decoded, frame 2 aborted
  EXPECT_TRUE(gif->GetCorrupted());
  // Any other failure passes on.
  gif->OnProgress = [](forms::TGraphic*, forms::TProgressStage, int, bool, const forms::TRect&,
                       const std::string&) { throw forms::EInvalidGraphic("stop"); };
  // Freeing frame 1's bitmap makes it decode again, and its handler throws a different exception
  // that reaches the caller. No frame is dropped this time.
  gif->GetFrame(1)->FreeBitmap();
  EXPECT_THROW(gif->DecodeAllFrames(), forms::EInvalidGraphic);
  EXPECT_EQ(gif->GetCount(), 2);
}

TEST(GifImage, AnAbortedEncodingLeavesAnEmptyFrame) {
  QImage img(2, 2, QImage::Format_Indexed8);
  img.setColorTable({qRgb(0, 0, 0), qRgb(1, 1, 1)});
  img.fill(1);
  forms::TBitmap bitmap;
  bitmap.SetImage(img, forms::TPixelFormat::pf8bit);
  TGIFImage gif;
  gif.AddFrame(&bitmap);
  gif.GetFrame(0)->SetAnimateInterval(50);
  std::string ending;
  gif.OnProgress = [&](forms::TGraphic*, forms::TProgressStage stage, int, bool, const forms::TRect&,
                       const std::string& message) {
    // The abort at the first running step ends the encoding. The ending stage still runs and
    // receives the abort's message.
    if (stage == forms::TProgressStage::psRunning) throw forms::EAbort("aborted");
    if (stage == forms::TProgressStage::psEnding) ending = message;
  };
  EXPECT_THROW(gif.EncodeAllFrames(), forms::EAbort);
  EXPECT_EQ(ending, "aborted");
  // The aborted frame has no encoded data, and its interval is reset to 0.
  EXPECT_FALSE(gif.GetFrame(0)->Item()->hasData);
  EXPECT_EQ(gif.GetFrame(0)->GetAnimateInterval(), 0);
}

// A picture of another class, drawn in one colour.
class TSolid : public forms::TGraphic {
public:
  const char* ClassName() const override { return "TSolid"; }
  bool GetEmpty() const override { return false; }
  int GetWidth() const override { return 3; }
  int GetHeight() const override { return 2; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void Draw(forms::TCanvas& canvas, const forms::TRect& rect) const override {
    // Fills only 2 by 2 of its 3 by 2, so column 2 stays unpainted.
    canvas.Painter().fillRect(QRect(rect.left, rect.top, 2, 2), QColor(10, 20, 30));
  }
};

TEST(GifImage, OtherPicturesAreDrawnOnFuchsia) {
  TSolid solid;
  solid.SetTransparent(true);
  TGIFImage gif;
  // The frame is drawn onto fuchsia, so the unpainted column is fuchsia and fuchsia becomes the
  // frame's transparent colour.
  gif.AddFrame(&solid);
  forms::TBitmap* b = gif.GetFrame(0)->GetBitmap();
  EXPECT_EQ(b->Pixel(0, 0), forms::RGBColor(10, 20, 30));
  EXPECT_EQ(b->Pixel(2, 1), forms::clFuchsia);
  EXPECT_EQ(gif.GetFrame(0)->GetTransparentColor(), forms::clFuchsia);
  // Written and read again, the colours survive the reduction to 8 bits.
  auto back = Load(gif.SaveToBytes(false));
  EXPECT_EQ(back->GetFrame(0)->GetBitmap()->Pixel(2, 1), forms::clFuchsia);
  EXPECT_EQ(back->GetFrame(0)->GetTransparentColor(), forms::clFuchsia);
}

TEST(GifImage, ClipboardCarriesTheGifAndTheFirstFrame) {
  auto gif = Load(TwoFrames());
  QMimeData data;
  // An encoded image puts both the GIF data and an image of its first frame on the clipboard.
  gif->SaveToClipboardFormat(data);
  ASSERT_TRUE(data.hasFormat(controls::kGIFClipboardFormat));
  ASSERT_TRUE(data.hasImage());
  TGIFImage back;
  back.LoadFromClipboardFormat(data);
  EXPECT_EQ(back.GetCount(), 2);
  // The GIF's raster comes back byte for byte.
  EXPECT_EQ(back.GetFrame(1)->Item()->data, gif->GetFrame(1)->Item()->data);
  EXPECT_EQ(back.GetFrame(0)->GetBitmap()->Image().convertToFormat(QImage::Format_RGB32),
            gif->GetFrame(0)->GetBitmap()->Image().convertToFormat(QImage::Format_RGB32));
  // A frame that is not encoded yet puts only the image there; reading that makes a frame of it.
  QImage img(2, 2, QImage::Format_RGB32);
  img.fill(qRgb(4, 5, 6));
  forms::TBitmap bitmap;
  bitmap.SetImage(img);
  TGIFImage fresh;
  fresh.AddFrame(&bitmap);
  QMimeData imageOnly;
  fresh.SaveToClipboardFormat(imageOnly);
  // A frame that is not encoded yet leaves out the GIF format, so only the image is there.
  EXPECT_FALSE(imageOnly.hasFormat(controls::kGIFClipboardFormat));
  TGIFImage fromImage;
  fromImage.LoadFromClipboardFormat(imageOnly);
  EXPECT_EQ(fromImage.GetCount(), 1);
  EXPECT_EQ(fromImage.GetFrame(0)->GetBitmap()->Pixel(1, 1), forms::RGBColor(4, 5, 6));
  QMimeData nothing;
  // Data with neither format is refused.
  EXPECT_THROW(fromImage.LoadFromClipboardFormat(nothing), forms::EInvalidGraphic);
  TGIFImage none;
  QMimeData untouched;
  // An image without frames writes nothing.
  none.SaveToClipboardFormat(untouched);
  EXPECT_TRUE(untouched.formats().isEmpty());
}

}  // namespace
