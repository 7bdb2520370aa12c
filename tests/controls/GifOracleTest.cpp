// The GIF reader and writer against independent tools: GIFs made by ImageMagick and by giflib's gifbuild
// decode to the pixels ImageMagick reads from them; GIFs we write are read back by ImageMagick and giflib
// with the pixels we gave.
#include <gtest/gtest.h>

#include <QImage>
#include <sstream>

#include "controls/ZxGIF.h"
#include "controls/ZxGraph.h"
#include "tests/controls/GifBuilder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ForeignLink.h"
#include "tests/support/TestSupport.h"

namespace {

using controls::TGIFImage;
using forms::TBitmap;

// Path of ImageMagick's convert, used by MagickRgb and to build the files for the first test.
const char* kConvert = "/usr/bin/convert";

// Selects one frame with the file[frame] suffix and has convert write it as raw 8-bit RGB, three
// bytes per pixel, row by row, to standard output. A failed run is recorded without stopping the
// test, and whatever output there was is still returned.
std::vector<uint8_t> MagickRgb(const std::string& file, int frame) {
  const rztest::RunResult r =
      rztest::Run(std::string(kConvert) + " " + rztest::ShellQuote(file + "[" + std::to_string(frame) + "]") +
                  " -depth 8 rgb:- 2>/dev/null");
  EXPECT_EQ(r.status, 0);
  return std::vector<uint8_t>(r.output.begin(), r.output.end());
}

// Flattens the frame's bitmap into the same row-major RGB layout as MagickRgb, dropping alpha, so
// the two vectors compare byte for byte.
std::vector<uint8_t> FrameRgb(TGIFImage& image, int frame) {
  const QImage& img = image.GetFrame(frame)->GetBitmap()->Image();
  std::vector<uint8_t> out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      out.insert(out.end(), {uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p))});
    }
  return out;
}

// "w h x y delay" per frame, as identify prints them.
std::vector<std::string> MagickFrames(const std::string& file) {
  const rztest::RunResult r =
      rztest::Run("/usr/bin/identify -format '%w %h %X %Y %T\\n' " + rztest::ShellQuote(file) + " 2>/dev/null");
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Formats a frame the way the identify format in MagickFrames prints it. The interval is divided
// by 10 with truncation, so 125 becomes 12 and 225 becomes 22; the gifbuild test shows a delay of
// 12 reads back as 120.
std::string OurFrame(TGIFImage& image, int i) {
  auto* f = image.GetFrame(i);
  // Room for five formatted ints with their separators.
  char text[96];
  std::snprintf(text, sizeof text, "%d %d +%d +%d %d", f->GetWidth(), f->GetHeight(), f->GetTopLeft().x,
                f->GetTopLeft().y, f->GetAnimateInterval() / 10);
  return text;
}

// The frame count is an ASSERT because the loop indexes frames by our count. After that, every
// frame's geometry, delay and pixels must match ImageMagick, and the reader must not have flagged
// the file as corrupted.
void ExpectSameAsMagick(const std::string& file) {
  TGIFImage image;
  image.LoadFromFile(file);
  const std::vector<std::string> frames = MagickFrames(file);
  ASSERT_EQ(image.GetCount(), int(frames.size())) << file;
  for (int i = 0; i < image.GetCount(); ++i) {
    EXPECT_EQ(OurFrame(image, i), frames[size_t(i)]) << file << " frame " << i;
    EXPECT_EQ(FrameRgb(image, i), MagickRgb(file, i)) << file << " frame " << i;
  }
  EXPECT_FALSE(image.GetCorrupted()) << file;
}

TEST(GifOracle, ImageMagickFilesDecodeToThePixelsImageMagickReads) {
  rztest::TempDir dir;
  const std::vector<std::string> recipes = {
      "rose:",                                          // 256 dithered colours
      "rose: -interlace GIF",                           // the same interlaced
      "-size 33x17 pattern:checkerboard -colors 2",     // two colours: the smallest code size
      "-size 64x5 gradient:red-blue -colors 16",        // four bits
      "-size 1x1 xc:red",                               // one pixel
      "-seed 7 -size 300x200 plasma:",                  // many table resets
      "-size 997x3 gradient:",                          // long rows
      "-seed 3 -size 61x47 plasma: -interlace GIF",     // interlaced, odd height
      "-size 20x10 xc:white ( -size 6x4 xc:green -repage +3+2 ) ( rose: -resize 10x7 -repage +1+1 ) "
      "-set delay 7 -loop 3",                           // frames at offsets with their own tables
  };
  // Numbers the files m0.gif, m1.gif and so on.
  int n = 0;
  for (const std::string& recipe : recipes) {
    const std::string file = dir / ("m" + std::to_string(n++) + ".gif");
    // Parentheses must reach ImageMagick escaped.
    std::string cmd = std::string(kConvert) + " ";
    // The command runs through a shell, where bare parentheses are syntax, so each one gets a
    // backslash.
    for (char c : recipe) cmd += (c == '(' || c == ')') ? std::string("\\") + c : std::string(1, c);
    ASSERT_EQ(rztest::Run(cmd + " " + rztest::ShellQuote(file)).status, 0) << recipe;
    ExpectSameAsMagick(file);
    TGIFImage image;
    image.LoadFromFile(file);
    // The frame's interlaced flag must be set exactly when the recipe asked for -interlace.
    EXPECT_EQ(image.GetFrame(0)->GetInterlaced(), recipe.find("-interlace") != std::string::npos) << recipe;
  }
}

// A gifbuild description: a screen map of `colours` colours keyed by 0-9a-zA-Z and one image.
std::string GifbuildText(int w, int h, int colours, bool interlaced, const std::vector<uint8_t>& pixels,
                         int transparent, int delay) {
  // 62 keys, so a description can name at most 62 colours; the largest case below uses exactly 62.
  static const std::string keys = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::ostringstream t;
  // Smallest power of two that is at least colours and at least 2: 5 colours gives 8, and 62 gives
  // 64.
  int tableSize = 2;
  while (tableSize < colours) tableSize *= 2;
  t << "screen width " << w << "\nscreen height " << h << "\nscreen colors " << tableSize
    << "\nscreen background 0\npixel aspect byte 0\n\nscreen map\n";
  // Colour i has a fixed formula, which the gifbuild test repeats to predict the transparent
  // colour.
  for (int i = 0; i < colours; ++i)
    t << "\trgb " << (i * 37) % 256 << " " << (255 - i * 5) % 256 << " " << (i * 91) % 256 << " is " << keys[size_t(i)]
      << "\n";
  // Disposal mode 1 is expected back as dmLeave, and delay 12 as an interval of 120.
  t << "end\n\ngraphics control\n\tdisposal mode 1\n\tdelay " << delay << "\n\ttransparent index " << transparent
    << "\nend\n\nimage # 1\nimage left 0\nimage top 0\n";
  if (interlaced) t << "image interlaced\n";
  t << "image bits " << w << " by " << h << "\n";
  for (int y = 0; y < h; ++y) {
    // Pixels are row-major, y*w+x, and each value must be below colours to pick a key.
    for (int x = 0; x < w; ++x) t << keys[pixels[size_t(y * w + x)]];
    t << "\n";
  }
  return t.str();
}

TEST(GifOracle, GiflibFilesDecodeToThePixelsImageMagickReads) {
  rztest::TempDir dir;
  struct Case {
    int w, h, colours;
    bool interlaced;
  };
  // Small interlaced images of many heights, plus two larger plain ones, each with its own colour
  // count.
  const std::vector<Case> cases = {{6, 1, 4, true},   {6, 2, 4, true},    {5, 3, 8, true},  {7, 4, 16, true},
                                   {9, 5, 2, true},   {4, 8, 32, true},   {11, 9, 62, true}, {40, 17, 62, false},
                                   {3, 33, 5, true},  {120, 60, 61, false}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string text = dir / ("g" + std::to_string(n) + ".txt");
    const std::string file = dir / ("g" + std::to_string(n++) + ".gif");
    // The last colour is the transparent one, and every image gets delay 12.
    rztest::WriteFileText(text, GifbuildText(c.w, c.h, c.colours, c.interlaced, giftest::Pattern(c.w, c.h, c.colours),
                                             c.colours - 1, 12));
    // Redirection order matters: 2>&1 first sends stderr to the captured pipe, then > sends
    // stdout, the GIF, to the file.
    const rztest::RunResult built = rztest::Run("gifbuild " + rztest::ShellQuote(text) + " 2>&1 > " + rztest::ShellQuote(file));
    ASSERT_EQ(built.status, 0) << built.output;
    ExpectSameAsMagick(file);
    TGIFImage image;
    image.LoadFromFile(file);
    ASSERT_EQ(image.GetCount(), 1);
    auto* frame = image.GetFrame(0);
    EXPECT_EQ(frame->GetInterlaced(), c.interlaced);
    EXPECT_EQ(frame->GetAnimateInterval(), 120);
    EXPECT_EQ(frame->GetDisposalMethod(), controls::dmLeave);
    const int last = c.colours - 1;
    // For 4 colours, last is 3, which gives rgb(111, 240, 17), because 273 % 256 is 17.
    EXPECT_EQ(frame->GetTransparentColor(), forms::RGBColor((last * 37) % 256, (255 - last * 5) % 256, (last * 91) % 256));
  }
}

// What giflib reads from a GIF: the screen composed by gif2rgb, as RGB bytes.
std::vector<uint8_t> GiflibRgb(const std::string& file, const rztest::TempDir& dir) {
  // The same output file in dir is overwritten by each call.
  const std::string out = dir / "giflib.rgb";
  const rztest::RunResult r = rztest::Run("gif2rgb -1 -o " + rztest::ShellQuote(out) + " " + rztest::ShellQuote(file));
  EXPECT_EQ(r.status, 0) << r.output;
  return rztest::ReadFileBytes(out);
}

std::vector<uint8_t> ImageRgb(const QImage& img) {
  std::vector<uint8_t> out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      out.insert(out.end(), {uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p))});
    }
  return out;
}

// Builds a deterministic palette image. The same w, h, colours and seed always give the same
// pixels, which is how the animation test rebuilds its expected frames.
QImage Indexed(int w, int h, int colours, uint32_t seed) {
  QImage img(w, h, QImage::Format_Indexed8);
  QList<QRgb> table;
  // Colour i is derived from i alone, masked to a byte.
  for (int i = 0; i < colours; ++i) table.push_back(qRgb((i * 53 + 11) & 0xFF, (i * 29 + 100) & 0xFF, (i * 97) & 0xFF));
  img.setColorTable(table);
  uint32_t s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Linear congruential step; s wraps modulo 2^32.
      s = s * 1664525u + 1013904223u;
      // Runs of equal pixels mixed with noise, so strings of every length occur.
      img.scanLine(y)[x] = uchar(((s >> 24) % 4 == 0) ? (s >> 8) % colours : (x / 3 + y) % colours);
    }
  return img;
}

TEST(GifOracle, WrittenGifsReadBackWithTheSamePixelsInImageMagickAndGiflib) {
  rztest::TempDir dir;
  struct Case {
    const char* name;
    QImage image;
    forms::TPixelFormat format;
  };
  // Two-colour image whose pixel is 1 where (x*x+y) % 5 is below 2.
  QImage mono(37, 11, QImage::Format_Mono);
  mono.setColorTable({qRgb(10, 20, 30), qRgb(250, 240, 230)});
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 37; ++x) mono.setPixel(x, y, ((x * x + y) % 5) < 2);
  QImage truecolour(50, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) truecolour.setPixel(x, y, qRgb((x / 5) * 25, (y / 3) * 25, 77));  // 100 colours
  const std::vector<Case> cases = {
      {"1bit", mono, forms::TPixelFormat::pf1bit},
      {"4bit", Indexed(23, 19, 16, 1), forms::TPixelFormat::pf4bit},
      {"8bit", Indexed(64, 48, 256, 2), forms::TPixelFormat::pf8bit},
      {"8bit-large", Indexed(400, 300, 256, 3), forms::TPixelFormat::pf8bit},
      {"8bit-few", Indexed(17, 200, 7, 4), forms::TPixelFormat::pf8bit},
      {"24bit", truecolour, forms::TPixelFormat::pf24bit},
  };
  for (const Case& c : cases) {
    TBitmap bitmap;
    bitmap.SetImage(c.image, c.format);
    TGIFImage gif;
    gif.AddFrame(&bitmap);
    const std::string file = dir / (std::string(c.name) + ".gif");
    gif.SaveToFile(file);
    // The expected bytes come from the source image converted to RGB, so every pixel must survive
    // writing exactly.
    const std::vector<uint8_t> expected = ImageRgb(c.image.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(MagickRgb(file, 0), expected) << c.name;
    // giflib reads the file independently of ImageMagick.
    EXPECT_EQ(GiflibRgb(file, dir), expected) << c.name;
    TGIFImage back;
    back.LoadFromFile(file);
    // Our own reader must also read back what our writer produced.
    EXPECT_EQ(FrameRgb(back, 0), expected) << c.name;
  }
}

TEST(GifOracle, WrittenAnimationKeepsFramesDelaysLoopAndTransparency) {
  rztest::TempDir dir;
  TGIFImage gif;
  for (int i = 0; i < 3; ++i) {
    TBitmap bitmap;
    // Frames are 10, 11 and 12 pixels wide and 8 high, at offsets (0,0), (1,2) and (2,4). The
    // screen must cover all of them: max(12+2, 11+1, 10) by max(8+4, 8+2, 8) gives 14 by 12.
    bitmap.SetImage(Indexed(10 + i, 8, 16, uint32_t(i + 10)), forms::TPixelFormat::pf4bit);
    const int index = gif.AddFrame(&bitmap);
    // Intervals 125, 225 and 325 appear to identify as 12, 22 and 32.
    gif.GetFrame(index)->SetAnimateInterval(uint16_t(125 + 100 * i));
    gif.GetFrame(index)->SetTopLeft({i, 2 * i});
  }
  // Colour 3 of the table as the transparent colour of frame 1.
  const QRgb c3 = gif.GetFrame(1)->GetBitmap()->Image().color(3);
  gif.GetFrame(1)->SetTransparentColor(forms::QRgbToColor(c3));
  gif.SetLooping(true);
  // Looping with repeat count 5 must appear as a loop of 5 in the gifbuild dump.
  gif.SetRepeatCount(5);
  gif.SetComment({"made by", "the control library"});
  const std::string file = dir / "anim.gif";
  gif.SaveToFile(file);
  EXPECT_EQ(MagickFrames(file), (std::vector<std::string>{"10 8 +0 +0 12", "11 8 +1 +2 22", "12 8 +2 +4 32"}));
  const rztest::RunResult text = rztest::Run("giftext " + rztest::ShellQuote(file));
  EXPECT_NE(text.output.find("Transparent Index: 3"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Screen Size - Width = 14, Height = 12"), std::string::npos) << text.output;
  const rztest::RunResult dump = rztest::Run("gifbuild -d " + rztest::ShellQuote(file));
  EXPECT_NE(dump.output.find("netscape loop 5"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("comment\nmade by"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("the control library"), std::string::npos) << dump.output;
  EXPECT_NE(text.output.find("GIF89"), std::string::npos);
  for (int i = 0; i < 3; ++i) {
    TBitmap bitmap;
    // The same seeds rebuild the frames to give the expected pixels.
    bitmap.SetImage(Indexed(10 + i, 8, 16, uint32_t(i + 10)));
    EXPECT_EQ(MagickRgb(file, i), ImageRgb(bitmap.Image().convertToFormat(QImage::Format_RGB32))) << i;
  }
}

}  // namespace

namespace {

// A GIF is saved as every file of the program: a save that fails half-way (a file size limit, as a full
// disk) leaves the file it would have replaced as it was, and another user's link in a shared folder is
// not followed.
TEST(GifOracle, AFailedSaveLeavesTheOldFileAndAForeignLinkIsNotFollowed) {
  // Checks two save guarantees: a failed save keeps the old file, and a foreign link is not
  // followed.
  rztest::TempDir dir;
  TBitmap bitmap;
  bitmap.SetImage(Indexed(30, 20, 16, 7));
  TGIFImage gif;
  gif.AddFrame(&bitmap);
  const std::string file = dir / "kept.gif";
  // Existing content that a failed save must leave as it was.
  rztest::WriteFileText(file, "what the user had");
  {
    // The limit ends with this scope, so the checks below run without it.
    const rztest::ScopedFileSizeLimit limit(16);  // less than the header and colour table
    EXPECT_ANY_THROW(gif.SaveToFile(file));
  }
  EXPECT_EQ(rztest::ReadFileText(file), "what the user had");
  // Only kept.gif remains, so the failed save left no other file behind in the folder.
  EXPECT_EQ(rztest::Run("ls -A " + rztest::ShellQuote(dir.path())).output, "kept.gif\n");

  const rztest::ForeignLinkTrap trap(dir, "trap.gif");
  // The trap needs root to give a link to another user; without it this half of the test is
  // skipped.
  if (!trap.Ready()) GTEST_SKIP() << "giving a link to another user needs root";
  EXPECT_ANY_THROW(gif.SaveToFile(trap.Link()));
  // The link's target must be unchanged after the refused save.
  EXPECT_TRUE(trap.Untouched());
}

}  // namespace
