/*
 * Computes window rectangles without touching any window. ArrangeWindows lays the MIDI, GS and
 * note-editor windows in a grid below the source window. The grid cell lives in the caller's
 * TArrangeState, so the same state must be passed on every call. TileWindows, CascadeWindows and
 * FitInside work on an area whose corner is (0, 0).
 */
#include "appmodel/WindowArrangement.h"

#include <algorithm>
#include <cmath>

#include "documents/TWinData.h"

std::vector<TArrangePlacement> ArrangeWindows(const TArrangeFrame& frame, const std::vector<TArrangeWindow>& windows,
                                              TArrangeState& state) {
  std::vector<TArrangePlacement> placed;
  // The free height is the client height less the status panel, a fixed 22 px and the tool bar; a
  // negative result becomes 1.
  int freeHeight = frame.clientHeight - frame.statusHeight - 22 - frame.toolbarHeight;
  if (freeHeight < 0) freeHeight = 1;

  int top = 0;
  int source = -1;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].isSource) {
      source = static_cast<int>(i);
      break;
    }
  }
  if (source >= 0) {
    placed.push_back({source, 0, 0, frame.clientWidth - 5, freeHeight / 2, true});
    top = freeHeight / 2;
    freeHeight /= 2;
  }

  const size_t n = windows.size();
  if (n <= 1) return placed;

  if (state.cellNotLearned) {
    // A minimized window shows its icon's size, not the window's: it teaches nothing about the cell.
    for (const TArrangeWindow& w : windows) {
      if ((w.kind == dkMidi || w.kind == dkGS) && !w.minimized) {
        state.cellWidth = w.width + 1;
        state.cellHeight = w.height + 1;
        state.cellNotLearned = false;
        break;
      }
    }
  }

  // Starting at -1 with a source cancels the count the source adds below, since it takes no grid
  // cell.
  int count = source >= 0 ? -1 : 0;
  std::vector<bool> normal(n);
  for (size_t i = 0; i < n; ++i) {
    normal[i] = !windows[i].minimized;  // a maximized window is set to normal
    if (static_cast<int>(i) == source) normal[i] = true;
    if (normal[i]) ++count;
  }

  const int cellW = state.cellWidth > 0 ? state.cellWidth : 1;
  int columns = (frame.clientWidth - 5) / cellW;
  if (columns < 1) columns = 1;
  // Client width 1125 and cell 371 give 3 columns, so 7 windows take 3 rows.
  const int rows = static_cast<int>(std::ceil(static_cast<double>(count) / columns));
  int rowStep = 0, rowShift = 0;
  if (rows != 1 && rows > 0) {
    // With free height 600, a 371×136 cell and 3 rows, the rows step down by (600 - 2 - 136) / 2 =
    // 231 px and shift right by (1120 - 1113) / 2 = 3 px.
    rowStep = (freeHeight - 2 - state.cellHeight) / (rows - 1);
    if (rowStep < 20) rowStep = 20;
    rowShift = (frame.clientWidth - 5 - columns * cellW) / (rows - 1);
  }

  int c = 0, r = 0;
  for (size_t i = 0; i < n; ++i) {
    const TArrangeWindow& w = windows[i];
    if (w.minimized) continue;
    if (w.kind != dkMidi && w.kind != dkGS && w.kind != dkNoteEditor) {
      // A maximized window outside the grid is still set to normal.
      if (w.maximized && static_cast<int>(i) != source)
        placed.push_back({static_cast<int>(i), 0, 0, w.width, w.height, true, false});
      continue;
    }
    TArrangePlacement p{static_cast<int>(i), cellW * c + rowShift * r, top + rowStep * r, w.width, w.height, true};
    if (w.kind == dkNoteEditor) {
      // A cell of a MIDI window would leave the editor a few pixels of its rows.
      p.width = std::max(state.cellWidth, w.leastWidth);
      p.height = std::max(state.cellHeight, w.leastHeight);
    }
    placed.push_back(p);
    if (++c == columns) {
      c = 0;
      ++r;
    }
  }
  return placed;
}

std::vector<TWindowRect> TileWindows(int areaWidth, int areaHeight, int count) {
  std::vector<TWindowRect> out;
  if (count <= 0) return out;
  areaWidth = std::max(areaWidth, 1);
  areaHeight = std::max(areaHeight, 1);
  int columns = 1;
  while ((columns + 1) * (columns + 1) <= count) ++columns;
  const int perColumn = count / columns;
  const int longer = count % columns;  // the last ones take one more
  const int columnWidth = std::max(areaWidth / columns, 1);
  for (int c = 0; c < columns; ++c) {
    const int rows = perColumn + (c >= columns - longer ? 1 : 0);
    const int left = c * columnWidth;
    // The last column and each column's last row take the remainder: width 1000 over 3 columns
    // gives 333, 333 and 334.
    const int width = c == columns - 1 ? std::max(areaWidth - left, 1) : columnWidth;
    const int rowHeight = std::max(areaHeight / rows, 1);
    for (int r = 0; r < rows; ++r) {
      const int top = r * rowHeight;
      out.push_back({left, top, width, r == rows - 1 ? std::max(areaHeight - top, 1) : rowHeight});
    }
  }
  return out;
}

std::vector<TWindowRect> CascadeWindows(int areaWidth, int areaHeight, int count, int step) {
  std::vector<TWindowRect> out;
  if (count <= 0) return out;
  areaWidth = std::max(areaWidth, 1);
  areaHeight = std::max(areaHeight, 1);
  step = std::max(step, 1);
  // An area of 900×600 with step 20 gives min(300, 200) / 20 + 1 = 11 places and windows of
  // 700×400. The twelfth window starts again at (0, 0).
  const int places = std::clamp(std::min(areaWidth / 3, areaHeight / 3) / step + 1, 1, count);
  const int width = areaWidth - step * (places - 1);
  const int height = areaHeight - step * (places - 1);
  for (int i = 0; i < count; ++i) {
    const int at = (i % places) * step;
    out.push_back({at, at, width, height});
  }
  return out;
}

TWindowRect FitInside(const TWindowRect& window, int areaWidth, int areaHeight) {
  TWindowRect out = window;
  // The size is clamped first so the position clamps use the final size. A window larger than the
  // area shrinks to it and lands at 0.
  out.width = std::clamp(window.width, 1, std::max(areaWidth, 1));
  out.height = std::clamp(window.height, 1, std::max(areaHeight, 1));
  out.left = std::clamp(window.left, 0, std::max(areaWidth - out.width, 0));
  out.top = std::clamp(window.top, 0, std::max(areaHeight - out.height, 0));
  return out;
}
