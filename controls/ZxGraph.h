// Drawing and bitmap utilities: tiling a rectangle with a picture, the fitting rule of picture sizes, pixel
// formats of the screen and of bitmaps, and the conversion of a bitmap into a device-independent bitmap of
// 1, 4, 8 or 24 bits per pixel, true colour reduced to 256 colours by one of the mapping methods.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/Dib.h"
#include "controls/FormDraw.h"
#include "controls/ZxGraphReduce.h"
#include "platform/forms/Graphics.h"

namespace controls {

// The method that the GIF writer and BitmapToMemory reduce true colour with.
extern TMappingMethod DefaultMappingMethod;

// Covers the rectangle with copies of the picture from its top-left corner, column by column, clipped to
// the rectangle; nothing for an empty picture.
void TileImage(forms::TCanvas& canvas, const forms::TRect& rect, const forms::TGraphic& image);
// The size a picture is shown at in a box: with stretch, 98 percent of the box along the tighter side,
// keeping proportions; without, the box; (0, 0) when any size is not positive.
forms::TPoint ZoomImage(int imageWidth, int imageHeight, int maxWidth, int maxHeight, bool stretch);

forms::TPixelFormat ScreenPixelFormat();
int ScreenColorCount();
forms::TPixelFormat GetBitmapPixelFormat(const forms::TBitmap& bitmap);
forms::TPixelFormat GetPaletteBitmapFormat(const forms::TBitmap& bitmap);

// The bitmap's picture as it is (1, 4 and 8 bits indexed, anything else as 24 bits).
TDib BitmapToDib(const forms::TBitmap& bitmap);
// Loads the picture into the bitmap (indexed depths keep their colour table).
void DibToBitmap(const TDib& dib, forms::TBitmap& bitmap);

// The bitmap in the pixel format (pf1bit, pf4bit, pf8bit or pf24bit); a bitmap without a handle raises
// EInvalidGraphic, other formats ENotImplemented.
TDib BitmapToMemoryStream(const forms::TBitmap& bitmap, forms::TPixelFormat format, TMappingMethod method);
// The same as the bytes of a bitmap file.
std::vector<uint8_t> BitmapToMemoryBytes(const forms::TBitmap& bitmap, forms::TPixelFormat format,
                                         TMappingMethod method);
// The format that a colour count needs: up to 2 pf1bit, 16 pf4bit, 256 pf8bit, more pf24bit.
TDib BitmapToMemory(const forms::TBitmap& bitmap, int colors);
void SaveBitmapToFile(const std::string& fileName, const forms::TBitmap& bitmap, int colors);
// Reloads a bitmap with a handle in another pixel format; nothing when it already has it.
void SetBitmapPixelFormat(forms::TBitmap& bitmap, forms::TPixelFormat format, TMappingMethod method);
// 256 greys; a bitmap of 8 bits per pixel is left as it is.
void GrayscaleBitmap(forms::TBitmap& bitmap);

// A stored description of a gradient fill, drawn by GradientFillRect (FormDraw.h), every change fires
// OnChange.
class TZxGradient {
public:
  std::function<void(TZxGradient*)> OnChange;

  virtual ~TZxGradient() = default;
  void Assign(const TZxGradient& source);
  void Draw(forms::TCanvas& canvas, const forms::TRect& rect) const;

  forms::TColor StartColor() const { return startColor_; }
  forms::TColor EndColor() const { return endColor_; }
  TFillDirection Direction() const { return direction_; }
  uint8_t StepCount() const { return stepCount_; }
  bool Visible() const { return visible_; }
  void SetStartColor(forms::TColor v);
  void SetEndColor(forms::TColor v);
  void SetDirection(TFillDirection v);
  void SetStepCount(uint8_t v);
  void SetVisible(bool v);

protected:
  virtual void Changed();

private:
  forms::TColor startColor_ = forms::clSilver;
  forms::TColor endColor_ = forms::clGray;
  TFillDirection direction_ = fdTopToBottom;
  uint8_t stepCount_ = 64;
  bool visible_ = false;
};

}  // namespace controls
