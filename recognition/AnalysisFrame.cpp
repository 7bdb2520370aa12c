/*
 * Keeps the progress counters and cancel hook that the worker shares with the progress dialog, and
 * lays out row grids from a time tick or a row count. It also reads samples for the rows.
 * TRowSampleReader reads each row's span afresh. TBlockReader keeps a window of five blocks that
 * only slides forward.
 */
#include "recognition/AnalysisFrame.h"

#include <algorithm>
#include <cstdint>

#include "recognition/SemitoneFrequency.h"

std::atomic<int> AnalysisProgressTotal{0};
std::atomic<int> AnalysisProgressCount{0};
std::atomic<TAnalysisCancelHook> AnalysisCancelHook{nullptr};

void CallCancelHook() {
  if (TAnalysisCancelHook hook = AnalysisCancelHook.load(std::memory_order_acquire)) hook();
}

double AnalysisStep(int timeTick) { return timeTick * 22050 * 0.001; }

namespace {

// The rows per second in binary floating point can fall just below the decimal quotient (8 ms gives
// 124.99999...); the ticks follow the decimal value, 125.
int RowsPerTick(double step) { return std::max(1, static_cast<int>(AnalysisRate / step + 1e-9)); }

}  // namespace

TAnalysisGrid MakeRowGrid(int from, double step, int rows) {
  TAnalysisGrid grid;
  grid.from = from;
  grid.step = step;
  grid.rows = rows;
  // Ending at the start of the row after the last means rows 0 to rows - 1 together cover [from,
  // to).
  grid.to = grid.RowStart(rows);
  grid.rowsPerTick = RowsPerTick(step);
  return grid;
}

bool MakeAnalysisGrid(int timeTick, int from, int to, int length, TAnalysisGrid& grid) {
  if (to == -1) to = length;
  grid.from = from;
  grid.to = to;
  grid.step = AnalysisStep(timeTick);
  grid.rowsPerTick = RowsPerTick(grid.step);
  // Adding 0.5 rounds to the nearest row count. For example, 1000 samples at step 220.5 give 4.535
  // + 0.5, so 5 rows.
  const double rows = (static_cast<double>(to) - from) / grid.step + 0.5;
  // A negative or empty span is set to 0 before the cast.
  grid.rows = rows >= 1.0 ? static_cast<int>(rows) : 0;
  if (grid.rows < 1 || from < 0 || from > length || to > length) {
    grid.rows = 0;
    return false;
  }
  return true;
}

void StartAnalysisProgress(const TAnalysisGrid& grid) {
  AnalysisProgressCount.store(0, std::memory_order_relaxed);
  // The total is the grid's length in seconds plus one, with 10% to spare, so the count rarely
  // reaches it early.
  const double seconds = grid.rows / (AnalysisRate / grid.step);
  AnalysisProgressTotal.store(static_cast<int>(1.1 * (seconds + 1.0)), std::memory_order_relaxed);
}

const std::vector<int>& TRowSampleReader::Row(int row) {
  const int first = grid_.RowStart(row);
  const int end = grid_.RowStart(row + 1);
  // Rows differ in length when the step is fractional. At step 220.5 from 0, row 0 holds 220
  // samples and row 1 holds 221 (220 up to 441).
  buffer_.resize(static_cast<size_t>(end - first));
  samples_.ReadInto(buffer_.data(), first, end - first);
  return buffer_;
}

TBlockReader::TBlockReader(IAnalysisSamples& samples, int blockSize)
    : samples_(samples), blockSize_(blockSize), buffer_(static_cast<size_t>(blockSize) * 5) {}

const int* TBlockReader::Block(int first, int count) {
  const int capacity = static_cast<int>(buffer_.size());
  const int64_t keepFrom = static_cast<int64_t>(first) - heldFirst_;
  // With nothing held, or when first lies outside the held window, a full buffer is read starting
  // at first.
  if (heldCount_ == 0 || keepFrom < 0 || keepFrom >= heldCount_) {
    // Nothing held is of use: read afresh.
    heldFirst_ = first;
    heldCount_ = capacity;
    samples_.ReadInto(buffer_.data(), first, capacity);
  } else if (keepFrom + count > heldCount_) {
    // Keep the held tail from first on, then read up to a full buffer behind it.
    const int kept = heldCount_ - static_cast<int>(keepFrom);
    // The held part from first on moves to the front, and only the rest is read. For example, with
    // capacity 1000 holding 0..999, Block(800, 400) keeps 200 samples and reads 1000..1799 behind
    // them.
    std::copy(buffer_.begin() + keepFrom, buffer_.begin() + heldCount_, buffer_.begin());
    samples_.ReadInto(buffer_.data() + kept, first + kept, capacity - kept);
    heldFirst_ = first;
    heldCount_ = capacity;
  }
  // A request that lies wholly inside the held window reads nothing.
  return buffer_.data() + (first - heldFirst_);
}
