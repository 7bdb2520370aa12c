#include "recognition/beat/NoteMetre.h"

#include <algorithm>
#include <cmath>

#include "recognition/beat/MeterHypotheses.h"
#include "recognition/beat/PulseGrid.h"

NoteMetre ChooseNoteMetre(const OnsetEnvelope& envelope, const std::vector<double>& pulse, const NoteSeries& series,
                          const std::vector<BeatNote>& notes) {
  NoteMetre result;
  result.beatFrames = pulse;
  if (pulse.size() < 8) return result;
  (void)series;
  const PulseGrid grid = MakePulseGrid(envelope, pulse, notes);
  const MeterHypothesis meter = MostLikelyMeter(grid, envelope, notes);
  if (grid.frames.empty() || meter.score <= -1e299) return result;
  const size_t beat = static_cast<size_t>(meter.beatSteps);
  const size_t bar = beat * static_cast<size_t>(meter.beatsPerBar);
  const std::vector<int> phases = BarPhases(grid, meter);
  // The beats of each bar's window at its phase, from the one at or before the first note to the end of the
  // recording. Where the phase moves the count goes on: a beat closer than half a beat to the one before
  // goes, one of a count skipped comes in halfway.
  const double lastFrame = static_cast<double>(envelope.strength.size());
  const double zero = envelope.FrameOf(0.0);
  const size_t perBar = static_cast<size_t>(meter.beatsPerBar);
  std::vector<double> beats;
  size_t firstDownbeat = 0, lastPoint = 0, lastCount = 0;
  bool downbeatSeen = false;
  auto add = [&](double frame, size_t count) {
    if (!downbeatSeen && count == 0) firstDownbeat = beats.size(), downbeatSeen = true;
    beats.push_back(std::max(frame, zero));
    lastCount = count;
  };
  for (size_t w = 0; w < phases.size(); ++w) {
    const size_t phase = static_cast<size_t>(phases[w]);
    for (size_t g = w * bar + (phase % beat); g < (w + 1) * bar && g < grid.frames.size(); g += beat) {
      if (g + beat <= grid.firstNote && grid.frames[g + beat] <= grid.frames[grid.firstNote]) continue;
      if (grid.frames[g] < zero - 0.5 || grid.frames[g] > lastFrame) continue;
      const size_t count = ((g + bar - phase) % bar) / beat;
      if (!beats.empty()) {
        if (2 * (g - lastPoint) < beat || count == lastCount) continue;
        if (count == (lastCount + 2) % perBar && 4 * (g - lastPoint) >= 5 * beat)
          add(0.5 * (grid.frames[lastPoint] + grid.frames[g]), (lastCount + 1) % perBar);
      }
      add(grid.frames[g], count);
      lastPoint = g;
    }
  }
  if (beats.size() < 4) return result;
  // A pickup of part of a beat: the tune's first notes come before the first beat (not the band together:
  // music that starts with the band starts on its bar line, where a first beat found late is the tracker's),
  // and the stretch from the start to it holds a whole number of the beat's divisions short of a beat (a
  // jig's eighth), which the grid then writes as that part of a beat rather than as a whole beat or none.
  const int divisions = meter.division == BeatDivision::kThree ? 3 : 2;  // a swung beat's pickup is written as a half
  const double divisionFrames = grid.pulseSeconds * envelope.framesPerSecond * meter.beatSteps / kPulseSteps / divisions;
  if (divisionFrames > 0 && grid.firstNoteFrame < beats.front() - 0.5 * divisionFrames && !BandStartsTogether(notes)) {
    const double lead = std::round((beats.front() - zero) / divisionFrames);
    if (lead > 0 && lead < divisions) result.leadBeats = lead / divisions;
  }
  result.beatFrames = std::move(beats);
  result.firstDownbeat = firstDownbeat;
  result.beatPulses = static_cast<double>(meter.beatSteps) / kPulseSteps;
  result.beatsPerBar = meter.beatsPerBar;
  result.beatInThree = meter.division != BeatDivision::kTwo;
  result.meter = meter.division == BeatDivision::kThree ? Meter{3 * meter.beatsPerBar, 8} : Meter{meter.beatsPerBar, 4};
  return result;
}
