// Where a window opened from a dialog goes: beside the dialog when a side of the screen has room, else clear
// of the dialog's buttons.
#include <gtest/gtest.h>

#include "appmodel/PlaceBeside.h"

namespace {

// Rectangles are treated as half-open, so sharing an edge is not an overlap: a window from top 60
// with height 350 ends at 410, and buttons starting at 410 do not meet it.
bool Overlap(const TWindowRect& a, const TWindowRect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

TEST(PlaceBeside, TakesTheFirstSideWithRoomThenClearsTheButtonsOnly) {
  // A dialog of 400 x 300 with its buttons in the bottom 40 pixels, right half.
  struct Case {
    const char* what;
    TWindowRect owner;
    TWindowRect screen;
    int width, height;
    TWindowRect expected;
  };
  // Every case uses a 400 x 300 dialog, and only its top-left corner varies.
  auto dialog = [](int left, int top) { return TWindowRect{left, top, 400, 300}; };
  const Case cases[] = {
      {"right of the dialog, at its top", dialog(100, 100), {0, 0, 1200, 800}, 500, 250, {500, 100, 500, 250}},
      {"right, moved up to stay on the screen", dialog(100, 500), {0, 0, 1200, 700}, 500, 250, {500, 450, 500, 250}},
      {"left when the right has no room", dialog(600, 100), {0, 0, 1200, 800}, 500, 250, {100, 100, 500, 250}},
      {"below when neither side has room", dialog(300, 50), {0, 0, 1000, 800}, 500, 250, {300, 350, 500, 250}},
      {"above, moved left to stay on the screen", dialog(400, 500), {0, 0, 1000, 800}, 700, 250, {300, 250, 700, 250}},
      {"above the buttons, over the dialog", dialog(200, 150), {0, 0, 800, 600}, 530, 350, {270, 60, 530, 350}},
      {"a screen that does not start at 0", dialog(1300, 100), {1200, 0, 1000, 800}, 500, 250, {1700, 100, 500, 250}},
      {"too tall for any place: on the screen, as high as it goes",
       dialog(100, 100),
       {0, 0, 800, 500},
       700,
       600,
       {100, 0, 700, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buttons sit 200 pixels in and 260 down, 190 x 30, so they lie inside the dialog's
    // bottom-right area for any position.
    const TWindowRect buttons{c.owner.left + 200, c.owner.top + 260, 190, 30};
    const TWindowRect got = PlaceBeside(c.owner, buttons, c.width, c.height, c.screen);
    EXPECT_EQ(got.left, c.expected.left);
    EXPECT_EQ(got.top, c.expected.top);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    // The buttons are checked only when the window is at least 100 pixels shorter than the screen,
    // so the too-tall case (600 on 500) is skipped. "Above the buttons" ends exactly at the
    // buttons' top, 150 + 260 = 410.
    if (c.height <= c.screen.height - 100) {
      EXPECT_FALSE(Overlap(got, buttons));
    }
  }
}

}  // namespace
