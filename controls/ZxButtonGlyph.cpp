/*
 * Builds and draws the images of a button glyph. A strip bitmap holds up to five cells, one per
 * state, and cells are copied or derived (embossed, greyscale) into a TGlyphList. The process-wide
 * TGlyphCache keeps one TGlyphList per image size and shares it between glyphs. Each
 * TZxButtonGlyph caches one list index per state and gives them back in Invalidate. The cache is
 * created on demand and freed when the last glyph is destroyed and no list remains. Draw and
 * DrawEx place the glyph and the caption with CalcButtonLayout, then draw the glyph or the
 * image-list image, the caption and an optional popup mark.
 */
#include "controls/ZxButtonGlyph.h"

#include <QFontMetrics>
#include <algorithm>

#include "controls/FormDraw.h"
#include "platform/forms/SysColors.h"

namespace controls {

using forms::TColor;
using forms::TPoint;
using forms::TRect;

namespace {

std::unique_ptr<TGlyphCache>& CacheSlot() {
  static std::unique_ptr<TGlyphCache> cache;
  return cache;
}

// A copy of the bitmap in the embossed disabled look: the pixels of the outline colour drawn in
// clBtnHighlight one pixel right and down and in clBtnShadow at their place, on clBtnFace.
QImage CreateDisabledBitmap(const QImage& source, TColor outline) {
  const QImage src = source.convertToFormat(QImage::Format_RGB32);
  QImage result(src.size(), QImage::Format_RGB32);
  result.fill(forms::ColorToQRgb(forms::clBtnFace));
  const QRgb key = forms::ColorToQRgb(outline) & 0x00FFFFFF;
  const QRgb highlight = forms::ColorToQRgb(forms::clBtnHighlight);
  const QRgb shadow = forms::ColorToQRgb(forms::clBtnShadow);
  // The highlight pass runs first, so where the two overlap the shadow pixel wins. Outline pixels
  // whose shifted position falls outside the image are dropped. Colours are compared without their
  // top byte.
  for (int pass = 0; pass < 2; ++pass) {
    const int d = pass == 0 ? 1 : 0;
    for (int y = 0; y < src.height(); ++y)
      for (int x = 0; x < src.width(); ++x)
        if ((src.pixel(x, y) & 0x00FFFFFF) == key && x + d < src.width() && y + d < src.height())
          result.setPixel(x + d, y + d, pass == 0 ? highlight : shadow);
  }
  return result;
}

// The text cut at its end by 2, 3, ... characters with "..." added until it fits the width.
std::string MinimizeText(const std::string& text, const QFontMetrics& metrics, int maxWidth) {
  const QString s = QString::fromStdString(text);
  if (metrics.horizontalAdvance(s) <= maxWidth) return text;
  // At least two characters go on each try. Once every character is gone, "..." alone is returned
  // even if it is still too wide.
  for (qsizetype cut = 2; cut <= s.size(); ++cut) {
    const QString shortened = s.left(s.size() - cut) + "...";
    if (metrics.horizontalAdvance(shortened) <= maxWidth || cut == s.size()) return shortened.toStdString();
  }
  return text;
}

}  // namespace

TGlyphCache* GlyphCache() { return CacheSlot().get(); }

// The first free slot is reused. If none is free, an empty, fully transparent cell is appended and
// marked free, and AddImage then marks it used.
int TGlyphList::ReserveIndex() {
  for (size_t i = 0; i < used_.size(); ++i)
    if (!used_[i]) return int(i);
  QImage empty(Width(), Height(), QImage::Format_ARGB32);
  empty.fill(0);
  used_.push_back(false);
  return AppendImage(std::move(empty));
}

int TGlyphList::AddImage(const QImage& image, const QImage& mask) {
  const int index = ReserveIndex();
  SetImageAt(index, Cell(image, mask, 0));
  used_[size_t(index)] = true;
  // used_count_ counts the occupied slots; ReleaseList removes a list only when it reaches 0.
  ++used_count_;
  Changed();
  return index;
}

int TGlyphList::AddMaskedImage(const QImage& image, TColor maskColor) {
  return AddImage(image, forms::MaskOfColor(image, maskColor));
}

// Out-of-range or already free indexes are ignored. A released slot keeps its image until
// ReserveIndex hands it out again.
void TGlyphList::ReleaseIndex(int index) {
  if (index < 0 || size_t(index) >= used_.size() || !used_[size_t(index)]) return;
  used_[size_t(index)] = false;
  --used_count_;
}

// The newest list of the matching size is found first; a new one is made if none matches.
TGlyphList* TGlyphCache::ListForSize(int width, int height) {
  for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
    if ((*it)->Width() == width && (*it)->Height() == height) return it->get();
  lists_.push_back(std::make_unique<TGlyphList>(width, height));
  return lists_.back().get();
}

void TGlyphCache::ReleaseList(TGlyphList* list) {
  if (list == nullptr || list->UsedCount() != 0) return;
  std::erase_if(lists_, [list](const std::unique_ptr<TGlyphList>& l) { return l.get() == list; });
}

TZxButtonGlyph::TZxButtonGlyph() : original_(std::make_unique<forms::TBitmap>()) {
  if (!CacheSlot()) CacheSlot() = std::make_unique<TGlyphCache>();
}

TZxButtonGlyph::~TZxButtonGlyph() {
  Invalidate();
  if (CacheSlot() && CacheSlot()->IsEmpty()) CacheSlot().reset();
}

void TZxButtonGlyph::SetGlyph(const forms::TBitmap& bitmap) {
  original_->Assign(&bitmap);
  GlyphChanged();
}

// The cell count comes from the strip's shape only when the width is a multiple of the height:
// 64x16 gives 4 cells, while 96x16 gives 6, which is over 5 and falls back to 1. Other shapes keep
// the previous count.
void TZxButtonGlyph::GlyphChanged() {
  Invalidate();
  const int w = original_->GetWidth(), h = original_->GetHeight();
  if (h > 0) {
    transparentColor_ = original_->TransparentColor() & ~TColor(0x02000000);
    if (w % h == 0) {
      int n = w / h;
      if (n > 5) n = 1;
      numGlyphs_ = n;
    }
  }
  if (OnChange) OnChange();
}

void TZxButtonGlyph::SetNumGlyphs(int value) {
  // Counts of 0 or less are ignored, and larger counts are clamped to 5.
  if (value <= 0 || value == numGlyphs_) return;
  Invalidate();
  numGlyphs_ = std::min(value, 5);
  if (OnChange) OnChange();
}

// The list pointer is cleared after its indexes are given back, so the next draw fetches a list
// for the current cell size.
void TZxButtonGlyph::Invalidate() {
  for (int& index : indexes_) {
    if (index != -1 && glyphList_ != nullptr) glyphList_->ReleaseIndex(index);
    index = -1;
  }
  if (glyphList_ != nullptr && CacheSlot()) CacheSlot()->ReleaseList(glyphList_);
  glyphList_ = nullptr;
}

TGlyphList* TZxButtonGlyph::EnsureGlyphList(int width, int height) {
  if (glyphList_ == nullptr) {
    if (!CacheSlot()) CacheSlot() = std::make_unique<TGlyphCache>();
    glyphList_ = CacheSlot()->ListForSize(width, height);
  }
  return glyphList_;
}

int TZxButtonGlyph::CreateImageGlyph(TZxButtonState state, const forms::TCustomImageList* images, int index) {
  // The down state shares the up image, so both use one cache slot.
  if (state == rbsDown) state = rbsUp;
  if (indexes_[state] != -1 || images == nullptr || images->Width() == 0 || images->Height() == 0 ||
      images->Count() == 0 || !images->IndexValid(index))
    return indexes_[state];
  const int iw = images->Width(), ih = images->Height();
  EnsureGlyphList(iw, ih);
  QImage work(iw, ih, QImage::Format_RGB32);
  work.fill(forms::ColorToQRgb(forms::clBtnFace));
  switch (state) {
    case rbsDisabled: {
      QPainter painter(&work);
      forms::TCanvas canvas(painter);
      ImageListDrawDisabled(*images, canvas, 0, 0, index, forms::ColorToRGB(forms::clBtnHighlight),
                          forms::ColorToRGB(forms::clBtnShadow), true);
      painter.end();
      indexes_[state] = glyphList_->AddMaskedImage(work, forms::clBtnFace);
      break;
    }
    case rbsInactive: {
      {
        QPainter painter(&work);
        images->Draw(painter, 0, 0, index);
      }
      // The inactive look is the image drawn on clBtnFace and greyed pixel by pixel; clBtnFace is
      // then masked out as the background.
      for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x)
          work.setPixel(x, y, forms::ColorToQRgb(MapColor(forms::QRgbToColor(work.pixel(x, y)))));
      indexes_[state] = glyphList_->AddMaskedImage(work, forms::clBtnFace);
      break;
    }
    default:
      indexes_[state] = glyphList_->AddImage(images->Image(index), images->Mask(index));
      break;
  }
  return indexes_[state];
}

// The weights add up to 256, so >>8 is a weighted mean: pure red (255,0,0) gives 77*255>>8 = 76.
// The transparent colour and clBtnFace are kept so that masking still finds them.
TColor TZxButtonGlyph::MapColor(TColor color) const {
  const TColor rgb = forms::ColorToRGB(color);
  if (color == transparentColor_ || rgb == forms::ColorToRGB(forms::clBtnFace)) return color;
  const int grey = (77 * forms::ColorRed(rgb) + 150 * forms::ColorGreen(rgb) + 29 * forms::ColorBlue(rgb)) >> 8;
  return forms::RGBColor(grey, grey, grey);
}

int TZxButtonGlyph::CreateButtonGlyph(TZxButtonState state) {
  // A strip with fewer than 3 cells has no separate down image. A state whose column lies beyond
  // the strip uses column 0.
  if (state == rbsDown && numGlyphs_ < 3) state = rbsUp;
  if (indexes_[state] != -1) return indexes_[state];
  const int w = original_->GetWidth(), h = original_->GetHeight();
  if (original_->GetEmpty() || w == 0 || h == 0) return -1;
  const int iw = w / numGlyphs_, ih = h;
  if (iw == 0) return -1;
  EnsureGlyphList(iw, ih);
  const QImage source = original_->Image().convertToFormat(QImage::Format_RGB32);
  const int column = int(state) < numGlyphs_ ? int(state) : 0;
  QImage work(iw, ih, QImage::Format_RGB32);
  work.fill(forms::ColorToQRgb(forms::clBtnFace));
  const QImage cell = source.copy(column * iw, 0, iw, ih);
  int index = -1;
  switch (state) {
    case rbsUp:
    case rbsDown:
    case rbsExclusive:
      index = glyphList_->AddMaskedImage(cell, transparentColor_);
      break;
    case rbsDisabled:
      // A single-cell strip has no disabled cell, so one is embossed from the black pixels of the
      // strip and cut to the first cell.
      if (numGlyphs_ > 1)
        index = glyphList_->AddMaskedImage(cell, transparentColor_);
      else
        index = glyphList_->AddMaskedImage(CreateDisabledBitmap(source, forms::clBlack).copy(0, 0, iw, ih),
                                           forms::clBtnFace);
      break;
    case rbsInactive:
      // Only a five-cell strip has its own inactive cell; otherwise the first cell is greyed by
      // MapColor.
      if (numGlyphs_ == 5) {
        index = glyphList_->AddMaskedImage(cell, transparentColor_);
      } else {
        const QImage first = source.copy(0, 0, iw, ih);
        for (int y = 0; y < ih; ++y)
          for (int x = 0; x < iw; ++x)
            work.setPixel(x, y, forms::ColorToQRgb(MapColor(forms::QRgbToColor(first.pixel(x, y)))));
        index = glyphList_->AddMaskedImage(work, transparentColor_);
      }
      break;
  }
  indexes_[state] = index;
  return index;
}

std::string TZxButtonGlyph::MinimizeCaption(QPainter& painter, const std::string& caption, int width) const {
  // With word wrap the caption is only cut to 255 characters. Otherwise each line is shortened on
  // its own to the width, a trailing '\r' is dropped, and trailing blanks and newlines are trimmed
  // from the end.
  if (wordWrap_) return caption.substr(0, std::min<size_t>(caption.size(), 255));
  const QFontMetrics metrics(painter.font());
  std::string result, line;
  auto flush = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result += MinimizeText(line, metrics, width);
    line.clear();
  };
  for (char c : caption) {
    if (c == '\n') {
      flush();
      result += '\n';
    } else {
      line += c;
    }
  }
  flush();
  while (!result.empty() && (result.back() == ' ' || result.back() == '\n' || result.back() == '\t'))
    result.pop_back();
  return result;
}

TButtonLayoutResult TZxButtonGlyph::CalcButtonLayout(QPainter& painter, const TRect& client, std::string& caption,
                                                     TButtonLayout layout, int margin, int spacing,
                                                     bool popupMark, int textFlags,
                                                     const forms::TCustomImageList* images, int index) {
  TButtonLayoutResult r;
  const int cw = client.Width(), ch = client.Height();
  int gw = 0, gh = 0;
  // The glyph size comes from the image list when the index is valid there, else from one cell of
  // the strip.
  if (images != nullptr && images->Width() > 0 && images->IndexValid(index)) {
    gw = images->Width();
    gh = images->Height();
  } else if (!original_->GetEmpty() && original_->GetWidth() > 0) {
    gw = original_->GetWidth() / numGlyphs_;
    gh = original_->GetHeight();
  }
  const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  int roomW, roomH;
  if (horizontal) {
    // A margin or spacing of -1 means automatic and takes no room here. The popup mark takes 9
    // pixels of width only in a horizontal layout.
    roomW = cw - gw - (margin != -1 ? margin : 0) - (spacing != -1 ? spacing : 0) - (popupMark ? 9 : 0);
    roomH = ch;
  } else {
    roomW = cw;
    roomH = ch - gh - (margin != -1 ? margin : 0) - (spacing != -1 ? spacing : 0);
  }
  roomW = std::max(roomW, 0);
  roomH = std::max(roomH, 0);
  caption = MinimizeCaption(painter, caption, roomW);
  TRect text{0, 0, 0, 0};
  if (!caption.empty()) {
    text = {0, 0, roomW, 0};
    // The text is measured with DT_CALCRECT at the available width, then clamped to the room on
    // both axes.
    forms::DrawText(painter, caption, text,
                    forms::WordWrapFlag(wordWrap_) | forms::DT_CALCRECT | forms::DT_VCENTER | forms::DT_CENTER |
                        textFlags);
    text.right = text.left + std::clamp(text.Width(), 0, roomW);
    text.bottom = text.top + std::clamp(text.Height(), 0, roomH);
  }
  int tw = text.Width(), th = text.Height();
  // The mark widens the text when there is no glyph or the glyph is on the left; otherwise it
  // widens the glyph by 6.
  if (popupMark) {
    if (gw == 0 || gh == 0 || layout == blGlyphLeft)
      tw += 9;
    else
      gw += 6;
  }
  TPoint glyphPos, textPos;
  if (horizontal) {
    glyphPos.y = ch / 2 - gh / 2;
    textPos.y = ch / 2 - th / 2;
  } else {
    glyphPos.x = cw / 2 - gw / 2;
    textPos.x = cw / 2 - tw / 2;
  }
  // With no text or no glyph there is nothing to space apart, so the spacing is 0 even when it was
  // automatic.
  if (tw == 0 || gw == 0) spacing = 0;
  const int extent = horizontal ? cw : ch, g = horizontal ? gw : gh, t = horizontal ? tw : th;
  // Along the layout axis, extent 100 with glyph 16 and text 40 gives margin = spacing =
  // (100-56)/3 = 14. With spacing 4 and an automatic margin, the group is centred: 50 -
  // (16+4+40)/2 = 20. With an automatic spacing, the text is centred in the space after margin and
  // glyph.
  if (margin == -1 && spacing == -1) {
    margin = spacing = (extent - (g + t)) / 3;
  } else if (margin == -1) {
    margin = extent / 2 - (g + spacing + t) / 2;
  } else if (spacing == -1) {
    spacing = (extent - margin - g) / 2 - t / 2;
  }
  switch (layout) {
    case blGlyphLeft:
      glyphPos.x = margin;
      textPos.x = glyphPos.x + gw + spacing;
      break;
    case blGlyphRight:
      glyphPos.x = cw - margin - gw;
      textPos.x = glyphPos.x - spacing - tw;
      break;
    case blGlyphTop:
      glyphPos.y = margin;
      textPos.y = glyphPos.y + gh + spacing;
      break;
    case blGlyphBottom:
      glyphPos.y = ch - margin - gh;
      textPos.y = glyphPos.y - spacing - th;
      break;
  }
  // Positions so far are relative to the client; here they move into the painter's coordinates.
  r.glyphPos = {glyphPos.x + client.left, glyphPos.y + client.top};
  r.textBounds = {text.left + textPos.x + client.left, text.top + textPos.y + client.top,
                  text.right + textPos.x + client.left, text.bottom + textPos.y + client.top};
  r.glyphSize = {gw, gh};
  return r;
}

// Returns the size actually drawn, or {0,0} when there is no glyph or no cell could be built.
TPoint TZxButtonGlyph::DrawButtonGlyph(QPainter& painter, TPoint pos, TZxButtonState state) {
  if (original_->GetEmpty() || original_->GetWidth() == 0 || original_->GetHeight() == 0) return {0, 0};
  const int index = CreateButtonGlyph(state);
  if (index < 0 || glyphList_ == nullptr) return {0, 0};
  const QImage& image = glyphList_->Image(index);
  painter.drawImage(pos.x, pos.y, image);
  return {image.width(), image.height()};
}

void TZxButtonGlyph::DrawButtonText(QPainter& painter, const std::string& caption, TRect rect,
                                    TZxButtonState state, int flags) {
  const std::string text = caption.substr(0, std::min<size_t>(caption.size(), 255));
  flags |= forms::WordWrapFlag(wordWrap_) | forms::DT_VCENTER;
  painter.save();
  // The disabled look draws the text in clBtnHighlight one pixel down-right, then in clBtnShadow
  // in place; save/restore put the pen back.
  if (state == rbsDisabled) {
    TRect shifted{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1};
    painter.setPen(QColor(forms::ColorToQRgb(forms::clBtnHighlight)));
    forms::DrawText(painter, text, shifted, flags);
    painter.setPen(QColor(forms::ColorToQRgb(forms::clBtnShadow)));
  }
  forms::DrawText(painter, text, rect, flags);
  painter.restore();
}

void TZxButtonGlyph::DrawPopupMark(QPainter& painter, int x, int y, TZxButtonState state) {
  // A downward triangle with rows 7, 5, 3 and 1 pixels wide, starting one row above y.
  auto mark = [&](int px, int py, TColor color) {
    const QColor c(forms::ColorToQRgb(color));
    painter.fillRect(px, py - 1, 7, 1, c);
    painter.fillRect(px + 1, py, 5, 1, c);
    painter.fillRect(px + 2, py + 1, 3, 1, c);
    painter.fillRect(px + 3, py + 2, 1, 1, c);
  };
  if (state == rbsDisabled) {
    mark(x + 1, y + 1, forms::clBtnHighlight);
    mark(x, y, forms::clBtnShadow);
  } else {
    mark(x, y, forms::clBtnText);
  }
}

TPoint TZxButtonGlyph::DrawButtonImage(QPainter& painter, TPoint pos, const forms::TCustomImageList& images,
                                       int index, TZxButtonState state) {
  if (!images.IndexValid(index) || images.Width() <= 0) return {0, 0};
  // Disabled images are drawn straight from the list each time; only the greyed inactive image is
  // cached in the glyph list.
  if (state == rbsDisabled) {
    forms::TCanvas canvas(painter);
    ImageListDrawDisabled(images, canvas, pos.x, pos.y, index, forms::ColorToRGB(forms::clBtnHighlight),
                          forms::ColorToRGB(forms::clBtnShadow), true);
  } else if (state == rbsInactive) {
    const int built = CreateImageGlyph(state, &images, index);
    if (built < 0 || glyphList_ == nullptr) return {0, 0};
    glyphList_->Draw(painter, pos.x, pos.y, built);
  } else {
    images.Draw(painter, pos.x, pos.y, index);
  }
  return {images.Width(), images.Height()};
}

TRect TZxButtonGlyph::Draw(QPainter& painter, const TRect& client, std::string caption, TButtonLayout layout,
                           int margin, int spacing, bool popupMark, TZxButtonState state, int textFlags) {
  return DrawEx(painter, client, std::move(caption), layout, margin, spacing, popupMark, nullptr, -1, state,
                textFlags);
}

TRect TZxButtonGlyph::DrawEx(QPainter& painter, const TRect& client, std::string caption, TButtonLayout layout,
                             int margin, int spacing, bool popupMark, const forms::TCustomImageList* images,
                             int index, TZxButtonState state, int textFlags) {
  const bool fromList = images != nullptr && images->Width() > 0 && images->IndexValid(index);
  const TButtonLayoutResult l =
      CalcButtonLayout(painter, client, caption, layout, margin, spacing, popupMark, textFlags, images, index);
  const TPoint drawn =
      fromList ? DrawButtonImage(painter, l.glyphPos, *images, index, state) : DrawButtonGlyph(painter, l.glyphPos, state);
  DrawButtonText(painter, caption, l.textBounds, state, textFlags);
  if (popupMark) {
    int x, y;
    // The mark goes right of the glyph, at its middle height, when the layout is not glyph-left
    // and there is a glyph. Otherwise it goes 3 pixels right of the text, or is centred in the
    // client when there is no caption.
    if (layout != blGlyphLeft && (fromList || original_->GetWidth() > 0)) {
      x = l.glyphPos.x + drawn.x + 1;
      y = l.glyphPos.y + drawn.y / 2;
    } else {
      x = caption.empty() ? (client.left + client.right - 7) / 2 : l.textBounds.right + 3;
      y = l.textBounds.top + l.textBounds.Height() / 2;
    }
    DrawPopupMark(painter, x, y, state);
  }
  // The text bounds are returned in painter coordinates, after the caption has been shortened.
  return l.textBounds;
}

}  // namespace controls
