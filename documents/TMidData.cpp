#include "documents/TMidData.h"

#include <exception>
#include <stdexcept>

#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/ObjectFile.h"
#include "core/TBaseStream.h"
#include "documents/NotesRecord.h"
#include "documents/PreparedFiles.h"
#include "documents/TGSData.h"

namespace {

// A MIDI file written through the whole-file writer: it creates the file beside the target and renames it
// over the target only after the complete write. The export's own error is kept so that it can be passed
// on unchanged rather than as the writer's text.
class TMidiFileImage final : public TSerial {
public:
  explicit TMidiFileImage(const TNotes& notes) : notes_(notes) {}

  void Save(TBaseStream& stream) override {
    try {
      ExportMidi(notes_, stream);
    } catch (...) {
      exportError = std::current_exception();
      throw;
    }
  }
  void Load(TBaseStream&) override { throw std::logic_error("a MIDI file image is only written"); }

  std::exception_ptr exportError;

private:
  const TNotes& notes_;
};

}  // namespace

TMidData::TMidData() { Update(); }
TMidData::~TMidData() = default;

void TMidData::Load(TBaseStream& stream) { LoadNotesRecord(stream, "TMidData", *this, source, notes); }

void TMidData::Save(TBaseStream& stream) { SaveNotesRecord(stream, "TMidData", *this, source, notes); }

void TMidData::WriteFile(const std::string& target) {
  platform::SaveOutput output;
  PrepareMidiFile(*this, target, output);
  std::string detail;
  if (!CommitObjectFile(target.c_str(), output, detail)) throw std::runtime_error(detail);
}

void PrepareMidiFile(TMidData& document, const std::string& target, platform::SaveOutput& output) {
  // A document without notes (only a record that stored none has that) is written as a valid file with
  // no notes, which opens again, rather than as an empty file, which would not.
  const TNotes empty;
  TMidiFileImage image(document.notes ? *document.notes : empty);
  std::string detail;
  if (WriteObjectToOutput(target.c_str(), image, output, detail)) return;
  if (image.exportError) std::rethrow_exception(image.exportError);
  throw std::runtime_error(detail);
}

void MakeMidiData(const TPtr<TGSData>& source, const TPtr<TNotes>& notes, const std::string& name,
                  TPtr<TMidData>& out) {
  TPtr<TMidData> document = TPtr<TMidData>::New();
  document->source = source;
  document->notes = notes;
  document->Update();
  document->baseName = name;
  out = std::move(document);
}

void LoadMidiFile(const std::string& path, TPtr<TMidData>& out) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  MidiImportReport report;
  if (ImportMidiFile(*notes, path, &report) != MIDIParser::mpOk)
    throw std::runtime_error(report.refusal.empty() ? std::string(kMidiReadErrorText.Shown())
                                                    : kMidiReadErrorText + "\n" + report.refusal);
  TPtr<TMidData> document = TPtr<TMidData>::New();
  document->notes = std::move(notes);
  document->tempoOutsideMusic = report.tempoOutsideMusic;
  document->Update();
  document->SetFileName(path);
  out = std::move(document);
}
