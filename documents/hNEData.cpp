#include "documents/hNEData.h"

#include <cstring>
#include <stdexcept>

#include "core/ObjectFile.h"
#include "core/TBaseStream.h"
#include "documents/NoteFileAddition.h"
#include "documents/NoteFileBends.h"
#include "documents/NoteFileTempoMap.h"
#include "documents/NotesRecord.h"
#include "documents/PreparedFiles.h"
#include "documents/TGSData.h"

namespace {

std::vector<uint8_t> TempoMapChunkOf(const hNEData& document) {
  if (!document.notes || !document.notes->tempoMap) return {};
  return EncodeTempoMapChunk(*document.notes->tempoMap, document.notes->tempoMapDivision);
}

std::vector<uint8_t> NoSteadyBeatChunkOf(const hNEData& document) {
  return document.notes && document.notes->noSteadyBeat ? EncodeNoSteadyBeatChunk() : std::vector<uint8_t>{};
}

std::vector<uint8_t> BendsChunkOf(const hNEData& document) {
  return document.notes ? EncodeBendsChunk(*document.notes) : std::vector<uint8_t>{};
}

// What a kept tempo map (or word of no steady beat) stands beside: the notes' own map, tempo, meter and
// word.
std::vector<uint8_t> TempoStateOf(const hNEData& document) {
  AdditionWriter state;
  state.bytes = TempoMapChunkOf(document);
  if (document.notes) {
    state.F64(document.notes->tempo);
    state.U32(document.notes->meterNumerator);
    state.U32(document.notes->meterDenominator);
    state.U32(document.notes->noSteadyBeat ? 1 : 0);
  }
  return std::move(state.bytes);
}

bool IsTag(const NoteFileChunk& chunk, const char* tag) { return std::memcmp(chunk.tag.data(), tag, 4) == 0; }

// What the notes hold beyond the record, chunk by chunk, among what the file held that this program does
// not read (see hNEData::TAdditionAsRead): its own chunks where the file had them, new ones after.
NoteFileAddition AdditionOf(const hNEData& document) {
  const hNEData::TAdditionAsRead& read = document.additionAsRead;
  const bool tempoAsRead = TempoStateOf(document) == read.tempo;
  struct Known {
    const char* tag;
    std::vector<uint8_t> bytes;  // empty: the notes hold nothing of it
    bool asRead;                 // what the tag stands beside is as read: kept chunks of it stay
    bool placed = false;
  } known[] = {{kTempoMapTag, TempoMapChunkOf(document), tempoAsRead},
               {kNoSteadyBeatTag, NoSteadyBeatChunkOf(document), tempoAsRead},
               {kBendsTag, BendsChunkOf(document), BendsChunkOf(document) == read.bends}};
  NoteFileAddition addition;
  auto place = [&](Known& k) {
    if (!k.placed && !k.bytes.empty()) addition.Put(k.tag, k.bytes);
    k.placed = true;
  };
  for (size_t i = 0; i < read.chunks.chunks.size(); ++i) {
    const NoteFileChunk& chunk = read.chunks.chunks[i];
    Known* own = nullptr;
    for (Known& k : known)
      if (IsTag(chunk, k.tag)) own = &k;
    if (own && (read.taken[i] || !own->asRead))
      place(*own);  // the chunk read, or one that gives way to the user's change: the notes' own now
    else
      addition.chunks.push_back(chunk);  // a tag this program does not know, or a later version kept
  }
  for (Known& k : known) place(k);
  return addition;
}

// The chunks this program knows go to the notes, the first of each tag that is not of a later version;
// false when one of them is damaged (it is then left out). The file's chunks are kept for the save.
bool ApplyAddition(const NoteFileAddition& addition, hNEData& document) {
  bool whole = true;
  hNEData::TAdditionAsRead& read = document.additionAsRead;
  read.chunks = addition;
  read.taken.assign(addition.chunks.size(), false);
  auto take = [&](size_t i, bool damaged) {
    read.taken[i] = true;
    whole = whole && !damaged;
  };
  bool map = false, noSteadyBeat = false, bends = false;  // a chunk of the tag was taken
  for (size_t i = 0; i < addition.chunks.size(); ++i) {
    const NoteFileChunk& chunk = addition.chunks[i];
    if (IsTag(chunk, kTempoMapTag) && !map) {
      std::optional<TempoMap> made;
      int32_t division = 0;
      const TempoMapChunkRead result = DecodeTempoMapChunk(chunk.bytes, made, division);
      if (result == TempoMapChunkRead::kLaterVersion) continue;
      if (result == TempoMapChunkRead::kRead) {
        document.notes->tempoMap = std::move(made);
        document.notes->tempoMapDivision = division;
      }
      document.tempoOutsideMusic = result == TempoMapChunkRead::kOutsideMusic;
      map = true;
      take(i, result == TempoMapChunkRead::kDamaged);
    } else if (IsTag(chunk, kNoSteadyBeatTag) && !noSteadyBeat) {
      const TempoMapChunkRead result = DecodeNoSteadyBeatChunk(chunk.bytes);
      if (result == TempoMapChunkRead::kLaterVersion) continue;
      if (result == TempoMapChunkRead::kRead) document.notes->noSteadyBeat = true;
      noSteadyBeat = true;
      take(i, result == TempoMapChunkRead::kDamaged);
    } else if (IsTag(chunk, kBendsTag) && !bends) {
      const BendsChunkRead result = DecodeBendsChunk(chunk.bytes, *document.notes);
      if (result == BendsChunkRead::kLaterVersion) continue;
      bends = true;
      take(i, result == BendsChunkRead::kDamaged);
    }
  }
  read.tempo = TempoStateOf(document);
  read.bends = BendsChunkOf(document);
  return whole;
}

// The ".wne" file: the record, then the addition; read back likewise.
class TNoteEditorFileImage final : public TSerial {
public:
  explicit TNoteEditorFileImage(hNEData& document) : document_(document) {}
  void Save(TBaseStream& stream) override {
    document_.Save(stream);
    WriteNoteFileAddition(stream, AdditionOf(document_));
  }
  void Load(TBaseStream& stream) override {
    document_.Load(stream);
    if (!document_.notes) document_.notes = TPtr<TNotes>::New();
    NoteFileAddition addition;
    const NoteFileAdditionState state = ReadNoteFileAddition(stream, addition);
    document_.additionDamaged = state == NoteFileAdditionState::kDamaged || !ApplyAddition(addition, document_);
  }

private:
  hNEData& document_;
};

}  // namespace

hNEData::hNEData() = default;
hNEData::~hNEData() = default;

void hNEData::Load(TBaseStream& stream) { LoadNotesRecord(stream, "hNEData", *this, source, notes); }

void hNEData::Save(TBaseStream& stream) { SaveNotesRecord(stream, "hNEData", *this, source, notes); }

void PrepareNoteEditorFile(hNEData& document, const std::string& target, platform::SaveOutput& output) {
  TNoteEditorFileImage image(document);
  std::string detail;
  if (!WriteObjectToOutput(target.c_str(), image, output, detail))
    throw std::runtime_error(kNoteEditorWriteErrorText + detail);
}

void hNEData::WriteFile(const std::string& target) {
  std::string detail;
  TNoteEditorFileImage image(*this);
  if (!SaveObjectToFile(target.c_str(), image, detail))
    throw std::runtime_error(kNoteEditorWriteErrorText + detail);
}

TPtr<hNEData> MakeNoteEditorData(const TPtr<TGSData>& source, const TPtr<TNotes>& notes, const std::string& name) {
  TPtr<hNEData> document = TPtr<hNEData>::New();
  document->source = source;
  document->notes = notes;
  document->baseName = name;
  return document;
}

TPtr<hNEData> LoadNoteEditorFile(const std::string& path) {
  TPtr<hNEData> document = TPtr<hNEData>::New();
  std::string detail;
  TNoteEditorFileImage image(*document);
  if (!LoadObjectFromFile(path.c_str(), image, detail))
    throw std::runtime_error(kNoteEditorReadErrorText + detail);
  if (!document->notes) document->notes = TPtr<TNotes>::New();
  document->SetFileName(path);
  return document;
}

std::string DamagedAdditionText(const std::string& path) {
  return platform::Fill(platform::Tr("documents", "Дополнение файла <%1> повреждено и не прочитано: ноты открыты без него."),
                        {path});
}
