#include "recognition/beat/BeatTracker.h"

#include <algorithm>
#include <cmath>

#include "recognition/beat/BeatDynamicProgram.h"
#include "recognition/beat/MeterFinder.h"
#include "recognition/beat/TempoPath.h"

namespace {

// Below this the strength does not repeat at any beat period: noise, a single note, silence.
constexpr double kLeastClarity = 0.12;
// Fewer beats than this make no grid.
constexpr size_t kLeastBeats = 4;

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
  return TempoMap::FromBeats(beats, meter, firstDownbeat, tempo);
}

BeatTrack TrackBeats(const float* samples, size_t count, double sampleRate) {
  if (!(sampleRate >= 8000) || !std::isfinite(sampleRate) || samples == nullptr) return {};
  return TrackBeats(MakeOnsetEnvelope(samples, count, sampleRate));
}

BeatTrack TrackBeats(const OnsetEnvelope& envelope) {
  BeatTrack track;
  const TempoPath tempo = FindTempoPath(envelope);
  if (tempo.period.empty() || !(tempo.clarity >= kLeastClarity)) return track;
  const std::vector<double> frames = TrackBeatFrames(envelope, tempo);
  if (frames.size() < kLeastBeats) return track;
  const MeterGuess meter = FindMeter(envelope, frames);
  track.meter = meter.meter;
  for (double frame : frames) track.beats.push_back(std::max(0.0, envelope.SecondsOf(frame)));
  // A compound meter's beat is the tracked beat (a dotted quarter).
  track.firstDownbeat = std::min(meter.firstDownbeat, track.beats.size() - 1);
  track.tempo = TempoOfBeats(track.beats, track.meter.BeatQuarters());
  track.found = std::isfinite(track.tempo) && track.tempo > 0;
  if (!track.found) track = BeatTrack{};
  return track;
}
