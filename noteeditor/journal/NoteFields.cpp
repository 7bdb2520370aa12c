#include "noteeditor/journal/NoteFields.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/TNotes.h"

namespace {

constexpr double kRate = 22050.0;

// trunc(v) held within [lo, hi]; not-a-number counts as 0.
int64_t TruncWithin(double v, int64_t lo, int64_t hi) {
  if (std::isnan(v)) v = 0;
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(std::trunc(v));
}

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

}  // namespace

bool SameNote(const TNote& a, const TNote& b) {
  return a.StartTime() == b.StartTime() && a.EndTime() == b.EndTime() && a.key == b.key &&
         a.volume == b.volume && a.program == b.program && a.track == b.track && a.channel == b.channel &&
         ((a.flags.load() ^ b.flags.load()) & ~nfPlaying) == 0;
}

void SetNoteSpan(TNote& note, int32_t start, int32_t end) {
  if (start < note.EndTime()) {
    note.SetStart(start);
    note.SetEnd(end);
  } else {
    note.SetEnd(end);
    note.SetStart(start);
  }
}

void RestoreNote(TNote& note, const TNote& from) {
  const int32_t start = from.StartTime(), end = from.EndTime(), volume = from.volume;
  const uint8_t key = from.key, track = from.track, channel = from.channel;
  const int8_t program = from.program;
  const uint32_t flags = from.flags.load() & ~nfPlaying;
  SetNoteSpan(note, start, end);
  note.owner->SetNoteKey(&note, key);
  note.volume = volume;
  note.program = program;
  note.track = track;
  note.channel = channel;
  uint32_t now = note.flags.load();
  while (!note.flags.compare_exchange_weak(now, flags | (now & nfPlaying))) {
  }
}

int VelocityCodeOfVolume(int32_t volume) { return VolumeToVelocity(volume) % 256; }

int32_t VolumeOfVelocityCode(int64_t code) {
  // |code| up to 2^40 keeps the product exact in 64 bits; beyond that the volume is long past the limits.
  code = std::clamp<int64_t>(code, -(int64_t{1} << 40), int64_t{1} << 40);
  int32_t volume = static_cast<int32_t>(std::clamp<int64_t>((code * 693 - 83160) / 30, kInt32Min, kInt32Max));
  // The quotient truncates toward zero, which below code 120 gives a volume that shows one code louder:
  // step down to the loudest volume that shows the code itself (some 23 volumes share a code).
  if (code >= 0 && code <= 255)
    for (int step = 0; step < 64 && VelocityCodeOfVolume(volume) > code; ++step) --volume;
  return volume;
}

TNoteDialogFields ReadNoteDialogFields(const TNote& note) {
  TNoteDialogFields f;
  f.time = note.StartTime() / kRate;
  f.keyIndex = note.key % 12;
  f.octave = note.key / 12;
  f.velocity = VelocityCodeOfVolume(note.volume);
  f.duration = (static_cast<int64_t>(note.EndTime()) - note.StartTime()) / kRate;
  f.channel = note.channel;
  f.track = note.track;
  f.program = note.program;
  return f;
}

void WriteNoteDialogFields(TNote& note, const TNoteDialogFields& f) {
  // Seconds and velocity codes do not convert back exactly (a start of 44109 samples shows as a time that
  // truncates to 44108, volume -462 shows as code 101, which is volume -440): a field left as the dialog
  // showed it leaves the note's value as it was.
  const TNoteDialogFields shown = ReadNoteDialogFields(note);
  if (f.time != shown.time) note.Move(static_cast<int32_t>(TruncWithin(f.time * kRate, kInt32Min, kInt32Max)));
  const int64_t key = TruncWithin(f.octave * 12 + std::clamp(f.keyIndex, 0, 11), 0, 255);
  note.owner->SetNoteKey(&note, static_cast<uint8_t>(key));
  const int64_t code = TruncWithin(f.velocity, kInt32Min, kInt32Max) % 256;
  if (code != static_cast<int64_t>(shown.velocity)) note.volume = VolumeOfVelocityCode(code);
  if (f.duration != shown.duration)
    note.SetLength(static_cast<int32_t>(TruncWithin(f.duration * kRate, kInt32Min, kInt32Max)));
  note.channel = static_cast<uint8_t>(TruncWithin(f.channel, 0, 255));
  note.track = static_cast<uint8_t>(TruncWithin(f.track, 0, 255));
  note.program = static_cast<int8_t>(std::clamp(f.program, -1, 127));
}
