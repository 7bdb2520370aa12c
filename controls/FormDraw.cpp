/*
 * Bridges the form library's bitmaps, canvases and colours to Qt painting and widgets. Most bitmap
 * routines convert the image to a 32-bit format, rewrite or mask its pixels, and wrap the result
 * in a new TBitmap through NewBitmap. The transparent-drawing routines pass through
 * StretchBitmapRectTransparent or StretchBltTransparent, which strips one colour with WithoutColor
 * before stretching. Colours go through ColorToRGB so that the three system colours declared in
 * the header are taken from the application palette. The window routines that take a widget return
 * early, or return empty, for a null one.
 */
#include "controls/FormDraw.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygon>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "controls/ZxButtonGlyph.h"
#include "platform/base/MulDiv.h"
#include "platform/base/ThreadQueue.h"
#include "platform/forms/Application.h"
#include "platform/forms/SysColors.h"

namespace controls {

using forms::TBitmap;
using forms::TCanvas;
using forms::TColor;
using forms::TRect;

namespace {

// TRect keeps right and bottom edges, QRect a width and height.
QRect Q(const TRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QImage LoadResourceImage(const std::string& resource, std::vector<uint8_t>* bytes = nullptr) {
  // The ":/" prefix is added unless the name already starts with it, so both forms name the same
  // Qt resource.
  QFile file(QString::fromStdString(resource.rfind(":/", 0) == 0 ? resource : ":/" + resource));
  // A missing resource yields a null image, which callers test with isNull.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  if (bytes) bytes->assign(data.begin(), data.end());
  // Bytes that Qt cannot decode also give a null image.
  return QImage::fromData(data);
}

// The image with the pixels of one colour made transparent.
QImage WithoutColor(const QImage& source, TColor transparent) {
  QImage argb = source.convertToFormat(QImage::Format_ARGB32);
  // Only the RGB parts are compared, so the key matches whatever alpha the source pixels carry.
  const QRgb key = forms::ColorToQRgb(transparent) & 0x00FFFFFF;
  for (int y = 0; y < argb.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if ((line[x] & 0x00FFFFFF) == key) line[x] = 0;
  }
  return argb;
}

std::unique_ptr<TBitmap> NewBitmap(QImage image) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(std::move(image));
  return bitmap;
}

// Without an application object a default QFont is used, so these routines also work before one
// exists.
QFont ApplicationFont() { return QApplication::instance() ? QApplication::font() : QFont(); }

int BaseUnitX() {
  const QFontMetrics fm(ApplicationFont());
  // The average width of the 52 letters, at least 1, so PixelsToDialogUnitsX never divides by
  // zero.
  return std::max(1, fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
}
int BaseUnitY() { return std::max(1, QFontMetrics(ApplicationFont()).height()); }

}  // namespace

TColor ColorToRGB(TColor color) {
  // A value whose top byte is not 0xFF is a plain colour; its top byte is dropped, e.g. 0x01123456
  // gives 0x123456.
  if ((color & 0xFF000000) != 0xFF000000) return color & 0xFFFFFF;
  const QPalette palette = QApplication::instance() ? QApplication::palette() : QPalette();
  QColor c;
  switch (color) {
    case clBtnFace: c = palette.color(QPalette::Button); break;
    case clBtnHighlight: c = palette.color(QPalette::Light); break;
    case clBtnShadow: c = palette.color(QPalette::Mid); break;
    // Any other system colour falls back to the palette's window colour.
    default: c = palette.color(QPalette::Window); break;
  }
  return forms::RGBColor(c.red(), c.green(), c.blue());
}

// --- bitmaps and icons ---

std::unique_ptr<TBitmap> MakeModuleBitmap(const std::string& resource) {
  QImage image = LoadResourceImage(resource);
  if (image.isNull()) return nullptr;
  return NewBitmap(std::move(image));
}

// Returns null when the resource cannot be opened or its bytes raise a platform::Exception while
// loading.
std::unique_ptr<forms::TIcon> MakeModuleIcon(const std::string& resource) {
  std::vector<uint8_t> bytes;
  QFile file(QString::fromStdString(resource.rfind(":/", 0) == 0 ? resource : ":/" + resource));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray data = file.readAll();
  auto icon = std::make_unique<forms::TIcon>();
  try {
    icon->LoadFromBytes(std::vector<uint8_t>(data.begin(), data.end()));
  } catch (const platform::Exception&) {
    return nullptr;
  }
  return icon;
}

void AssignBitmapCell(const forms::TGraphic* source, TBitmap* dest, int cols, int rows, int index) {
  if (!source || !dest) return;
  // Counts below 1 and a negative index are clamped so the divisions below cannot fail.
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  index = std::max(index, 0);
  const int w = source->GetWidth() / cols, h = source->GetHeight() / rows;
  // E.g. a 64 by 16 source with 4 columns and 1 row has 16 by 16 cells; index 2 starts at (32, 0).
  const int cx = (index % cols) * w, cy = (index / cols) * h;
  QImage cell;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    cell = bitmap->Image().copy(cx, cy, w, h);
    dest->SetImage(cell);
    dest->SetTransparentColor(bitmap->TransparentColor());
  } else {
    // Any other graphic is drawn onto a silver cell shifted by (-cx, -cy), so the wanted cell
    // lands at the origin.
    cell = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    cell.fill(forms::ColorToQRgb(forms::clSilver));
    QPainter painter(&cell);
    TCanvas canvas(painter);
    source->Draw(canvas, forms::Bounds(-cx, -cy, source->GetWidth(), source->GetHeight()));
    painter.end();
    dest->SetImage(cell);
  }
  dest->SetTransparent(source->GetTransparent());
}

std::unique_ptr<TBitmap> ChangeBitmapColor(const TBitmap& bitmap, TColor color, TColor newColor) {
  QImage image = bitmap.Image().convertToFormat(QImage::Format_RGB32);
  // The replacement colour keeps the alpha that ColorToQRgb gives, while the match ignores alpha.
  const QRgb from = forms::ColorToQRgb(ColorToRGB(color)) & 0xFFFFFF, to = forms::ColorToQRgb(ColorToRGB(newColor));
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] & 0xFFFFFF) == from) line[x] = to;
  }
  return NewBitmap(std::move(image));
}

std::unique_ptr<TBitmap> CreateDisabledBitmapEx(const TBitmap& bitmap, TColor outlineColor, TColor backColor,
                                                TColor highlightColor, TColor shadowColor, bool drawHighlight) {
  const QImage source = bitmap.Image().convertToFormat(QImage::Format_RGB32);
  const QRgb outline = forms::ColorToQRgb(ColorToRGB(outlineColor)) & 0xFFFFFF;
  // Pixels of the outline colour end up as the back colour; all other pixels become the highlight
  // or the shadow.
  QImage result(source.size(), QImage::Format_RGB32);
  result.fill(forms::ColorToQRgb(ColorToRGB(backColor)));
  // The mask: the pixels that are not the outline colour are painted, in the highlight one pixel down and
  // to the right, then in the shadow in place.
  auto paint = [&](int dx, int dy, QRgb colour) {
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x) {
        const int tx = x + dx, ty = y + dy;
        // Pixels shifted past the right or bottom edge are dropped.
        if (tx >= result.width() || ty >= result.height()) continue;
        if ((source.pixel(x, y) & 0xFFFFFF) != outline) result.setPixel(tx, ty, colour);
      }
  };
  // The highlight goes first so that the shadow pass covers it, leaving the highlight visible only
  // along the lower right edges.
  if (drawHighlight) paint(1, 1, forms::ColorToQRgb(ColorToRGB(highlightColor)));
  paint(0, 0, forms::ColorToQRgb(ColorToRGB(shadowColor)));
  return NewBitmap(std::move(result));
}

std::unique_ptr<TBitmap> CreateDisabledBitmap(const TBitmap& bitmap, TColor outlineColor) {
  return CreateDisabledBitmapEx(bitmap, outlineColor, clBtnFace, clBtnHighlight, clBtnShadow, true);
}

std::unique_ptr<TBitmap> CreateTwoColorsBrushPattern(TColor color1, TColor color2) {
  QImage image(8, 8, QImage::Format_RGB32);
  const QRgb c1 = forms::ColorToQRgb(ColorToRGB(color1)), c2 = forms::ColorToQRgb(ColorToRGB(color2));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) image.setPixel(x, y, (x % 2) == (y % 2) ? c2 : c1);
  return NewBitmap(std::move(image));
}

std::unique_ptr<TBitmap> CreateBitmapFromIcon(const forms::TIcon& icon, TColor backColor) {
  // The bitmap is at least 1 by 1 even for an empty icon.
  QImage image(std::max(1, icon.GetWidth()), std::max(1, icon.GetHeight()), QImage::Format_RGB32);
  image.fill(forms::ColorToQRgb(ColorToRGB(backColor)));
  QPainter painter(&image);
  painter.drawImage(0, 0, icon.Image());
  painter.end();
  auto bitmap = NewBitmap(std::move(image));
  // The back colour shows wherever the icon is transparent, so it becomes the bitmap's transparent
  // colour.
  bitmap->SetTransparentColor(ColorToRGB(backColor));
  bitmap->SetTransparent(true);
  return bitmap;
}

std::unique_ptr<forms::TIcon> CreateIconFromBitmap(const TBitmap& bitmap, TColor transpColor) {
  // clDefault takes the bitmap's own transparent colour; any other value is resolved first.
  const TColor key = transpColor == forms::clDefault ? bitmap.TransparentColor() : ColorToRGB(transpColor);
  auto icon = std::make_unique<forms::TIcon>();
  icon->SetImage(WithoutColor(bitmap.Image(), key));
  return icon;
}

void ImageListDrawDisabled(const forms::TCustomImageList& images, TCanvas& canvas, int x, int y, int index,
                           TColor highlightColor, TColor grayColor, bool drawHighlight) {
  if (index < 0 || index >= images.Count()) return;
  const QImage image = images.Image(index).convertToFormat(QImage::Format_ARGB32);
  // The mask: every pixel the image covers (its alpha), painted in one colour.
  auto paint = [&](int dx, int dy, TColor color) {
    QImage mask(image.size(), QImage::Format_ARGB32);
    mask.fill(forms::ColorToQRgb(ColorToRGB(color)));
    for (int row = 0; row < image.height(); ++row)
      for (int col = 0; col < image.width(); ++col)
        if (qAlpha(image.pixel(col, row)) < 128) mask.setPixel(col, row, 0);
    canvas.Painter().drawImage(x + dx, y + dy, mask);
  };
  // The highlight is drawn first, one pixel right and down, and the gray copy is drawn over it.
  if (drawHighlight) paint(1, 1, highlightColor);
  paint(0, 0, grayColor);
}

// --- transparent drawing ---

void StretchBitmapRectTransparent(TCanvas& dest, int x, int y, int w, int h, TRect srcRect, const TBitmap& bitmap,
                                  TColor transparentColor) {
  if (bitmap.GetEmpty()) return;
  if (w < 1) w = bitmap.GetWidth();
  if (h < 1) h = bitmap.GetHeight();
  if (srcRect.Width() < 1 || srcRect.Height() < 1) srcRect = forms::Bounds(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
  // The bitmap's canvas stays locked while its image is read.
  std::lock_guard<forms::TCanvasLock> lock(bitmap.Canvas());
  if (transparentColor == forms::clNone) {
    dest.Painter().drawImage(QRect(x, y, w, h), bitmap.Image().copy(Q(srcRect)));
    return;
  }
  // clDefault takes the colour of the bitmap's bottom-left pixel.
  TColor key = transparentColor == forms::clDefault ? bitmap.Pixel(0, bitmap.GetHeight() - 1) : ColorToRGB(transparentColor);
  // For a monochrome bitmap white is left out even when another colour was given; clNone has
  // already returned above.
  if (bitmap.Monochrome() || bitmap.PixelFormat() == forms::TPixelFormat::pf1bit) key = forms::clWhite;
  StretchBltTransparent(dest.Painter(), x, y, w, h, bitmap.Image(), srcRect.left, srcRect.top, srcRect.Width(),
                        srcRect.Height(), key);
}

void StretchBltTransparent(QPainter& dest, int x, int y, int w, int h, const QImage& source, int sx, int sy, int sw,
                           int sh, TColor transparentColor) {
  // Nothing is drawn for a null picture, a zero target size or an empty source rectangle.
  if (source.isNull() || w == 0 || h == 0 || sw <= 0 || sh <= 0) return;
  // The source's pixels of the colour become see-through; the rest is stretched over what the destination
  // shows.
  dest.drawImage(QRect(x, y, w, h), WithoutColor(source.copy(sx, sy, sw, sh), transparentColor & 0x00FFFFFF));
}

void DrawTransparentBitmap(QPainter& dest, const TBitmap& bitmap, int x, int y, TColor transparentColor) {
  if (bitmap.GetEmpty()) return;
  std::lock_guard<forms::TCanvasLock> lock(bitmap.Canvas());
  StretchBltTransparent(dest, x, y, bitmap.GetWidth(), bitmap.GetHeight(), bitmap.Image(), 0, 0, bitmap.GetWidth(),
                        bitmap.GetHeight(), transparentColor);
}

void DrawBitmapRectTransparent(TCanvas& dest, int x, int y, TRect srcRect, const TBitmap& bitmap, TColor transparentColor) {
  // The source rectangle's own size is the target size; an empty rectangle makes
  // StretchBitmapRectTransparent use the whole bitmap.
  StretchBitmapRectTransparent(dest, x, y, srcRect.Width(), srcRect.Height(), srcRect, bitmap, transparentColor);
}

void DrawBitmapTransparent(TCanvas& dest, int x, int y, const TBitmap& bitmap, TColor transparentColor) {
  // The empty rectangle selects the whole bitmap.
  StretchBitmapRectTransparent(dest, x, y, bitmap.GetWidth(), bitmap.GetHeight(), TRect{}, bitmap, transparentColor);
}

// --- rectangles, colours, text ---

bool PointInRect(const forms::TPoint& p, const TRect& r) {
  // Unlike a QRect test, a point on the right or bottom edge counts as inside.
  return p.x >= r.left && p.y >= r.top && p.x <= r.right && p.y <= r.bottom;
}

bool PointInPolyRgn(const forms::TPoint& p, const std::vector<forms::TPoint>& points) {
  QPolygon polygon;
  for (const forms::TPoint& q : points) polygon << QPoint(q.x, q.y);
  // Winding fill: areas enclosed by overlapping parts of the polygon also count as inside.
  return polygon.containsPoint(QPoint(p.x, p.y), Qt::WindingFill);
}

void ShadeRect(TCanvas& canvas, const TRect& rect) {
  // Pattern rows 0x11, 0x22, 0x44, 0x88: one pixel a row, moving right by one each row, every 4 pixels.
  QPainter& painter = canvas.Painter();
  painter.save();
  // The clip is only narrowed here, and the restore below brings the painter's previous clip back.
  painter.setClipRect(Q(rect), Qt::IntersectClip);
  for (int y = rect.top; y < rect.bottom; ++y) {
    // The double remainder keeps negative coordinates in 0..7, so the pattern stays aligned across
    // the origin.
    const int row = ((y % 8) + 8) % 8 % 4;
    for (int x = rect.left; x < rect.right; ++x) {
      const int bit = 7 - (((x % 8) + 8) % 8);
      // Row 0 (0x11) has dots where x mod 8 is 3 and 7, row 1 (0x22) at 2 and 6, and so on down
      // the four rows.
      if ((0x11 << row) >> bit & 1) painter.fillRect(x, y, 1, 1, Qt::black);
    }
  }
  painter.restore();
}

void GradientFillRect(TCanvas& canvas, const TRect& rect, TColor startColor, TColor endColor, TFillDirection direction,
                      uint8_t colors) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  QPainter& painter = canvas.Painter();
  // System colours of either kind: this module's (from the palette) and the form library's (clBtnFace, ...).
  auto resolve = [](TColor c) { return (c & 0xFF000000) == 0xFF000000 ? ColorToRGB(c) : forms::ColorToRGB(c); };
  const TColor start = resolve(startColor), end = resolve(endColor);
  // With fewer than 2 colours the fill is the start colour, whatever the direction.
  if (colors < 2) {
    painter.fillRect(Q(rect), forms::ColorToQRgb(start));
    return;
  }
  const bool reverse = direction == fdBottomToTop || direction == fdRightToLeft;
  const TColor first = reverse ? end : start, last = reverse ? start : end;
  const bool vertical = direction == fdTopToBottom || direction == fdBottomToTop;
  const int extent = vertical ? rect.Height() : rect.Width();
  // E.g. a height of 10 with 4 colours gives 4 bands of 2 pixels and a 2-pixel tail; a height of 1
  // gives n = 2, no bands and a 1-pixel tail.
  const int n = std::max(2, std::min<int>(colors, extent));
  const int size = extent / n;
  // Each band's colour is rounded to the nearest step of the way, not truncated toward the start colour.
  auto mix = [&](int i, int (*part)(TColor)) {
    // The last band (i = n - 1) gets exactly the last colour.
    return part(first) + platform::MulDiv(i, part(last) - part(first), n - 1);
  };
  if (size > 0) {
    for (int i = 0; i < n; ++i) {
      const QColor c(mix(i, forms::ColorRed), mix(i, forms::ColorGreen), mix(i, forms::ColorBlue));
      const QRect band = vertical ? QRect(rect.left, rect.top + i * size, rect.Width(), size)
                                  : QRect(rect.left + i * size, rect.top, size, rect.Height());
      painter.fillRect(band, c);
    }
  }
  const int rest = extent % n;
  if (rest > 0) {
    // The tail always takes the colour of the last band, so it continues that band at the bottom
    // or right edge.
    const TColor fill = reverse ? start : end;
    const QRect tail = vertical ? QRect(rect.left, rect.bottom - rest, rect.Width(), rest)
                                : QRect(rect.right - rest, rect.top, rest, rect.Height());
    painter.fillRect(tail, forms::ColorToQRgb(fill));
  }
}

uint32_t PaletteColor(TColor color) { return ColorToRGB(color) | 0x02000000; }

int PaletteEntries(const TBitmap& bitmap) { return int(bitmap.Palette().size()); }

TRotatedFont CreateRotatedFont(const QFont& font, int angle) {
  TRotatedFont rotated{font, angle};
  // The weight is reduced to bold or normal; the angle is only stored for the painter to apply.
  rotated.font.setWeight(font.bold() ? QFont::Bold : QFont::Normal);
  // The family name "Default" stands for the application font's family.
  if (font.family().compare(QStringLiteral("Default"), Qt::CaseInsensitive) == 0)
    rotated.font.setFamily(ApplicationFont().family());
  return rotated;
}

QPoint GetAveCharSize(TCanvas& canvas) {
  const QFontMetrics fm(canvas.Painter().font());
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Width is the average advance of the 52 letters, truncated, and can be 0 for a very small font.
  return QPoint(fm.horizontalAdvance(letters) / 52, fm.height());
}

std::string MinimizeText(const std::string& text, TCanvas& canvas, int maxWidth) {
  const QFontMetrics fm(canvas.Painter().font());
  const QString t = QString::fromStdString(text);
  // Text that already fits is returned unchanged.
  if (fm.horizontalAdvance(t) <= maxWidth) return text;
  // Cut by 2, 3, 4 ... characters and add "..."; at most as many tries as the text has characters.
  QString candidate;
  for (qsizetype cut = 2, tries = 0; tries < t.size(); ++cut, ++tries) {
    // Once cut reaches the length, the candidate is just "..."; if nothing fits, the last
    // candidate tried is returned, e.g. "..." for a 5-character text.
    candidate = t.left(std::max<qsizetype>(0, t.size() - cut)) + QStringLiteral("...");
    if (fm.horizontalAdvance(candidate) <= maxWidth) break;
  }
  return candidate.toStdString();
}

void WriteText(TCanvas& canvas, const TRect& rect, int dx, int dy, const std::string& text, TAlignment alignment,
               bool wordWrap, bool rightToLeft) {
  QPainter& painter = canvas.Painter();
  painter.save();
  painter.setClipRect(Q(rect), Qt::IntersectClip);
  int flags = alignment == taRightJustify ? Qt::AlignRight : alignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
  // Right to left swaps the two side alignments; centred text stays centred.
  if (rightToLeft && alignment != taCenter) flags = alignment == taRightJustify ? Qt::AlignLeft : Qt::AlignRight;
  flags |= Qt::AlignTop | Qt::TextExpandTabs;
  if (wordWrap) flags |= Qt::TextWordWrap;
  // Text starts dx, dy inside the rectangle and keeps 1 pixel clear at the bottom and right, 3 at
  // the right for right-justified text.
  const QRect area(rect.left + dx, rect.top + dy, rect.Width() - dx - (alignment == taRightJustify ? 3 : 1),
                   rect.Height() - dy - 1);
  painter.drawText(area, flags, QString::fromStdString(text));
  painter.restore();
}

void DrawCellTextEx(TCanvas& canvas, const std::string& text, const TRect& rect, TAlignment alignment,
                    TVertAlignment vertAlignment, bool wordWrap, bool rightToLeft) {
  const int textHeight = QFontMetrics(canvas.Painter().font()).height();
  int dy = 2;
  // E.g. a cell 20 high with text 14 high: centred gives dy = 3, bottom-justified dy = 6; the
  // minimums keep text off the top edge.
  if (vertAlignment == vaCenter) dy = std::max(1, (rect.Height() - textHeight) / 2);
  else if (vertAlignment == vaBottomJustify) dy = std::max(2, rect.Height() - textHeight);
  WriteText(canvas, rect, 2, dy, text, alignment, wordWrap, rightToLeft);
}

void DrawCellText(TCanvas& canvas, const std::string& text, const TRect& rect, TAlignment alignment,
                  TVertAlignment vertAlignment, bool rightToLeft) {
  // Only centred text wraps.
  DrawCellTextEx(canvas, text, rect, alignment, vertAlignment, alignment == taCenter, rightToLeft);
}

void DrawCellBitmap(TCanvas& canvas, const forms::TGraphic& item, const TRect& rect) {
  // Halves toward zero; an item larger than the cell starts left of or above it.
  const int x = rect.left + (rect.Width() - item.GetWidth()) / 2;
  const int y = rect.top + (rect.Height() - item.GetHeight()) / 2;
  canvas.Draw(x, y, item);
}

void CopyParentImage(QWidget* control, QPainter& dest) {
  if (!control || !control->parentWidget()) return;
  QWidget* parent = control->parentWidget();
  const QPoint origin = control->pos();
  dest.save();
  // The shift makes the parent's coordinates land in the control's coordinates.
  dest.translate(-origin);
  // The parent alone (its background and its own painting), then its children before the control.
  parent->render(&dest, QPoint(), QRegion(parent->rect()), QWidget::DrawWindowBackground);
  for (QObject* child : parent->children()) {
    auto* sibling = qobject_cast<QWidget*>(child);
    if (!sibling) continue;
    // Only siblings listed before the control are drawn; the loop stops at the control itself.
    if (sibling == control) break;
    // Hidden siblings and those not overlapping the control are skipped.
    if (!sibling->isVisible() || !sibling->geometry().intersects(control->geometry())) continue;
    sibling->render(&dest, sibling->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  dest.restore();
}

// --- windows and screen ---

void CenterControl(QWidget* control) {
  if (!control) return;
  // An MDI child form moves its frame window in the MDI area of the main form (while there is one).
  QWidget* moved = control;
  QRect area;
  auto* sub = qobject_cast<QMdiSubWindow*>(control->parentWidget());
  QMdiArea* mdi = sub != nullptr ? sub->mdiArea() : nullptr;
  // Without a main form an MDI child is centred in its parent like any other control.
  if (mdi != nullptr && forms::Application().MainForm() != nullptr) {
    moved = sub;
    area = QRect(QPoint(0, 0), mdi->viewport()->size());
  } else if (control->parentWidget()) {
    // Relative to the parent's own area, whose origin is (0, 0).
    area = QRect(QPoint(0, 0), control->parentWidget()->size());
  } else {
    area = ScreenWorkArea();
  }
  // A control larger than its area would get a negative place; it is pinned to 0 instead.
  const int x = std::max(0, area.left() + (area.width() - moved->width()) / 2);
  const int y = std::max(0, area.top() + (area.height() - moved->height()) / 2);
  moved->move(x, y);
}

QPoint CenteredOrigin(QSize size, const QRect& screen) {
  const int x = size.width() > screen.width() ? 0 : (screen.width() - size.width()) / 2;
  const int y = size.height() > screen.height() ? 0 : (screen.height() - size.height()) / 2;
  return screen.topLeft() + QPoint(x, y);
}

void CenterWindow(QWidget* window) {
  if (!window) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Uses the frame's size, borders included; without a primary screen a 640 by 480 area is
  // assumed.
  window->move(CenteredOrigin(window->frameGeometry().size(), screen ? screen->geometry() : QRect(0, 0, 640, 480)));
}

void MergeForm(QWidget* container, QWidget* form, Qt::Alignment align, bool show) {
  if (!container || !form) return;
  // The form is hidden before it changes parent and flags, and its visibility is set once at the
  // end.
  form->hide();
  form->setParent(container, Qt::Widget);
  form->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
  // With no alignment the form keeps its size and moves to the container's client origin.
  if (align == Qt::Alignment()) {
    form->move(container->contentsRect().topLeft());
  } else {
    const QRect c = container->contentsRect();
    QRect g = form->geometry();
    if (align & Qt::AlignLeft) g.moveLeft(c.left());
    // When both left and right are given, the right edge wins because it is applied last; top and
    // bottom work the same way.
    if (align & Qt::AlignRight) g.moveRight(c.right());
    if (align & Qt::AlignTop) g.moveTop(c.top());
    if (align & Qt::AlignBottom) g.moveBottom(c.bottom());
    form->setGeometry(g);
  }
  // Reparenting and changing window flags leave the widget hidden in Qt, so visibility has to be
  // set again here.
  form->setVisible(show);
}

void ShowMDIClientEdge(QWidget* clientWindow, bool show) {
  // Widgets that are not frames are left unchanged.
  if (auto* frame = qobject_cast<QFrame*>(clientWindow)) {
    frame->setFrameShape(show ? QFrame::StyledPanel : QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Sunken);
  }
}

QRect ScreenWorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

std::string WindowClassName(const QWidget* window) {
  // The Qt class name, cut to 255 characters; empty for no window.
  return window ? std::string(window->metaObject()->className()).substr(0, 255) : std::string();
}

void ShowWinNoAnimate(QWidget* window, int cmdShow) {
  if (!window) return;
  switch (cmdShow) {
    case SW_HIDE: window->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: window->showMinimized(); break;
    case SW_SHOWMAXIMIZED: window->showMaximized(); break;
    case SW_SHOWNOACTIVATE:
      // The no-activate attribute is set only for this one show and cleared again afterwards.
      window->setAttribute(Qt::WA_ShowWithoutActivating, true);
      window->show();
      window->setAttribute(Qt::WA_ShowWithoutActivating, false);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: window->showNormal(); break;
    // Every other command, including any not named above, simply shows the window.
    default: window->show(); break;
  }
}

void SwitchToWindow(QWidget* window, bool restore) {
  // A disabled window is neither raised nor activated.
  if (!window || !window->isEnabled()) return;
  window->raise();
  window->activateWindow();
  if (restore && window->isVisible()) {
    // A maximized window stays maximized; any other visible one, a minimized one included, is
    // restored to normal size.
    if (!window->isMaximized()) window->showNormal();
    window->setFocus();
  }
}

void ActivateWindow(QWidget* window) {
  if (!window) return;
  ShowWinNoAnimate(window, SW_SHOW);
  window->raise();
  window->activateWindow();
}

// True when the application exists and one of its windows is the active one.
bool IsForegroundTask() { return QApplication::instance() && QApplication::activeWindow() != nullptr; }

void KillMessage(platform::WindowHandle window, uint32_t message) {
  platform::Message taken;
  if (platform::PeekMessage(taken, window, message, message, true) && taken.message == platform::WM_QUIT)
    platform::PostQuitMessage(int(taken.wParam));
}

// E.g. with a base width of 7, 8 units give 8 * 7 / 4 = 14 pixels; results are truncated.
int DialogUnitsToPixelsX(int dlgUnits) { return dlgUnits * BaseUnitX() / 4; }
int DialogUnitsToPixelsY(int dlgUnits) { return dlgUnits * BaseUnitY() / 8; }
// The reverse conversion; e.g. 14 pixels at a base width of 7 give 8 units, but truncation can
// lose a unit on a round trip.
int PixelsToDialogUnitsX(int pixels) { return pixels * 4 / BaseUnitX(); }
int PixelsToDialogUnitsY(int pixels) { return pixels * 8 / BaseUnitY(); }

}  // namespace controls
