/*
 * Converts cent deviations to 14-bit bend values, picks each note's channel so that a bend never
 * acts on another sounding note, and turns a note's bend curve into timed events. ChannelsForBends
 * walks the notes in start order and keeps, for each channel, the notes still sounding there.
 */
#include "core/MidiBends.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint8_t kDrumChannel = 10;

struct TSounding {
  uint32_t end;
  bool bends;
};

}  // namespace

uint16_t BendValueOfCents(double cents) {
  if (!std::isfinite(cents)) return kBendCentre;
  // 8192 units per 200 cents: 100 cents gives 12288 and -200 gives 0, while +200 gives 16384,
  // which is clamped to 16383.
  const double value = std::round(kBendCentre + cents / kBendRangeCents * kBendCentre);
  return static_cast<uint16_t>(std::clamp(value, 0.0, 16383.0));
}

std::vector<uint8_t> ChannelsForBends(const std::vector<TChannelNote>& notes) {
  // Indexed by channel 1..16, with slot 0 unused; each entry holds a sounding note's end tick and
  // whether it bends.
  std::array<std::vector<TSounding>, 17> sounding;
  std::vector<uint8_t> channels;
  channels.reserve(notes.size());
  for (const TChannelNote& n : notes) {
    // Drum and out-of-range channels pass through unchanged and are never recorded, so they block
    // no other note.
    if (n.channel == kDrumChannel || n.channel < 1 || n.channel > 16) {
      channels.push_back(n.channel);
      continue;
    }
    // A note that ended by this one's start (the file's ticks) no longer sounds.
    for (auto& list : sounding)
      std::erase_if(list, [&](const TSounding& s) { return s.end <= n.start; });
    auto fits = [&](int c) {
      if (n.bends) return sounding[c].empty();
      return std::none_of(sounding[c].begin(), sounding[c].end(), [](const TSounding& s) { return s.bends; });
    };
    int chosen = -1;
    if (fits(n.channel)) {
      chosen = n.channel;
    } else {
      for (int c = 1; c <= 16 && chosen < 0; ++c)
        if (c != kDrumChannel && fits(c)) chosen = c;
    }
    // A bending note falls back to the channel whose latest end is earliest; ties keep the lower
    // channel, because only a strictly smaller end replaces it.
    if (chosen < 0 && n.bends) {
      uint32_t soonest = UINT32_MAX;
      for (int c = 1; c <= 16; ++c) {
        if (c == kDrumChannel) continue;
        uint32_t last = 0;
        for (const TSounding& s : sounding[c]) last = std::max(last, s.end);
        if (last < soonest) {
          soonest = last;
          chosen = c;
        }
      }
    }
    if (chosen < 0) chosen = n.channel;
    sounding[chosen].push_back({n.end, n.bends});
    channels.push_back(static_cast<uint8_t>(chosen));
  }
  return channels;
}

std::vector<TBendEvent> BendEventsOf(const TNoteBend& bend, int32_t start, int32_t end, uint32_t startTick,
                                     uint32_t endTick, const std::function<uint32_t(int32_t)>& tickOf,
                                     int minStep) {
  std::vector<TBendEvent> events;
  events.push_back({startTick, BendValueOfCents(bend.CentsAt(0))});
  const double length = static_cast<double>(end) - start;
  for (size_t i = 0; i < bend.cents.size(); ++i) {
    const double at = bend.TimeOf(i);
    if (at <= 0) continue;
    // The first point at or past the note's length ends the loop, so later points are never looked
    // at.
    if (at >= length) break;
    const uint32_t tick = tickOf(static_cast<int32_t>(std::llround(start + at)));
    // Keeps ticks strictly increasing and before the note's end tick.
    if (tick <= events.back().tick || tick >= endTick) continue;
    const uint16_t value = BendValueOfCents(bend.cents[i]);
    // Compared with the last value written, not the previous point; the default of 41 units is
    // about one cent (8192 / 200 = 40.96 units a cent).
    if (std::abs(static_cast<int>(value) - static_cast<int>(events.back().value)) < minStep) continue;
    events.push_back({tick, value});
  }
  return events;
}
