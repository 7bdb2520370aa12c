/*
 * Opens an audio file as a decoded stream, choosing an opener from a table by the file's
 * lower-cased extension: wav goes to the WAV reader, and mp1, mp2 and mpa go to the MPEG reader.
 * Each opener builds its file object and checks in turn that it opened and is not damaged; the WAV
 * opener also checks that its format is supported. Only then does it create the stream. Rate,
 * channels and bits are filled in after the stream exists, and the file object is moved in last.
 * Every failure sets one of the fixed texts, or the file's own stream error, and returns false.
 */
#include "tools/rz-decode/DecodedSource.h"

#include <algorithm>
#include <cctype>

#include "audio/FileWAV.h"
#include "audio/mpeg/FileMPEG.h"

namespace {

constexpr const char* kOpenFailed = "Попытка открыть файл не удалась.";
constexpr const char* kDamaged = "Испорченный аудио-файл.";
constexpr const char* kUnsupported = "Формат аудио-файла не поддерживается.";
constexpr const char* kUnknownExtension = "Неизвестное расширение аудио-файла.";

bool OpenWav(const std::string& path, DecodedSource* source, std::string* error) {
  auto file = std::make_shared<TFileWAV>(path);
  if (!file->IsOpen()) return *error = kOpenFailed, false;
  if (file->IsBad()) return *error = kDamaged, false;
  if (file->unsupported) return *error = kUnsupported, false;
  source->stream = file->CreateStream();
  // When the stream cannot be made, the file's own explanation is passed on, and the generic
  // unsupported text is used only when it gives none.
  if (!source->stream) return *error = file->StreamError().empty() ? kUnsupported : file->StreamError(), false;
  source->rate = file->sampleRate;
  source->channels = file->channels;
  source->bits = file->bitsPerSample;
  source->file = std::move(file);
  return true;
}

// MPEG audio: both channels; the conversion chain folds them when fewer are wanted.
bool OpenMpeg(const std::string& path, DecodedSource* source, std::string* error) {
  auto file = std::make_shared<TFileMPEG>(path);
  if (!file->IsOpen()) return *error = kOpenFailed, false;
  if (file->IsBad()) return *error = kDamaged, false;
  source->stream = file->CreateStream(0);
  if (!source->stream) return *error = kDamaged, false;
  source->rate = file->SamplingRate();
  source->channels = static_cast<uint16_t>(file->Channels());
  source->bits = static_cast<uint16_t>(TFileMPEG::BitsPerSample());
  source->file = std::move(file);
  return true;
}

struct Opener {
  const char* extension;  // lower case, without the dot
  bool (*open)(const std::string&, DecodedSource*, std::string*);
};

const Opener kOpeners[] = {
    {"wav", OpenWav},
    {"mp1", OpenMpeg},
    {"mp2", OpenMpeg},
    {"mpa", OpenMpeg},
};

}  // namespace

// The extension is whatever follows the path's last dot, lower-cased, so "SONG.WAV" matches "wav".
// A dot only in a folder's name, as in "/a.b/c", yields "b/c", which matches no row and is
// reported as an unknown extension.
bool OpenDecodedSource(const std::string& path, DecodedSource* source, std::string* error) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return *error = kUnknownExtension, false;
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // The first row whose extension matches wins; when no row matches, the unknown-extension text is
  // returned.
  for (const Opener& opener : kOpeners)
    if (extension == opener.extension) return opener.open(path, source, error);
  *error = kUnknownExtension;
  return false;
}
