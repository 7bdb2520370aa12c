// Reads arbitrary bytes as each stored document record: the ".gs", ".nt" and ".wne" files, the audio and
// MIDI documents, the list of open documents and the note editor's state. The first byte picks the record;
// the rest is its image. A record that loads must save, and its image must load again and save to an image
// of the same size (notes that share a start time may come back in another order, nothing else may change).
// A first byte of 0xAD reads the rest as the addition after a ".wne" file's record instead: an addition read
// whole writes the same bytes again, a tempo map read from it reads back equal, has finite seconds and a grid
// of no more bars and beats than asked for, and bends read from it onto notes of their starts write the same
// chunk again. A first byte of 0xAC frames the rest as one chunk of such an addition, of the tag its next byte
// picks (a tempo map, bends, no steady beat, a tag no program knows), with its length and checksum right, so
// that mutations of a chunk's contents reach its reader instead of failing the checksum.
#include <cmath>
#include <cstdint>
#include <optional>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TNEState.h"
#include "documents/TQUILState.h"
#include "documents/TWavData.h"
#include "documents/hNEData.h"
#include "documents/NoteFileAddition.h"
#include "documents/NoteFileBends.h"
#include "documents/NoteFileTempoMap.h"
#include "documents/hNTData.h"
#include "fuzz/RecordRoundTrip.h"

namespace {

template <class Record>
void ExerciseDocument(const std::vector<char>& input) {
  ExerciseRoundTrip<Record>(input, [](Record&, const std::vector<char>& saved, Record& reread) {
    return SaveToBytes(reread).size() == saved.size();
  });
}

void ExerciseAddition(const uint8_t* data, size_t size) {
  NoteFileAddition addition;
  if (DecodeNoteFileAddition(data, size, addition) != NoteFileAdditionState::kRead) return;
  const std::vector<uint8_t> encoded = EncodeNoteFileAddition(addition);
  NoteFileAddition again;
  if (!addition.chunks.empty() &&
      (DecodeNoteFileAddition(encoded.data(), encoded.size(), again) != NoteFileAdditionState::kRead ||
       EncodeNoteFileAddition(again) != encoded))
    std::abort();
  for (const NoteFileChunk& chunk : addition.chunks) {
    TNotes notes;
    for (int i = 0; i < 4; ++i) notes.NewNote(1000 * i, 1000 * i + 3000, 36, 0, 0, 1, 1);
    if (DecodeBendsChunk(chunk.bytes, notes) == BendsChunkRead::kRead) {
      TNotes bare;
      bare = notes;
      for (TNote* n : bare.notes) n->bend.reset();
      const std::vector<uint8_t> bends = EncodeBendsChunk(notes);
      if (!bends.empty() && DecodeBendsChunk(bends, bare) != BendsChunkRead::kRead) std::abort();
      if (EncodeBendsChunk(bare) != bends) std::abort();
    }
    std::optional<TempoMap> map;
    int32_t division = 0;
    if (DecodeTempoMapChunk(chunk.bytes, map, division) != TempoMapChunkRead::kRead) continue;
    if (!map->WithinMusic()) std::abort();
    // Every quarter of the map has a second and back, finite.
    for (double quarter : {0.0, 1.5, 1e6}) {
      if (!std::isfinite(map->SecondsAt(quarter))) std::abort();
      (void)map->BarAtQuarter(quarter);
    }
    // A view's grid holds no more than asked, its bars in order.
    const std::vector<BarSpan> bars = map->Bars(0.0, 60.0, 50);
    if (bars.size() > 50 || map->Beats(0.0, 60.0, 50).size() > 50) std::abort();
    for (size_t i = 1; i < bars.size(); ++i)
      if (!(bars[i].number > bars[i - 1].number) || !(bars[i].startQuarter > bars[i - 1].startQuarter)) std::abort();
    std::optional<TempoMap> back;
    int32_t backDivision = 0;
    if (DecodeTempoMapChunk(EncodeTempoMapChunk(*map, division), back, backDivision) != TempoMapChunkRead::kRead ||
        !(*back == *map) || backDivision != division)
      std::abort();
  }
}

// The bytes framed as one chunk of an addition, its tag picked by the first byte.
std::vector<uint8_t> FramedChunk(const uint8_t* data, size_t size) {
  static const char* const kTags[] = {kTempoMapTag, kBendsTag, kNoSteadyBeatTag, "ZZZZ"};
  NoteFileAddition addition;
  addition.Put(kTags[size > 0 ? data[0] % 4 : 0], std::vector<uint8_t>(data + (size > 0), data + size));
  return EncodeNoteFileAddition(addition);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] == 0xAD) {
    ExerciseAddition(data + 1, size - 1);
    return 0;
  }
  if (data[0] == 0xAC) {
    const std::vector<uint8_t> framed = FramedChunk(data + 1, size - 1);
    ExerciseAddition(framed.data(), framed.size());
    return 0;
  }
  const std::vector<char> image(data + 1, data + size);
  switch (data[0] % 7) {
    case 0: ExerciseDocument<TGSData>(image); break;
    case 1: ExerciseDocument<hNTData>(image); break;
    case 2: ExerciseDocument<hNEData>(image); break;
    case 3: ExerciseDocument<TMidData>(image); break;
    case 4: ExerciseDocument<TWavData>(image); break;
    case 5: ExerciseDocument<TQUILState>(image); break;
    default: ExerciseDocument<TNEState>(image); break;
  }
  return 0;
}
