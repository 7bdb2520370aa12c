// The note editor's view, apart from its widgets: the time extent of the document, the rules that turn
// pixels into (time, key) and back, the note under a point, the notes in view, the two scroll bars with the
// zoom, and the spectrum bitmap (one pixel per analysis row and key, stretched to the zoom by the window).
//
// Times are samples at 22050 per second; x and y are pixels of the window's main paint box. Key 0 (MIDI
// note 24) is the bottom row, key 83 the top one. Integer results truncate toward zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/NoteNames.h"
#include "core/TNote.h"
#include "core/hguess.h"
#include "platform/base/Translation.h"

class TNoteProcessor;

namespace noteview {

inline constexpr int kRows = 84;
inline constexpr int kSampleRate = 22050;
// Columns of 10 ms where the document has no analysis.
inline constexpr double kMidiOnlyStep = 220.0;
inline constexpr int kPaletteSize = 1024;
inline constexpr int kMaxZoomX = 32;
inline constexpr int kMaxRowHeight = 32;
inline constexpr int kMinRowHeight = 2;

// The spectrum's colours: 1024 pixel words (red in bits 16 to 23, blue in the low byte, as the bitmap holds
// them) from the weakest level to the loudest, and the scale (contrast x 300): a level that far or farther
// below the maximum takes entry 0. One table for every editor window, as the colour scheme is one.
std::array<uint32_t, kPaletteSize>& SpectrumPalette();
int& SpectrumScale();

// The entry of a level against the analysis' maximum: ((level - maximum) x 1024) / scale + 1023 (toward
// zero), held within 0..1023.
int PaletteIndex(int level, int maximum, int scale);

// A scroll bar as the view keeps it; the window mirrors it into its widget. Positions run from 0 to
// max - page (the last page ends at max).
struct TScrollBar {
  bool visible = false;
  int position = 0;
  int max = 1;
  int page = 1;
  int large = 1;  // the step of a click beside the thumb
  int small = 1;  // the step of an arrow
  int LastPosition() const { return max > page ? max - page : 0; }
};

// A bar's range and steps; each value not above 0 becomes 1. The position is held within the new range.
void SetupScrollBar(TScrollBar& bar, int max, int page, int large, int small);

class TNoteView {
public:
  // The journal edits the notes the view shows; the view asks it for the notes of a time range.
  explicit TNoteView(const TNoteProcessor& journal);

  // The time extent: with an analysis its step and its rows (its maximum level refreshed), without one
  // 10 ms columns; the length reaches at least the last note event. Sets the horizontal bar's maximum.
  void ComputeExtent(hfguess* spectrum);
  bool SpectrumMode() const { return spectrum_ != nullptr; }
  const hfguess* Spectrum() const { return spectrum_; }
  double Step() const { return step_; }
  int32_t Length() const { return length_; }
  int Columns() const { return columns_; }
  int SpectrumMaximum() const { return maximum_; }

  // The state of a new window over a paint box of width x height: zoom 4 px a column, rows 8 px high, at
  // the start and the top; the spectrum rendered; the bars laid out.
  void Setup(int width, int height);
  // The paint box's new size; lays the view out again.
  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  int ZoomX() const { return zoomX_; }
  int RowHeight() const { return rowHeight_; }
  int ScrollY() const { return scrollY_; }
  int FirstColumn() const { return firstColumn_; }
  int VisibleColumns() const { return visibleColumns_; }
  // Row height / 16 + 1: the pen of notes and note boxes.
  int PenWidth() const { return rowHeight_ / 16 + 1; }

  int32_t XToSample(int64_t x) const;
  int SampleToX(int64_t t) const;
  int YToKey(int64_t y) const;
  int KeyToY(int key) const;

  // The note drawn last (so on top) among the notes in view that have the key of row y and sound within
  // the samples of column x; null when none.
  TNote* NoteAt(int x, int y) const;
  // The notes sounding in the visible time range, in the order the journal's range query gives (the
  // order they are drawn in).
  void CollectVisibleNotes();
  const std::vector<TNote*>& VisibleNotes() const { return visible_; }

  // Lays the view out for the paint box's size: the bars shown or hidden with their ranges and steps,
  // the visible columns (rendered when they changed) and the vertical scroll.
  void UpdateLayout();
  // The visible columns; renders the spectrum when the first column moved or more columns show than are
  // rendered, and collects the visible notes.
  void SetVisibleRange(int first, int count);
  // The user (or the view) moves a bar: the position is held within the bar's range, and a change lays
  // the view out again.
  void SetBarXPosition(int position);
  void SetBarYPosition(int position);
  const TScrollBar& BarX() const { return barX_; }
  const TScrollBar& BarY() const { return barY_; }
  // Incremented by every layout: the window redraws when it changed.
  uint64_t LayoutCount() const { return layouts_; }

  // Zoom keeping the centre of the view; false when already at the limit.
  bool ZoomXIn();
  bool ZoomXOut();
  bool ZoomYIn();
  bool ZoomYOut();
  bool CanZoomIn() const { return zoomX_ < kMaxZoomX || rowHeight_ < kMaxRowHeight; }
  bool CanZoomOut() const { return zoomX_ > 1 || rowHeight_ > kMinRowHeight; }

  bool IsPointVisible(int64_t t, int key) const;
  // True for no note; else whether the middle of the note on its row is in view.
  bool IsNoteVisible(const TNote* note) const;
  // Scrolls so that (t, key) is in view, centring what was out of view; nothing when it is in view.
  void MakeVisible(int64_t t, int key);
  // The first visible column becomes the one of time t.
  void ScrollToTime(int64_t t);
  // The key whose row the vertical scroll keeps in the middle of the view, whatever size the view takes,
  // until the view is scrolled or zoomed vertically (-1: none, the scroll starts at the top).
  void SetHomeKey(int key);
  int HomeKey() const { return homeKey_; }
  bool IsScrolledToEnd() const;

  // The spectrum bitmap: kRows rows (row 0 is key 83) of BitmapWidth() pixel words; column c holds analysis
  // row FirstColumn() + c. It never narrows.
  const uint32_t* Bitmap() const { return bitmap_.data(); }
  int BitmapWidth() const { return bitmapWidth_; }
  int RenderedColumns() const { return renderedColumns_; }
  void EnsureBitmapWidth(int columns);
  // Columns of the bitmap from the analysis rows first.. through the palette; columns past the analysis
  // (all of them without one) in the background colour.
  void RenderSpectrumColumns(int first, int count);
  // Renders the visible columns again (after the palette changed).
  void RenderVisible() { RenderSpectrumColumns(firstColumn_, visibleColumns_); }
  // The pixel word of the background: the spectrum background or the MIDI-only background, as the window
  // sets it with the palette.
  void SetBackground(uint32_t word) { background_ = word; }
  uint32_t Background() const { return background_; }

private:
  const TNoteProcessor& journal_;
  hfguess* spectrum_ = nullptr;
  double step_ = kMidiOnlyStep;
  int32_t length_ = 0;
  int columns_ = 1;
  int maximum_ = 0;

  int width_ = 0;
  int height_ = 0;
  int zoomX_ = 4;
  int rowHeight_ = 8;
  int scrollY_ = 0;
  int homeKey_ = -1;
  int firstColumn_ = 0;
  int visibleColumns_ = 0;
  int renderedColumns_ = 0;
  TScrollBar barX_;
  TScrollBar barY_;
  bool updating_ = false;
  uint64_t layouts_ = 0;

  std::vector<TNote*> visible_;
  std::vector<uint32_t> bitmap_;
  int bitmapWidth_ = 0;
  uint32_t background_ = 0;
};

// The note names of the status line (core/NoteNames.h).
inline constexpr const platform::TText (&kStatusKeyNames)[12] = kNoteNames;

// The eight texts of the status line for a note shown at [start, end) on the key (a drag shows where the
// note would go): muted, time, note, velocity code, length, channel, track and the program's name from
// names (128 entries; a program read as an unsigned byte of 127 or more names entry 127).
std::array<std::string, 8> NoteStatusTexts(int32_t start, int32_t end, int key, const TNote& note,
                                           const char* const names[128]);
// The same with the names in the language in use.
std::array<std::string, 8> NoteStatusTexts(int32_t start, int32_t end, int key, const TNote& note,
                                           const platform::TText names[128]);
// The texts with no note.
std::array<std::string, 8> EmptyStatusTexts();

}  // namespace noteview
