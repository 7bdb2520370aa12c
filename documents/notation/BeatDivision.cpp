#include "documents/notation/BeatDivision.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace notation {

namespace {

// Where an onset lies within its beat, as a share of the beat.
enum class Place { kOnBeat, kFirstThird, kSecondThird, kStraight, kOther };

Place PlaceInBeat(double share) {
  constexpr double kNear = 0.06;  // of a beat: a played onset's wobble around its line
  if (share < 0.08 || share > 0.92) return Place::kOnBeat;
  if (std::abs(share - 1.0 / 3.0) < kNear) return Place::kFirstThird;
  if (std::abs(share - 2.0 / 3.0) < kNear) return Place::kSecondThird;
  for (double line : {0.25, 0.5, 0.75})
    if (std::abs(share - line) < kNear) return Place::kStraight;
  return Place::kOther;
}

// The other division of a meter's beats: a simple meter of two to four beats in compound time, a compound
// one in simple time; the meter itself where it has none.
Meter OtherDivision(Meter meter) {
  if (!meter.Compound() && meter.denominator == 4 && meter.numerator >= 2 && meter.numerator <= 4)
    return Meter{3 * meter.numerator, 8};
  if (meter.Compound() && meter.denominator == 8 && meter.numerator <= 12) return Meter{meter.numerator / 3, 4};
  return meter;
}

}  // namespace

Meter MeterOfBeatDivision(const TempoMap& map, const std::vector<double>& onsetQuarters) {
  if (map.Meters().size() != 1) return map.FirstMeter();
  const Meter meter = map.FirstMeter();
  const Meter other = OtherDivision(meter);
  if (other == meter) return meter;
  // Beats lie a whole beat apart from the first bar's start (a pickup is whole beats of its bar).
  const double beat = meter.BeatQuarters();
  const double origin = std::fmod(map.PickupQuarters(), beat);
  std::vector<double> onsets = onsetQuarters;
  std::sort(onsets.begin(), onsets.end());
  // For each beat with an onset off the beat: whether one lies on its first third, its second third, a
  // half or a quarter of it.
  size_t offBeat = 0, firstThirds = 0, secondThirds = 0, anyThirds = 0, straight = 0;
  size_t i = 0;
  while (i < onsets.size()) {
    const double index = std::floor((onsets[i] - origin) / beat);
    bool first = false, second = false, half = false, off = false;
    for (; i < onsets.size() && std::floor((onsets[i] - origin) / beat) == index; ++i) {
      const Place place = PlaceInBeat((onsets[i] - origin) / beat - index);
      off |= place != Place::kOnBeat;
      first |= place == Place::kFirstThird;
      second |= place == Place::kSecondThird;
      half |= place == Place::kStraight;
    }
    if (!off) continue;
    ++offBeat;
    firstThirds += first ? 1 : 0;
    secondThirds += second ? 1 : 0;
    anyThirds += first || second ? 1 : 0;
    straight += half ? 1 : 0;
  }
  // Too few beats to tell: the tracker's reading stands.
  constexpr size_t kFewestBeats = 8;
  if (offBeat < kFewestBeats) return meter;
  const double n = static_cast<double>(offBeat);
  if (!meter.Compound()) {
    // Both thirds filled (a swing of long and short notes, the second third alone, stays swung) and the
    // halves rare.
    const bool thirds = firstThirds >= 0.3 * n && secondThirds >= 0.3 * n && straight <= 0.2 * n;
    // A jig's beats: a quarter and an eighth nearly everywhere, three eighths now and then, and never a
    // half or a quarter of the beat, which a swing's straight passages and fills give.
    const bool jig = secondThirds >= 0.8 * n && firstThirds >= 0.1 * n && straight <= 0.1 * n;
    return thirds || jig ? other : meter;
  }
  const bool halves = straight >= 0.5 * n && anyThirds <= 0.3 * n;
  return halves ? other : meter;
}

TempoMap WithWrittenMeter(const TempoMap& map, Meter meter) {
  const Meter own = map.FirstMeter();
  if (map.Meters().size() != 1 || meter == own || !meter.Valid() || meter.BeatsPerBar() != own.BeatsPerBar())
    return map;
  const double scale = meter.BeatQuarters() / own.BeatQuarters();
  // A lead of one division of the found beat before its first whole beat (a swung quarter's short eighth, a
  // compound beat's eighth) is one division of the written beat: a jig's pickup eighth, found swung, is a
  // third of its dotted quarter (an eighth), not a dotted eighth.
  const double ownDivision = own.BeatQuarters() / (own.Compound() ? 3 : 2);
  const double writtenDivision = meter.BeatQuarters() / (meter.Compound() ? 3 : 2);
  const double lead = std::fmod(map.PickupQuarters(), own.BeatQuarters());
  const double writtenLead = std::abs(lead - ownDivision) < 1e-9 ? writtenDivision : lead * scale;
  auto written = [&](double quarter) {
    return quarter < lead ? quarter * writtenLead / lead : writtenLead + (quarter - lead) * scale;
  };
  std::vector<TempoKnot> knots;
  knots.reserve(map.Knots().size());
  for (const TempoKnot& k : map.Knots()) knots.push_back({written(k.quarter), k.seconds});
  const std::optional<TempoMap> result = TempoMap::FromParts(knots, {{0.0, meter}}, written(map.PickupQuarters()));
  return result ? *result : map;
}

}  // namespace notation
