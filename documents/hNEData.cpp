#include "documents/hNEData.h"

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

// What the notes hold beyond the record, chunk by chunk.
NoteFileAddition AdditionOf(const hNEData& document) {
  NoteFileAddition addition;
  if (document.notes && document.notes->tempoMap)
    addition.Put(kTempoMapTag, EncodeTempoMapChunk(*document.notes->tempoMap, document.notes->tempoMapDivision));
  if (document.notes && document.notes->noSteadyBeat) addition.Put(kNoSteadyBeatTag, EncodeNoSteadyBeatChunk());
  if (document.notes) {
    std::vector<uint8_t> bends = EncodeBendsChunk(*document.notes);
    if (!bends.empty()) addition.Put(kBendsTag, std::move(bends));
  }
  return addition;
}

// The chunks this program knows go to the notes; false when one of them is damaged (it is then left out).
bool ApplyAddition(const NoteFileAddition& addition, hNEData& document) {
  bool whole = true;
  if (const NoteFileChunk* chunk = addition.Find(kTempoMapTag)) {
    std::optional<TempoMap> map;
    int32_t division = 0;
    const TempoMapChunkRead read = DecodeTempoMapChunk(chunk->bytes, map, division);
    if (read == TempoMapChunkRead::kRead) {
      document.notes->tempoMap = std::move(map);
      document.notes->tempoMapDivision = division;
    }
    whole = whole && read != TempoMapChunkRead::kDamaged;
  }
  if (const NoteFileChunk* chunk = addition.Find(kNoSteadyBeatTag)) {
    const TempoMapChunkRead read = DecodeNoSteadyBeatChunk(chunk->bytes);
    if (read == TempoMapChunkRead::kRead) document.notes->noSteadyBeat = true;
    whole = whole && read != TempoMapChunkRead::kDamaged;
  }
  if (const NoteFileChunk* chunk = addition.Find(kBendsTag))
    whole = DecodeBendsChunk(chunk->bytes, *document.notes) != BendsChunkRead::kDamaged && whole;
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
