// The audio document: an audio file as the recognizer sees it (mono, 16 bits, 22050 samples per second,
// through the sample window hwav), the user's selection and two lengths. Compressed audio and audio-CD
// tracks are first expanded into a temporary WAV file when the general options ask; the document then
// reads that file while it keeps the name of the file the user chose. A document read back from a record
// (the source inside a ".gs" file) has no samples until they are needed; it then finds its audio file
// again, asking the user for another file when the stored one is missing or does not fit.
#pragma once

#include <cstdint>
#include <string>

#include "audio/hwav.h"
#include "core/TPtr.h"
#include "core/hfile.h"
#include "documents/TWinData.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kOpenFileErrorText = RZ_TEXT("documents", "Ошибка открытия файла");
inline constexpr platform::TText kUnsupportedFileText = RZ_TEXT("documents", "Данный тип файла не поддерживается");
inline constexpr platform::TText kLengthDiffersText = RZ_TEXT("documents", "Длина файла отличается от оригинальной");
inline constexpr platform::TText kNoAudioFileText = RZ_TEXT("documents", "Аудио-файл отсутствует");
inline constexpr platform::TText kSourceErrorCaption = RZ_TEXT("documents", "Ошибка открытия исходного файла");

// A file found again may differ from the recorded length by this many samples.
inline constexpr int64_t kRelinkTolerance = 10;

class TWavData : public TWinData {
public:
  // The samples of the file actually read (the audio file or its temporary expansion); empty in a document
  // read from a record until OpenSource succeeds.
  TPtr<hwav> samples;
  // Sample indices and counts at 22050 samples per second.
  int32_t selEnd = 0;       // the last selected sample
  int32_t selBegin = 0;     // the first selected sample
  int32_t length = 0;       // samples of the open audio; after reading a record, the saved length
  int32_t savedLength = 0;  // the length recorded when the document was built; a file found again must match

  TWavData();
  ~TWavData() override;

  // "TWavData", version 0, the base record, the rate (22050 when written), saved length, selection begin,
  // selection end. A record at another rate is rescaled; rate 0 is refused. The samples are not stored.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  TDocKind GetKind() const override { return dkWave; }
  const char* GetDefaultExt() const override { return "wav"; }
  // Writes the audio to path as a 22050 Hz mono 16-bit WAV file under the progress dialog. Nothing is
  // written when path names the file under the samples (however it is spelled: links included). Throws
  // "Аудио-файл отсутствует" for a document without samples.
  void WriteFile(const std::string& path) override;

  // selection begin := max(value, 0)
  void SetSelBegin(int value);
  // selection end := min(value, length - 1)
  void SetSelEnd(int value);

  // Opens the samples of the file at path (expanding it when the options ask) into newSamples and checks
  // their length against the saved length: "Длина файла отличается от оригинальной" beyond 10 samples.
  // The document itself is not changed.
  void Relink(const std::string& path, TPtr<hwav>& newSamples);
  // Gives a document without samples its samples: from its path, then from the files the user names
  // after each failure, until one opens or the user cancels. Neither the path nor the saved state, the
  // saved length or the selection change: the samples may come from another file than the one named.
  void OpenSource();
};

// Chooses the file to read: a new temporary 22050 Hz mono expansion when the source is compressed and the
// options' CompressedToTemp is set, or an audio-CD track and CDToTemp is set (the expanded length is
// returned); otherwise the source itself and -1.
int PrepareAudioSource(const TPtr<hfile>& source, TPtr<hfile>& toRead);
// Opens the file's samples; throws the audio reader's text of the failure ("Испорченный аудио-файл.", ...),
// or "Ошибка открытия файла" / "Данный тип файла не поддерживается" when the reader gave none.
void OpenAudioSamples(TPtr<hwav>& samples, const TPtr<hfile>& file);
// out := a new document for an audio file: a saved document named by the file, or, for a temporary file
// (a recording), an untitled one named by its base name; samples open, the whole audio selected. Throws on
// any failure and leaves out unchanged.
void LoadWavData(const TPtr<hfile>& source, TPtr<TWavData>& out);
