// The note network heard as the sound arrives: the same layers as a window run, each computed once per
// frame as soon as its inputs are there, so that a frame's note and onset outputs come out a fixed number
// of samples after its centre.
//
// What differs from a run over a whole signal (RunNetwork.h), and why: a window run scales each window's
// decibels by the lowest and highest value of its own 172 frames (2 s, most of them after any frame), and
// its constant-Q front end hears each octave up to the window's edge. A stream cannot wait for either. Here
// the front end of frame k hears the samples up to its horizon (`lookahead` samples past its centre) as a
// window ending there hears them: silence beyond, and each lower octave made through its half-band filter
// with that silence. Its decibels are scaled by the lowest and highest value of frames k - 343 .. k and of
// the frames after it up to the horizon, each of those heard up to its own centre. With a look-ahead of
// 3 s or more every octave is whole. The frames are the same however the samples are handed over: nothing
// past a frame's horizon reaches it.
//
// Frame k (centred on sample k * 256, as in TNetworkFrames) comes out once sample
// k * 256 + OutputDelaySamples() has been pushed. Memory is a window's work space (about 9 MB) and the
// front end's last few seconds.
#pragma once

#include <functional>
#include <memory>

class TNetworkModel;

// Receives frames first .. first + count - 1 in order (note and onset 88 values a frame, contour 264 or
// null when not wanted). The arrays are valid during the call.
using TNetworkStreamSink =
    std::function<void(int first, int count, const float* note, const float* onset, const float* contour)>;

class TNetworkStream {
public:
  // The frames the layers look ahead beyond the front end's frame: the onset needs the harmonics of 10
  // frames later (3x3 after 7x3 after 7x7 after 5x5 after 3x39).
  static constexpr int kLayerFrames = 10;

  // lookahead: samples past a frame's centre that its front end hears (0 or more). The model must outlive
  // the stream.
  TNetworkStream(const TNetworkModel& model, long long lookahead, bool contour, TNetworkStreamSink sink);
  ~TNetworkStream();
  TNetworkStream(const TNetworkStream&) = delete;
  TNetworkStream& operator=(const TNetworkStream&) = delete;

  // Samples at full scale 1, after those pushed before; frames that become complete reach the sink.
  void Push(const float* samples, int count);
  // Silence after the signal until frames 0 .. frames - 1 have all come out.
  void Finish(int frames);

  long long SamplesPushed() const;
  int FramesOut() const;
  long long Lookahead() const;
  // Samples between a frame's centre and the last sample needed to make it.
  long long OutputDelaySamples() const;

private:
  struct TState;
  std::unique_ptr<TState> state_;
};
