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

  // Appends n samples to each of two channels from pairs (pcm[2i] to channel 0, pcm[2i + 1] to channel 1):
  // the same samples as AppendRun of each channel's samples, copied whole when the two channels stand side
  // by side.
  void AppendInterleaved(const int16_t* pairs, unsigned n) {
    int16_t* const cursor = cursor_[0];
    if (channels_ != 2 || cursor_[1] != cursor + 1 || cursor > end_ || size_t(end_ - cursor) < 2 * size_t(n)) {
      for (unsigned i = 0; i < n; ++i) {
        Append(0, pairs[2 * i]);
        Append(1, pairs[2 * i + 1]);
      }
      return;
    }
    std::memcpy(cursor, pairs, 2 * size_t(n) * sizeof(int16_t));
    cursor_[0] += 2 * size_t(n);
    cursor_[1] += 2 * size_t(n);
  }

private:
  unsigned channels_ = 1;
  int16_t* cursor_[2] = {nullptr, nullptr};
  int16_t* end_ = nullptr;
};
