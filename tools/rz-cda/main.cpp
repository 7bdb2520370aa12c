// rz-cda FOLDER
// Writes a track file (TrackNN.cda) into FOLDER for every audio track of the disc in the first CD drive,
// the drive from which the program reads a track file that lies on no drive. Each file is a RIFF form
// "CDDA" whose 24-byte "fmt " chunk holds: version 1, the track number, a volume serial (0), the track's
// first sector and its length in sectors, then the same two as minutes, seconds and frames.
// Prints the files written; without a readable disc prints the reader's text and exits with status 1.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/cd/CdAccess.h"
#include "core/FileReplace.h"
#include "core/ObjectFile.h"
#include "platform/base/ByteReader.h"
#include "platform/base/SaveOutput.h"
#include "platform/base/Translation.h"
#include "tools/ToolUsage.h"

using platform::Tr;

namespace {

constexpr platform::TText kDriveFailedText = RZ_TEXT("rz-cda", "Попытка открыть CD-дисковод не удалась.");

void Le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Minutes, seconds and frames of a count of sectors (75 a second), frame first.
uint32_t Msf(uint32_t sectors) { return sectors % 75 | (sectors / 75 % 60) << 8 | (sectors / 4500) << 16; }

std::vector<uint8_t> TrackFile(int track, uint32_t start, uint32_t sectors) {
  std::vector<uint8_t> fmt;
  Le(fmt, 1, 2);
  Le(fmt, uint32_t(track), 2);
  Le(fmt, 0, 4);
  Le(fmt, start, 4);
  Le(fmt, sectors, 4);
  Le(fmt, Msf(start + 150), 4);
  Le(fmt, Msf(sectors), 4);
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  Le(out, uint32_t(4 + 8 + fmt.size()), 4);
  for (char c : std::string("CDDAfmt ")) out.push_back(uint8_t(c));
  Le(out, uint32_t(fmt.size()), 4);
  out.insert(out.end(), fmt.begin(), fmt.end());
  return out;
}

// Written as every save writes: beside the target, and renamed over it once complete.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  platform::SaveOutput output;
  if (!output.Open(path)) return false;
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t put = write(output.Descriptor(), bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += size_t(put);
  }
  return output.Commit();
}

int Run(const std::string& folder) {
  if (CdDriveList().empty()) return std::fprintf(stderr, "%s\n", kDriveFailedText.Shown()), 1;
  uint8_t toc[kCdTocBytes] = {};
  if (CdReadToc(CdDriveList()[0].slot, toc) != kCdOk) return std::fprintf(stderr, "%s\n", kDriveFailedText.Shown()), 1;
  const size_t delivered = std::min<size_t>(kCdTocBytes, 2u + platform::ByteReader(toc, 2).Be16At(0));
  platform::ByteReader table(toc, delivered);
  int written = 0;
  for (size_t at = 4; at + 16 <= delivered; at += 8) {
    const uint8_t* d = toc + at;
    const int track = d[2];
    const uint32_t start = table.Be32At(at + 4), end = table.Be32At(at + 12);
    if ((d[1] & 0x04) || track < 1 || track > 99 || end <= start) continue;  // data tracks have no audio
    char name[32];
    std::snprintf(name, sizeof name, "Track%02d.cda", track);
    const std::string path = folder + "/" + name;
    uint32_t sectors = end - start;
    // Before a data track of a second session lie its lead-out and lead-in, which hold no audio.
    if ((d[9] & 0x04) && sectors > 11250) sectors -= 11250;
    if (!WriteFile(path, TrackFile(track, start, sectors))) {
      const int reason = errno;
      std::fprintf(stderr, "%s\n", WithSystemReason(CannotOpenForWritingText(path), reason).c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
    ++written;
  }
  if (written == 0) return std::fprintf(stderr, "%s\n", kDriveFailedText.Shown()), 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tools::SpeakTheUsersLanguage();
  const std::string usage = Tr("rz-cda",
                               "Использование: rz-cda ПАПКА\nЗаписывает в ПАПКУ файл TrackNN.cda для "
                               "каждой звуковой дорожки диска в первом CD-дисководе.");
  if (tools::AsksForHelp(argc, argv)) return tools::Usage(usage, true);
  if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) return tools::Usage(usage);
  CdInitialize();
  const int status = Run(argv[1]);
  CdShutdown();
  return status;
}
