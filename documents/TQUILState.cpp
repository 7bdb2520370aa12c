/*
 * Keeps the process-wide list of open documents and serialises it. The list is a vector of shared
 * references in order of addition. It holds no object twice: Add enforces this, and Load goes
 * through Add. Untitled numbers are worked out per kind from the listed documents' untitledNumber.
 * The record stores each document's kind before its shared entry, so that Load knows which class
 * to read; map documents are read and dropped.
 */
#include "documents/TQUILState.h"

#include <algorithm>
#include <stdexcept>

#include "core/TBaseStream.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "documents/hNEData.h"
#include "documents/hNTData.h"

namespace {

TQUILState* g_openDocuments = nullptr;

// Any kind outside the five throws. Save therefore refuses to write such a document, and Load
// refuses such a record before touching its entry.
const char* TypeNameOfKind(uint32_t kind) {
  switch (kind) {
    case dkWave: return "TWavData";
    case dkMidi: return "TMidData";
    case dkGS: return "TGSData";
    case dkMap: return "hNTData";
    case dkNoteEditor: return "hNEData";
    default: throw std::runtime_error(kUnknownDataKindText);
  }
}

// Reading through the concrete type lets the stream build the right class; the reference is then
// returned as a base reference.
template <class T>
TPtr<TWinData> ReadDocument(TBaseStream& stream, const char* typeName) {
  TPtr<T> document;
  stream.ReadPtr(document, typeName);
  return document;
}

}  // namespace

TQUILState* GetQUILState() { return g_openDocuments; }
void SetQUILState(TQUILState* list) { g_openDocuments = list; }

TQUILState::~TQUILState() = default;

void TQUILState::Add(const TPtr<TWinData>& document) {
  if (!document) return;
  // Objects are compared by identity, so two distinct documents with the same path are both
  // listed.
  for (const TPtr<TWinData>& d : documents_)
    if (d.Get() == document.Get()) return;
  documents_.push_back(document);
}

void TQUILState::Remove(const TWinData* document) {
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [document](const TPtr<TWinData>& d) { return d.Get() == document; });
  if (it != documents_.end()) documents_.erase(it);
}

void TQUILState::Clear() { documents_.clear(); }

uint32_t TQUILState::GetMaxWindowNumber(TDocKind kind) const {
  uint32_t largest = 0;
  for (const TPtr<TWinData>& d : documents_)
    if (d->GetKind() == kind) largest = std::max(largest, d->untitledNumber);
  return largest;
}

// With listed waves numbered 1 and 2, an unlisted wave carrying 2 finds 2 taken and gets 3; a
// listed wave with a unique 2 keeps 2; number 0 always gets the largest number plus 1.
uint32_t TQUILState::GetWindowNumber(const TWinData& document) const {
  const TDocKind kind = document.GetKind();
  if (document.untitledNumber != 0) {
    const bool taken = std::any_of(documents_.begin(), documents_.end(), [&](const TPtr<TWinData>& d) {
      return d.Get() != &document && d->GetKind() == kind && d->untitledNumber == document.untitledNumber;
    });
    if (!taken) return document.untitledNumber;
  }
  return GetMaxWindowNumber(kind) + 1;
}

uint32_t TQUILState::NumberInOpenList(const TWinData& document) {
  if (const TQUILState* list = GetQUILState()) return list->GetWindowNumber(document);
  // With no list, a document numbered 0 gets 1.
  return document.untitledNumber != 0 ? document.untitledNumber : 1;
}

TMDIChild* TQUILState::FindWindowByFileName(const std::string& path) const {
  if (path.empty()) return nullptr;
  for (const TPtr<TWinData>& d : documents_)
    if (d->window && !d->path.empty() && d->path == path) return d->window;
  return nullptr;
}

TMDIChild* TQUILState::GetSourceWaveWindow() const {
  for (const TPtr<TWinData>& d : documents_)
    if (d->GetKind() == dkWave && d->window) return d->window;
  return nullptr;
}

void TQUILState::Save(TBaseStream& stream) {
  WriteSerialId(stream, "TQUILState");
  WriteSerialVersion(stream, 0);
  stream.WriteUInt32(static_cast<uint32_t>(documents_.size()));
  for (const TPtr<TWinData>& d : documents_) {
    const uint32_t kind = d->GetKind();
    const char* typeName = TypeNameOfKind(kind);
    stream.WriteUInt32(kind);
    stream.WritePtr(d, typeName);
  }
}

void TQUILState::Load(TBaseStream& stream) {
  CheckSerialId(stream, "TQUILState");
  CheckSerialVersion(stream, 0);
  uint32_t count;
  stream.ReadUInt32(count);
  // The list is emptied first. If a read throws partway, it holds only the documents read before
  // the failure.
  documents_.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t kind;
    stream.ReadUInt32(kind);
    const char* typeName = TypeNameOfKind(kind);
    TPtr<TWinData> document;
    switch (kind) {
      case dkWave: document = ReadDocument<TWavData>(stream, typeName); break;
      case dkMidi: document = ReadDocument<TMidData>(stream, typeName); break;
      case dkGS: document = ReadDocument<TGSData>(stream, typeName); break;
      // The map entry must still be read, to move the stream past it.
      case dkMap: ReadDocument<hNTData>(stream, typeName); continue;  // no window shows a map: dropped
      // Only dkNoteEditor reaches the default here, because TypeNameOfKind has already thrown for
      // any unknown kind.
      default: document = ReadDocument<hNEData>(stream, typeName); break;
    }
    // A record that names one document twice still lists it once.
    Add(document);
  }
}
