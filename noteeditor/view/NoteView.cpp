/*
 * Lays out the note editor's spectrum-and-notes view. It maps pixels to samples and keys and back,
 * runs the two scroll bars, and renders spectrum columns into a bitmap of kRows lines.
 * ComputeExtent sets the step, length and column count from the analysis and the notes; Setup and
 * UpdateLayout then read them. UpdateLayout derives both bars from the sizes and calls
 * SetVisibleRange, which fetches the visible notes from the journal again and re-renders columns
 * when the first column moves or more columns show. The updating_ flag keeps the bar setters from
 * re-entering UpdateLayout during a layout or MakeVisible.
 */
#include "noteeditor/view/NoteView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "noteeditor/journal/NoteFields.h"
#include "noteeditor/journal/TNoteProcessor.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace noteview {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

int32_t Clamp32(double v) {
  // NaN gives 0; other values truncate toward zero and saturate, so -3.7 gives -3.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp<double>(std::trunc(v), static_cast<double>(kInt32Min), static_cast<double>(kInt32Max)));
}

// Keeps scroll bar fields from being zero or negative.
int AtLeastOne(int v) { return v > 0 ? v : 1; }

std::string Seconds(int64_t samples) {
  char text[48];
  // Samples over kSampleRate with three decimals: samples equal to 1.5 * kSampleRate give "1.500".
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(samples) / kSampleRate);
  return text;
}

}  // namespace

std::array<uint32_t, kPaletteSize>& SpectrumPalette() {
  // One shared palette and scale serve every view; the palette is all zero until written through
  // the returned reference.
  static std::array<uint32_t, kPaletteSize> palette{};
  return palette;
}

int& SpectrumScale() {
  static int scale = 13 * 300;
  return scale;
}

int PaletteIndex(int level, int maximum, int scale) {
  if (scale <= 0) scale = 1;
  // A level equal to maximum gives the last entry. A level one scale below gives (-scale) *
  // kPaletteSize / scale + kPaletteSize - 1 = -1, clamped to 0, so the palette spans one scale of
  // levels.
  const int64_t index = (static_cast<int64_t>(level) - maximum) * kPaletteSize / scale + (kPaletteSize - 1);
  return static_cast<int>(std::clamp<int64_t>(index, 0, kPaletteSize - 1));
}

void SetupScrollBar(TScrollBar& bar, int max, int page, int large, int small) {
  bar.max = AtLeastOne(max);
  bar.page = AtLeastOne(page);
  bar.large = AtLeastOne(large);
  bar.small = AtLeastOne(small);
  // The position is held inside the new range after max or page change.
  bar.position = std::clamp(bar.position, 0, bar.LastPosition());
}

TNoteView::TNoteView(const TNoteProcessor& journal) : journal_(journal) {}

void TNoteView::ComputeExtent(hfguess* spectrum) {
  spectrum_ = spectrum;
  int64_t length = 0;
  if (spectrum_) {
    spectrum_->UpdateMax();
    maximum_ = spectrum_->maxLevel;
    // A step that is not a finite positive number cannot lay out columns; such an analysis is refused when
    // it is read, and one made here gets 10 ms columns.
    step_ = std::isfinite(spectrum_->step) && spectrum_->step > 0 ? spectrum_->step : kMidiOnlyStep;
    const int64_t rows = static_cast<int64_t>(spectrum_->rows.size());
    // The last analysis row sits at (rows - 1) steps, so that is the analysed length.
    length = rows > 0 ? Clamp32(static_cast<double>(rows - 1) * step_) : 0;
  } else {
    maximum_ = 0;
    step_ = kMidiOnlyStep;
  }
  const TPtr<TNotes>& notes = journal_.GetNotes();
  // Notes may run past the analysis, so the longer of the two sets the length.
  if (notes) length = std::max<int64_t>(length, notes->GetLastTime());
  length_ = static_cast<int32_t>(std::clamp<int64_t>(length, 0, kInt32Max));
  // One column per step plus one for the end itself: length 1000 with step 220.5 gives trunc(4.53
  // + 1) = 5 columns.
  columns_ = static_cast<int>(std::min<double>(std::trunc(length_ / step_ + 1), kInt32Max));
  barX_.max = AtLeastOne(columns_);
}

void TNoteView::Setup(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  firstColumn_ = 0;
  scrollY_ = 0;
  homeKey_ = -1;
  zoomX_ = 4;
  rowHeight_ = 8;
  renderedColumns_ = 0;
  barY_ = TScrollBar{};
  // The vertical bar counts pixels: all rows at the current row height.
  barY_.max = kRows * rowHeight_;
  barX_ = TScrollBar{};
  barX_.max = AtLeastOne(columns_);
  visibleColumns_ = 0;
  // Fetches notes and renders the first page before any bar exists; UpdateLayout then sets the
  // range again from the bar.
  SetVisibleRange(0, width_ / zoomX_ + 1);
  RenderVisible();
  UpdateLayout();
}

void TNoteView::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  UpdateLayout();
}

int32_t TNoteView::XToSample(int64_t x) const {
  return Clamp32(static_cast<double>(x) * step_ / zoomX_ + step_ * firstColumn_);
}

int TNoteView::SampleToX(int64_t t) const {
  return Clamp32((static_cast<double>(t) - firstColumn_ * step_) * zoomX_ / step_);
}

int TNoteView::YToKey(int64_t y) const {
  const int64_t row = (y + scrollY_) / rowHeight_;
  return static_cast<int>(std::clamp<int64_t>(kRows - 1 - row, kInt32Min, kInt32Max));
}

int TNoteView::KeyToY(int key) const {
  const int64_t y = (static_cast<int64_t>(kRows - 1) - key) * rowHeight_ - scrollY_;
  return static_cast<int>(std::clamp<int64_t>(y, kInt32Min, kInt32Max));
}

TNote* TNoteView::NoteAt(int x, int y) const {
  const int32_t t1 = XToSample(x);
  const int32_t t2 = XToSample(static_cast<int64_t>(x) + 1);
  const int key = YToKey(y);
  for (auto it = visible_.rbegin(); it != visible_.rend(); ++it) {
    TNote* note = *it;
    if (note->key == key && note->StartTime() <= t2 && note->EndTime() >= t1) return note;
  }
  return nullptr;
}

void TNoteView::CollectVisibleNotes() {
  const int32_t t1 = Clamp32(firstColumn_ * step_);
  const int32_t t2 = Clamp32((static_cast<double>(firstColumn_) + visibleColumns_) * step_);
  journal_.QueryRange(visible_, t1, t2);
}

void TNoteView::SetVisibleRange(int first, int count) {
  visibleColumns_ = std::max(count, 0);
  // Columns are re-rendered only when the first column moves or more are needed than were drawn.
  // Notes are fetched in both cases, since the journal may have changed them.
  if (first != firstColumn_ || visibleColumns_ > renderedColumns_) {
    firstColumn_ = first;
    CollectVisibleNotes();
    EnsureBitmapWidth(visibleColumns_);
    RenderSpectrumColumns(first, visibleColumns_);
    renderedColumns_ = visibleColumns_;
  } else {
    CollectVisibleNotes();
  }
}

void TNoteView::UpdateLayout() {
  // Saved and restored, so a layout nested in MakeVisible leaves that caller's flag as it was.
  const bool wasUpdating = updating_;
  updating_ = true;
  // Horizontal.
  const int pageX = width_ / zoomX_;
  if (pageX < columns_) {
    if (!barX_.visible) {
      barX_.visible = true;
      barX_.position = 0;
    } else {
      // Held first against the old page, then against the new one, so the last page still fills
      // the view after a resize.
      if (barX_.position + barX_.page > barX_.max) barX_.position = std::max(barX_.max - barX_.page, 0);
      if (barX_.position + pageX > barX_.max) barX_.position = std::max(barX_.max - pageX, 0);
    }
    const int oldPage = barX_.page;
    // Steps come from the old page: a page of 200 columns gives a large step of 150 and a small
    // one of 13.
    SetupScrollBar(barX_, barX_.max, pageX, oldPage * 3 / 4, oldPage / 15);
  } else {
    barX_.visible = false;
    barX_.position = 0;
  }
  // One extra column covers the part column at the right edge.
  SetVisibleRange(barX_.position, pageX + 1);
  // Vertical.
  const int rowsHeight = rowHeight_ * kRows;
  if (height_ < rowsHeight) {
    // A home key centres its row: with row height 8, the middle is (kRows - 1 - homeKey) * 8 + 4,
    // minus half the height, held within the scroll range.
    if (homeKey_ >= 0) {
      const int middle = (kRows - 1 - homeKey_) * rowHeight_ + rowHeight_ / 2;
      barY_.visible = true;
      barY_.position = std::clamp(middle - height_ / 2, 0, rowsHeight - height_);
    } else if (!barY_.visible) {
      barY_.visible = true;
      barY_.position = 0;
    } else {
      if (barY_.position + barY_.page > barY_.max) barY_.position = std::max(barY_.max - barY_.page, 0);
      if (barY_.position + height_ > rowsHeight) barY_.position = std::max(rowsHeight - height_, 0);
    }
    const int oldPage = barY_.page;
    SetupScrollBar(barY_, rowsHeight, height_, oldPage * 3 / 4, oldPage / 10);
    // Vertical drawing follows the bar's position directly.
    scrollY_ = barY_.position;
  } else {
    barY_.visible = false;
    barY_.position = 0;
    scrollY_ = 0;
  }
  updating_ = wasUpdating;
  ++layouts_;
}

void TNoteView::SetBarXPosition(int position) {
  position = std::clamp(position, 0, barX_.LastPosition());
  if (position == barX_.position) return;
  barX_.position = position;
  if (!updating_) UpdateLayout();
}

void TNoteView::SetBarYPosition(int position) {
  // Any vertical scroll drops the home key; otherwise the next layout would centre it again.
  homeKey_ = -1;
  position = std::clamp(position, 0, barY_.LastPosition());
  if (position == barY_.position) return;
  barY_.position = position;
  if (!updating_) UpdateLayout();
}

bool TNoteView::ZoomXIn() {
  // Doubling halves the page in columns. Moving the first column on by a quarter of the old page
  // keeps the old centre in the middle.
  if (zoomX_ >= kMaxZoomX) return false;
  const int position = barX_.position, page = barX_.page;
  zoomX_ *= 2;
  UpdateLayout();
  SetBarXPosition(position + page / 4);
  return true;
}

bool TNoteView::ZoomXOut() {
  if (zoomX_ < 2) return false;
  const int position = barX_.position, page = barX_.page;
  zoomX_ /= 2;
  UpdateLayout();
  // Halving doubles the page, so moving back by half the old page keeps the centre.
  SetBarXPosition(position - page / 2);
  return true;
}

bool TNoteView::ZoomYIn() {
  homeKey_ = -1;
  if (rowHeight_ >= kMaxRowHeight) return false;
  const int position = barY_.position, page = barY_.page;
  rowHeight_ *= 2;
  UpdateLayout();
  // Y positions are pixels, so they double along with the row height after the quarter-page shift.
  SetBarYPosition((position + page / 4) * 2);
  return true;
}

bool TNoteView::ZoomYOut() {
  homeKey_ = -1;
  // Halving stops at a row height of 1: a height of 2 may still halve, 1 may not.
  if (rowHeight_ < 3) return false;
  const int position = barY_.position, page = barY_.page;
  rowHeight_ /= 2;
  UpdateLayout();
  SetBarYPosition((position - page / 2) / 2);
  return true;
}

bool TNoteView::IsPointVisible(int64_t t, int key) const {
  const double from = firstColumn_ * step_;
  const double to = (static_cast<double>(firstColumn_) + visibleColumns_) * step_;
  const int y = KeyToY(key);
  // Both ranges are half-open: the first sample and the top pixel row are inside, the end ones are
  // not.
  return from <= t && t < to && 0 <= y && y < height_;
}

bool TNoteView::IsNoteVisible(const TNote* note) const {
  if (!note) return true;
  // A note is judged by the middle of its time span; a null note counts as visible so that nothing
  // scrolls for it.
  return IsPointVisible((static_cast<int64_t>(note->StartTime()) + note->EndTime()) / 2, note->key);
}

void TNoteView::MakeVisible(int64_t t, int key) {
  if (IsPointVisible(t, key)) return;
  const bool wasUpdating = updating_;
  // With updating_ set, the bar setters only store positions; the single UpdateLayout at the end
  // applies both.
  updating_ = true;
  const double from = firstColumn_ * step_;
  const double to = (static_cast<double>(firstColumn_) + visibleColumns_) * step_;
  // Centres t: its column minus half the visible columns.
  if (t < from || t >= to) SetBarXPosition(Clamp32(t / step_ - visibleColumns_ / 2.0));
  const int y = KeyToY(key);
  if (y < 0 || y >= height_) {
    // Centres the key's row using the bar's page height.
    const int64_t position = (static_cast<int64_t>(kRows - 1) - key) * rowHeight_ - barY_.page / 2;
    SetBarYPosition(static_cast<int>(std::clamp<int64_t>(position, kInt32Min, kInt32Max)));
  }
  updating_ = wasUpdating;
  UpdateLayout();
}

void TNoteView::ScrollToTime(int64_t t) { SetBarXPosition(Clamp32(t / step_)); }

void TNoteView::SetHomeKey(int key) {
  // A key off the rows clears the home key instead of storing it.
  homeKey_ = key >= 0 && key < kRows ? key : -1;
  UpdateLayout();
}

// The view is at the end when no bar shows or the last page is reached.
bool TNoteView::IsScrolledToEnd() const { return !barX_.visible || barX_.position + barX_.page == barX_.max; }

void TNoteView::EnsureBitmapWidth(int columns) {
  if (columns <= bitmapWidth_) return;
  // The bitmap only grows. Lines are bitmapWidth_ pixels apart, and assign refills everything with
  // the background, so columns must be rendered after it.
  bitmap_.assign(static_cast<size_t>(columns) * kRows, background_);
  bitmapWidth_ = columns;
}

void TNoteView::RenderSpectrumColumns(int first, int count) {
  // Never draws more columns than the bitmap is wide.
  count = std::clamp(count, 0, bitmapWidth_);
  int n = 0;
  if (spectrum_) {
    const int64_t rows = static_cast<int64_t>(spectrum_->rows.size());
    // Only columns with analysis rows are drawn from them: 100 rows, first 90 and count 20 give n
    // = 10, and the other 10 get background.
    n = static_cast<int>(std::clamp<int64_t>(rows - first, 0, count));
  }
  const std::array<uint32_t, kPaletteSize>& palette = SpectrumPalette();
  const int scale = SpectrumScale();
  std::optional<TGsRows::TReader> reader;
  if (n > 0) reader.emplace(spectrum_->rows);
  for (int i = 0; i < n; ++i) {
    const hguess& row = reader->Row(static_cast<size_t>(first) + i);
    for (int j = 0; j < kRows; ++j)
      bitmap_[static_cast<size_t>(j) * bitmapWidth_ + i] = palette[PaletteIndex(row.level[kRows - 1 - j], maximum_, scale)];
  }
  for (int j = 0; j < kRows; ++j) {
    uint32_t* line = bitmap_.data() + static_cast<size_t>(j) * bitmapWidth_;
    // Columns past the analysis, up to count, are cleared to the background.
    std::fill(line + n, line + count, background_);
  }
}

std::array<std::string, 8> NoteStatusTexts(int32_t start, int32_t end, int key, const TNote& note,
                                           const char* const names[128]) {
  std::array<std::string, 8> texts;
  // An audible note shows an empty first text.
  texts[0] = (note.flags.load(std::memory_order_relaxed) & nfAudible) ? "" : Tr("noteeditor", "Заглушена");
  texts[1] = Tr("noteeditor", "Время: ") + Seconds(start);
  const int k = std::max(key, 0);
  // A negative key shows as 0; the octave number is key / 12.
  texts[2] = std::string(Tr("noteeditor", "Нота: ")) + NoteNameInOctave(k) + "-" + std::to_string(k / 12);
  texts[3] = Tr("noteeditor", "Громк: ") + std::to_string(VelocityCodeOfVolume(note.volume));
  texts[4] = Tr("noteeditor", "Длит: ") + Seconds(static_cast<int64_t>(end) - start);
  texts[5] = Tr("noteeditor", "Канал: ") + std::to_string(note.channel);
  texts[6] = Tr("noteeditor", "Трек: ") + std::to_string(note.track);
  // The program is read as an unsigned byte and capped at 127, so -1 reads as 255 and shows name
  // 127, and the index stays within the 128 names.
  const int program = std::min<int>(static_cast<uint8_t>(note.program), 127);
  texts[7] = std::string(Tr("noteeditor", "Инструмент: ")) + names[program];
  return texts;
}

std::array<std::string, 8> NoteStatusTexts(int32_t start, int32_t end, int key, const TNote& note,
                                           const platform::TText names[128]) {
  const char* shown[128];
  // Converts each translatable name to its shown text and hands the pointers to the char version.
  for (int i = 0; i < 128; ++i) shown[i] = names[i].Shown();
  return NoteStatusTexts(start, end, key, note, shown);
}

std::array<std::string, 8> EmptyStatusTexts() {
  // The labels without values, in the same eight slots as for a note.
  return {"", Tr("noteeditor", "Время: "), Tr("noteeditor", "Нота: "), Tr("noteeditor", "Громк: "), Tr("noteeditor", "Длит: "), Tr("noteeditor", "Канал: "), Tr("noteeditor", "Трек: "), Tr("noteeditor", "Инструмент: ")};
}

}  // namespace noteview
