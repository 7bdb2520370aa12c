// The library's utility module, second half: drawing and window routines. Bitmaps and icons from the
// program's resources (Qt resources) and cut into cells, a bitmap drawn with one colour left out, the
// embossed look of a disabled glyph, gradient fills, text written into a cell, shortened captions, the
// picture behind a control, and windows centred, merged, activated and shown.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

#include "controls/ShowCommands.h"
#include "platform/base/Message.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Icon.h"
#include "platform/forms/ImageList.h"

class QPainter;
class QWidget;

namespace controls {

enum TFillDirection { fdTopToBottom = 0, fdBottomToTop, fdLeftToRight, fdRightToLeft };
enum TVertAlignment { vaTopJustify = 0, vaCenter, vaBottomJustify };
enum TAlignment { taLeftJustify = 0, taRightJustify, taCenter };

// The colours of the user's palette that the disabled look uses.
forms::TColor ColorToRGB(forms::TColor color);
inline constexpr forms::TColor clBtnFace = 0xFF00000F;
inline constexpr forms::TColor clBtnHighlight = 0xFF000014;
inline constexpr forms::TColor clBtnShadow = 0xFF000010;

// --- bitmaps and icons ---

// A bitmap or icon of the program's resources (":/<name>"); none when there is no such picture.
std::unique_ptr<forms::TBitmap> MakeModuleBitmap(const std::string& resource);
inline std::unique_ptr<forms::TBitmap> MakeBitmap(const std::string& resource) { return MakeModuleBitmap(resource); }
inline std::unique_ptr<forms::TBitmap> MakeBitmapID(int id) { return MakeModuleBitmap(std::to_string(id)); }
std::unique_ptr<forms::TIcon> MakeModuleIcon(const std::string& resource);
inline std::unique_ptr<forms::TIcon> MakeIcon(const std::string& resource) { return MakeModuleIcon(resource); }
inline std::unique_ptr<forms::TIcon> MakeIconID(int id) { return MakeModuleIcon(std::to_string(id)); }

void AssignBitmapCell(const forms::TGraphic* source, forms::TBitmap* dest, int cols, int rows, int index);
std::unique_ptr<forms::TBitmap> ChangeBitmapColor(const forms::TBitmap& bitmap, forms::TColor color,
                                                  forms::TColor newColor);
std::unique_ptr<forms::TBitmap> CreateDisabledBitmapEx(const forms::TBitmap& bitmap, forms::TColor outlineColor,
                                                       forms::TColor backColor, forms::TColor highlightColor,
                                                       forms::TColor shadowColor, bool drawHighlight);
std::unique_ptr<forms::TBitmap> CreateDisabledBitmap(const forms::TBitmap& bitmap, forms::TColor outlineColor);
std::unique_ptr<forms::TBitmap> CreateTwoColorsBrushPattern(forms::TColor color1, forms::TColor color2);
std::unique_ptr<forms::TBitmap> CreateBitmapFromIcon(const forms::TIcon& icon, forms::TColor backColor);
std::unique_ptr<forms::TIcon> CreateIconFromBitmap(const forms::TBitmap& bitmap, forms::TColor transpColor);
// Draws image index of the list in the disabled look at (x, y): the image's opaque pixels in the highlight
// one pixel right and down (when drawHighlight), then in grayColor in place. Nothing for an index outside
// the list.
void ImageListDrawDisabled(const forms::TCustomImageList& images, forms::TCanvas& canvas, int x, int y, int index,
                           forms::TColor highlightColor, forms::TColor grayColor, bool drawHighlight);

// --- transparent drawing ---

// The source rectangle of the bitmap stretched into (x, y, w, h) without the pixels of the transparent
// colour: clNone draws everything, clDefault leaves out the bottom-left pixel's colour, a monochrome
// bitmap leaves out white. A width or height below 1 takes the bitmap's; an empty source the whole bitmap.
void StretchBitmapRectTransparent(forms::TCanvas& dest, int x, int y, int w, int h, forms::TRect srcRect,
                                  const forms::TBitmap& bitmap, forms::TColor transparentColor);
void DrawBitmapRectTransparent(forms::TCanvas& dest, int x, int y, forms::TRect srcRect, const forms::TBitmap& bitmap,
                               forms::TColor transparentColor);
void DrawBitmapTransparent(forms::TCanvas& dest, int x, int y, const forms::TBitmap& bitmap,
                           forms::TColor transparentColor);
// The source rectangle (sx, sy, sw, sh) of a picture stretched into (x, y, w, h) of the destination without
// the source's pixels of the transparent colour (an RGB value), which leave the destination as it was. The
// display is true colour: no palette to realise.
void StretchBltTransparent(QPainter& dest, int x, int y, int w, int h, const QImage& source, int sx, int sy, int sw,
                           int sh, forms::TColor transparentColor);
// The whole bitmap at (x, y) without the pixels of the transparent colour.
void DrawTransparentBitmap(QPainter& dest, const forms::TBitmap& bitmap, int x, int y, forms::TColor transparentColor);

// --- rectangles, colours, text ---

inline int WidthOf(const forms::TRect& r) { return r.right - r.left; }
inline int HeightOf(const forms::TRect& r) { return r.bottom - r.top; }
// Edges included on all four sides.
bool PointInRect(const forms::TPoint& p, const forms::TRect& r);
// The point lies in the polygon (winding fill).
bool PointInPolyRgn(const forms::TPoint& p, const std::vector<forms::TPoint>& points);
// Darkens the rectangle with a pattern of diagonal lines.
void ShadeRect(forms::TCanvas& canvas, const forms::TRect& rect);
// Bands from the start to the end colour (from the end colour for the bottom-to-top and right-to-left
// directions): max(2, min(colors, extent)) bands of equal size, the remainder at the far end in the colour
// that ends there; fewer than 2 colours fill with the start colour. System colours are resolved.
void GradientFillRect(forms::TCanvas& canvas, const forms::TRect& rect, forms::TColor startColor,
                      forms::TColor endColor, TFillDirection direction, uint8_t colors);
// The RGB value with the palette-relative flag (bit 25).
uint32_t PaletteColor(forms::TColor color);
int PaletteEntries(const forms::TBitmap& bitmap);
// A font like the given one whose text runs at the angle (degrees, counter-clockwise): the font, and the
// angle a painter turns by when it writes with it.
struct TRotatedFont {
  QFont font;
  int angle = 0;
};
TRotatedFont CreateRotatedFont(const QFont& font, int angle);
QPoint GetAveCharSize(forms::TCanvas& canvas);
std::string MinimizeText(const std::string& text, forms::TCanvas& canvas, int maxWidth);
void WriteText(forms::TCanvas& canvas, const forms::TRect& rect, int dx, int dy, const std::string& text,
               TAlignment alignment, bool wordWrap, bool rightToLeft = false);
void DrawCellTextEx(forms::TCanvas& canvas, const std::string& text, const forms::TRect& rect, TAlignment alignment,
                    TVertAlignment vertAlignment, bool wordWrap, bool rightToLeft = false);
void DrawCellText(forms::TCanvas& canvas, const std::string& text, const forms::TRect& rect, TAlignment alignment,
                  TVertAlignment vertAlignment, bool rightToLeft = false);
void DrawCellBitmap(forms::TCanvas& canvas, const forms::TGraphic& item, const forms::TRect& rect);
// Paints what lies behind the control (its parent, and the parent's other children before it that it
// overlaps) into the painter, in the control's coordinates.
void CopyParentImage(QWidget* control, QPainter& dest);

// --- windows and screen ---

// Centres a control in its parent, an MDI child form (while there is a main form) in the MDI area, any other
// form on the screen's work area; a negative place becomes 0.
void CenterControl(QWidget* control);
// The top-left corner that centres a size on a screen (halves toward zero); in a direction where the size is
// larger than the screen, the screen's own edge.
QPoint CenteredOrigin(QSize size, const QRect& screen);
// Centres the window on the primary screen without resizing it; a window larger than the screen goes to the
// screen's edge.
void CenterWindow(QWidget* window);
// Puts a form into a container as a borderless child, aligned or moved to the container's client origin.
void MergeForm(QWidget* container, QWidget* form, Qt::Alignment align, bool show);
void ShowMDIClientEdge(QWidget* clientWindow, bool show);
QRect ScreenWorkArea();
std::string WindowClassName(const QWidget* window);
void ShowWinNoAnimate(QWidget* window, int cmdShow);
void SwitchToWindow(QWidget* window, bool restore);
void ActivateWindow(QWidget* window);
bool IsForegroundTask();
// Takes one waiting message of that number for the window out of the calling thread's queue (with no
// window: of any window or none); a quit message taken is posted again.
void KillMessage(platform::WindowHandle window, uint32_t message);
int DialogUnitsToPixelsX(int dlgUnits);
int DialogUnitsToPixelsY(int dlgUnits);
int PixelsToDialogUnitsX(int pixels);
int PixelsToDialogUnitsY(int pixels);

}  // namespace controls
