// The frame of every audio-to-GS analysis: the row grid, the progress counters and the cancel hook.
//
// Row i of an analysis begins at sample trunc(from + i * step). Methods that run the sound through filters
// feed row i with the samples from the start of row i up to, not including, the start of row i + 1 and take
// the levels after the last of them, so a row's levels describe the sound at its end; the FFT method reads a
// fixed block from the row's first sample on.
#pragma once

#include <atomic>
#include <vector>

#include "recognition/AnalysisSamples.h"

// The values of apPitchMethod.
enum TPitchMethod : int {
  pmFFT = 1,              // an FFT per octave
  pmSensors = 2,          // the resonator bank
  pmImprovedSensors = 3,  // the resonator note detector run offline
  pmNone = 4,             // computes nothing
  pmCorrelators = 5,      // the correlation detector and the resonator bank
  pmNetwork = 6,          // the note network (basic-pitch)
};

// Progress of the running analysis, read by the progress dialog every 50 ms while the worker writes it.
extern std::atomic<int> AnalysisProgressTotal;
extern std::atomic<int> AnalysisProgressCount;

// Called at every progress tick; the recognition driver points it at the long task's cancel check, which
// throws to cancel. Null until then.
using TAnalysisCancelHook = void (*)();
extern std::atomic<TAnalysisCancelHook> AnalysisCancelHook;

// Calls AnalysisCancelHook when it is set.
void CallCancelHook();

// The row grid of one analysis.
struct TAnalysisGrid {
  int from = 0;         // first sample of the selection
  int to = 0;           // end of the selection (exclusive)
  double step = 0.0;    // samples between row starts
  int rows = 0;         // trunc((to - from) / step + 0.5)
  int rowsPerTick = 1;  // rows per second of audio: a progress tick every this many rows

  // trunc(from + row * step): the first sample of a row. No sample lies at 2^31 - 1 or beyond (the longest
  // audio has that many), so a row start past it is held there: the rows of the longest audio end at its
  // end, where half a step of rounding would otherwise carry the last one beyond what an int holds.
  int RowStart(int row) const {
    const double start = from + row * step;
    if (!(start < 2147483647.0)) return start >= 0 ? 2147483647 : 0;  // past the end, or no number at all
    return start > -2147483648.0 ? static_cast<int>(start) : -2147483647 - 1;
  }
};

// The step of a time tick in milliseconds: timeTick * 22050 * 0.001 samples (10 ms give 220.5).
double AnalysisStep(int timeTick);

// The grid of `rows` rows of `step` samples from `from` on (to := the start of the row after the last).
TAnalysisGrid MakeRowGrid(int from, double step, int rows);

// Lays the grid for a selection of audio of the given length; to = -1 means the end of the audio. Returns
// false when the selection is refused: fewer than one row, from < 0, from > length or to > length. The
// grid's step is set either way.
bool MakeAnalysisGrid(int timeTick, int from, int to, int length, TAnalysisGrid& grid);

// Count := 0; total := trunc(1.1 * (seconds + 1)) for the grid's length in seconds.
void StartAnalysisProgress(const TAnalysisGrid& grid);

// After a row is written: every rowsPerTick rows (row 0 included) the count rises by one and the cancel
// hook runs.
inline void TickAnalysisProgress(const TAnalysisGrid& grid, int row) {
  if (row % grid.rowsPerTick == 0) {
    AnalysisProgressCount.fetch_add(1, std::memory_order_relaxed);
    CallCancelHook();
  }
}

// Hands out blocks of consecutive samples whose first sample never moves back, reading each sample from the
// source once: rows that overlap (the FFT method reads 16384 samples every 220) share what is held.
class TBlockReader {
public:
  TBlockReader(IAnalysisSamples& samples, int blockSize);
  // The samples first .. first + blockSize - 1; first must not be below the previous call's. Valid until
  // the next call.
  const int* Block(int first) { return Block(first, blockSize_); }
  // The samples first .. first + count - 1, for count up to Capacity(); otherwise as above.
  const int* Block(int first, int count);
  // The most samples held at once: five blocks.
  int Capacity() const { return static_cast<int>(buffer_.size()); }

private:
  IAnalysisSamples& samples_;
  int blockSize_;
  std::vector<int> buffer_;
  int heldFirst_ = 0;  // sample index of buffer_[0]
  int heldCount_ = 0;
};

// Reads the samples of a grid's rows in order, for the methods that feed filters sample by sample.
class TRowSampleReader {
public:
  TRowSampleReader(IAnalysisSamples& samples, const TAnalysisGrid& grid) : samples_(samples), grid_(grid) {}
  // The samples of row i: from its start up to the start of row i + 1. The span stays valid until the next
  // call.
  const std::vector<int>& Row(int row);

private:
  IAnalysisSamples& samples_;
  const TAnalysisGrid& grid_;
  std::vector<int> buffer_;
};
