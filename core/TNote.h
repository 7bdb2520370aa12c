// A note of a note document: its span in samples, key, volume, program, track, channel and flag word, and
// its start and end events through which the document's time indexes keep it in time order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/NoteBend.h"
#include "core/TIndexedArray.h"

class TNote;
class TNotes;

// The bits of a note's flag word.
enum TNoteFlag : uint32_t {
  nfAudible = 0x80000000u,      // the note sounds; every new note has it, muting clears it
  nfReserved = 0x40000000u,     // carried and stored, read by nothing else
  nfPlaying = 0x20000000u,      // set by playback while the note sounds; never stored
  nfExcluded = 0x10000000u,     // set only by loading a stored note
  nfProvisional = 0x08000000u,  // a found note not yet confirmed by the polyphony limit
};

// Playback and MIDI export take only audible notes that are neither provisional nor excluded.
inline bool IsPlayableFlags(uint32_t flags) {
  return (flags & nfAudible) && !(flags & (nfProvisional | nfExcluded));
}

// MIDI velocity of a note volume (GS level units): 0 below -2772, 120 at 0. Not limited to 127.
inline int VolumeToVelocity(int32_t volume) {
  if (volume < -2772) return 0;
  return static_cast<int>((static_cast<int64_t>(volume) * 30 + 30) / 693 + 120);
}
// The volume of a MIDI velocity.
inline int32_t VelocityToVolume(int velocity) { return (velocity * 693 - 83160) / 30; }

class TNoteFlags {
public:
  virtual ~TNoteFlags() = default;
  // A word carried with the note and interpreted by nothing.
  uint32_t user = 0;
  // TNoteFlag bits. Atomic because playback sets and clears nfPlaying from its timer thread while the
  // document's own thread may read or toggle other bits.
  std::atomic<uint32_t> flags{nfAudible};
};

class TNoteEvent {
public:
  enum : uint8_t { kEnd = 0, kStart = 1 };

  // Kind and time side by side, so that an event takes 16 bytes.
  uint8_t kind = kStart;
  int32_t time = 0;
  TNote* note = nullptr;

  // Event order: by time; at equal times an end before a start; then by the address of the note.
  static int32_t SortTime(const TNoteEvent& e) { return e.time; }
  static int Compare(const TNoteEvent& a, const TNoteEvent& b) {
    if (a.time != b.time) return a.time < b.time ? -1 : 1;
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.note == b.note) return 0;
    return std::less<const TNote*>()(a.note, b.note) ? -1 : 1;
  }
};

class TNote : public TNoteFlags {
public:
  TNotes* owner = nullptr;
  TNoteEvent start;  // its time is the note's start
  TNoteEvent end;    // its time is the note's end, exclusive
  uint8_t key = 0;   // MIDI note minus 24, modulo 256 (0..83 are the bands C1..B7)
  int32_t volume = 0;
  int8_t program = 0;  // negative: no program change for the note
  uint8_t track = 1;
  uint8_t channel = 1;
  // The pitch's deviation from the key while the note sounds (null: none). Not part of the stored record;
  // copies and Assign take it, Equals does not compare it.
  TNoteBendPtr bend;

  TNote() {
    start.kind = TNoteEvent::kStart;
    end.kind = TNoteEvent::kEnd;
    start.note = end.note = this;
  }
  TNote(const TNote&) = delete;
  TNote& operator=(const TNote&) = delete;

  int32_t StartTime() const { return start.time; }
  int32_t EndTime() const { return end.time; }
  int32_t Length() const { return end.time - start.time; }
  bool IsPlayable() const { return IsPlayableFlags(flags.load(std::memory_order_relaxed)); }

  // Stores the fields and points both events at the note; touches no index.
  void Init(TNotes* owner, int32_t start, int32_t end, uint8_t key, int32_t volume, int8_t program,
            uint8_t track, uint8_t channel);
  // Start, end, key, volume, program, track, channel and flags equal (owner and user not compared).
  bool Equals(const TNote& other) const;

  // The operations below change the note's times or document and keep every index of the document in
  // step. The note must lie in its owner's indexes.

  // Shifts start and end by the same amount.
  void Move(int32_t newStart);
  // New start, limited to end - 1.
  void SetStart(int32_t t);
  // New end, raised to start + 1.
  void SetEnd(int32_t t);
  void SetLength(int32_t length);
  // Takes the note out of its document and puts the same object into the target.
  void MoveTo(TNotes& target);
  // Takes the source's times, key, volume, program, track, channel, flags and bend (not user).
  void Assign(const TNote& source);

  // Note order: by start, then by address.
  static int32_t SortTime(const TNote& n) { return n.start.time; }
  static int Compare(const TNote& a, const TNote& b) {
    if (a.start.time != b.start.time) return a.start.time < b.start.time ? -1 : 1;
    if (&a == &b) return 0;
    return std::less<const TNote*>()(&a, &b) ? -1 : 1;
  }
};
