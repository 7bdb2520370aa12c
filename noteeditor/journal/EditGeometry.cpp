/*
 * Pure pixel helpers for mouse editing: classifying a point against a note's screen span, choosing
 * an auto-scroll direction, and scaling a wheel delta. 64-bit intermediates keep these from
 * overflowing.
 */
#include "noteeditor/journal/EditGeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

THitZone NoteHitZone(int xs, int xe, int xLength, int x) {
  const int64_t w = static_cast<int64_t>(xe) - xs;
  // Width 20 gives 5 px edges, width 100 gives 25 capped at 10, and width 2 gives 0 raised to 1.
  const int64_t edge = std::clamp<int64_t>(w / 4, 1, 10);
  const int64_t px = x;
  // A note under 2 px wide is caught within 2 px of its end.
  if (w < 2 && std::llabs(px - xe) < 3) return static_cast<int64_t>(xLength) - xe <= 5 ? hzBody : hzEnd;
  if (static_cast<int64_t>(xs) - 1 <= px && px < xs + edge) return hzStart;
  if (xs + edge <= px && px <= xe - edge) return hzBody;
  if (xe - edge < px && px <= xe) return hzEnd;
  return hzNone;
}

int AutoScrollDirection(int x, int y, int width, int height) {
  int direction = 0;
  if (y < 0) direction = 3;
  if (y >= height) direction = 4;
  if (x >= width) direction = 2;
  // Later tests overwrite earlier ones, so a horizontal direction replaces a vertical one.
  if (x < 0) direction = 1;
  return direction;
}

int WheelScrollPosition(int position, int delta, int page) {
  // Delta 120 on a page of 500 moves the position by 50.
  const int64_t moved = static_cast<int64_t>(position) + static_cast<int64_t>(delta) * page / 1200;
  return static_cast<int>(std::clamp<int64_t>(moved, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
