#include "recognition/beat/WrittenBeatChain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "recognition/beat/BeatDynamicProgram.h"
#include "recognition/beat/MeterHypotheses.h"

bool BeatOutOfStepWithPulse(double beatPulses) {
  if (!(beatPulses > 0)) return false;
  const double longer = beatPulses >= 1 ? beatPulses : 1.0 / beatPulses;
  return std::abs(longer - std::round(longer)) > 0.01;
}

namespace {

// A first note within this much of a part of a beat (in parts) lies on it.
constexpr double kNearAPart = 0.25;

size_t Nearest(const std::vector<double>& frames, double at) {
  const auto after = std::lower_bound(frames.begin(), frames.end(), at);
  if (after == frames.begin()) return 0;
  if (after == frames.end()) return frames.size() - 1;
  const size_t i = static_cast<size_t>(after - frames.begin());
  return at - frames[i - 1] <= frames[i] - at ? i - 1 : i;
}

// The chain moved on by `part` of each of its steps, one more carried on at each end.
std::vector<double> Shifted(const std::vector<double>& chain, double part) {
  if (part == 0) return chain;
  std::vector<double> out;
  out.push_back(chain[0] - (1.0 - part) * (chain[1] - chain[0]));
  for (size_t i = 0; i + 1 < chain.size(); ++i) out.push_back(chain[i] + part * (chain[i + 1] - chain[i]));
  const size_t n = chain.size();
  out.push_back(chain[n - 1] + part * (chain[n - 1] - chain[n - 2]));
  return out;
}

// Music that starts with the band together (a bass and a voice above it) starts on a beat, at its bar line,
// however syncopated what follows: the part of the chain's step where the first note lies, where the band
// comes in together, the first note lies near a part (one between the parts says nothing) and within the
// chain's first step or after it (before that the chain is only carried back).
struct BandEntry {
  size_t part = 0;    // the part of the chain's step where the band comes in
  double frame = 0;   // the first note's frame
};

std::optional<BandEntry> BandEntryOnChain(const std::vector<double>& chain, const std::vector<BeatNote>& notes,
                                          const OnsetEnvelope& envelope, int parts) {
  if (chain.size() < 2 || parts < 2 || !BandStartsTogether(notes)) return std::nullopt;
  double first = std::numeric_limits<double>::infinity();
  for (const BeatNote& note : notes)
    if (std::isfinite(note.start) && note.start >= 0) first = std::min(first, note.start);
  const double at = envelope.FrameOf(first);
  if (!(at >= chain[0] - (chain[1] - chain[0]) && at <= chain.back())) return std::nullopt;
  const auto after = std::upper_bound(chain.begin(), chain.end(), at);
  const size_t i = after == chain.begin() ? 0 : std::min(static_cast<size_t>(after - chain.begin()) - 1, chain.size() - 2);
  const double place = parts * (at - chain[i]) / (chain[i + 1] - chain[i]);
  if (std::abs(place - std::round(place)) >= kNearAPart) return std::nullopt;
  return BandEntry{static_cast<size_t>((std::lround(place) % parts + parts) % parts), at};
}

}  // namespace

NoteMetre FollowWrittenBeat(const OnsetEnvelope& strength, const TempoPath& pulse, const NoteMetre& metre,
                            const std::vector<BeatNote>& notes) {
  const std::vector<double>& read = metre.beatFrames;
  if (read.size() < 4 || pulse.period.empty() || metre.beatsPerBar < 1) return metre;
  TempoPath beat = pulse;
  for (float& period : beat.period) period *= static_cast<float>(metre.beatPulses);
  std::vector<double> chain = TrackBeatFrames(strength, beat);
  if (chain.size() < 4) return metre;
  auto periodAt = [&](double frame) {
    return static_cast<double>(beat.period[std::min(beat.period.size() - 1, static_cast<size_t>(std::max(0.0, frame)))]);
  };
  // The chain keeps its step; where its beats lie among the music's the metre's reading of the notes says:
  // a syncopated part may pull the chain onto the off-beats, half a beat on, or in a beat in three (or
  // swung) onto its second or third part, throughout. Each of the metre's beats counts for the part of a
  // beat nearest its place after the chain's beat before it; the most counted moves the chain.
  const int parts = metre.beatInThree ? 3 : 2;
  std::vector<size_t> votes(static_cast<size_t>(parts), 0);
  for (double frame : read) {
    const auto after = std::upper_bound(chain.begin(), chain.end(), frame);
    if (after == chain.begin() || after == chain.end()) continue;
    const double place = (frame - *(after - 1)) / (*after - *(after - 1));
    votes[static_cast<size_t>(std::lround(place * parts)) % static_cast<size_t>(parts)] += 1;
  }
  size_t part = static_cast<size_t>(std::max_element(votes.begin(), votes.end()) - votes.begin());
  // The metre's beats vote nearly evenly where the chain matters most (syncopated grooves, off-beat chords);
  // the band's entry, where there is one, outweighs them.
  const std::optional<BandEntry> entry = BandEntryOnChain(chain, notes, strength, parts);
  if (entry) part = entry->part;
  chain = Shifted(chain, static_cast<double>(part) / parts);
  // The chain may reach back before the music; it starts where the metre's beats do or the band comes in,
  // within half a beat.
  const double from = entry ? std::min(read.front(), entry->frame) : read.front();
  std::vector<double> beats;
  for (double frame : chain)
    if (frame >= from - 0.5 * periodAt(from)) beats.push_back(frame);
  if (beats.size() < 4) return metre;
  // The bars where most of the metre's beats that the chain meets put them (a slip of the metre's count
  // through a passage does not move the rest).
  const size_t perBar = static_cast<size_t>(metre.beatsPerBar);
  std::map<size_t, size_t> bars;
  for (size_t i = 0; i < read.size(); ++i) {
    const size_t j = Nearest(beats, read[i]);
    if (std::abs(beats[j] - read[i]) >= 0.25 * periodAt(read[i])) continue;
    const size_t count = (i + perBar * read.size() - metre.firstDownbeat) % perBar;
    bars[(j + perBar * read.size() - count) % perBar] += 1;
  }
  // Where the band's entry moved the chain off every one of the metre's beats, its bar starts there.
  if (bars.empty() && entry) bars[Nearest(beats, entry->frame) % perBar] = 1;
  if (bars.empty()) return metre;
  NoteMetre out = metre;
  out.firstDownbeat = std::max_element(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  out.beatFrames = std::move(beats);
  return out;
}
