// The painter of a button face's content: cuts a glyph strip into one image per button state, builds the
// missing disabled and inactive images, lays glyph, caption and drop-down mark out in a rectangle and
// draws them. Built images live in glyph lists shared by every glyph of one size, kept by one cache.
#pragma once

#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/DrawText.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/ImageList.h"

namespace controls {

enum TZxButtonState { rbsUp, rbsDisabled, rbsDown, rbsExclusive, rbsInactive };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };

// An image list of one image size whose slots are reused once released.
class TGlyphList : public forms::TCustomImageList {
public:
  TGlyphList(int width, int height) : TCustomImageList(width, height) {}
  // The first free slot, a new empty image when all are taken.
  int ReserveIndex();
  // Takes a slot for an image and its mask (white = see-through); gives its index.
  int AddImage(const QImage& image, const QImage& mask);
  // Takes a slot for an image whose pixels of maskColor are see-through; gives its index.
  int AddMaskedImage(const QImage& image, forms::TColor maskColor);
  void ReleaseIndex(int index);
  int UsedCount() const { return used_count_; }

private:
  std::vector<bool> used_;
  int used_count_ = 0;
};

// The process-wide store of glyph lists.
class TGlyphCache {
public:
  // The last list of that size, or a new one.
  TGlyphList* ListForSize(int width, int height);
  // Frees the list when no image of it is used.
  void ReleaseList(TGlyphList* list);
  bool IsEmpty() const { return lists_.empty(); }
  int ListCount() const { return int(lists_.size()); }

private:
  std::vector<std::unique_ptr<TGlyphList>> lists_;
};

// The cache, or null while none exists.
TGlyphCache* GlyphCache();

// Where CalcButtonLayout puts things.
struct TButtonLayoutResult {
  forms::TPoint glyphPos;
  forms::TRect textBounds;
  forms::TPoint glyphSize;
};

class TZxButtonGlyph {
public:
  TZxButtonGlyph();
  ~TZxButtonGlyph();
  TZxButtonGlyph(const TZxButtonGlyph&) = delete;
  TZxButtonGlyph& operator=(const TZxButtonGlyph&) = delete;

  const forms::TBitmap& Glyph() const { return *original_; }
  void SetGlyph(const forms::TBitmap& bitmap);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value) { wordWrap_ = value; }
  forms::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(forms::TAlignment value) { alignment_ = value; }
  forms::TColor TransparentColor() const { return transparentColor_; }
  std::function<void()> OnChange;

  // The glyph-list index of the built image for a state, -1 without a glyph.
  int CreateButtonGlyph(TZxButtonState state);
  // The same for image index of an image list (the inactive and disabled looks are built from it).
  int CreateImageGlyph(TZxButtonState state, const forms::TCustomImageList* images, int index);
  // Releases every built image.
  void Invalidate();
  TGlyphList* GlyphList() const { return glyphList_; }
  int ImageIndex(TZxButtonState state) const { return indexes_[state]; }

  // The grey of a colour for the inactive look; the transparent colour and clBtnFace stay.
  forms::TColor MapColor(forms::TColor color) const;

  // Every line of the caption shortened to the width (unless words wrap).
  std::string MinimizeCaption(QPainter& painter, const std::string& caption, int width) const;
  // The layout in a client rectangle; the caption is replaced by its shortened form.
  // The glyph is image index of the image list when that is a valid image, else the glyph strip's.
  TButtonLayoutResult CalcButtonLayout(QPainter& painter, const forms::TRect& client, std::string& caption,
                                       TButtonLayout layout, int margin, int spacing, bool popupMark,
                                       int textFlags, const forms::TCustomImageList* images = nullptr,
                                       int index = -1);
  // Draws glyph, caption and mark; gives the caption's rectangle.
  forms::TRect Draw(QPainter& painter, const forms::TRect& client, std::string caption, TButtonLayout layout,
                    int margin, int spacing, bool popupMark, TZxButtonState state, int textFlags);
  // The same with the glyph taken from an image list.
  forms::TRect DrawEx(QPainter& painter, const forms::TRect& client, std::string caption, TButtonLayout layout,
                      int margin, int spacing, bool popupMark, const forms::TCustomImageList* images, int index,
                      TZxButtonState state, int textFlags);

  // The drop-down triangle around (x, y).
  static void DrawPopupMark(QPainter& painter, int x, int y, TZxButtonState state);

private:
  void GlyphChanged();
  forms::TPoint DrawButtonGlyph(QPainter& painter, forms::TPoint pos, TZxButtonState state);
  forms::TPoint DrawButtonImage(QPainter& painter, forms::TPoint pos, const forms::TCustomImageList& images,
                                int index, TZxButtonState state);
  TGlyphList* EnsureGlyphList(int width, int height);
  void DrawButtonText(QPainter& painter, const std::string& caption, forms::TRect rect, TZxButtonState state,
                      int flags);

  std::unique_ptr<forms::TBitmap> original_;
  TGlyphList* glyphList_ = nullptr;
  int indexes_[5] = {-1, -1, -1, -1, -1};
  forms::TColor transparentColor_ = forms::clFuchsia;
  int numGlyphs_ = 1;
  bool wordWrap_ = false;
  forms::TAlignment alignment_ = forms::taCenter;
};

}  // namespace controls
