// A note's pitch bend: how far the sounding pitch lies from the note's key while it sounds, in cents, at
// points a fixed number of samples apart from a point near the note's start. Shared and never changed once
// made, so that copies of a note (undo steps, the clipboard, a copied document) cost a pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TNoteBend {
  int32_t offset = 0;  // the first point's time after the note's start, in samples at 22050 Hz
  int32_t step = 256;  // samples between points (above 0)
  std::vector<int16_t> cents;

  // The bend at a time after the note's start: straight between the points, the first and last point's
  // value before and after them; 0 without points.
  double CentsAt(double time) const;
  // The time after the note's start of point i.
  double TimeOf(size_t i) const { return offset + static_cast<double>(i) * step; }
  bool operator==(const TNoteBend&) const = default;
};

using TNoteBendPtr = std::shared_ptr<const TNoteBend>;
