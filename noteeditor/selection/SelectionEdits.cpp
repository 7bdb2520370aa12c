/*
 * Carries out selection edits by turning each into a per-note change of values for the journal's
 * ModifyNotes, DeleteNotes or CreateNotes. Modify shares the busy-or-empty check and calls Touch
 * only when the journal counts a change. Times are held within 0..INT32_MAX. ClampMove narrows one
 * window of offsets over all the notes before any of them moves, so every note shifts by the same
 * amount. Copies hold times relative to the earliest start, and both DuplicateSelected overloads
 * are a copy followed by a paste at a computed time.
 */
#include "noteeditor/selection/SelectionEdits.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "noteeditor/journal/NoteFields.h"

namespace {

constexpr int64_t kTimeMax = INT32_MAX;
// Highest key on the editor's rows; a key above it is treated as off the rows.
constexpr int kLastRow = kEditorRows - 1;

int32_t HeldTime(int64_t t) { return static_cast<int32_t>(std::clamp<int64_t>(t, 0, kTimeMax)); }

bool Usable(const TNoteEditing& editing, const std::vector<TNote*>& notes) { return !editing.IsBusy() && !notes.empty(); }

bool Modify(TNoteEditing& editing, const std::vector<TNote*>& notes, const std::function<void(TNoteValues&)>& change) {
  if (!Usable(editing, notes)) return false;
  // The journal reports how many notes changed; a change that alters nothing reports 0 and leaves
  // the document unmarked.
  if (editing.Journal().ModifyNotes(notes, change) == 0) return false;
  editing.Touch();
  return true;
}

}  // namespace

TMoveOffset ClampMove(const std::vector<TNote*>& notes, int64_t dt, int dk) {
  // The window starts unbounded and each note narrows it.
  int64_t dtLow = INT64_MIN, dtHigh = INT64_MAX;
  int dkLow = INT_MIN, dkHigh = INT_MAX;
  for (const TNote* note : notes) {
    // -start keeps each start at or after 0; kTimeMax - end keeps each end at or below the largest
    // time.
    dtLow = std::max<int64_t>(dtLow, -static_cast<int64_t>(note->StartTime()));
    dtHigh = std::min<int64_t>(dtHigh, kTimeMax - note->EndTime());
    // Notes on the rows are bounded by the rows; the others are bounded by MIDI 0..127 through
    // their MIDI key.
    if (note->key <= kLastRow) {
      dkLow = std::max(dkLow, -static_cast<int>(note->key));
      dkHigh = std::min(dkHigh, kLastRow - note->key);
    } else {
      const int midi = MidiKeyOf(note->key);
      dkLow = std::max(dkLow, -midi);
      dkHigh = std::min(dkHigh, 127 - midi);
    }
  }
  // With no notes the window is still unbounded, so the offset is zero.
  if (notes.empty()) return {};
  // A note off MIDI's range (a key 104..231, which no file gives) leaves no room: it stays where it is.
  TMoveOffset out;
  // The bounds are widened to include 0, so the clamp's low end never exceeds its high end and
  // standing still stays allowed. A note starting at 100 with dt -250 gives dtLow -100, so dt
  // becomes -100. A window left empty gives no move.
  out.dt = dtLow > dtHigh ? 0 : std::clamp(dt, std::min<int64_t>(dtLow, 0), std::max<int64_t>(dtHigh, 0));
  out.dk = dkLow > dkHigh ? 0 : std::clamp(dk, std::min(dkLow, 0), std::max(dkHigh, 0));
  return out;
}

bool DeleteSelected(TNoteEditing& editing, const std::vector<TNote*>& notes) {
  if (!Usable(editing, notes)) return false;
  if (editing.Journal().DeleteNotes(notes) == 0) return false;
  editing.Touch();
  return true;
}

bool ToggleMuteSelected(TNoteEditing& editing, const std::vector<TNote*>& notes) {
  // If any note sounds, all are muted; only when none sounds does every note get nfAudible back.
  const bool anySounding = std::any_of(notes.begin(), notes.end(), [](const TNote* n) { return (n->flags.load() & nfAudible) != 0; });
  return Modify(editing, notes, [anySounding](TNoteValues& v) {
    v.flags = anySounding ? (v.flags & ~nfAudible) : (v.flags | nfAudible);
  });
}

bool MoveSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, int64_t dt, int dk) {
  const TMoveOffset offset = ClampMove(notes, dt, dk);
  // When clamping leaves nothing to move, no undo step is made.
  if (offset.dt == 0 && offset.dk == 0) return false;
  return Modify(editing, notes, [offset](TNoteValues& v) {
    v.start = HeldTime(v.start + offset.dt);
    v.end = HeldTime(v.end + offset.dt);
    // Adding semitones in MIDI numbering serves keys both on and off the rows: key 0 (MIDI 24)
    // with dk 12 becomes MIDI 36, key 12.
    v.key = KeyOfMidi(MidiKeyOf(v.key) + offset.dk);
  });
}

bool ResizeSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, int64_t dStart, int64_t dEnd) {
  if (dStart == 0 && dEnd == 0) return false;
  return Modify(editing, notes, [dStart, dEnd](TNoteValues& v) {
    // The end is held first, at least one past the old start, and the start is then held below it.
    // With start 100, end 200 and dStart 150, the end stays 200 and the start becomes 199.
    const int64_t end = std::clamp<int64_t>(v.end + dEnd, static_cast<int64_t>(v.start) + 1, kTimeMax);
    const int64_t start = std::clamp<int64_t>(v.start + dStart, 0, end - 1);
    v.start = static_cast<int32_t>(start);
    v.end = static_cast<int32_t>(end);
  });
}

bool StretchSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, double ratio) {
  if (!std::isfinite(ratio) || notes.empty()) return false;
  // Outside 0.5..2 the ratio is pulled to the nearer limit; a NaN or infinity was refused above.
  ratio = std::clamp(ratio, 0.5, 2.0);
  int64_t origin = INT64_MAX;
  // The earliest start is the fixed point of the stretch.
  for (const TNote* note : notes) origin = std::min<int64_t>(origin, note->StartTime());
  auto scaled = [origin, ratio](int64_t t) {
    // With origin 1000 and ratio 2, time 1500 maps to 1000 + 1000 = 2000.
    return HeldTime(origin + std::llround(static_cast<double>(t - origin) * ratio));
  };
  return Modify(editing, notes, [&](TNoteValues& v) {
    v.start = scaled(v.start);
    // v.start already holds the scaled start here, so the end stays at least one sample after it
    // even when 0.5 would collapse a short note.
    v.end = std::max(scaled(v.end), static_cast<int32_t>(std::min<int64_t>(v.start + 1LL, kTimeMax)));
  });
}

bool ChangeAttributes(TNoteEditing& editing, const std::vector<TNote*>& notes, const TAttributeChange& change) {
  return Modify(editing, notes, [&change](TNoteValues& v) {
    if (change.velocity) {
      v.volume = VolumeOfVelocityCode(*change.velocity);
    } else if (change.velocityPercent && *change.velocityPercent != 100.0) {
      const double code = VelocityCodeOfVolume(v.volume) * *change.velocityPercent / 100.0;
      const int next = static_cast<int>(std::clamp(std::llround(code), 1LL, 127LL));
      // The volume is written only when the code changes, so a note whose scaled code rounds back
      // to its own keeps its exact volume.
      if (next != VelocityCodeOfVolume(v.volume)) v.volume = VolumeOfVelocityCode(next);
    }
    if (change.channel) v.channel = static_cast<uint8_t>(*change.channel);
    if (change.track) v.track = static_cast<uint8_t>(*change.track);
    if (change.program) v.program = static_cast<int8_t>(*change.program);
  });
}

std::vector<TNoteValues> CopyNotes(const std::vector<TNote*>& notes) {
  std::vector<TNoteValues> out;
  if (notes.empty()) return out;
  int32_t origin = INT32_MAX;
  // The earliest start becomes time 0 in the copy.
  for (const TNote* note : notes) origin = std::min(origin, note->StartTime());
  out.reserve(notes.size());
  for (const TNote* note : notes) {
    TNoteValues v = TNoteProcessor::ValuesOf(*note);
    v.start -= origin;
    v.end -= origin;
    out.push_back(v);
  }
  return out;
}

std::vector<TNote*> PasteNotes(TNoteEditing& editing, const std::vector<TNoteValues>& clip, int64_t at) {
  if (editing.IsBusy() || clip.empty()) return {};
  std::vector<TNoteValues> placed;
  placed.reserve(clip.size());
  for (TNoteValues v : clip) {
    // The length is taken before the start moves and is at least one sample.
    const int64_t length = std::max<int64_t>(static_cast<int64_t>(v.end) - v.start, 1);
    // A negative start in the clip is treated as 0, so nothing lands before `at`.
    v.start = HeldTime(at + std::max<int32_t>(v.start, 0));
    v.end = HeldTime(v.start + length);
    placed.push_back(v);
  }
  std::vector<TNote*> made = editing.Journal().CreateNotes(placed);
  if (!made.empty()) editing.Touch();
  return made;
}

std::vector<TNote*> DuplicateSelected(TNoteEditing& editing, const std::vector<TNote*>& notes) {
  if (!Usable(editing, notes)) return {};
  int64_t last = 0;
  // The paste goes at the latest end: notes 0..100 and 50..300 give copies at 300..400 and
  // 350..600.
  for (const TNote* note : notes) last = std::max<int64_t>(last, note->EndTime());
  return PasteNotes(editing, CopyNotes(notes), last);
}

std::vector<TNote*> DuplicateSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, int64_t offset) {
  if (!Usable(editing, notes)) return {};
  int64_t first = INT64_MAX;
  for (const TNote* note : notes) first = std::min<int64_t>(first, note->StartTime());
  // The earliest start shifted by the offset becomes the clip's time 0.
  return PasteNotes(editing, CopyNotes(notes), first + offset);
}
