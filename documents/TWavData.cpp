/*
 * Loads, stores and writes the audio document and finds its audio again. LoadWavData opens a new
 * file through PrepareAudioSource and OpenAudioSamples. OpenSource gives a document read from a
 * record its samples through Relink, retrying with files the user names. The record keeps only the
 * saved length and the selection, at 22050, so after Load length equals savedLength until
 * OpenSource sets it from the samples. savedLength is the expanded length when a temporary
 * expansion was made, and otherwise the length of the samples.
 */
#include "documents/TWavData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "audio/WaveExpansionTask.h"
#include "core/ShellServices.h"
#include "core/TBaseStream.h"
#include "core/hFileInfo.h"
#include "core/wGenData.h"
#include "documents/RecordRate.h"

namespace {

// Whether two names reach one file: the same device and inode when both exist, the same text otherwise.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // stat follows links, so two spellings of one file compare equal; when either stat fails, for
  // instance for a target that does not exist yet, only the exact text is compared.
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

std::string NamePart(const std::string& path) {
  std::string drive, dir, name, ext;
  SplitPath(path, drive, dir, name, ext);
  return name;
}

}  // namespace

TWavData::TWavData() = default;
TWavData::~TWavData() = default;

void TWavData::Load(TBaseStream& stream) {
  CheckSerialId(stream, "TWavData");
  CheckSerialVersion(stream, 0);
  TWinData::Load(stream);
  uint32_t rate;
  int32_t storedLength, storedBegin, storedEnd;
  stream.ReadUInt32(rate);
  stream.ReadInt32(storedLength);
  stream.ReadInt32(storedBegin);
  stream.ReadInt32(storedEnd);
  savedLength = RescaleToDocumentRate(storedLength, rate);
  // No audio has a negative length; a record that says so is damaged.
  if (savedLength < 0) throw std::runtime_error(kBadDataFormatText);
  selBegin = RescaleToDocumentRate(storedBegin, rate);
  selEnd = RescaleToDocumentRate(storedEnd, rate);
  // No samples are open after a load, so length takes the saved length.
  length = savedLength;
}

void TWavData::Save(TBaseStream& stream) {
  WriteSerialId(stream, "TWavData");
  WriteSerialVersion(stream, 0);
  TWinData::Save(stream);
  // The values are already held at 22050, so that rate is always stored.
  stream.WriteUInt32(kDocumentRate);
  stream.WriteInt32(savedLength);
  stream.WriteInt32(selBegin);
  stream.WriteInt32(selEnd);
}

void TWavData::WriteFile(const std::string& target) {
  if (!samples || !samples->File()) throw std::runtime_error(kNoAudioFileText);
  // Copied: the samples keep their file, whatever the saving does.
  const std::string from = samples->File()->GetName();
  if (SameFile(from, target)) return;
  TPtr<hfile> written;
  SaveAudioFile(written, from, target, true);
}

void TWavData::SetSelBegin(int value) { selBegin = std::max(value, 0); }

// With length 1000, a value of 5000 gives 999; with length 0 the end becomes -1.
void TWavData::SetSelEnd(int value) { selEnd = std::min(value, length - 1); }

void TWavData::Relink(const std::string& source, TPtr<hwav>& newSamples) {
  TPtr<hfile> toRead;
  const int expanded = PrepareAudioSource(MakeFilePtr(source), toRead);
  OpenAudioSamples(newSamples, toRead);
  // With 22050 saved, 22058 found differs by 8 and is accepted, while 22061 differs by 11 and
  // throws. The subtraction is done in 64 bits, so it cannot overflow.
  const int64_t found = expanded >= 0 ? expanded : newSamples->Length();
  if (std::llabs(int64_t(savedLength) - found) > kRelinkTolerance) throw std::runtime_error(kLengthDiffersText);
}

void TWavData::OpenSource() {
  if (samples) return;
  std::string source = path;
  if (source.empty()) {
    ShowErrorText(kSourceErrorCaption.Shown(), kNoAudioFileText.Shown());
    return;
  }
  for (;;) {
    // Each attempt uses a fresh window, and samples is set only after Relink succeeds, so a failed
    // attempt leaves the document without samples.
    TPtr<hwav> found = TPtr<hwav>::New();
    try {
      Relink(source, found);
      samples = std::move(found);
      length = samples->Length();
      return;
    } catch (const std::exception& e) {
      ShowErrorText(kSourceErrorCaption.Shown(), std::string(e.what()) + " " + source + " ");
    }
    // An empty answer means the user cancelled, and the document stays without samples.
    source = AskSourceFileName(source);
    if (source.empty()) return;
  }
}

int PrepareAudioSource(const TPtr<hfile>& source, TPtr<hfile>& toRead) {
  const hFileInfo info(*source);
  const wGenData& options = *GetGenData();
  // Expansion needs both the file property and its matching option; a compressed file with
  // CompressedToTemp off is read as it is.
  const bool expand = (info.compressed && options.CompressedToTemp) ||
                      (info.kind == hFileInfo::fkCdTrack && options.CDToTemp);
  if (expand) return ExpandAudioFile(toRead, source->GetName(), true);
  toRead = source;
  // -1 tells the callers that there was no expansion, so they take the length from the opened
  // samples.
  return -1;
}

void OpenAudioSamples(TPtr<hwav>& samples, const TPtr<hfile>& file) {
  TPtr<hfile> opened = file;
  const hwav::TOpenResult result = samples->Open(opened);
  if (result == hwav::hwOk) return;
  // The reader says what is wrong with the file in its own words, as every other reader of it does.
  const std::string reason = samples->Reader().ShownError();
  if (!reason.empty()) throw std::runtime_error(reason);
  throw std::runtime_error(result == hwav::hwUnsupported ? kUnsupportedFileText : kOpenFileErrorText);
}

void LoadWavData(const TPtr<hfile>& source, TPtr<TWavData>& out) {
  TPtr<hwav> samples = TPtr<hwav>::New();
  TPtr<TWavData> document = TPtr<TWavData>::New();
  document->samples = samples;
  TPtr<hfile> toRead;
  const int expanded = PrepareAudioSource(source, toRead);
  // Only an unexpanded temporary file counts as a recording. An expanded file is named by its
  // source, whose name SetFileName keeps.
  if (toRead.Get() == source.Get() && source->IsTemporary())
    document->baseName = NamePart(source->GetName());  // a recording stays untitled and unsaved
  else
    document->SetFileName(source->GetName());
  OpenAudioSamples(samples, toRead);
  document->length = samples->Length();
  document->savedLength = expanded >= 0 ? expanded : document->length;
  document->selBegin = 0;
  // The whole audio is selected: for length 22050 the selection is 0 to 22049.
  document->selEnd = document->length - 1;
  out = std::move(document);
}
