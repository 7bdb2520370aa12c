// Pitch bends of the network's notes from its contour output (bins of a third of a semitone). The network
// centres key k on bin 3k + 1, the middle of the key's three (steady tones of every octave read 32 cents
// sharp on bin 3k). Each frame where a key's note output stands above a floor gets that key's pitch: the
// contour's strongest bin within two semitones of the key's (nearer bins weighed more, so that a
// neighbouring note does not pull it), placed between bins by the centroid of the five around it. A note's
// bend is that pitch's deviation from its key over its frames, gaps filled from the frames beside them,
// smoothed by a median of 5 frames and a mean of 3; a note whose bend stays within 10 cents (away from its
// first and last 6 frames, where attacks and releases waver) has none.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/network/NetworkFrames.h"

class TNetworkBendTracker {
public:
  // Frames first .. first + count - 1, after those handed over before (note: 88 values a frame, contour
  // 264).
  void Push(int first, int count, const float* note, const float* contour);
  // The bend of a note of `frames` frames from `start` at network key `key` (0..87), in cents: one point
  // a frame from the note's first frame; empty when it stays within 10 cents or no frame holds a pitch.
  std::vector<int16_t> BendOf(int start, int frames, int key) const;

  // The deviation from key `key` in cents of one frame's contour, or NaN when it holds no pitch near it.
  static double DeviationOf(const float* contour, int key);

private:
  struct TCell {
    int frame;
    float cents;
  };
  std::vector<TCell> keys_[kNetworkKeys];  // per key, in frame order
};
