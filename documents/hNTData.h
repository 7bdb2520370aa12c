// The MAP document: a note map, the result of recognition's second stage. A ".nt" file is exactly its
// record; only the recognition engine reads one, as the source of its last stage. No window shows it.
#pragma once

#include <string>

#include "core/TPtr.h"
#include "core/hnmap.h"
#include "documents/TWinData.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kMapReadErrorText = RZ_TEXT("documents", "Ошибка чтения файла MAP. ");
inline constexpr platform::TText kMapWriteErrorText = RZ_TEXT("documents", "Ошибка записи файла MAP. ");

class hNTData : public TWinData {
public:
  TPtr<hfnmap> map;  // empty in a new document

  hNTData();
  ~hNTData() override;

  // "hNTData", version 0, the base record, the map.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  TDocKind GetKind() const override { return dkMap; }
  const char* GetDefaultExt() const override { return "nt"; }
  // Writes the ".nt" file; throws "Ошибка записи файла MAP. " + the writer's detail.
  void WriteFile(const std::string& path) override;
};

// Reads a ".nt" file into a new document that takes the path it was read from. Throws
// "Ошибка чтения файла MAP. " + the reader's detail; out is unchanged on failure.
void LoadMapFile(const std::string& path, TPtr<hNTData>& out);
