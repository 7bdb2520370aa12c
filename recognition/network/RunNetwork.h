// Runs the note network over a whole signal of any length, window by window.
//
// The network hears windows of 43,844 samples (172 frames). A run lays windows 142 frames (36,352
// samples) apart, the first starting 15 frames (3,840 samples) before the signal, and keeps frames 15 to
// 156 of each: 15 frames at each edge of a window hear too little of their surroundings. Samples outside
// the signal are silence, so every window is whole and the first and last frames of a signal are made as
// in its middle; a signal shorter than one window gives its frames from one window. (The package that the
// network comes from lays its windows 141.27 frames apart and keeps 142, so its frames drift from their
// time by 0.73 frame a window; here frame k is always centred on sample k * 256.)
//
// Windows are independent: a run shares them among its workers, and every frame comes out the same,
// bit for bit, whatever the number of workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "recognition/network/NetworkFrames.h"

class TNetworkModel;

inline constexpr int kNetworkWindowSamples = 43844;  // the samples one window hears
inline constexpr int kNetworkWindowFrames = 172;     // the frames it makes
inline constexpr int kNetworkEdgeFrames = 15;        // the frames dropped at each edge of a window
inline constexpr int kNetworkKeptFrames = kNetworkWindowFrames - 2 * kNetworkEdgeFrames;  // 142
inline constexpr int kNetworkWindowHop = kNetworkKeptFrames * kNetworkFrameHop;           // 36,352 samples

// The frames of a signal of n samples: n / 256 + 1, none for n <= 0.
int NetworkFrameCount(long long samples);
// The windows a run over n samples takes: ceil(frames / 142).
int NetworkWindowCount(long long samples);

// Reads samples first .. first + count - 1 of the signal into out, scaled so that full scale is 1 (16-bit
// samples divided by 32768). The run asks only for samples inside the signal (first >= 0, first + count
// <= its length) and calls the reader from one thread at a time, so it need not be thread-safe. It may
// throw; the run then stops and the exception passes on.
using TNetworkSampleReader = std::function<void(float* out, long long first, int count)>;

// Receives frames in order, on the calling thread: frames first .. first + count - 1, row-major as in
// TNetworkFrames (contour is null when the run keeps no contour). The arrays are valid during the call.
// It may throw; the run then stops and the exception passes on.
using TNetworkFrameSink =
    std::function<void(int first, int count, const float* note, const float* onset, const float* contour)>;

struct TNetworkRunOptions {
  // Threads that run windows, the calling thread included; below 1 counts as 1. The results do not
  // depend on it.
  int workers = 1;
  // Whether the contour is made and delivered (264 of the 440 values of a frame; the notes need it only
  // for pitch bends). Note and onset do not depend on it.
  bool contour = true;
  // Called on the calling thread with the windows done and their total: once with 0 before the first
  // window, after every window, and at least every 50 ms while windows run. It may throw to cancel: the
  // run then stops every worker within a tenth of a second and the exception passes on.
  std::function<void(int done, int total)> progress;
  // When it becomes true, the run stops every worker within a tenth of a second and throws
  // TNetworkCancelled.
  const std::atomic<bool>* cancel = nullptr;
  // When set, how many of the workers take new windows, asked on the calling thread about every 10 ms and
  // after every window delivered: with the times the workers were switched out while they could run since
  // the last call, and the work done so far (in windows, counted by quarters). It returns the number to
  // keep working (1 to workers); a worker told to rest finishes its window first and starts no other until
  // called back. `startWorking` work at the start (0: all). The frames do not depend on it.
  std::function<int(long lostCores, double windowsDone)> steer;
  int startWorking = 0;
};

// What a run throws when its cancel flag was raised.
class TNetworkCancelled : public std::runtime_error {
public:
  TNetworkCancelled() : std::runtime_error("network run cancelled") {}
};

// The streaming form: frames reach the sink window by window, in order, as they are made. Memory: one
// window's work per worker and at most 2 * workers windows' frames waiting for their turn.
void RunNetwork(const TNetworkModel& model, long long samples, const TNetworkSampleReader& read,
                const TNetworkFrameSink& sink, const TNetworkRunOptions& options = {});

// Every frame of a signal at once (NetworkFrameCount(samples) frames).
TNetworkFrames RunNetwork(const TNetworkModel& model, long long samples, const TNetworkSampleReader& read,
                          const TNetworkRunOptions& options = {});
// The same for samples in memory: floats at full scale 1, or 16-bit samples.
TNetworkFrames RunNetwork(const TNetworkModel& model, const float* samples, long long count,
                          const TNetworkRunOptions& options = {});
TNetworkFrames RunNetwork(const TNetworkModel& model, const int16_t* samples, long long count,
                          const TNetworkRunOptions& options = {});
