/*
 * Helpers around the QImage-backed forms::TBitmap: tiling a picture over a rectangle, sizing a
 * picture to a box, reading the screen's depth, and converting between bitmaps and TDib.
 * Conversions meet in a TDib. BitmapToDib and TrueColorDib read the bitmap, BitmapToMemoryStream
 * picks the target depth and reduces colours through ReduceTo8Bit or a fixed-table nearest match,
 * and DibToBitmap loads the result back; SetBitmapPixelFormat does both in one call.
 * DefaultMappingMethod is shared state read by BitmapToMemory. TZxGradient keeps gradient settings
 * and reports each change through the virtual Changed.
 */
#include "controls/ZxGraph.h"

#include "controls/FormUtils.h"
#include "platform/base/SaveBytes.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace controls {

using forms::TBitmap;
using forms::TPixelFormat;

TMappingMethod DefaultMappingMethod = mmHistogram;

// SaveState and RestoreState bracket the clip on both the normal and the exception path, so the
// canvas's clip is left as it was.
void TileImage(forms::TCanvas& canvas, const forms::TRect& rect, const forms::TGraphic& image) {
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  if (w == 0 || h == 0) return;
  canvas.SaveState();
  try {
    canvas.IntersectClip(rect);
    // One extra copy covers the remainder: a 100-pixel-wide rectangle and a 30-pixel picture give
    // 4 columns, the last one clipped; max keeps negative sizes at 0.
    const int columns = std::max(0, rect.Width() / w + 1);
    const int rows = std::max(0, rect.Height() / h + 1);
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) canvas.Draw(rect.left + c * w, rect.top + r * h, image);
  } catch (...) {
    canvas.RestoreState();
    throw;
  }
  canvas.RestoreState();
}

forms::TPoint ZoomImage(int imageWidth, int imageHeight, int maxWidth, int maxHeight, bool stretch) {
  if (imageWidth <= 0 || imageHeight <= 0 || maxWidth <= 0 || maxHeight <= 0) return {0, 0};
  if (!stretch) return {maxWidth, maxHeight};
  // The larger ratio marks the tighter side: a 400 by 200 picture in a 100 by 100 box has zoom 4
  // and shows at 98 by 49. Smaller pictures are enlarged the same way, so 50 by 50 becomes 98 by
  // 98.
  const double zoom = std::max(double(imageWidth) / maxWidth, double(imageHeight) / maxHeight);
  return {int(std::lround(imageWidth * 0.98 / zoom)), int(std::lround(imageHeight * 0.98 / zoom))};
}

TPixelFormat ScreenPixelFormat() {
  // Depth 24 is assumed without a GUI application or primary screen; a depth such as 32 maps to
  // pfDevice.
  int depth = 24;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* screen = app->primaryScreen()) depth = screen->depth();
  switch (depth) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 24: return TPixelFormat::pf24bit;
    default: return TPixelFormat::pfDevice;
  }
}

int ScreenColorCount() {
  switch (ScreenPixelFormat()) {
    case TPixelFormat::pf1bit: return 2;
    case TPixelFormat::pf4bit: return 16;
    case TPixelFormat::pf8bit: return 256;
    default: return 0;
  }
}

TPixelFormat GetBitmapPixelFormat(const TBitmap& bitmap) { return bitmap.PixelFormat(); }

// The palette size picks the smallest indexed format: 10 entries give pf4bit, while none or more
// than 256 give pfDevice.
TPixelFormat GetPaletteBitmapFormat(const TBitmap& bitmap) {
  const qsizetype n = bitmap.HasPalette() ? bitmap.Palette().size() : 0;
  if (n == 0) return TPixelFormat::pfDevice;
  if (n <= 2) return TPixelFormat::pf1bit;
  if (n <= 16) return TPixelFormat::pf4bit;
  if (n <= 256) return TPixelFormat::pf8bit;
  return TPixelFormat::pfDevice;
}

namespace {

[[noreturn]] void InvalidBitmap() { throw forms::EInvalidGraphic(forms::kInvalidBitmapText); }

// Every picture passes through RGB32 and is stored blue, green, red, three bytes per pixel.
TDib TrueColorDib(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  TDib dib(rgb.width(), rgb.height(), 24);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uint8_t* row = dib.ImageRow(y);
    for (int x = 0; x < rgb.width(); ++x) {
      row[3 * x] = uint8_t(qBlue(line[x]));
      row[3 * x + 1] = uint8_t(qGreen(line[x]));
      row[3 * x + 2] = uint8_t(qRed(line[x]));
    }
  }
  return dib;
}

// An indexed picture of 1 or 4 bits from a true-colour one: the nearest entry of a fixed table (black and
// white by brightness, or the 16 colours of the standard VGA table).
TDib IndexedFromTrueColor(const TDib& rgb, int bits) {
  static const TDibColor kVga[16] = {
      {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0}, {128, 0, 0, 0},   {128, 0, 128, 0},
      {128, 128, 0, 0},   {192, 192, 192, 0}, {128, 128, 128, 0}, {0, 0, 255, 0}, {0, 255, 0, 0},   {0, 255, 255, 0},
      {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};
  TDib out(rgb.Width(), rgb.Height(), bits);
  if (bits == 1) {
    out.Colors()[0] = TDibColor{0, 0, 0, 0};
    out.Colors()[1] = TDibColor{255, 255, 255, 0};
  } else {
    for (int i = 0; i < 16; ++i) out.Colors()[size_t(i)] = kVga[i];
  }
  for (int y = 0; y < rgb.Height(); ++y)
    for (int x = 0; x < rgb.Width(); ++x) {
      const uint32_t p = rgb.Pixel(x, y);
      // Pixel values carry blue in the low byte, green next and red above.
      const int b = int(p & 0xFF), g = int((p >> 8) & 0xFF), r = int((p >> 16) & 0xFF);
      int best = 0;
      long bestD = -1;
      for (size_t i = 0; i < out.Colors().size(); ++i) {
        const TDibColor& c = out.Colors()[i];
        const long d = long(r - c.red) * (r - c.red) + long(g - c.green) * (g - c.green) +
                       long(b - c.blue) * (b - c.blue);
        // Matching uses squared RGB distance; the first of equally near entries wins.
        if (bestD < 0 || d < bestD) {
          bestD = d;
          best = int(i);
        }
      }
      out.SetPixel(x, y, uint32_t(best));
    }
  return out;
}

}  // namespace

TDib BitmapToDib(const TBitmap& bitmap) {
  if (!bitmap.HandleAllocated()) InvalidBitmap();
  const QImage& image = bitmap.Image();
  const TPixelFormat format = bitmap.PixelFormat();
  int bits = 0;
  // An indexed DIB is produced only when the declared format and the QImage format agree; any
  // other pair falls back to 24 bits.
  if (format == TPixelFormat::pf1bit && image.format() == QImage::Format_Mono)
    bits = 1;
  else if (format == TPixelFormat::pf4bit && image.format() == QImage::Format_Indexed8)
    bits = 4;
  else if (format == TPixelFormat::pf8bit && image.format() == QImage::Format_Indexed8)
    bits = 8;
  if (bits == 0) return TrueColorDib(image);
  TDib dib(image.width(), image.height(), bits);
  const QList<QRgb> table = image.colorTable();
  // Copies as many colours as both tables hold, turning each QRgb into blue, green, red.
  for (size_t i = 0; i < dib.Colors().size() && qsizetype(i) < table.size(); ++i)
    dib.Colors()[i] = TDibColor{uint8_t(qBlue(table[qsizetype(i)])), uint8_t(qGreen(table[qsizetype(i)])),
                                uint8_t(qRed(table[qsizetype(i)])), 0};
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    if (bits == 1) {
      // Format_Mono rows and 1-bit DIB rows both pack pixels most significant bit first, so whole
      // bytes are copied.
      std::copy(line, line + (image.width() + 7) / 8, dib.ImageRow(y));
    } else {
      // A 4-bit picture is held one byte per pixel in Format_Indexed8, so SetPixel repacks it.
      for (int x = 0; x < image.width(); ++x) dib.SetPixel(x, y, line[x]);
    }
  }
  return dib;
}

void DibToBitmap(const TDib& dib, TBitmap& bitmap) {
  // An empty DIB clears the bitmap rather than creating a zero-sized image.
  if (dib.Empty()) {
    bitmap.FreeImage();
    return;
  }
  QList<QRgb> table;
  for (const TDibColor& c : dib.Colors()) table.push_back(qRgb(c.red, c.green, c.blue));
  if (dib.BitCount() == 1) {
    QImage image(dib.Width(), dib.Height(), QImage::Format_Mono);
    image.setColorTable(table);
    for (int y = 0; y < dib.Height(); ++y)
      std::copy(dib.ImageRow(y), dib.ImageRow(y) + (dib.Width() + 7) / 8, image.scanLine(y));
    bitmap.SetImage(std::move(image), TPixelFormat::pf1bit);
  } else if (dib.BitCount() == 4 || dib.BitCount() == 8) {
    QImage image(dib.Width(), dib.Height(), QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < dib.Height(); ++y) {
      uchar* line = image.scanLine(y);
      for (int x = 0; x < dib.Width(); ++x) line[x] = uchar(dib.Pixel(x, y));
    }
    // 4 and 8 bits share Format_Indexed8; only the declared pixel format keeps them apart.
    bitmap.SetImage(std::move(image), dib.BitCount() == 4 ? TPixelFormat::pf4bit : TPixelFormat::pf8bit);
  } else {
    QImage image(dib.Width(), dib.Height(), QImage::Format_RGB32);
    for (int y = 0; y < dib.Height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < dib.Width(); ++x) {
        const uint32_t p = dib.Pixel(x, y);
        line[x] = qRgb(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
      }
    }
    bitmap.SetImage(std::move(image), TPixelFormat::pf24bit);
  }
}

TDib BitmapToMemoryStream(const TBitmap& bitmap, TPixelFormat format, TMappingMethod method) {
  if (!bitmap.HandleAllocated()) InvalidBitmap();
  // A grayscale request is never taken as is, so an 8-bit colour bitmap still goes through the
  // grey reduction.
  if (bitmap.PixelFormat() == format && method != mmGrayscale) return BitmapToDib(bitmap);
  switch (format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit: {
      const int bits = format == TPixelFormat::pf1bit ? 1 : 4;
      TDib dib = BitmapToDib(bitmap);
      // An indexed picture whose colours fit keeps its indices.
      if (dib.BitCount() <= 8 && bitmap.Palette().size() <= (1 << bits)) {
        TDib out(dib.Width(), dib.Height(), bits);
        for (size_t i = 0; i < out.Colors().size() && i < dib.Colors().size(); ++i) out.Colors()[i] = dib.Colors()[i];
        for (int y = 0; y < dib.Height(); ++y)
          for (int x = 0; x < dib.Width(); ++x) out.SetPixel(x, y, dib.Pixel(x, y));
        return out;
      }
      return IndexedFromTrueColor(TrueColorDib(bitmap.Image()), bits);
    }
    // An 8-bit request always reduces from true colour, even for an indexed source, using the
    // method given.
    case TPixelFormat::pf8bit: return ReduceTo8Bit(TrueColorDib(bitmap.Image()), method, 256);
    case TPixelFormat::pf24bit: return TrueColorDib(bitmap.Image());
    default: NotImplemented();
  }
}

std::vector<uint8_t> BitmapToMemoryBytes(const TBitmap& bitmap, TPixelFormat format, TMappingMethod method) {
  return BitmapToMemoryStream(bitmap, format, method).SaveToBitmapFile();
}

TDib BitmapToMemory(const TBitmap& bitmap, int colors) {
  TPixelFormat format = TPixelFormat::pf24bit;
  // 16 colours give pf4bit, 17 give pf8bit and 300 give pf24bit.
  if (colors <= 2)
    format = TPixelFormat::pf1bit;
  else if (colors <= 16)
    format = TPixelFormat::pf4bit;
  else if (colors <= 256)
    format = TPixelFormat::pf8bit;
  return BitmapToMemoryStream(bitmap, format, DefaultMappingMethod);
}

void SaveBitmapToFile(const std::string& fileName, const TBitmap& bitmap, int colors) {
  // A monochrome bitmap is always saved with two colours, whatever count is passed.
  if (bitmap.Monochrome()) colors = 2;
  const std::vector<uint8_t> bytes = BitmapToMemory(bitmap, colors).SaveToBitmapFile();
  // Saved as every file of the program: a failed save leaves what the file held.
  platform::SaveFailure failure;
  // A failed save raises EInvalidGraphic naming the file.
  if (!platform::SaveBytes(fileName, bytes.data(), bytes.size(), failure))
    throw forms::EInvalidGraphic("Cannot create file \"" + fileName + "\"");
}

void SetBitmapPixelFormat(TBitmap& bitmap, TPixelFormat format, TMappingMethod method) {
  // No handle or the same format means nothing is done, which is why a grayscale request on an
  // 8-bit bitmap leaves it unchanged.
  if (!bitmap.HandleAllocated() || bitmap.PixelFormat() == format) return;
  DibToBitmap(BitmapToMemoryStream(bitmap, format, method), bitmap);
}

void GrayscaleBitmap(TBitmap& bitmap) { SetBitmapPixelFormat(bitmap, TPixelFormat::pf8bit, mmGrayscale); }

// Copies all five settings, then fires Changed once, even when nothing differed.
void TZxGradient::Assign(const TZxGradient& source) {
  startColor_ = source.startColor_;
  endColor_ = source.endColor_;
  direction_ = source.direction_;
  stepCount_ = source.stepCount_;
  visible_ = source.visible_;
  Changed();
}

void TZxGradient::Draw(forms::TCanvas& canvas, const forms::TRect& rect) const {
  GradientFillRect(canvas, rect, startColor_, endColor_, direction_, stepCount_);
}

void TZxGradient::Changed() {
  if (OnChange) OnChange(this);
}

void TZxGradient::SetStartColor(forms::TColor v) {
  // Each setter fires Changed only when the value actually changes.
  if (v != startColor_) startColor_ = v, Changed();
}
void TZxGradient::SetEndColor(forms::TColor v) {
  if (v != endColor_) endColor_ = v, Changed();
}
void TZxGradient::SetDirection(TFillDirection v) {
  if (v != direction_) direction_ = v, Changed();
}
void TZxGradient::SetStepCount(uint8_t v) {
  if (v != stepCount_) stepCount_ = v, Changed();
}
void TZxGradient::SetVisible(bool v) {
  if (v != visible_) visible_ = v, Changed();
}

}  // namespace controls
