// The harmonic filter of the resonator note detector: explains the band powers as fundamentals, each
// with a harmonic template at 12, 19 and 24 semitones above it, and keeps the fundamentals' share.
//
// A bound caps each band by what its harmonics allow; the fit is a non-negative least-squares solution by
// Gauss-Seidel sweeps, each fundamental kept between 0 and its bound.
#pragma once

#include <vector>

class THarmonicFilter {
public:
  static constexpr int kSweeps = 10;
  // Frames a run takes at once.
  static constexpr int kBatch = 4;

  explicit THarmonicFilter(int bands);

  // Weights of the fundamental and of the 12th, 19th and 24th semitone (defaults 1000, 750, 500, 250).
  // w0 counts as at least 1 and the others as at least 0.
  void SetWeights(int w0, int w12, int w19, int w24);

  // power[i] and amplitude[i] = sqrt(power[i]) of every band in; the fundamentals' powers out.
  void Run(const float* power, const float* amplitude, float* levels);
  // The same for 1 to kBatch frames at once, each alone as above; several take little more time than one.
  void Run(int frames, const float* const* power, const float* const* amplitude, float* const* levels);

  // Per band, the bound of the last run's last frame (the fundamental's largest possible power).
  const float* Bound() const { return bound_.data(); }

private:
  void Bounds(const float* power, const float* amplitude, float* bound) const;
  template <int Frames>
  void Sweeps();

  int bands_;
  float keep_[3] = {};  // 1 - w_h / w0 for h = 12, 19, 24
  std::vector<float> bound_;
  // Per band: the template weight of each present harmonic (fundamental first) over the band's
  // denominator, applied to the bound of band + offset.
  std::vector<int> targetStart_;
  std::vector<int> targetBand_;
  std::vector<float> targetCoefficient_;
  // Per band: the overlapping fundamentals and their weights over the band's denominator.
  std::vector<int> neighbourStart_;
  std::vector<int> neighbourBand_;
  std::vector<float> neighbourCoefficient_;
  // The neighbours' coefficients by offset (-24, -19, -12, -7, -5, 5, 7, 12, 19, 24), [offset][band] with
  // `stride_` bands to a row, 0 where absent; per frame of a batch, the levels with 24 zeros either side,
  // targets and bounds padded with zeros to the stride.
  int stride_ = 0;
  std::vector<float> overlapCoefficient_;
  std::vector<float> padded_, paddedTarget_, paddedBound_;
};
