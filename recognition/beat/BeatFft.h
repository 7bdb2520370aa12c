// The power spectrum of short real frames, for the onset strength: a radix-2 transform of half the
// frame's length over the frame's even and odd samples as one complex sequence, then split into the real
// frame's bins. Real and imaginary parts lie in arrays of their own, so that the butterflies vectorise.
#pragma once

#include <cstddef>
#include <vector>

class BeatFft {
public:
  // `size`: a power of two, 8 or more.
  explicit BeatFft(size_t size);
  size_t Size() const { return size_; }
  // power[k] = |X[k]|^2 for k = 0..size/2 of the real frame (size samples).
  void Power(const float* frame, float* power);

private:
  size_t size_, half_;
  std::vector<size_t> reversed_;          // bit reversal of the half-length transform
  std::vector<float> twiddleRe_, twiddleIm_;  // each pass's factors one after another: e^(-2 pi i j / length)
  std::vector<float> splitRe_, splitIm_;      // e^(-2 pi i k / size), k <= half
  std::vector<float> re_, im_;
};
