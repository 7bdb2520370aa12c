/*
 * Stores the bends of bent notes in the "BEND" chunk and attaches bends read back to the
 * document's notes. Encoding keeps only notes whose bend has points and identifies each by start,
 * end, key, track and channel. Decoding first parses and checks every entry into a local list, so
 * a damaged chunk changes no note; only then does it match entries to bendless notes through a
 * multimap on that same key.
 */
#include "documents/NoteFileBends.h"

#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "core/TNotes.h"
#include "documents/NoteFileAddition.h"

namespace {

constexpr uint32_t kLongestBend = 1u << 24;  // points: over 4 days at a point a frame

using TNoteKey = std::tuple<int32_t, int32_t, uint32_t, uint32_t, uint32_t>;

// The tuple order must match what EncodeBendsChunk writes and DecodeBendsChunk rebuilds.
TNoteKey KeyOf(const TNote& n) { return {n.StartTime(), n.EndTime(), n.key, n.track, n.channel}; }

}  // namespace

std::vector<uint8_t> EncodeBendsChunk(const TNotes& notes) {
  std::vector<const TNote*> bent;
  for (const TNote* n : notes.notes)
    if (n->bend && !n->bend->cents.empty()) bent.push_back(n);
  if (bent.empty()) return {};
  AdditionWriter out;
  out.U32(0);
  out.U32(static_cast<uint32_t>(bent.size()));
  for (const TNote* n : bent) {
    out.U32(static_cast<uint32_t>(n->StartTime()));
    out.U32(static_cast<uint32_t>(n->EndTime()));
    out.U32(n->key);
    out.U32(n->track);
    out.U32(n->channel);
    out.U32(static_cast<uint32_t>(n->bend->offset));
    out.U32(static_cast<uint32_t>(n->bend->step));
    out.U32(static_cast<uint32_t>(n->bend->cents.size()));
    // Cents are sign-extended: -50 is stored as 0xFFFFFFCE and cast back when read.
    for (int16_t c : n->bend->cents) out.U32(static_cast<uint32_t>(static_cast<int32_t>(c)));
  }
  return std::move(out.bytes);
}

BendsChunkRead DecodeBendsChunk(const std::vector<uint8_t>& bytes, TNotes& notes) {
  constexpr BendsChunkRead kDamaged = BendsChunkRead::kDamaged;
  AdditionReader in(bytes);
  const uint32_t version = in.U32();
  if (in.Failed()) return kDamaged;
  if (version != 0) return BendsChunkRead::kLaterVersion;
  const uint32_t count = in.U32();
  // Each entry has eight fixed words, 32 bytes, so this bounds count before reserve; 100 bytes
  // left allow at most 3 entries.
  if (in.Failed() || !in.Holds(count, 32)) return kDamaged;
  std::vector<std::pair<TNoteKey, TNoteBendPtr>> read;
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto start = static_cast<int32_t>(in.U32()), end = static_cast<int32_t>(in.U32());
    const uint32_t key = in.U32(), track = in.U32(), channel = in.U32();
    auto bend = std::make_shared<TNoteBend>();
    bend->offset = static_cast<int32_t>(in.U32());
    bend->step = static_cast<int32_t>(in.U32());
    const uint32_t points = in.U32();
    // All limits are checked before resize, so a forged point count cannot size the vector beyond
    // the bytes present.
    if (in.Failed() || key > 255 || track > 255 || channel > 255 || bend->step <= 0 || points == 0 ||
        points > kLongestBend || !in.Holds(points, 4))
      return kDamaged;
    bend->cents.resize(points);
    for (int16_t& c : bend->cents) {
      const auto value = static_cast<int32_t>(in.U32());
      if (value < INT16_MIN || value > INT16_MAX) return kDamaged;
      c = static_cast<int16_t>(value);
    }
    read.emplace_back(TNoteKey{start, end, key, track, channel}, std::move(bend));
  }
  // Bytes left after the last entry mean damage too.
  if (in.Failed() || !in.AtEnd()) return kDamaged;
  std::multimap<TNoteKey, TNote*> unbent;
  // Only notes without a bend enter the map, so a note that already has one keeps it.
  for (TNote* n : notes.notes)
    if (!n->bend) unbent.emplace(KeyOf(*n), n);
  for (auto& [key, bend] : read) {
    const auto it = unbent.find(key);
    if (it == unbent.end()) continue;
    it->second->bend = std::move(bend);
    // Erasing the matched note lets a second entry with the same key go to a different note; an
    // entry with no match is skipped.
    unbent.erase(it);
  }
  return BendsChunkRead::kRead;
}
