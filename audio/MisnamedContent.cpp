#include "audio/MisnamedContent.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "audio/WaveReader.h"
#include "platform/base/RegularFile.h"
#include "platform/base/Translation.h"

namespace {

bool StartsWith(const uint8_t* bytes, size_t count, size_t at, const char* tag) {
  const size_t n = std::strlen(tag);
  return count >= at + n && std::memcmp(bytes + at, tag, n) == 0;
}

// An MPEG audio frame header: the sync word, a layer, a bit rate and a sample rate that exist.
TContentKind MpegFrameKind(const uint8_t* b, size_t count) {
  if (count < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return {};
  const int layer = (b[1] >> 1) & 3;
  if (layer == 0) {
    // Layer bits 00 under a 12-bit sync: an ADTS header of AAC.
    return (b[1] & 0xF0) == 0xF0 ? TContentKind{"AAC", "aac"} : TContentKind{};
  }
  if ((b[2] >> 4) == 15 || ((b[2] >> 2) & 3) == 3) return {};
  if (layer == 1) return {"MP3", "mp3"};
  if (layer == 2) return {"MP2", "mp2"};
  return {"MP1", "mp1"};
}

}  // namespace

TContentKind ContentKindOf(const uint8_t* b, size_t count) {
  if (StartsWith(b, count, 0, "RIFF") && StartsWith(b, count, 8, "WAVE")) return {"WAV", "wav"};
  if (StartsWith(b, count, 0, "FORM") && (StartsWith(b, count, 8, "AIFF") || StartsWith(b, count, 8, "AIFC")))
    return {"AIFF", "aiff"};
  if (StartsWith(b, count, 0, ".snd")) return {"AU", "au"};
  if (StartsWith(b, count, 0, "ID3")) return {"MP3", "mp3"};  // the tag MP3 files begin with
  if (StartsWith(b, count, 0, "fLaC")) return {"FLAC", "flac"};
  if (StartsWith(b, count, 0, "OggS")) return {"Ogg", "ogg"};
  if (StartsWith(b, count, 4, "ftyp")) return {"MP4", "m4a"};
  if (StartsWith(b, count, 0, "wvpk")) return {"WavPack", "wv"};
  if (StartsWith(b, count, 0, "MAC ")) return {"Monkey's Audio", "ape"};
  if (StartsWith(b, count, 0, "\x1A\x45\xDF\xA3")) return {"Matroska", "mka"};
  if (StartsWith(b, count, 0, "MThd")) return {"MIDI", "mid"};
  return MpegFrameKind(b, count);
}

std::string MisnamedContentNote(const std::string& fileName, const std::string& extension) {
  uint8_t bytes[16];
  // Only a regular file is looked into: opening a pipe for reading would wait for a writer.
  const int fd = platform::OpenRegularFile(fileName);
  if (fd < 0) return {};
  const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
  const size_t count = n > 0 ? size_t(n) : 0;
  ::close(fd);
  const TContentKind kind = ContentKindOf(bytes, count);
  if (!kind || strcasecmp(kind.extension, extension.c_str()) == 0) return {};
  // The kind is the extension's own when that extension's reader takes it (an MP3 named .mp2).
  const TWaveReader::TFileType named = TWaveReader::TypeOfExtension(extension.c_str());
  if (named != TWaveReader::ftNone && named == TWaveReader::TypeOfExtension(kind.extension)) return {};
  return platform::Fill(platform::Tr("audio", "По содержимому это файл формата %1, а не .%2: переименуйте его в *.%3."),
                        {kind.name, extension, kind.extension});
}
