/*
 * Writes a tempo map with its MIDI division into the "TMAP" chunk and reads it back, plus the
 * "NOBT" chunk, which holds only a version. Decoding reads everything into local knots and meters,
 * rebuilds the map with TempoMap::FromParts and assigns map and division only after every check
 * passed, so any other result leaves both untouched.
 */
#include "documents/NoteFileTempoMap.h"

#include "documents/NoteFileAddition.h"

std::vector<uint8_t> EncodeTempoMapChunk(const TempoMap& map, int32_t division) {
  AdditionWriter out;
  out.U32(0);
  out.U32(static_cast<uint32_t>(division));
  out.F64(map.PickupQuarters());
  out.U32(static_cast<uint32_t>(map.Knots().size()));
  for (const TempoKnot& knot : map.Knots()) {
    out.F64(knot.quarter);
    out.F64(knot.seconds);
  }
  out.U32(static_cast<uint32_t>(map.Meters().size()));
  for (const MeterChange& change : map.Meters()) {
    out.F64(change.quarter);
    out.U32(static_cast<uint32_t>(change.meter.numerator));
    out.U32(static_cast<uint32_t>(change.meter.denominator));
  }
  return std::move(out.bytes);
}

TempoMapChunkRead DecodeTempoMapChunk(const std::vector<uint8_t>& bytes, std::optional<TempoMap>& map,
                                      int32_t& division) {
  constexpr TempoMapChunkRead kDamaged = TempoMapChunkRead::kDamaged;
  AdditionReader in(bytes);
  const uint32_t version = in.U32();
  if (in.Failed()) return kDamaged;
  if (version != 0) return TempoMapChunkRead::kLaterVersion;
  const uint32_t ticks = in.U32();
  const double pickup = in.F64();
  const uint32_t knotCount = in.U32();
  // A knot is two doubles, 16 bytes, so this bounds knotCount before the vector is sized.
  if (in.Failed() || ticks > 0x7FFF || !in.Holds(knotCount, 16)) return kDamaged;
  std::vector<TempoKnot> knots(knotCount);
  for (TempoKnot& knot : knots) {
    knot.quarter = in.F64();
    knot.seconds = in.F64();
  }
  const uint32_t meterCount = in.U32();
  // A meter change is a double and two words, also 16 bytes each.
  if (in.Failed() || !in.Holds(meterCount, 16)) return kDamaged;
  std::vector<MeterChange> meters(meterCount);
  for (MeterChange& change : meters) {
    change.quarter = in.F64();
    const uint32_t numerator = in.U32(), denominator = in.U32();
    // A failed read gives 0, which passes these limits, so the Failed test after the loop catches
    // it.
    if (numerator > 255 || denominator > 64) return kDamaged;
    change.meter = {static_cast<int>(numerator), static_cast<int>(denominator)};
  }
  if (in.Failed() || !in.AtEnd()) return kDamaged;
  // FromParts may refuse the parts; that counts as damage.
  std::optional<TempoMap> made = TempoMap::FromParts(knots, meters, pickup);
  if (!made) return kDamaged;
  if (!made->WithinMusic()) return TempoMapChunkRead::kOutsideMusic;
  map = std::move(made);
  division = static_cast<int32_t>(ticks);
  return TempoMapChunkRead::kRead;
}

std::vector<uint8_t> EncodeNoSteadyBeatChunk() {
  AdditionWriter out;
  out.U32(0);
  return std::move(out.bytes);
}

TempoMapChunkRead DecodeNoSteadyBeatChunk(const std::vector<uint8_t>& bytes) {
  AdditionReader in(bytes);
  const uint32_t version = in.U32();
  if (in.Failed()) return TempoMapChunkRead::kDamaged;
  if (version != 0) return TempoMapChunkRead::kLaterVersion;
  // Any byte after the version word makes the chunk damaged.
  return in.AtEnd() ? TempoMapChunkRead::kRead : TempoMapChunkRead::kDamaged;
}
