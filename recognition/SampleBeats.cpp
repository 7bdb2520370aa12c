/*
 * Turns analysis samples into a beat track, and a document's notes into the tracker's notes with
 * their starts and ends corrected from the network's extras. TrackSampleBeats clips the range,
 * feeds it block by block as floats into an onset envelope, and hands the envelope to TrackBeats.
 * TrackedBeatNotes must call StartBeatNotesWhereHeard before HoldBeatNotes, since the 30 ms hold
 * match is measured from the moved starts.
 */
#include "recognition/SampleBeats.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/MidiVelocity.h"
#include "core/TNote.h"
#include "recognition/SemitoneFrequency.h"

BeatTrack TrackSampleBeats(IAnalysisSamples& samples, int first, int last, const std::vector<BeatNote>* notes,
                           bool lead) {
  first = std::max(first, 0);
  last = std::min(last, samples.GetLength() - 1);
  // A range that lies wholly outside the audio, or is reversed, gives an empty track.
  if (last < first) return {};
  const int count = last - first + 1;
  // A block at a time: the samples of a long recording are never all held as floats. A short one takes
  // blocks of its own length: each page of a block is a page fault on its first touch, half a megabyte of
  // them a tenth of a short run's time.
  OnsetEnvelopeMaker maker(AnalysisRate);
  // At most 65536 samples a block; a 1000-sample range takes one block of 1000.
  const int blockLength = std::min(65536, count);
  std::vector<int> block(static_cast<size_t>(blockLength));
  std::vector<float> floats(static_cast<size_t>(blockLength));
  for (int at = 0; at < count; at += blockLength) {
    const int n = std::min(blockLength, count - at);
    samples.ReadInto(block.data(), first + at, n);
    // Dividing by 32768 maps a 16-bit sample into [-1, 1).
    for (int i = 0; i < n; ++i) floats[static_cast<size_t>(i)] = static_cast<float>(block[static_cast<size_t>(i)]) * (1.0f / 32768.0f);
    maker.Add(floats.data(), static_cast<size_t>(n));
  }
  return TrackBeats(maker.Finish(), notes, lead);
}

void HoldBeatNotes(std::vector<BeatNote>& notes, const std::vector<TGsNoteExtras::THeldNote>& held) {
  if (held.empty()) return;
  using Held = TGsNoteExtras::THeldNote;
  std::vector<Held> byKey(held);
  // Sorted by key, then start, so a lower_bound on a probe lands on the first held note of the key
  // at or after the probe's start.
  const auto before = [](const Held& a, const Held& b) { return a.key != b.key ? a.key < b.key : a.start < b.start; };
  std::sort(byKey.begin(), byKey.end(), before);
  const double within = 0.030;
  for (BeatNote& note : notes) {
    if (note.key < 0 || note.key > 127) continue;
    // The probe starts 30 ms before the note: a note at 1.0 s probes from floor(0.97 * 22050) =
    // 21388.
    const Held probe{static_cast<int64_t>(std::floor((note.start - within) * AnalysisRate)), 0,
                     static_cast<uint8_t>(note.key)};
    const Held* nearest = nullptr;
    for (auto it = std::lower_bound(byKey.begin(), byKey.end(), probe, before);
         it != byKey.end() && it->key == note.key; ++it) {
      const double start = static_cast<double>(it->start) / AnalysisRate;
      if (start > note.start + within) break;
      // Keeps the closest start in the window; on a tie the earlier held note stays.
      if (!nearest || std::abs(start - note.start) < std::abs(static_cast<double>(nearest->start) / AnalysisRate - note.start))
        nearest = &*it;
    }
    // A held end before the note's start is raised to the start.
    if (nearest) note.end = std::max(note.start, static_cast<double>(nearest->end) / AnalysisRate);
  }
}

bool FindsBeats(const halgdat& settings) {
  return settings.Value(settings.Value(apPitchMethod) == 6 ? apNetBeats : apBeats) != 0;
}

std::vector<BeatNote> BeatNotesOf(const TNotes& notes) {
  std::vector<BeatNote> out;
  out.reserve(notes.notes.size());
  for (const TNote* note : notes.notes) {
    if (!note->IsPlayable()) continue;
    // Sample times become seconds at AnalysisRate; a volume's MIDI velocity of 0..127 becomes a
    // strength of 0..1.
    out.push_back({note->StartTime() / static_cast<double>(AnalysisRate), note->EndTime() / static_cast<double>(AnalysisRate),
                   note->key + 24, MidiVelocityOfVolume(note->volume) / 127.0f});
  }
  return out;
}

void StartBeatNotesWhereHeard(std::vector<BeatNote>& notes, const std::vector<TGsNoteExtras::TEarlyStart>& early) {
  if (early.empty()) return;
  using Early = TGsNoteExtras::TEarlyStart;
  std::vector<Early> byKey(early);
  const auto before = [](const Early& a, const Early& b) {
    return a.key != b.key ? a.key < b.key : a.written < b.written;
  };
  std::sort(byKey.begin(), byKey.end(), before);
  bool moved = false;
  for (BeatNote& note : notes) {
    if (note.key < 0 || note.key > 127) continue;
    // The written start is a row's first sample; a note's time in seconds comes back to it within a sample.
    const auto written = static_cast<int64_t>(std::llround(note.start * AnalysisRate));
    // Searching from written - 1 and rejecting past written + 1 accepts an early start within one
    // sample: written 44100 matches 44099 to 44101.
    const auto it = std::lower_bound(byKey.begin(), byKey.end(), Early{written - 1, 0, static_cast<uint8_t>(note.key)}, before);
    if (it == byKey.end() || it->key != note.key || it->written > written + 1) continue;
    note.start = static_cast<double>(it->heard) / AnalysisRate;
    note.end = std::max(note.end, note.start);
    moved = true;
  }
  // Re-sorted only when a start moved; the stable sort keeps notes with equal starts in their
  // order.
  if (moved)
    std::stable_sort(notes.begin(), notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
}

std::vector<BeatNote> TrackedBeatNotes(const TNotes& notes, const TGsNoteExtras* extras) {
  std::vector<BeatNote> found = BeatNotesOf(notes);
  if (extras) {
    StartBeatNotesWhereHeard(found, extras->early);
    HoldBeatNotes(found, extras->held);
  }
  return found;
}
