/*
 * Allocates and resets the detector's per-band output arrays: sounding flags and levels exist from
 * construction, zero-filled, while the lag and bend arrays are made zero-filled only when a
 * detector enables them.
 */
#include "recognition/INoteDetector.h"

#include <algorithm>

INoteDetector::INoteDetector(int sampleRate, int frameLength, int a4Index, int bandCount)
    : bandCount_(bandCount),
      sampleRate_(sampleRate),
      frameLength_(frameLength),
      a4Index_(a4Index),
      sounding_(new bool[bandCount]()),
      levels_(new float[bandCount]()) {}

INoteDetector::~INoteDetector() = default;

void INoteDetector::ClearOutputs() {
  std::fill_n(sounding_.get(), bandCount_, false);
  std::fill_n(levels_.get(), bandCount_, 0.0f);
}

// Resetting replaces any earlier arrays, so a second call also zeroes lags already written.
void INoteDetector::EnableLags() {
  onsetLags_.reset(new int64_t[bandCount_]());
  releaseLags_.reset(new int64_t[bandCount_]());
}

void INoteDetector::EnableEndedBends(bool on) {
  if (on) endedBends_.reset(new TNoteBendPtr[bandCount_]());
  else endedBends_.reset();
}

void INoteDetector::EnableSoundingBends(bool on) {
  if (on) soundingBends_.reset(new int16_t[bandCount_]());
  else soundingBends_.reset();
}
