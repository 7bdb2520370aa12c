#include "appmodel/PlaceBeside.h"

#include <algorithm>

namespace {

int Right(const TWindowRect& r) { return r.left + r.width; }
int Bottom(const TWindowRect& r) { return r.top + r.height; }

// v moved as little as needed to bring [v, v + size) inside [from, to); `from` when it cannot fit.
int KeepWithin(int v, int size, int from, int to) { return std::max(from, std::min(v, to - size)); }

bool Inside(const TWindowRect& r, const TWindowRect& area) {
  return r.left >= area.left && r.top >= area.top && Right(r) <= Right(area) && Bottom(r) <= Bottom(area);
}

// The four places beside `next` (right, left, below, above), each aligned with its top or left edge and
// moved along that edge to stay on the screen; the first that lies wholly on the screen.
bool Beside(const TWindowRect& next, int width, int height, const TWindowRect& screen, TWindowRect& out) {
  const int top = KeepWithin(next.top, height, screen.top, Bottom(screen));
  const int left = KeepWithin(next.left, width, screen.left, Right(screen));
  const TWindowRect tries[] = {{Right(next), top, width, height},
                               {next.left - width, top, width, height},
                               {left, Bottom(next), width, height},
                               {left, next.top - height, width, height}};
  for (const TWindowRect& t : tries) {
    if (Inside(t, screen)) {
      out = t;
      return true;
    }
  }
  return false;
}

}  // namespace

TWindowRect PlaceBeside(const TWindowRect& owner, const TWindowRect& keepClear, int width, int height,
                        const TWindowRect& screen) {
  TWindowRect place;
  if (Beside(owner, width, height, screen, place) || Beside(keepClear, width, height, screen, place)) return place;
  return {KeepWithin(owner.left, width, screen.left, Right(screen)),
          KeepWithin(keepClear.top - height, height, screen.top, Bottom(screen)), width, height};
}
