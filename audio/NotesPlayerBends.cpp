// The note player's pitch bends: channels chosen as a written MIDI file chooses them (core/MidiBends.h),
// the bend range set once on each channel, each bending note's points sent as their times come. Runs under
// the player's lock, as the rest of its event walk.
#include <algorithm>
#include <cstdlib>

#include "audio/MidiOutTable.h"
#include "audio/NotesPlayer.h"
#include "core/MidiBends.h"

namespace {

// Channels count from 1 here. A note written on channel 10 keeps it whatever sounds there, and the
// search for another channel never picks 10.
constexpr uint8_t kDrums = 10;
constexpr int kLeastStep = 41;  // a cent: smaller moves are not sent

// Packs a short MIDI message into one word with the status in the low byte: Message(0xE0, 0, 64)
// gives 0x004000E0.
uint32_t Message(uint32_t status, uint32_t data1, uint32_t data2) { return status | (data1 << 8) | (data2 << 16); }

bool Bends(const TNote& note) { return note.bend && !note.bend->cents.empty() && note.bend->step > 0; }

}  // namespace

bool TNotesPlayer::HoldsBends() const {
  if (!notes_) return false;
  return std::any_of(notes_->notes.begin(), notes_->notes.end(), [](const TNote* n) { return Bends(*n); });
}

void TNotesPlayer::ClearBends() {
  sentOn_.clear();
  bending_.clear();
  std::fill(std::begin(channelBend_), std::end(channelBend_), kBendCentre);
  std::fill(std::begin(ranged_), std::end(ranged_), false);
}

uint8_t TNotesPlayer::StartOnChannel(TNote& note) {
  const bool bends = Bends(note);
  // A channel fits when no note sounding on it bends and, for a bending note, when nothing sounds
  // on it at all, so every bend has its channel to itself.
  auto fits = [&](uint8_t c) {
    for (const auto& [other, on] : sentOn_) {
      if (on != c) continue;
      if (bends || Bends(*other)) return false;
    }
    return true;
  };
  uint8_t channel = note.channel;
  // The written channel is kept when it fits or is 10; otherwise the lowest fitting channel wins,
  // and when none fits the note stays on its written channel.
  if (channel != kDrums && !fits(channel)) {
    for (uint8_t c = 1; c <= 16; ++c) {
      if (c != kDrums && fits(c)) {
        channel = c;
        break;
      }
    }
  }
  const uint32_t status = channel - 1u;
  if (!ranged_[status]) {
    ranged_[status] = true;
    // Sent once per channel until ClearBends: registered parameter 0 (bend range) gets 2 semitones
    // and 0 cents, then parameter 127/127 is selected so later data-entry messages change nothing.
    for (const auto& [controller, value] : {std::pair<uint32_t, uint32_t>{101, 0}, {100, 0}, {6, 2}, {38, 0}, {101, 127}, {100, 127}})
      SendMidiOutMessage(slot_, Message(0xB0 + status, controller, value));
  }
  // A plain note gets the centre so it does not sound bent by an earlier note on that channel;
  // channelBend_ keeps what each channel last got, so an equal value is not sent again.
  const uint16_t first = bends ? BendValueOfCents(note.bend->CentsAt(0)) : kBendCentre;
  if (first != channelBend_[status]) {
    channelBend_[status] = first;
    // The 14-bit value goes low 7 bits first: 8192 becomes 0x00, 0x40.
    SendMidiOutMessage(slot_, Message(0xE0 + status, first & 0x7Fu, first >> 7));
  }
  sentOn_.emplace_back(&note, channel);
  // Point 0 is already sent, but SendBendsUpTo finds it equal to the channel's value and moves
  // past it.
  if (bends) bending_.push_back({&note, channel, 0});
  return channel;
}

uint8_t TNotesPlayer::EndOnChannel(const TNote& note) {
  std::erase_if(bending_, [&](const TBending& b) { return b.note == &note; });
  const auto it = std::find_if(sentOn_.begin(), sentOn_.end(), [&](const auto& s) { return s.first == &note; });
  // Returning the channel the note-on used sends the note-off to the same one; a note with no
  // record gets its written channel.
  if (it == sentOn_.end()) return note.channel;
  const uint8_t channel = it->second;
  sentOn_.erase(it);
  return channel;
}

int64_t TNotesPlayer::NextBendUnits() const {
  int64_t next = -1;
  for (const TBending& b : bending_) {
    const TNoteBend& bend = *b.note->bend;
    if (b.next >= bend.cents.size()) continue;
    const double at = bend.TimeOf(b.next);
    if (at >= b.note->Length()) continue;
    // The point's time is truncated toward zero before the note's start is added, and a negative
    // offset counts as 0.
    const int64_t units = std::max<int64_t>(0, b.note->StartTime() + static_cast<int64_t>(std::max(0.0, at)));
    if (next < 0 || units < next) next = units;
  }
  return next;
}

void TNotesPlayer::SendBendsUpTo(int64_t units) {
  for (TBending& b : bending_) {
    const TNoteBend& bend = *b.note->bend;
    const uint32_t status = b.channel - 1u;
    uint16_t value = channelBend_[status];
    bool moved = false;
    for (; b.next < bend.cents.size(); ++b.next) {
      const double at = bend.TimeOf(b.next);
      if (at >= b.note->Length()) {
        // Marking the note done keeps NextBendUnits and later calls from looking at its remaining
        // points.
        b.next = bend.cents.size();
        break;
      }
      if (b.note->StartTime() + static_cast<int64_t>(std::max(0.0, at)) > units) break;
      const uint16_t point = BendValueOfCents(bend.cents[b.next]);
      // Each point is measured against the value last kept, not the point before it: from 8192,
      // points 8200 and 8240 skip the first (8 steps) and keep the second (48).
      if (std::abs(static_cast<int>(point) - static_cast<int>(value)) >= kLeastStep) {
        value = point;
        moved = true;
      }
    }
    // Of the points due at once, the last that moved is sent.
    if (moved && value != channelBend_[status]) {
      channelBend_[status] = value;
      SendMidiOutMessage(slot_, Message(0xE0 + status, value & 0x7Fu, value >> 7));
    }
  }
}
