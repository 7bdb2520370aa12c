// The base of every document: the file it belongs to (or, untitled, its base name and number among the
// untitled documents of its kind), whether it is saved, a private copy of the recognition settings, and the
// window that shows it.
#pragma once

#include <cstdint>
#include <string>

#include "core/TPtr.h"
#include "core/TSerial.h"
#include "core/halgdat.h"
#include "platform/base/Translation.h"

// The shell's document window. A document only points at it; the window sets and clears the pointer.
class TMDIChild;

// The kinds of document, as the list of open documents stores them.
enum TDocKind : uint8_t {
  dkWave = 1,        // TWavData, "wav"
  dkMidi = 2,        // TMidData, "mid"
  dkGS = 3,          // TGSData, "gs"
  dkMap = 4,         // hNTData, "nt"
  dkNoteEditor = 5,  // hNEData, "wne"
};

inline constexpr platform::TText kUntitledTitleText = RZ_TEXT("documents", "Не сохраненный ");

class TWinData : public TSerial {
public:
  // The full path of the file the document was read from or last written to; empty while untitled.
  std::string path;
  // The file name without directory and extension; for an untitled document, the name its maker gave.
  std::string baseName;
  // Set when a path is assigned; the windows clear it when the user changes the document.
  bool saved = false;
  // The number in the title of an untitled document, counted per kind; 0 while none was given and
  // whenever a path is assigned.
  uint32_t untitledNumber = 0;
  // Never empty: a copy of the process-wide settings taken when the document was made, or the copy its
  // record stored. Carried with the document; recognition uses the process-wide settings.
  TPtr<halgdat> settings;
  // The window that shows the document, not owned; null while none does.
  TMDIChild* window = nullptr;

  TWinData();
  TWinData(const TWinData&) = delete;
  TWinData& operator=(const TWinData&) = delete;
  ~TWinData() override;

  // The base record: "TWinData", version 0, base name, untitled number, path, settings. Each kind writes
  // its own identifier and version first, then this record, then its own fields.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

  virtual TDocKind GetKind() const = 0;
  // The default file extension, without the dot.
  virtual const char* GetDefaultExt() const = 0;
  // Writes the document as a file of its kind's format; throws runtime_error on failure.
  virtual void WriteFile(const std::string& path) = 0;

  // The document now belongs to the file: its path and base name follow it, it counts as saved and
  // loses its untitled number.
  void SetFileName(const std::string& newPath);
  // The path, or for an untitled document "Не сохраненный \"<base name>.<ext>\" #<n>", where n is taken
  // afresh from the list of open documents.
  std::string GetTitle();
};
