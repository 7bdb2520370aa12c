/*
 * Reads and writes the base record every document kind embeds, and ties a document to a file. Load
 * and Save walk the same fields in the same order: base name, untitled number, path, settings.
 * GetTitle shows the path once SetFileName or Load has given one.
 */
#include "documents/TWinData.h"

#include "core/TBaseStream.h"
#include "core/hfile.h"
#include "documents/TQUILState.h"

// The settings start as a copy of the process-wide settings, so they hold something before any
// Load.
TWinData::TWinData() : settings(TPtr<halgdat>::NewCopy(*GetAlgData())) {}

TWinData::~TWinData() = default;

void TWinData::Load(TBaseStream& stream) {
  CheckSerialId(stream, "TWinData");
  CheckSerialVersion(stream, 0);
  stream.ReadString(baseName);
  stream.ReadUInt32(untitledNumber);
  stream.ReadString(path);
  // The settings copy is never empty: a record that stores none keeps the copy the document already has.
  TPtr<halgdat> stored;
  stream.ReadPtr(stored, "halgdat");
  if (stored) settings = std::move(stored);
  // A document read back with a stored path counts as saved; one read back untitled does not.
  saved = !path.empty();
}

void TWinData::Save(TBaseStream& stream) {
  WriteSerialId(stream, "TWinData");
  WriteSerialVersion(stream, 0);
  stream.WriteString(baseName);
  stream.WriteUInt32(untitledNumber);
  stream.WriteString(path);
  stream.WritePtr(settings, "halgdat");
}

void TWinData::SetFileName(const std::string& newPath) {
  std::string drive, dir, name, ext;
  // Only the name part is kept; drive, directory and extension are dropped.
  SplitPath(newPath, drive, dir, name, ext);
  path = newPath;
  baseName = name;
  untitledNumber = 0;
  saved = true;
}

std::string TWinData::GetTitle() {
  if (!path.empty()) return path;
  // This is renumbered on every call, so the title can change as other open documents change.
  untitledNumber = TQUILState::NumberInOpenList(*this);
  return std::string(kUntitledTitleText) + '"' + baseName + '.' + GetDefaultExt() + "\" #" +
         std::to_string(untitledNumber);
}
