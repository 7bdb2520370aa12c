// The resamplers of the correlation detector's channels, over blocks of working samples.
//
// A channel gives an output sample every `ratio` units of input, an input sample being kCorr1Unit units:
// the sum of each input sample times the units it shares with the output's span, divided by the ratio
// (truncated toward zero). With A(u) the input summed up to unit u, a span's sum is A at its end less A at
// its start; A at the end of a span that ends within input sample i is kCorr1Unit times the samples before
// i plus sample i times the units of it the span takes. A is kept modulo 2^32: a span's sum is at most
// 32768 times the ratio, within 32 bits, so the difference is exact and equals the sum the sample-by-sample
// accumulation gives. Which samples end a span depends on the ratio and the phase alone, so the boundaries
// of a block are computed eight samples at a time and packed in order; the quotients too (in double precision, which truncates
// exactly here).
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t kCorr1Unit = 16382;  // units of one input sample

// A block of working samples prepared once for every channel: the samples, and for each kCorr1Unit times
// the sum of all samples before it since the last Clear (modulo 2^32).
class TCorr1Block {
public:
  // capacity: the most samples a block holds.
  explicit TCorr1Block(int capacity);
  // The running sum restarts.
  void Clear() { sum_ = 0; }
  // The next n samples (n <= capacity), each within 16 bits.
  void Take(const int32_t* samples, int n);

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  const int32_t* Samples() const { return samples_.data(); }
  const uint32_t* Before() const { return before_.data(); }

private:
  int capacity_;
  std::vector<int32_t> samples_;  // padded to whole vectors
  std::vector<uint32_t> before_;
  int count_ = 0;
  uint32_t sum_ = 0;
};

class TCorr1Resampler {
public:
  // kCorr1Unit < ratio < 2 kCorr1Unit: an input sample ends at most one span. capacity as the block's.
  TCorr1Resampler(int32_t ratio, int capacity);
  // The first span starts with the next block.
  void Clear();
  // Writes the output samples whose spans end within the block to out (room for block.Count()); returns
  // how many.
  int Run(const TCorr1Block& block, int32_t* out);

  // Units of the open span taken so far.
  int32_t Phase() const { return phase_; }

private:
  int32_t ratio_;
  int32_t phase_ = 0;
  uint32_t start_ = 0;  // A at the start of the open span
  std::vector<uint32_t> spans_;  // A at the start of the open span, then at every end in the block
};
