/*
 * Reads and writes the GS document's record and its ".gs" file, and builds GS documents either
 * from an analysis or from a file. Load reads exactly what Save writes, in the same order: the id,
 * the version, the base window record, the spectrum, a rate, begin, end and the shared source
 * reference. begin and end are brought to 22050 through RescaleToDocumentRate. WriteFile fills an
 * object-file output through PrepareGSFile and then commits it, and any failure raises the GS
 * write text with the writer's detail.
 */
#include "documents/TGSData.h"

#include <stdexcept>

#include "core/ObjectFile.h"
#include "core/TBaseStream.h"
#include "documents/PreparedFiles.h"
#include "documents/RecordRate.h"
#include "documents/TWavData.h"

TGSData::TGSData() = default;
TGSData::~TGSData() = default;

void TGSData::Load(TBaseStream& stream) {
  CheckSerialId(stream, "TGSData");
  CheckSerialVersion(stream, 0);
  TWinData::Load(stream);
  stream.ReadPtr(spectrum, "hfguess");
  uint32_t rate;
  int32_t storedBegin, storedEnd;
  stream.ReadUInt32(rate);
  stream.ReadInt32(storedBegin);
  stream.ReadInt32(storedEnd);
  // The rate is read before both positions so that each can be rescaled: at rate 44100 a stored
  // begin of 44100 becomes 22050. A rate of 0 throws here, before the source entry is read.
  begin = RescaleToDocumentRate(storedBegin, rate);
  end = RescaleToDocumentRate(storedEnd, rate);
  stream.ReadPtr(source, "TWavData");
}

void TGSData::Save(TBaseStream& stream) {
  WriteSerialId(stream, "TGSData");
  WriteSerialVersion(stream, 0);
  TWinData::Save(stream);
  stream.WritePtr(spectrum, "hfguess");
  // begin and end are already held at 22050, so a reload rescales by 22050/22050 and they come
  // back unchanged.
  stream.WriteUInt32(kDocumentRate);
  stream.WriteInt32(begin);
  stream.WriteInt32(end);
  stream.WritePtr(source, "TWavData");
}

void TGSData::WriteFile(const std::string& target) {
  platform::SaveOutput output;
  PrepareGSFile(*this, target, output);
  std::string detail;
  if (!CommitObjectFile(target.c_str(), output, detail)) throw std::runtime_error(kGSWriteErrorText + detail);
}

void PrepareGSFile(TGSData& document, const std::string& target, platform::SaveOutput& output) {
  std::string detail;
  if (!WriteObjectToOutput(target.c_str(), document, output, detail))
    throw std::runtime_error(kGSWriteErrorText + detail);
}

void MakeGSData(const TPtr<hfguess>& spectrum, const TPtr<TWavData>& source, const std::string& name,
                int begin, int end, TPtr<TGSData>& out) {
  TPtr<TGSData> document = TPtr<TGSData>::New();
  document->spectrum = spectrum;
  document->source = source;
  document->begin = begin;
  document->end = end;
  document->baseName = name;
  out = std::move(document);
}

void LoadGSFile(const std::string& path, TPtr<TGSData>& out) {
  TPtr<TGSData> document = TPtr<TGSData>::New();
  std::string detail;
  if (!LoadObjectFromFile(path.c_str(), *document, detail)) throw std::runtime_error(kGSReadErrorText + detail);
  // The path is set only after a successful read, and out is assigned last, so a failed load
  // leaves both untouched.
  document->SetFileName(path);
  out = std::move(document);
}
