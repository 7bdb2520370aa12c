#include "recognition/beat/BeatTracker.h"

#include <algorithm>
#include <cmath>

#include "recognition/beat/BeatDynamicProgram.h"
#include "recognition/beat/MeterFinder.h"
#include "recognition/beat/NoteMetre.h"
#include "recognition/beat/TempoPath.h"
#include "recognition/beat/WrittenBeatChain.h"

namespace {

// Below this the strength does not repeat at any beat period: noise, a single note, silence.
constexpr double kLeastClarity = 0.12;
// Fewer beats than this make no grid.
constexpr size_t kLeastBeats = 4;
// Found notes with fewer distinct starts than this make no pulse.
constexpr size_t kLeastNoteOnsets = 8;
// The beats a minute followed with notes (from 30), and the prior over them: notes show a slow beat where the
// flux alone finds a pulse in a sustained sound's wavering.
constexpr TempoRange kWithNotes{30.0, 220.0, 100.0, 1.2};
// Notes repeat less exactly than clicks, and noise makes none.
constexpr double kLeastNoteClarity = 0.07;
// The share of the notes' starts in the strength the beat follows (the flux's share is the rest).
constexpr float kNoteShare = 0.7f;

// An onset stands out where a coarse band's level (natural log of its energy) rises more than this above
// the loudest it was over the kOnsetLook frames before (about 90 ms): a new note or a hit. A steady tone's
// ripple, a held chord's beating and a noise's grain wander within their own recent level, though their
// flux repeats well enough to pass for a pulse.
constexpr float kOnsetRise = 2.0f;
constexpr size_t kOnsetLook = 8;
// Onsets counted once within this many frames (a hit's rise over two frames).
constexpr size_t kOnsetGap = 4;
// Without the notes, a beat needs at least kLeastBeats such onsets and one in every kSecondsAnOnset on
// the whole: a long noise rises so a few times by chance.
constexpr double kSecondsAnOnset = 8.0;

// Whether the envelope holds onsets that stand out of the sound's own recent level, enough for a beat.
// An envelope made without its bands cannot tell and is taken to hold them.
bool HoldsOnsets(const OnsetEnvelope& envelope) {
  constexpr size_t bands = OnsetEnvelope::kBands;
  const size_t frames = envelope.strength.size();
  if (envelope.bands.size() < frames * bands) return true;
  size_t onsets = 0, last = 0;
  for (size_t k = kOnsetLook; k < frames; ++k) {
    if (onsets > 0 && k < last + kOnsetGap) continue;
    bool rises = false;
    for (size_t b = 0; b < bands && !rises; ++b) {
      float before = envelope.bands[(k - kOnsetLook) * bands + b];
      for (size_t j = k - kOnsetLook + 1; j < k; ++j) before = std::max(before, envelope.bands[j * bands + b]);
      rises = envelope.bands[k * bands + b] - before > kOnsetRise;
    }
    if (rises) ++onsets, last = k;
  }
  const double seconds = static_cast<double>(frames) / envelope.framesPerSecond;
  return onsets >= kLeastBeats && static_cast<double>(onsets) * kSecondsAnOnset >= seconds;
}

// The notes' starts widened by a triangle of kOnsetWidth frames each side: a beat played a little early or
// late (rubato) still meets the beat a period before it.
constexpr int kOnsetWidth = 3;
std::vector<float> Widened(const std::vector<float>& onsets) {
  std::vector<float> out(onsets.size(), 0.0f);
  for (size_t k = 0; k < onsets.size(); ++k) {
    if (onsets[k] == 0) continue;
    for (int j = -kOnsetWidth; j <= kOnsetWidth; ++j) {
      const long at = static_cast<long>(k) + j;
      if (at >= 0 && at < static_cast<long>(out.size()))
        out[static_cast<size_t>(at)] += onsets[k] * static_cast<float>(kOnsetWidth + 1 - std::abs(j)) / (kOnsetWidth + 1);
    }
  }
  return out;
}

// The strength of the flux and of the notes' starts together, each over its own mean.
std::vector<float> WithNotes(const std::vector<float>& flux, const std::vector<float>& notes) {
  const std::vector<float> onsets = Widened(notes);
  double fluxMean = 0, onsetMean = 0;
  for (float v : flux) fluxMean += v;
  for (float v : onsets) onsetMean += v;
  fluxMean = fluxMean > 0 ? fluxMean / static_cast<double>(flux.size()) : 1.0;
  onsetMean = onsetMean > 0 ? onsetMean / static_cast<double>(onsets.size()) : 1.0;
  std::vector<float> out(flux.size());
  for (size_t k = 0; k < flux.size(); ++k)
    out[k] = (1.0f - kNoteShare) * static_cast<float>(flux[k] / fluxMean) + kNoteShare * static_cast<float>(onsets[k] / onsetMean);
  return out;
}

// Quarter notes a minute from beat times: the median over spans of four beats (a single step carries the
// envelope's frame as error), in beats of `beatQuarters`.
double TempoOfBeats(const std::vector<double>& beats, double beatQuarters) {
  const size_t span = std::min<size_t>(4, beats.size() - 1);
  std::vector<double> steps;
  for (size_t i = 0; i + span < beats.size(); ++i) steps.push_back((beats[i + span] - beats[i]) / span);
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return 60.0 / steps[steps.size() / 2] * beatQuarters;
}

}  // namespace

TempoMap BeatTrack::Map() const {
  if (!found) return TempoMap();
  return TempoMap::FromBeats(beats, meter, firstDownbeat, tempo, leadBeats);
}

BeatTrack TrackBeats(const float* samples, size_t count, double sampleRate) {
  if (!(sampleRate >= 8000) || !std::isfinite(sampleRate) || samples == nullptr) return {};
  return TrackBeats(MakeOnsetEnvelope(samples, count, sampleRate));
}

BeatTrack TrackBeats(const OnsetEnvelope& envelope, const std::vector<BeatNote>* notes, bool lead) {
  BeatTrack track;
  NoteSeries series;
  OnsetEnvelope combined;
  const OnsetEnvelope* followed = &envelope;
  if (notes) {
    series = MakeNoteSeries(*notes, envelope);
    if (series.distinctOnsets < kLeastNoteOnsets) return track;
    if (!lead) notes = nullptr;
  }
  if (notes) {
    combined = envelope;
    combined.strength = WithNotes(envelope.strength, series.onsets);
    followed = &combined;
  }
  // The flux alone makes the beat: it must hold onsets, not only a sound that goes on.
  if (!notes && !HoldsOnsets(envelope)) return track;
  const TempoPath tempo = notes ? FindTempoPath(*followed, kWithNotes) : FindTempoPath(*followed);
  if (tempo.period.empty() || !(tempo.clarity >= (notes ? kLeastNoteClarity : kLeastClarity))) return track;
  std::vector<double> frames = TrackBeatFrames(*followed, tempo);
  if (frames.size() < kLeastBeats) return track;
  size_t firstDownbeat = 0;
  if (notes && frames.size() >= 8) {
    NoteMetre metre = ChooseNoteMetre(envelope, frames, series, *notes);
    if (BeatOutOfStepWithPulse(metre.beatPulses)) metre = FollowWrittenBeat(*followed, tempo, metre, *notes);
    frames = std::move(metre.beatFrames);
    track.meter = metre.meter;
    firstDownbeat = metre.firstDownbeat;
    track.leadBeats = metre.leadBeats;
  } else {
    const MeterGuess meter = FindMeter(envelope, frames);
    track.meter = meter.meter;
    firstDownbeat = meter.firstDownbeat;
  }
  for (double frame : frames) track.beats.push_back(std::max(0.0, envelope.SecondsOf(frame)));
  // A compound meter's beat is the tracked beat (a dotted quarter).
  track.firstDownbeat = std::min(firstDownbeat, track.beats.size() - 1);
  track.tempo = TempoOfBeats(track.beats, track.meter.BeatQuarters());
  track.found = std::isfinite(track.tempo) && track.tempo > 0;
  if (!track.found) track = BeatTrack{};
  return track;
}
