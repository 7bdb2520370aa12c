// The onset strength of a recording over time: how much louder each frame is than the one before, summed
// over frequency on a logarithmic scale (spectral flux), about 86 frames a second.
#pragma once

#include <cstddef>
#include <vector>

struct OnsetEnvelope {
  double framesPerSecond = 0;
  double firstFrameSeconds = 0;  // the time of frame 0; frame k lies k / framesPerSecond later
  std::vector<float> strength;   // the whole band's flux, its slow level taken away, never below 0
  std::vector<float> low;        // the flux below about 200 Hz (bass notes and kick drums), as it came
  // Coarse log band levels of each frame (kBands a frame), for the changes of harmony at bar lines.
  static constexpr int kBands = 12;
  std::vector<float> bands;

  double SecondsOf(double frame) const { return firstFrameSeconds + frame / framesPerSecond; }
  double FrameOf(double seconds) const { return (seconds - firstFrameSeconds) * framesPerSecond; }
};

// The envelope of samples handed over a block at a time: only the samples taken down are kept (a tenth of
// the memory of the samples as floats), until Finish makes the envelope.
class OnsetEnvelopeMaker {
public:
  explicit OnsetEnvelopeMaker(double sampleRate);
  void Add(const float* samples, size_t count);
  OnsetEnvelope Finish();

private:
  size_t factor_;
  double rate_;
  float partialSum_ = 0;
  size_t partialCount_ = 0;
  std::vector<float> signal_;
};

// The envelope of `count` samples (any scale) at `sampleRate` samples a second (8,000 or more). The samples
// are taken down to about 5,512 a second by averaging, then cut into frames of 128 taken 64 apart.
OnsetEnvelope MakeOnsetEnvelope(const float* samples, size_t count, double sampleRate);
