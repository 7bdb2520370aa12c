// The arrangement of the document windows (the main window's "Расположить"): the audio window over the
// upper half of the free height, the MIDI, GS and note-editor windows in a grid below it whose rows are
// each shifted right, the last row ending at the right edge. Pure arithmetic over a description of the
// frame, so that the numbers can be checked without a display.
#pragma once

#include <vector>

struct TArrangeFrame {
  int clientWidth = 0;    // the main window's client area (below the menu)
  int clientHeight = 0;
  int statusHeight = 0;   // the status panel
  int toolbarHeight = 0;  // the visible tool bar
};

struct TArrangeWindow {
  int kind = 0;  // TDocKind, 0 for a window that is no document window
  bool minimized = false;
  bool maximized = false;
  bool isSource = false;  // the source audio window
  int width = 0;
  int height = 0;
  // The least size the arrangement gives the window (a note editor: its whole tool bar, the keyboard and
  // two octaves); 0: none.
  int leastWidth = 0;
  int leastHeight = 0;
};

struct TArrangePlacement {
  int index = 0;  // into the windows as given
  int left = 0;
  int top = 0;
  int width = 0;   // the window's size after the arrangement
  int height = 0;
  bool normal = false;  // the window's state becomes normal
  bool move = true;     // false: the window only becomes normal and stays where it is
};

// The grid cell, learned once per run from the first MIDI or GS window found.
struct TArrangeState {
  int cellWidth = 370;
  int cellHeight = 135;
  bool cellNotLearned = true;
};

// windows: the frame's document windows from the back-most to the front-most (the order of the walks).
// Answers the windows that move, in the order they are placed; minimized windows are left to the
// arrangement of icons.
std::vector<TArrangePlacement> ArrangeWindows(const TArrangeFrame& frame, const std::vector<TArrangeWindow>& windows,
                                              TArrangeState& state);

struct TWindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The window moved, and shrunk where it is larger, so that the whole of it lies inside the area (the
// workspace) whose top left corner is (0, 0): no window opens or is arranged out of reach.
TWindowRect FitInside(const TWindowRect& window, int areaWidth, int areaHeight);

// "Плиткой": count windows side by side over an area, filling it without overlap: floor(sqrt(count))
// columns, the later columns taking one window more when the count does not divide; the last column and
// the last row of each column take the pixels left over. The windows in the order given fill the columns
// from the left, each column from the top.
std::vector<TWindowRect> TileWindows(int areaWidth, int areaHeight, int count);
// "Каскадом": count windows of one size, each step pixels right of and below the one before it (the first
// given at the top left), all inside the area; past the number of steps that leaves the windows two thirds
// of the area, the walk starts again at the top left.
std::vector<TWindowRect> CascadeWindows(int areaWidth, int areaHeight, int count, int step);
