// Where the synthesis filters put their 16-bit samples: one write cursor per channel into a block of
// interleaved sample frames. Appending to a channel stores at its cursor and moves it on by the channel
// count, so two channels come out interleaved, the first channel first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class OutputBuffer {
public:
  // Channel 0 starts at `start`, channel 1 (when there are two) at start + 1; capacity is in samples.
  void Reset(int16_t* start, unsigned channels, size_t capacity) {
    channels_ = channels;
    cursor_[0] = start;
    cursor_[1] = start + 1;
    end_ = start + capacity;
  }
  unsigned Channels() const { return channels_; }
  // Samples beyond the capacity are dropped: damaged streams cannot write past the block.
  void Append(unsigned channel, int16_t sample) {
    int16_t*& cursor = cursor_[channel];
    if (cursor < end_) {
      *cursor = sample;
      cursor += channels_;
    }
  }

  // Appends n samples to one channel; as many as fit.
  void AppendRun(unsigned channel, const int16_t* samples, unsigned n) {
    int16_t*& cursor = cursor_[channel];
    const size_t room = cursor < end_ ? (size_t(end_ - cursor) + channels_ - 1) / channels_ : 0;
    const unsigned count = n < room ? n : unsigned(room);
    for (unsigned i = 0; i < count; ++i) cursor[size_t(i) * channels_] = samples[i];
    cursor += size_t(count) * channels_;
  }

  // Appends n samples to each of two channels that stand side by side (every run so far went to both):
  // the same samples as AppendRun(0, first, n) and AppendRun(1, second, n), interleaved eight at a time.
  void AppendPairs(const int16_t* first, const int16_t* second, unsigned n) {
    int16_t* const cursor = cursor_[0];
    if (channels_ != 2 || cursor_[1] != cursor + 1 || n % 8 != 0 || cursor > end_ || size_t(end_ - cursor) < 2 * size_t(n)) {
      AppendRun(0, first, n);
      AppendRun(1, second, n);
      return;
    }
    typedef int16_t S8 __attribute__((vector_size(16)));
    for (unsigned i = 0; i < n; i += 8) {
      S8 a, b;
      std::memcpy(&a, first + i, sizeof a);
      std::memcpy(&b, second + i, sizeof b);
      const S8 low = __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
      const S8 high = __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
      std::memcpy(cursor + 2 * i, &low, sizeof low);
      std::memcpy(cursor + 2 * i + 8, &high, sizeof high);
    }
    cursor_[0] += 2 * size_t(n);
    cursor_[1] += 2 * size_t(n);
  }

private:
  unsigned channels_ = 1;
  int16_t* cursor_[2] = {nullptr, nullptr};
  int16_t* end_ = nullptr;
};
