#include "recognition/VoiceAssignment.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "recognition/SemitoneFrequency.h"

namespace {

struct TVoiceSlot {
  int note = -1;
  int voice = 0;  // 0: free
  int highest = 0;
};

}  // namespace

std::vector<int> AssignVoiceNumbers(const std::vector<TVoiceNote>& notes, int minLength) {
  std::vector<int> highest(notes.size(), 0);
  // One slot per band would do if notes never overlapped on a band; dense or noisy input and notes that
  // overlap on one band after truncation can sound more at once, so the slots grow instead of overflowing.
  std::vector<TVoiceSlot> slots(kBandCount);
  size_t count = 0;  // slots in use: every occupied slot lies below it
  std::vector<int> finished;
  for (size_t n = 0; n < notes.size(); ++n) {
    const TVoiceNote& note = notes[n];
    if (note.end < static_cast<int64_t>(note.start) + minLength) continue;  // 64 bits: starts reach INT_MAX
    finished.clear();
    bool anyOccupied = false;
    for (size_t j = 0; j < count; ++j) {
      TVoiceSlot& slot = slots[j];
      if (slot.voice == 0) continue;
      if (notes[slot.note].end <= note.start) {
        finished.push_back(slot.voice);
        highest[slot.note] = slot.highest;
        slot = TVoiceSlot{};
      } else {
        anyOccupied = true;
      }
    }
    if (anyOccupied) {
      while (slots[count - 1].voice == 0) --count;
    }
    int voice = 1;
    for (size_t j = 0; j < count; ++j) {
      TVoiceSlot& slot = slots[j];
      if (slot.voice == 0) continue;
      const int before = slot.voice;
      for (int f : finished) {
        if (f <= before) --slot.voice;
      }
      if (notes[slot.note].volume < note.volume) {
        ++slot.voice;
        slot.highest = std::max(slot.highest, slot.voice);
      } else {
        ++voice;
      }
    }
    size_t free = 0;
    while (free < count && slots[free].voice != 0) ++free;
    if (free == slots.size()) slots.emplace_back();
    if (free == count) ++count;
    slots[free] = TVoiceSlot{static_cast<int>(n), voice, voice};
  }
  for (size_t j = 0; j < count; ++j) {
    if (slots[j].voice != 0) highest[slots[j].note] = slots[j].highest;
  }
  return highest;
}
