// The audio document: an audio file as the recognizer sees it (mono, 16 bits, 22050 samples per second),
// the user's selection and two lengths. A document read back from a record (the source inside a ".gs"
// file) has no samples until they are needed.
#pragma once

#include <cstdint>
#include <string>

#include "documents/TWinData.h"

inline constexpr const char* kNoAudioFileText = "Аудио-файл отсутствует";

class TWavData : public TWinData {
public:
  // Sample indices and counts at 22050 samples per second.
  int32_t selEnd = 0;       // the last selected sample
  int32_t selBegin = 0;     // the first selected sample
  int32_t length = 0;       // samples of the open audio; after reading a record, the saved length
  int32_t savedLength = 0;  // the length recorded when the document was built; a file found again must match

  TWavData();
  ~TWavData() override;

  // "TWavData", version 0, the base record, the rate (22050 when written), saved length, selection begin,
  // selection end. A record at another rate is rescaled; rate 0 is refused.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  TDocKind GetKind() const override { return dkWave; }
  const char* GetDefaultExt() const override { return "wav"; }
  void WriteFile(const std::string& path) override;

  // selection begin := max(value, 0)
  void SetSelBegin(int value);
  // selection end := min(value, length - 1)
  void SetSelEnd(int value);
};
