/*
 * Gives the MAP document its record and file I/O. Its own identifier and version wrap the base
 * record, followed by the map. WriteFile and LoadMapFile hand the document itself to the
 * object-file routines, so a ".nt" file is exactly this record.
 */
#include "documents/hNTData.h"

#include <stdexcept>

#include "core/ObjectFile.h"
#include "core/TBaseStream.h"

hNTData::hNTData() = default;
hNTData::~hNTData() = default;

void hNTData::Load(TBaseStream& stream) {
  CheckSerialId(stream, "hNTData");
  CheckSerialVersion(stream, 0);
  // This order must mirror Save field for field.
  TWinData::Load(stream);
  stream.ReadPtr(map, "hfnmap");
}

void hNTData::Save(TBaseStream& stream) {
  WriteSerialId(stream, "hNTData");
  WriteSerialVersion(stream, 0);
  TWinData::Save(stream);
  stream.WritePtr(map, "hfnmap");
}

void hNTData::WriteFile(const std::string& target) {
  std::string detail;
  if (!SaveObjectToFile(target.c_str(), *this, detail)) throw std::runtime_error(kMapWriteErrorText + detail);
}

void LoadMapFile(const std::string& path, TPtr<hNTData>& out) {
  TPtr<hNTData> document = TPtr<hNTData>::New();
  std::string detail;
  if (!LoadObjectFromFile(path.c_str(), *document, detail)) throw std::runtime_error(kMapReadErrorText + detail);
  // The result is assigned only after reading and naming succeed, so a throw leaves out untouched.
  document->SetFileName(path);
  out = std::move(document);
}
