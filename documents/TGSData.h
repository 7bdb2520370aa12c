// The GS document: a semitone analysis with the audio document it was computed from and the stretch of
// that audio that was analysed. A ".gs" file is exactly its record.
#pragma once

#include <cstdint>
#include <string>

#include "core/TPtr.h"
#include "core/hguess.h"
#include "documents/TWavData.h"
#include "documents/TWinData.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kGSReadErrorText = RZ_TEXT("documents", "Ошибка чтения файла GS. ");
inline constexpr platform::TText kGSWriteErrorText = RZ_TEXT("documents", "Ошибка записи файла GS. ");

class TGSData : public TWinData {
public:
  TPtr<hfguess> spectrum;
  // The first and the last analysed sample of the source audio, at 22050 samples per second; time 0 of
  // the analysis is audio time begin.
  int32_t begin = 0;
  int32_t end = 0;
  // May be empty. Read from a record it has no samples until a window needs its audio.
  TPtr<TWavData> source;

  TGSData();
  ~TGSData() override;

  // "TGSData", version 0, the base record, the spectrum, the rate (22050 when written), begin, end, the
  // source. A record at another rate is rescaled; rate 0 is refused before the source is read.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  TDocKind GetKind() const override { return dkGS; }
  const char* GetDefaultExt() const override { return "gs"; }
  // Writes the ".gs" file; throws "Ошибка записи файла GS. " + the writer's detail.
  void WriteFile(const std::string& path) override;
};

// out := a new untitled GS document over the analysis and its source, named name.
void MakeGSData(const TPtr<hfguess>& spectrum, const TPtr<TWavData>& source, const std::string& name,
                int begin, int end, TPtr<TGSData>& out);
// Reads a ".gs" file into a new document that takes the path it was read from. Throws
// "Ошибка чтения файла GS. " + the reader's detail; out is unchanged on failure.
void LoadGSFile(const std::string& path, TPtr<TGSData>& out);
