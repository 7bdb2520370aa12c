/*
 * Holds the 84 gains, reports each real change to the listeners, and turns mouse positions on the
 * bar picture and the keyboard picture into bands and gains. Each press must go through MouseDown
 * before its MouseMove calls. The tick count, advanced by Tick, decides whether a move belongs to
 * the same drag and so whether the bands it skipped are filled in.
 */
#include "appmodel/EqualizerModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/NoteNames.h"
#include "recognition/SemitoneFrequency.h"

namespace eq {

namespace {

// Key ranges within an octave of 96 picture units: the upper part of the keyboard (black and white
// keys) and the lower part (white keys only; the black keys' ranges are empty there).
const int kUpperFrom[12] = {1, 8, 16, 24, 33, 41, 48, 56, 64, 72, 80, 88};
const int kUpperTo[12] = {7, 15, 23, 32, 38, 47, 55, 63, 71, 79, 87, 94};
const int kLowerFrom[12] = {1, 1, 14, 1, 28, 41, 1, 54, 1, 69, 1, 84};
const int kLowerTo[12] = {11, 0, 25, 0, 38, 51, 0, 66, 0, 81, 0, 94};
const int kMarkerX[12] = {6, 12, 20, 28, 33, 46, 52, 60, 68, 75, 84, 89};
const int kMarkerY[12] = {32, 14, 32, 14, 32, 32, 14, 32, 14, 32, 14, 32};

}  // namespace

const char* NoteName(int band) { return NoteNameInOctave(band); }

// Example: gains 300 and 700 both give entry 300.
int ColorIndex(int gain) { return gain <= 500 ? std::max(gain, 0) : std::max(kMaxGain - gain, 0); }

// Integer arithmetic: gain 500 gives row 50, and gain 999 gives row 1.
int BarTop(int gain) { return 100 - gain * 100 / kMaxGain; }

int SmallBarTop(int gain) { return 50 - gain * 50 / kMaxGain; }

std::string FrequencyText(int band) {
  // The frequencies are held to two decimals; a five in the second rounds up, as the decimal figure reads
  // (523.25 Hz shows 523.3, where rounding the binary value would give 523.2).
  const long long hundredths = std::llround(SemitoneFrequency[band] * 100.0);
  // Example: 440.00 Hz is 44000 hundredths and 4400 tenths, so the text is 440.0.
  const long long tenths = (hundredths + 5) / 10;
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%lld", tenths / 10, tenths % 10);
  return text;
}

int PianoBandAt(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return -1;
  // The picture is scaled to 672 units, 96 per octave over 7 octaves; with w = 336 and x = 100, p
  // = 200 falls in octave 2 at unit 8.
  const int p = x * 672 / w;
  const int octave = p / 96;
  const int q = p % 96;
  // Rows in the top 22 of 40 horizontal slices use the upper ranges.
  const bool upper = y * 40 / h <= 21;
  const int* from = upper ? kUpperFrom : kLowerFrom;
  const int* to = upper ? kUpperTo : kLowerTo;
  int key = -1;
  // Where ranges overlap, the later key wins; a unit outside every range gives -1.
  for (int k = 0; k < 12; ++k)
    if (q >= from[k] && q <= to[k]) key = k;
  return key < 0 ? -1 : key + octave * 12;
}

MarkerPlace MarkerAt(int band, int w, int h) {
  const int k = band % 12;
  return {(kMarkerX[k] + band / 12 * 96 - 2) * w / 672, (kMarkerY[k] - 7) * h / 36};
}

// Every band starts at full gain.
TEqualizerModel::TEqualizerModel() { std::fill(std::begin(gains_), std::end(gains_), kMaxGain); }

void TEqualizerModel::Load(const int gains[kBands]) { std::copy(gains, gains + kBands, gains_); }

void TEqualizerModel::SetBand(int band, int gain) {
  // Out-of-range bands are ignored, and a gain that does not change is not reported.
  if (band < 0 || band >= kBands) return;
  gain = std::clamp(gain, 0, kMaxGain);
  if (gains_[band] == gain) return;
  gains_[band] = gain;
  // A listener may add or remove listeners while it is told: the list is walked over a copy.
  const std::vector<TEqualizerListener*> listeners = listeners_;
  for (TEqualizerListener* l : listeners) l->BandChanged(band, gain);
}

void TEqualizerModel::SetAll(int gain) {
  // Each band that actually changes is reported on its own, so listeners can receive up to 84
  // calls.
  for (int band = 0; band < kBands; ++band) SetBand(band, gain);
}

void TEqualizerModel::AddListener(TEqualizerListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void TEqualizerModel::RemoveListener(TEqualizerListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

std::vector<int> TEqualizerModel::MouseDown(int x, int y, int w, int h, int& shown) {
  // Moves the last drag tick far into the past, so a press never joins the line of a previous
  // drag.
  lastDragTick_ = ticks_ - 100;
  return MouseMove(x, y, true, w, h, shown);
}

std::vector<int> TEqualizerModel::MouseMove(int x, int y, bool leftHeld, int w, int h, int& shown) {
  std::vector<int> changed;
  if (leftHeld && w > 0 && h > 0) {
    // y is clamped to the picture and x to c, but a point outside the picture's width changes a
    // band only through the drag line.
    y = std::clamp(y, 0, h - 1);
    const int c = std::min(std::max(x, 0), w - 1);
    // A move within 2 ticks of the previous one that crosses at least one band width draws a
    // straight line from the previous point, setting every band in between.
    if (ticks_ - lastDragTick_ <= 2 && (lastX_ - c) * kBands / w != 0) {
      const int b0 = lastX_ * kBands / w;
      const int b1 = c * kBands / w;
      const int f = b0 == b1 ? 1 : b1 - b0;
      for (int k = std::min(b0, b1); k <= std::max(b0, b1); ++k) {
        // The row is interpolated linearly from the previous y to the current y across the bands.
        const int row = lastY_ + (k - b0) * (y - lastY_) / f;
        // Gains come in steps of 10: with h = 101, y = 50 gives 1000 - 500 = 500, y = 0 gives
        // 1000, and y = 100 gives 0.
        SetBand(k, kMaxGain - row * kBarHeight / h * 10);
        changed.push_back(k);
      }
    } else if (x >= 0 && x < w) {
      const int band = c * kBands / w;
      SetBand(band, kMaxGain - y * kBarHeight / h * 10);
      changed.push_back(band);
    }
    lastDragTick_ = ticks_;
    // The labels show the band under the clamped pointer.
    shown = c * kBands / w;
    x = c;
  }
  // The last point is stored on every call, held or not, and the next drag segment starts from it.
  lastX_ = x;
  lastY_ = y;
  return changed;
}

bool TEqualizerModel::ToggleCurrent() {
  if (current_ < 0 || current_ >= kBands) return false;
  SetBand(current_, gains_[current_] == kMaxGain ? 0 : kMaxGain);
  return true;
}

}  // namespace eq
