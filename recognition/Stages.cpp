/*
 * Creates, loads and releases the data held by stage slots, and routes a conversion through them.
 * Convert reads an unloaded source from its file. It then runs WaveToGS, GSToMap and MapToMid in
 * that order, as many of them as lie between the source's type and the destination's. Temporary
 * slots hold the middle results. Each step creates the destination's empty object when that slot
 * is not loaded yet. Failures leave as exceptions that carry the translated texts declared in
 * Stages.h.
 */
#include "recognition/Stages.h"

#include <exception>
#include <stdexcept>

#include "audio/hwav.h"
#include "core/MidiExport.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hfile.h"
#include "core/hguess.h"
#include "core/hnmap.h"
#include "documents/TGSData.h"
#include "documents/hNTData.h"
#include "recognition/AnalyzeAudio.h"
#include "recognition/HwavSamples.h"
#include "recognition/NoteMap.h"
#include "recognition/NoteSearch.h"

namespace {

template <class T>
void Require(const TPtr<T>& p) {
  // Called right after an object is made, so a null pointer is reported as runtime_error
  // kNoMemoryText.
  if (!p) throw std::runtime_error(kNoMemoryText);
}

// A loaded slot whose data reference is empty (a stored GS document may hold none) is no source.
template <class T>
T& SourceData(const TPtr<T>& p) {
  if (!p) throw std::invalid_argument(kUnknownSourceText);
  return *p;
}

}  // namespace

hhand::hhand() = default;

hhand::~hhand() {
  sourceFile = nullptr;
  map = nullptr;
  gs = nullptr;
  samples = nullptr;
  notes = nullptr;
}

void hhand::CreateData() {
  switch (type) {
    case stMid:
      NewRecognitionNotes(*GetAlgData(), notes);
      Require(notes);
      break;
    case stAudio:
      samples = TPtr<hwav>::New();
      Require(samples);
      break;
    case stGS:
      gs = TPtr<hfguess>::New();
      Require(gs);
      break;
    case stMap:
      map = TPtr<hfnmap>::New();
      Require(map);
      break;
    default:
      break;
  }
  loaded = 1;
}

void hhand::Clear() {
  // A slot that is not loaded keeps its type and selection. sourceFile survives in both cases, but
  // with fileSource cleared, ReadSource refuses the slot until the flag is set again.
  if (!loaded) return;
  notes = nullptr;
  samples = nullptr;
  gs = nullptr;
  map = nullptr;
  fileSource = 0;
  loaded = 0;
  type = stNone;
  selStart = 0;
  selEnd = -1;
}

void hhand::ReadSource() {
  if (!fileSource || !sourceFile) throw std::invalid_argument(kNoSourceFileText);
  switch (type) {
    case stMid:
      throw std::invalid_argument(kNoMidiSourceText);
    case stAudio:
      // An audio slot that is already loaded reopens the file into the samples object it already
      // holds.
      if (!loaded) CreateData();
      if (samples->Open(sourceFile) != hwav::hwOk) throw std::runtime_error(kCannotReadAudioText);
      samples->PrintInfo();
      break;
    case stGS: {
      TPtr<TGSData> document;
      LoadGSFile(sourceFile->GetName(), document);
      // Only the document's spectrum is kept, and it may be null. The slot still counts as loaded,
      // so the refusal comes later, from SourceData in GSToMap.
      gs = document->spectrum;
      loaded = 1;
      break;
    }
    case stMap: {
      TPtr<hNTData> document;
      LoadMapFile(sourceFile->GetName(), document);
      map = document->map;
      loaded = 1;
      break;
    }
    default:
      break;
  }
}

void hconv::WaveToGS(hhand& source, hhand& destination, const halgdat& settings) {
  // An audio document whose file has gone missing has no samples: refused like an unreadable file.
  if (!source.samples) throw std::runtime_error(kCannotReadAudioText);
  if (!destination.loaded) destination.CreateData();
  THwavSamples samples(*source.samples);
  // Any non-zero result from the analysis is reported as kSelectionTooSmallText.
  if (AnalyzeAudio(*destination.gs, samples, settings, source.selStart, source.selEnd) != 0) {
    throw std::runtime_error(kSelectionTooSmallText);
  }
}

void hconv::GSToMap(hhand& source, hhand& destination, const halgdat& settings) {
  const hfguess& gs = SourceData(source.gs);
  if (!destination.loaded) destination.CreateData();
  // The four steps work in this order on the one destination MAP. Standard exceptions pass through
  // unchanged; any other thrown object becomes runtime_error kUnknownGSErrorText.
  try {
    hfnmap& map = *destination.map;
    BuildNoteMap(map, gs);
    ApplySemitoneGains(map, settings);
    AlignSemitoneDelays(map, settings);
    SearchNotes(map, settings);
  } catch (const std::exception&) {
    throw;
  } catch (...) {
    throw std::runtime_error(kUnknownGSErrorText);
  }
}

void hconv::MapToMid(hhand& source, hhand& destination, const halgdat&) {
  // The pointer is shared, so the notes outlive a temporary MAP slot of Convert through their
  // reference count.
  destination.notes = source.map ? source.map->notes : nullptr;
  destination.loaded = 1;
}

void hconv::Convert(hhand& source, hhand& destination, const halgdat& settings) {
  // An unloaded source is read from its file first. A notes source, or one without a file, throws
  // from ReadSource before any routing happens.
  if (!source.loaded) source.ReadSource();
  const uint32_t to = destination.type;
  // A temporary slot of one middle stage, released when Convert returns or unwinds.
  struct TTemporary : hhand {
    // Each temporary is destroyed at the end of its branch, after the last step has taken the
    // references it needs from it.
    explicit TTemporary(TStageType t) { type = t; }
  };
  // Only later stages can be reached. Audio to audio, GS to GS, or any earlier stage falls to
  // kUnknownDestinationText.
  switch (source.type) {
    case stAudio:
      if (to == stGS) {
        WaveToGS(source, destination, settings);
      } else if (to == stMap) {
        TTemporary gs(stGS);
        hconv().WaveToGS(source, gs, settings);
        hconv().GSToMap(gs, destination, settings);
      } else if (to == stMid) {
        TTemporary gs(stGS), map(stMap);
        hconv().WaveToGS(source, gs, settings);
        hconv().GSToMap(gs, map, settings);
        hconv().MapToMid(map, destination, settings);
      } else {
        throw std::invalid_argument(kUnknownDestinationText);
      }
      break;
    case stGS:
      if (to == stMap) {
        GSToMap(source, destination, settings);
      } else if (to == stMid) {
        TTemporary map(stMap);
        hconv().GSToMap(source, map, settings);
        hconv().MapToMid(map, destination, settings);
      } else {
        throw std::invalid_argument(kUnknownDestinationText);
      }
      break;
    case stMap:
      if (to == stMid) {
        MapToMid(source, destination, settings);
      } else {
        throw std::invalid_argument(kUnknownDestinationText);
      }
      break;
    default:
      throw std::invalid_argument(kUnknownSourceText);
  }
}
