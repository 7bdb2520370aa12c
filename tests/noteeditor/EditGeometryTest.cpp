// The pixel arithmetic of mouse editing: zones of a note under the mouse, automatic scrolling, the wheel.
#include <gtest/gtest.h>

#include <climits>

#include "noteeditor/journal/EditGeometry.h"

namespace {

TEST(NoteHitZone, EdgesAreAQuarterOfTheNoteBetweenOneAndTenPixels) {
  const struct {
    int xs, xe, xLength, x;
    THitZone zone;
  } cases[] = {
      // 40 px: edges of 10 px.
      {100, 140, 1000, 98, hzNone},
      {100, 140, 1000, 99, hzStart},  // one pixel before the start still grabs it
      {100, 140, 1000, 109, hzStart},
      {100, 140, 1000, 110, hzBody},
      {100, 140, 1000, 130, hzBody},
      {100, 140, 1000, 131, hzEnd},
      {100, 140, 1000, 140, hzEnd},
      {100, 140, 1000, 141, hzNone},
      // 20 px: edges of 5 px.
      {100, 120, 1000, 104, hzStart},
      {100, 120, 1000, 105, hzBody},
      {100, 120, 1000, 115, hzBody},
      {100, 120, 1000, 116, hzEnd},
      // 3 px: edges of 1 px.
      {100, 103, 1000, 100, hzStart},
      {100, 103, 1000, 101, hzBody},
      {100, 103, 1000, 102, hzBody},
      {100, 103, 1000, 103, hzEnd},
      // 400 px: edges stop at 10 px.
      {100, 500, 1000, 109, hzStart},
      {100, 500, 1000, 110, hzBody},
      {100, 500, 1000, 490, hzBody},
      {100, 500, 1000, 491, hzEnd},
      // Narrower than 2 px: grabbed by its end within 2 px of it...
      {100, 101, 1000, 99, hzEnd},
      {100, 101, 1000, 103, hzEnd},
      {100, 100, 1000, 100, hzEnd},
      {100, 101, 1000, 104, hzNone},
      // ...or as a whole when it ends within 5 px of the document's end.
      {100, 101, 106, 101, hzBody},
      {100, 101, 107, 101, hzEnd},
      // Off-screen positions far apart do not overflow.
      {INT_MIN, INT_MAX, INT_MAX, 0, hzBody},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "note " << c.xs << ".." << c.xe << ", document end " << c.xLength
                                      << ", x " << c.x);
    EXPECT_EQ(NoteHitZone(c.xs, c.xe, c.xLength, c.x), c.zone);
  }
}

TEST(NoteHitZone, ZonesBeginTheirDrags) {
  TDragKind kind = dgMoveNote;
  EXPECT_FALSE(DragKindOfZone(hzNone, kind));
  ASSERT_TRUE(DragKindOfZone(hzStart, kind));
  EXPECT_EQ(kind, dgMoveStart);
  ASSERT_TRUE(DragKindOfZone(hzEnd, kind));
  EXPECT_EQ(kind, dgMoveEnd);
  ASSERT_TRUE(DragKindOfZone(hzBody, kind));
  EXPECT_EQ(kind, dgMoveNote);
}

TEST(AutoScroll, LeftAndRightWinOverUpAndDown) {
  const struct {
    int x, y, direction;
  } cases[] = {
      {10, 10, 0}, {0, 0, 0},     {99, 49, 0},  // inside a box of 100 x 50
      {10, -1, 3}, {10, 50, 4},   {100, 10, 2}, {-1, 10, 1},
      {-1, -1, 1}, {-5, 80, 1},   {100, -1, 2}, {150, 60, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(AutoScrollDirection(c.x, c.y, 100, 50), c.direction) << c.x << ", " << c.y;
}

TEST(Wheel, ANotchMovesATenthOfThePage) {
  const struct {
    int position, delta, page, result;
  } cases[] = {
      {10, 120, 100, 20},   {10, -120, 100, 0},   {10, 240, 100, 30},
      {10, 60, 15, 10},     // 900 / 1200 truncates to nothing
      {10, -60, 25, 9},     // -1500 / 1200 truncates toward zero
      {INT_MAX, 120000, 100000, INT_MAX},  // stops at the largest position
  };
  for (const auto& c : cases)
    EXPECT_EQ(WheelScrollPosition(c.position, c.delta, c.page), c.result) << c.position << " " << c.delta << " " << c.page;
}

}  // namespace
